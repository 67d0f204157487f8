# Typed code calling R functions, and typed matrix arguments, against R:
# value, visibility, output and conditions with their calls identical, the
# called function's effects (a counter, cat()) happening exactly as often,
# and typed_versions() proving that the typed version ran.

skip_without_runtime()

# What the called functions count, reset before each side runs.
calls_seen <- new.env()
reset_calls <- function() calls_seen$n <- 0L

# Functions the compiled code calls, bound where both sides find them.
local_callees <- function() {
  env <- new.env(parent = globalenv())
  env$sq <- function(v) v * v + 1
  env$isq <- function(v) as.integer(v * v)
  env$counted <- function(v) {
    calls_seen$n <- calls_seen$n + 1L
    cat("<", v, ">")
    if (v > 2) c(v, v) else v
  }
  env$maybe_na <- function(v) {
    calls_seen$n <- calls_seen$n + 1L
    if (v == 2) NA else v > 1
  }
  env$fails <- function(v) {
    calls_seen$n <- calls_seen$n + 1L
    if (v == 3) stop("no threes: ", v)
    v
  }
  env$hide <- function(x) invisible(x)
  env$as_code <- function(v) {
    calls_seen$n <- calls_seen$n + 1L
    if (v > 1) quote(a + b) else v
  }
  env$bump <- function(s) assign("s", s + 100, envir = parent.frame())
  env
}

# f, with the callees as its environment, against its compiled twin; the
# call counter must agree too.
expect_calls_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- local_callees()
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    reset_calls()
    want <- list(observe(f, inputs[[k]]), calls_seen$n)
    reset_calls()
    got <- list(observe(g, inputs[[k]]), calls_seen$n)
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  versions <- kiln:::typed_versions(g)
  if (typed) expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  else expect_false(any(versions$typed), label = paste("generic:", label))
  invisible(g)
}

test_that("calls returning the kind their place assumes run in the typed loop", {
  expect_calls_same(function(x) { s <- 0; for (v in x) s <- s + sq(v); s },
                    list(list(c(1.5, 2, 3)), list(1:4), list(c(TRUE, FALSE))))
  # An integer sum takes integer (and logical) values; a double one would go back to R.
  expect_calls_same(function(x) { s <- 0L; for (v in x) s <- s + isq(v); s }, list(list(1:4), list(c(2, 3))))
  expect_calls_same(function(n) { set.seed(3); h <- 0L; for (i in seq_len(n)) { u <- runif(1); if (u < 0.5) h <- h + 1L }; h },
                    list(list(50L), list(0)))
  expect_calls_same(function(n) { set.seed(1); x <- 0; for (i in seq_len(n)) x <- x + rnorm(1); x }, list(list(20)))
  # A call whose value is not used: cat() every pass.
  expect_calls_same(function(n) { for (i in seq_len(n)) cat(i, ""); invisible(n) }, list(list(3L), list(0L)))
})

test_that("a call returning another kind goes back to R once, with its value", {
  # The third call returns a vector: R runs the rest, the call is not repeated.
  expect_calls_same(function(x) { s <- 0; for (v in x) s <- s + counted(v); s },
                    list(list(c(1, 2, 3, 4)), list(c(1, 2))))
  # An NA test, taken as R takes it (an error), after the call ran once.
  expect_calls_same(function(x) { n <- 0L; for (v in x) if (maybe_na(v)) n <- n + 1L; n },
                    list(list(c(3, 1, 2, 5)), list(c(3, 1))))
  # A value that is code stays a value in R's rest (quoted, never evaluated).
  expect_calls_same(function(x) { n <- 0; for (v in x) { w <- as_code(v); n <- n + 1 }; list(n, w) },
                    list(list(c(1, 2, 3))))
  # A character where a double is assumed: R would run the whole pass, so
  # its byte code runs the loop and makes s a string.
  expect_calls_same(function(x) { s <- 0; for (v in x) s <- max(s, as.character(v)); s }, list(list(c(1, 2))),
                    typed = FALSE)
})

