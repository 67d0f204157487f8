# Integer ranges assigned to a local (a <- seq_len(n), seq_along(x),
# from:to) and then read and written in a loop: typed code writes the range
# out itself. Values, visibility, errors with their calls and the vectors
# other names hold must be R's, and the function must stay typed.

skip_without_runtime()

# f against its compiled twin on each input; back[k]: ways back expected
# on input k (NA: not counted).
expect_range_same <- function(f, inputs, back = NA) {
  environment(f) <- globalenv()
  if (length(back) == 1L) back <- rep(back, length(inputs))
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    want <- observe(f, inputs[[k]])
    n <- ways_back(g, got <- observe(g, inputs[[k]]))
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
    if (!is.na(back[[k]]))
      expect_identical(n, as.integer(back[[k]]), label = sprintf("ways back of %s on input %d", label, k))
  }
  expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(g)
}

test_that("a range written out by typed code is R's vector, and R's errors stay R's", {
  prefix <- function(n) { a <- seq_len(n); for (i in seq_along(a)[-1L]) a[i] <- a[i - 1L] + a[i]; a }
  expect_range_same(prefix, list(list(0L), list(1L), list(6L), list(4.9), list(-1L), list(NA_integer_)),
                    c(0, 0, 0, 0, 1, 1))
  # from:to up and down, from an integer-valued double; a double range, an NA bound: R's
  reverse <- function(from, to) {
    a <- from:to
    n <- length(a)
    for (i in seq_len(n %/% 2L)) { t <- a[i]; a[i] <- a[n + 1L - i]; a[n + 1L - i] <- t }
    a
  }
  expect_range_same(reverse, list(list(1L, 5L), list(5L, 1L), list(0, 0L), list(-2, 3.5),
                                    list(1.5, 4), list(1L, NA_integer_)),
                    c(0, 0, 0, 0, 1, 1))
  # seq_along of a vector, of a scalar, of an empty vector
  along <- function(x) { a <- seq_along(x); for (i in seq_along(a)) a[i] <- a[i] * 2L; a }
  expect_range_same(along, list(list(c(3, 1, 2)), list(7L), list(numeric(0))), 0)
  # the range as the function's value: invisible, as R's assignment leaves it
  last <- function(n) { s <- 0L; for (i in 1:2) s <- s + i; a <- seq_len(n + s) }
  expect_range_same(last, list(list(2L)), 0)
})

test_that("a range another name holds is copied at its first write", {
  f <- function(n) { a <- seq_len(n); b <- a; for (i in 1:2) a[i] <- -i; list(a, b) }
  expect_range_same(f, list(list(3L)), 0) # R runs list(a, b) and typed code goes on
})

test_that("a range too long to write out is left to R, which keeps it compact", {
  f <- function(n) { a <- 1:n; s <- 0L; for (i in 1:3) s <- s + a[n - i]; s }
  g <- expect_range_same(f, list(list(2^24 + 10)), 1)
})
