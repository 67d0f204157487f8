# x[a:b] <- v on typed vectors, and rev() of a slice (the flip of
# fannkuch, perm[1:k] <- rev(perm[1:k])): values, warnings, errors with
# their calls and the vectors other names hold must be R's, and the
# function must stay typed.

skip_without_runtime()

expect_store_same <- function(f, inputs) {
  environment(f) <- globalenv()
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs))
    expect_identical(observe(g, inputs[[k]]), observe(f, inputs[[k]]),
                     label = sprintf("%s on input %d", label, k))
  expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(g)
}

test_that("a run of positions stored from a scalar, a vector or an expression is R's store", {
  cases <- list(
    # a scalar, up and down the vector; a double into a double vector
    list(function(x, a, b) { for (r in 1:2) x[a:b] <- r; x },
         list(list(1:5, 2L, 4L), list(1:5, 4L, 2L), list(c(1, 2, 3), 1, 3),
              # beyond the end (R grows), from 0, an NA bound, a double into integers: R's
              list(1:3, 2L, 5L), list(1:3, 0L, 2L), list(1:3, 1L, NA_integer_), list(1:3, 1, 2.5))),
    # a vector recycled over the run; one whose length does not divide it (R's warning)
    list(function(x, y, b) { for (r in 1:2) x[1:b] <- y; x },
         list(list(numeric(6), c(1, 2), 6L), list(numeric(6), c(1, 2), 3L), list(integer(4), integer(0), 2L))),
    # an expression reading the same vector: made before the store, as R makes it
    list(function(x) { for (r in 1:2) x[2:length(x)] <- x[1:(length(x) - 1L)] * 2; x },
         list(list(c(1, 2, 3, 4)))),
    # the flip, reversed runs, and the reversal of a row read in a sum
    list(function(x, k) { for (r in 1:3) x[1:k] <- rev(x[1:k]) + r; x },
         list(list(1:6, 4L), list(1:6, 1L), list(c(0.5, 1.5, 2.5), 3L))),
    list(function(m) { s <- 0; for (i in seq_len(nrow(m))) s <- s * 2 + sum(rev(m[i, ]) * m[i, ]); s },
         list(list(matrix(as.numeric(1:6), 2)))))
  for (case in cases) expect_store_same(case[[1L]], case[[2L]])
})

test_that("a run stored into a vector another name holds copies it first", {
  f <- function(n) { x <- seq_len(n); y <- x; for (r in 1:2) x[1:2] <- -r; list(x, y) }
  expect_store_same(f, list(list(4L)))
  f <- function(x) { for (r in 1:2) x[1:2] <- rev(x[1:2]) * 2L; x }
  g <- kiln::compile(f)
  v <- 1:3
  expect_identical(g(v), f(v))
  expect_identical(v, 1:3)
})

test_that("fannkuch written with rev() of a prefix runs typed and gives R's answer", {
  g <- expect_store_same(fannkuch_rev, lapply(1:6, function(n) list(n)))
})
