# Rows and columns of a typed matrix stored from c() of scalars
# (m[i, ] <- c(a, b, c)), and matrices made with dimnames of strings
# written in the body: value, attributes, visibility, errors with their
# calls, the random stream and the matrices other names hold must be R's.

skip_without_runtime()

# f against its compiled twin on each input, the seed set before each;
# typed: whether every version built must be typed.
expect_rows_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    set.seed(4)
    want <- c(observe(f, inputs[[k]]), list(seed = .Random.seed))
    set.seed(4)
    got <- c(observe(g, inputs[[k]]), list(seed = .Random.seed))
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  if (typed) expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(g)
}

test_that("a row or column stored from c() of scalars is R's store", {
  cases <- list(
    # doubles, integers and logicals (NA) into a double matrix, rows and columns
    function(n) { m <- matrix(0, n, 3); for (i in seq_len(n)) m[i, ] <- c(i, i / 2, if (i > 2L) NA else TRUE); m },
    function(n) { m <- matrix(0L, 3, n); for (j in seq_len(n)) m[, j] <- c(j, -j, NA); m },
    # recycled over the row; names given to the values are dropped by the store
    function(n) { m <- matrix(0, n, 4); for (i in seq_len(n)) m[i, ] <- c(a = i, b = -i); m },
    # a draw among the values: drawn once, in c()'s order
    function(n) { m <- matrix(0, n, 2); for (i in seq_len(n)) m[i, ] <- c(runif(1), i); m }
  )
  for (f in cases) expect_rows_same(f, list(list(0L), list(1L), list(5L)))
  # a length that does not divide the row, an index out of range, a double
  # into an integer matrix (R makes it double): R's error or value
  expect_rows_same(function(n) { m <- matrix(0, 2, 3); for (i in 1:2) m[i, ] <- c(i, n); m }, list(list(1)))
  expect_rows_same(function(n) { m <- matrix(0, 2, 3); for (i in 1:n) m[i, ] <- c(i, i, i); m }, list(list(2L), list(3L)))
  expect_rows_same(function(n) { m <- matrix(0L, 2, 2); for (i in 1:2) m[i, ] <- c(i, n); m }, list(list(0.5)))
})

test_that("a row store leaves a matrix another name holds alone", {
  f <- function(n) { m <- matrix(0, n, 2); k <- m; for (i in seq_len(n)) m[i, ] <- c(i, -i); list(m, k) }
  expect_rows_same(f, list(list(3L)))
  f <- function(m) { for (i in seq_len(nrow(m))) m[i, ] <- c(i, -i); m }
  g <- kiln::compile(f)
  x <- matrix(0, 2, 2)
  expect_identical(g(x), f(x))
  expect_identical(x, matrix(0, 2, 2))
})

test_that("a matrix made with dimnames carries R's dimnames, and R's errors", {
  sir <- function(steps) {
    out <- matrix(0, steps + 1, 3, dimnames = list(NULL, c("S", "I", "R")))
    S <- 990; I <- 10; R <- 0
    out[1, ] <- c(S, I, R)
    for (t in seq_len(steps)) {
      new_inf <- 0.3 * S * I / 1000
      S <- S - new_inf; I <- I + new_inf - 0.1 * I; R <- R + 0.1 * I
      out[t + 1, ] <- c(S, I, R)
    }
    list(out, out[steps + 1, ])
  }
  expect_rows_same(sir, list(list(0L), list(20L)))
  # names of rows, of both, of neither; a single string; an extent the names do not fit
  expect_rows_same(function(n) { m <- matrix(1, n, 2, dimnames = list(c("x", "y"), NULL)); for (i in 1:2) m[i, 2] <- i; m },
                   list(list(2L), list(3L)))
  expect_rows_same(function(n) { m <- matrix(0L, 1, n, dimnames = list("r", c("a", "b"))); for (j in seq_len(n)) m[1, j] <- j; m },
                   list(list(2L), list(1L)))
  expect_rows_same(function(n) { m <- matrix(0, n, 1, dimnames = list(NULL, NULL)); for (i in seq_len(n)) m[i, 1] <- i; m },
                   list(list(2L)))
})

test_that("an element of a matrix with names of one dimension is R's, named", {
  # m[i, j] of a matrix with colnames only carries the column's name
  one <- function(n) { m <- matrix(0, n, 2, dimnames = list(NULL, c("a", "b"))); s <- 0; for (i in seq_len(n)) { m[i, ] <- c(i, 2 * i); s <- m[i, 2] }; s }
  expect_rows_same(one, list(list(3L)), typed = FALSE)
  # ... and so does that of another name holding it
  held <- function(n) { m <- matrix(0, n, 2, dimnames = list(NULL, c("a", "b"))); k <- m; s <- 0; for (i in seq_len(n)) s <- k[i, 2]; s }
  expect_rows_same(held, list(list(3L)), typed = FALSE)
  # with names of both dimensions m[i, j] is unnamed and stays typed
  both <- function(n) { m <- matrix(0, 2, 2, dimnames = list(c("x", "y"), c("a", "b"))); s <- 0; for (i in 1:2) { m[i, ] <- c(i, n); s <- s + m[i, 2] }; s }
  expect_rows_same(both, list(list(3)))
})
