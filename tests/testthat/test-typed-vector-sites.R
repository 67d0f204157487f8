# Vectors base functions give, assigned to a local the body subscripts
# (`o <- order(x)`, `y <- cumsum(x)`): typed code reads R's vector in place,
# copies it before writing, and hands the statement back (its call not run
# again) when the value is not of the kind assumed.

skip_without_runtime()

# Every signature tried has a typed version, and the values match R's.
expect_typed_same <- function(f, inputs) {
  g <- expect_same_as_r(f, inputs, label = paste(deparse(f), collapse = " "))
  expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", deparse(f)[[1L]]))
  invisible(g)
}

test_that("vectors of base calls are read in place, in every kind and length", {
  x <- c(3.5, -1, 2.25, NA, 10)
  ints <- c(4L, NA, -2L, 7L)
  cases <- list(
    list(function(x) { o <- order(x); s <- 0; for (k in seq_along(o)) s <- s + x[o[k]] * k; s },
         list(list(x), list(c(2, 1)), list(numeric(0)), list(1.5))),
    list(function(x) { y <- sort(x); s <- 0; for (i in seq_along(y)) s <- s + y[i] * i; s },
         list(list(x), list(ints), list(integer(0)))),
    list(function(x) { y <- cumsum(x); s <- 0; for (i in seq_along(y)) s <- s + y[i]; s },
         list(list(x), list(ints), list(c(.Machine$integer.max, 1L)), list(1:3))),
    list(function(x) { idx <- which(x > 0.5); s <- 0; for (k in seq_along(idx)) s <- s + x[idx[k]]; s },
         list(list(c(0.1, 0.7, 0.9)), list(c(0.1, 0.2)), list(c(NA, 1)))),
    list(function(x) { d <- diff(x); m <- 0; for (i in seq_along(d)) if (!is.na(d[i]) && d[i] > m) m <- d[i]; m },
         list(list(x), list(ints), list(1))),
    list(function(x) { u <- unique(x); n <- 0L; for (i in seq_along(u)) n <- n + (u[i] > 0); n },
         list(list(c(1, 1, -2, 3)), list(c(2L, 2L)))),
    list(function(x) { h <- head(x, 3); t <- tail(x, 2); h[1] + t[length(t)] },
         list(list(x), list(ints)))
  )
  for (case in cases) expect_typed_same(case[[1L]], case[[2L]])
})

test_that("random vectors drawn through R keep the stream", {
  f <- function(n, p) {
    set.seed(7)
    u <- runif(n)
    z <- rnorm(n)
    k <- 0L
    s <- 0
    for (i in seq_len(n)) {
      if (u[i] < p) k <- k + 1L
      s <- s + z[i] * runif(1)
    }
    list(k, s, runif(1))
  }
  expect_typed_same(f, list(list(50, 0.3), list(0, 0.5), list(1, 1)))
})

test_that("R's vector is never written in place, and a wrong kind goes back to R", {
  # sort() of a vector R knows is sorted may give that very vector.
  sorted <- sort(c(3, 1, 2))
  cases <- list(
    list(function(x) { y <- sort(x); y[1] <- -100; list(y, x) }, list(list(sorted), list(c(2, 1)))),
    list(function(x) { y <- cumsum(x); for (i in seq_along(y)) y[i] <- y[i] * 2; list(y, x) },
         list(list(c(1, 2, 3)))),
    list(function(x) { y <- cumsum(x); y }, list(list(c(1, 2, 3)), list(c(1L, NA)))),
    # A logical's cumsum is an integer, not the kind of the argument.
    list(function(x) { y <- cumsum(x > 0); s <- 0; for (i in seq_along(y)) s <- s + y[i]; s },
         list(list(c(1, -1, 2))))
  )
  for (case in cases) expect_same_as_r(case[[1L]], case[[2L]], label = deparse(case[[1L]])[[1L]])
  # colSums() of a matrix with column names has names: R runs the statement.
  m <- matrix(1:6, 2, dimnames = list(NULL, c("a", "b", "c")))
  f <- function(m) { v <- colSums(m); s <- 0; for (i in seq_along(v)) s <- s + v[i]; s }
  expect_same_as_r(f, list(list(m), list(matrix(c(1, 2, 3, 4), 2))))
})

test_that("a base function masked by the user's own is the user's", {
  env <- new.env(parent = globalenv())
  env$cumsum <- function(v) rev(v) * 10
  f <- function(x) { y <- cumsum(x); s <- 0; for (i in seq_along(y)) s <- s + y[i] * i; s }
  environment(f) <- env
  g <- kiln::compile(f)
  for (x in list(c(1, 2, 3), 4)) expect_identical(g(x), f(x))
})

# A for loop walks the value its vector held when the loop started, as R's
# does, while the body replaces the name's value or stores into it.
walked <- list(
  function(v) { y <- cumsum(v); s <- 0; for (x in y) s <- s + x * x; s },
  function(x) { idx <- which(x > 0.5); s <- 0; for (i in idx) s <- s + x[i]; s },
  function(x) { s <- 0; for (v in x) { s <- s + v; x <- x * 2 }; list(s, x) },
  function(x) { s <- 0; for (v in x) { s <- s + v; x[1] <- 100 }; list(s, x) },
  function(x) { s <- 0; for (k in 1:3) { for (v in x) s <- s + v; x[k] <- s }; list(s, x) },
  function(x) { s <- 0; for (v in x) for (w in x) { s <- s + v * w; x[2] <- x[2] + 1 }; list(s, x) },
  function(x) { y <- x; s <- 0; for (v in y) { y[2] <- -1; s <- s * 2 + v }; list(s, x, y) }
)

test_that("a for loop walks the vector as it was when the loop started", {
  x <- c(0.2, 0.9, 0.7, 0.1)
  for (f in walked) {
    expect_typed_same(f, list(list(x), list(c(1, 2)), list(c(3, NA, 1))))
    expect_identical(x, c(0.2, 0.9, 0.7, 0.1))
  }
})

test_that("walked vectors stay protected under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  for (f in walked) {
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    x <- c(0.2, 0.9, 0.7)
    want <- f(x)
    invisible(g(x)) # builds the typed version outside the torture
    gctorture(TRUE)
    got <- g(x)
    gctorture(FALSE)
    expect_identical(got, want)
  }
})
