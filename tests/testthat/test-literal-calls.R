# Calls of a local the body makes from a function literal: when the name
# surely holds the literal's closure and nothing it calls can reach the
# frame, typed code binds only the locals R code sees around the call.
# Every case compares the compiled function with R; the unsafe ones are
# made so that a callee changes a local no R code names, which shows as a
# different result if the call were taken as safe. (The callee's change
# comes before the statement reads that local: `h(i) + s`.)

skip_without_runtime()

literal_env <- function() {
  env <- new.env(parent = globalenv())
  evalq({
    h <- function(i) { assign("s", 1000, envir = parent.frame()); i }
    rebind <- function() assign("h", function(i) { assign("s", -1, envir = parent.frame()); i },
                                envir = parent.frame())
  }, envir = env)
  env
}

expect_literal_calls_same <- function(f, args, safe) {
  environment(f) <- literal_env()
  g <- kiln::compile(f)
  label <- paste(deparse(f), collapse = " ")
  for (a in args) expect_identical(observe(g, a), observe(f, a), label = label)
  expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  lowered <- kiln:::lower_function(f)
  expect_identical(!"s" %in% lowered$env, safe, label = paste("s kept in C:", label))
}

test_that("a literal's calls that leave the frame alone keep the other locals typed", {
  expect_literal_calls_same(function(n) {
    h <- function(i, j = 1) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
    s <- 0
    t <- 0
    for (i in 1:n) for (j in 1:n) { s <- s + h(i - 1, j - 1); t <- t + h(j) }
    s / t
  }, list(list(4L), list(0L), list(3)), safe = TRUE)
  # The literal reads a local the loop changes: R code names it, so it is
  # bound before each call.
  expect_literal_calls_same(function(n) {
    h <- function(i) i * w
    s <- 0
    w <- 1
    for (i in 1:n) { w <- w + 0.5; s <- s + h(i) }
    s
  }, list(list(5L), list(structure(5L, a = 1))), safe = TRUE)
  # An error and a warning inside the literal's call carry R's calls.
  expect_literal_calls_same(function(n) {
    h <- function(i) sqrt(i) + log(-1)[i > 10]
    s <- 0
    for (i in 1:n) s <- s + h(i - 2)
    s
  }, list(list(3L), list(1L)), safe = TRUE)
})

test_that("a literal's calls stay frame-reaching where the name or its body could reach the frame", {
  cases <- list(
    body_reaches = function(n) {
      h <- function(i) { e <- parent.frame(); e[["s"]] <- 1000; i }
      s <- 0
      for (i in 1:n) s <- h(i) + s
      s
    },
    called_before = function(n) {
      s <- 0
      for (i in 1:n) s <- h(i) + s
      h <- function(i) i
      for (i in 1:n) s <- h(i) + s
      s
    },
    assigned_twice = function(n) {
      h <- function(i) i
      s <- 0
      for (i in 1:n) s <- h(i) + s
      if (n > 1L) h <- get("h", envir = environment(rebind))
      for (i in 1:n) s <- h(i) + s
      s
    },
    rebound_by_callee = function(n) {
      h <- function(i) i
      s <- 0
      for (i in 1:n) { s <- h(i) + s; if (i == 2L) rebind() }
      s
    },
    nested_literal = function(n) {
      h <- function(i) (function() { assign("s", 7, envir = parent.frame(2)); i })()
      s <- 0
      for (i in 1:n) s <- h(i) + s
      s
    })
  # 3L runs the typed code, a vector with an attribute the generic code.
  for (f in cases) expect_literal_calls_same(f, list(list(3L), list(structure(3L, a = 1))), safe = FALSE)
})

test_that("a body with a literal and an empty argument (m[, 1]) compiles", {
  f <- function(n) {
    sq <- function(v) v * v
    m <- matrix(0, 2, 2)
    for (i in 1:n) m[, 1] <- m[, 1] + sq(i)
    m
  }
  g <- kiln::compile(f)
  for (a in list(list(3L), list(0L))) expect_identical(observe(g, a), observe(f, a))
})