test_that("a call's value is as visible as the call left it", {
  for (f in list(function(n) { for (i in seq_len(n)) cat(i, ""); cat("\n") },
                 function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; hide(s) },
                 function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; return(hide(s)) },
                 function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; hide(c(s, s)) }))
    expect_calls_same(f, list(list(3L)))
})

test_that("errors and warnings around calls are R's", {
  expect_calls_same(function(x) { s <- 0; for (v in x) s <- s + fails(v); s },
                    list(list(c(1, 2, 3, 4)), list(c(1, 2))))
  # The warning of the left operand comes before the call's error, as in R.
  expect_calls_same(function(x) { s <- 0; for (v in x) s <- s + log(-v) + fails(v); s }, list(list(c(1, 3))))
})

test_that("a call that assigns a local of its caller is seen by the typed code", {
  expect_calls_same(function(n) { s <- 0; for (i in seq_len(n)) { s <- s + 1; bump(s) }; s }, list(list(3L)))
  # A call of R code in a while test stays generic, and agrees.
  expect_calls_same(function(n) { k <- 0L; while (sq(k) < n) k <- k + 1L; k }, list(list(100L)), typed = FALSE)
})

test_that("matrix arguments get typed versions with nrow, ncol and m[i, j]", {
  row_max <- function(m) {
    out <- numeric(nrow(m))
    for (i in seq_len(nrow(m))) { b <- -Inf; for (j in seq_len(ncol(m))) if (m[i, j] > b) b <- m[i, j]; out[i] <- b }
    out
  }
  scale <- function(m, k) { for (i in seq_len(nrow(m))) for (j in seq_len(ncol(m))) m[i, j] <- m[i, j] * k; m }
  count <- function(m) { n <- 0L; for (i in seq_len(nrow(m))) for (j in seq_len(ncol(m))) if (m[i, j]) n <- n + 1L; n }
  g <- expect_calls_same(row_max, list(list(matrix(c(3, 9, 2, 7, 1, 5), 2)), list(matrix(c(-1, NaN, 4), 1))))
  expect_identical(kiln:::typed_versions(g)$signature, "double matrix")
  # The result keeps its dim; an integer matrix times a double becomes double through R.
  expect_calls_same(scale, list(list(matrix(1:6, 2), 2L), list(matrix(c(1.5, 2), 1), 2), list(matrix(1:4, 2), 2.5)))
  expect_calls_same(count, list(list(matrix(c(TRUE, FALSE, TRUE, TRUE), 2)), list(matrix(c(TRUE, NA), 1))))
  # A row out of range goes back to R, which gives its error.
  expect_calls_same(function(m) { s <- 0; for (i in 1:3) s <- s + m[i, 1]; s }, list(list(matrix(c(1.5, 2, 3, 4), 2))))
})

test_that("a matrix with dimnames or a class runs the generic code", {
  f <- function(m) { s <- 0; for (i in seq_len(nrow(m))) s <- s + m[i, 1]; s }
  named <- matrix(1:4, 2, dimnames = list(c("a", "b"), NULL))
  classed <- structure(matrix(c(1, 2), 1), class = "mine")
  expect_calls_same(f, list(list(named), list(classed)), typed = FALSE)
})

test_that("runif(1) and rnorm(1) drawn natively follow R's generator and its seed", {
  f <- function(n) {
    set.seed(42)
    h <- 0L
    for (i in seq_len(n)) { u <- runif(1); v <- rnorm(1); if (u * u + v * v <= 1) h <- h + 1L }
    c(h, runif(1), .Random.seed[3])
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(g(200L), f(200L))
  old <- RNGkind("Wichmann-Hill", "Box-Muller")
  on.exit(do.call(RNGkind, as.list(old)), add = TRUE)
  expect_identical(g(50L), f(50L))
  expect_true(all(kiln:::typed_versions(g)$typed))
})

test_that("a runif masked after the function was compiled is the one called", {
  env <- new.env(parent = globalenv())
  f <- function(n) { s <- 0; for (i in seq_len(n)) s <- s + runif(1); s }
  environment(f) <- env
  g <- kiln::compile(f)
  expect_identical(g(0L), 0)
  env$runif <- function(n) 0.25
  expect_identical(g(4L), 1)
})
