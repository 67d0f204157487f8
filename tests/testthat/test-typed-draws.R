# Draws with arguments made by typed code itself (rnorm(1, m, s),
# runif(1, a, b), rexp, rbinom, rpois, sample.int and sample of one
# number), named arguments matched as R matches them: value, warnings
# with their calls, errors and the random stream after the call must be
# R's, and a draw R would answer with NA or an error goes back to R
# before anything is drawn.

skip_without_runtime()

# What fn gives on args after set.seed(seed), and .Random.seed after it.
observe_seeded <- function(fn, args, seed = 1L) {
  set.seed(seed)
  c(observe(fn, args), list(seed = .Random.seed))
}

# f against its compiled twin on each input; back[k] is how often input k
# goes back to R (NA: not counted), so a draw typed code should make
# itself is proven to be made there.
expect_draws_same <- function(f, inputs, back = rep(NA, length(inputs)), env = globalenv(), typed = TRUE) {
  environment(f) <- env
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    want <- observe_seeded(f, inputs[[k]])
    n <- ways_back(g, got <- observe_seeded(g, inputs[[k]]))
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
    if (!is.na(back[[k]]))
      expect_identical(n, as.integer(back[[k]]), label = sprintf("ways back of %s on input %d", label, k))
  }
  if (typed) expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(g)
}

test_that("each draw with arguments gives R's values, warnings and stream", {
  # Arguments of every kind, NA and NaN, the edges R answers without a
  # draw (sd 0, min == max, rate Inf, p 0 or 1) and those it answers with
  # NA and "NAs produced" (sd < 0, min > max, rate 0, p > 1, lambda < 0).
  cases <- list(
    list(function(n, m, s) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, m, s); x },
         list(list(20L, 0, 2), list(5L, 1L, 0L), list(5L, Inf, 1), list(3L, NA, 1), list(3L, 0, -1),
              list(3L, NaN, 1), list(3L, TRUE, NA)),
         c(0, 0, 0, 1, 1, 1, 1)),
    list(function(n, a, b) { x <- 0; for (i in seq_len(n)) x <- x + runif(1, a, b); x },
         list(list(20L, -1, 2), list(5L, 3L, 3L), list(5L, 2, 1), list(3L, 0, Inf)),
         c(0, 0, 1, 1)),
    list(function(n, r) { x <- 0; for (i in seq_len(n)) x <- x + rexp(1, r); x },
         list(list(20L, 2), list(5L, 3L), list(5L, Inf), list(3L, 0), list(3L, -1), list(3L, NA_integer_)),
         c(0, 0, 0, 1, 1, 1)),
    list(function(n, p) { x <- 0L; for (i in seq_len(n)) x <- x + rbinom(1, n, p); x },
         list(list(20L, 0.3), list(5L, 0), list(5L, 1), list(5L, 1.5), list(4L, NA)),
         c(0, 0, 0, 1, 1)),
    # rbinom's size not a whole number is NA; rpois beyond INT_MAX is a double
    list(function(n, s) { x <- 0L; for (i in seq_len(n)) x <- x + rbinom(1, s, 0.5); x },
         list(list(5L, 10), list(3L, 2.5)), c(0, 1)),
    list(function(n, l) { x <- 0; for (i in seq_len(n)) x <- x + rpois(1, l); x },
         list(list(20L, 3), list(5L, 0L), list(3L, 3e9), list(3L, -1)),
         c(0, 0, 1, 1)),
    list(function(n, k) { x <- 0L; for (i in seq_len(n)) x <- x + sample.int(k, 1); x },
         list(list(20L, 10L), list(5L, 1), list(5L, 2.5), list(3L, 3e9), list(3L, 0), list(3L, NA),
              list(3L, 2e7), list(3L, 2e7 + 0.5)),
         c(0, 0, 0, 1, 1, 1, 0, 1)),
    # sample(k, 1) is sample.int(k, 1) for a number >= 1; else k itself,
    # after a draw
    list(function(n, k) { x <- 0; for (i in seq_len(n)) x <- x + sample(k, 1); x },
         list(list(20L, 6), list(5L, 2e7), list(5L, 0.5), list(3L, NaN)),
         c(0, 0, 1, 1))
  )
  for (case in cases) expect_draws_same(case[[1L]], case[[2L]], case[[3L]])
})

test_that("a draw whose size is a variable is R's, and the loop around it stays typed", {
  f <- function(n, k) { s <- 0L; for (i in 1:n) s <- s + sample.int(10L, k); s }
  expect_draws_same(f, list(list(5L, 1L), list(3L, 2L)))
})

test_that("named and partly named arguments are matched as R matches them", {
  f <- function(n, m, s) {
    x <- 0
    for (i in seq_len(n)) {
      x <- x + rnorm(1, sd = s, mean = m) + rnorm(1, s = s) + rnorm(m = m, 1) + runif(n = 1, max = s, min = m) +
        rexp(rate = s, 1) + sample.int(size = 1, n) + sample(size = 1, x = n) + rbinom(1, p = 0.5, s = n) +
        rpois(la = s, n = 1L) + sample.int(n, 1, replace = TRUE)
    }
    x
  }
  expect_draws_same(f, list(list(10L, 1, 2)), back = 0L)
  # unused, doubly matched or ambiguous arguments: R's errors, with its calls
  errs <- list(function(n) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, sdev = 2); x },
               function(n) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, sd = 1, s = 2); x },
               function(n) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, 0, 1, 2); x },
               function(n) { x <- 0L; for (i in seq_len(n)) x <- x + rbinom(1, n); x },
               function(n) { x <- 0L; for (i in seq_len(n)) x <- x + sample.int(n, 2); x })
  for (f in errs) expect_draws_same(f, list(list(3L)))
})

test_that("draws whose arguments call R code or draw are R's calls", {
  env <- new.env(parent = globalenv())
  env$say <- function(s, v) {
    cat(s, "")
    v
  }
  # calls of user code in the arguments: R's
  expect_draws_same(function(n) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, say("a", 1), say("b", 2)); x },
                    list(list(3L)), env = env, typed = FALSE)
  # a draw in the arguments of another, and one beside a statement going back
  expect_draws_same(function(n) { x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, runif(1, 0, 1), 1); x },
                    list(list(5L)))
  expect_draws_same(function(x) { v <- numeric(2); for (i in seq_along(x)) v[i] <- rnorm(1, x[i], 1); v },
                    list(list(c(1, 2, 3, 4))))
})

test_that("a draw function masked after compiling is the one called", {
  env <- new.env(parent = globalenv())
  f <- function(n) { s <- 0L; for (i in seq_len(n)) s <- s + rpois(1, 2) + sample.int(5L, 1); s }
  environment(f) <- env
  g <- kiln::compile(f)
  expect_identical(g(0L), 0L)
  env$sample.int <- function(n, size) 100L
  set.seed(1)
  got <- g(2L)
  set.seed(1)
  expect_identical(got, f(2L))
  expect_true(got >= 200L)
})

test_that("sum, prod, mean, min and max with na.rm give R's values", {
  # NA and NaN in either order, nothing left once they are removed, a sum
  # beyond double, an integer sum beyond int, logicals, and na.rm = NA
  # (TRUE to sum and max, neither to mean): R's.
  dbl <- list(c(1, NA, 3, NaN, 5), c(NaN, NA), c(NA, NaN), numeric(0), c(1e308, 1e308, -1e308), c(2.5, 1))
  int <- list(c(1L, NA, 3L), integer(0), NA_integer_, c(.Machine$integer.max, 1L), c(TRUE, NA, TRUE))
  for (fn in c("sum", "prod", "mean", "max", "min")) {
    f <- eval(parse(text = sprintf("function(x, na.rm) { s <- 0; for (i in 1:2) s <- s + %s(x, na.rm = na.rm); s }", fn)))
    inputs <- c(lapply(dbl, function(x) list(x, TRUE)), lapply(dbl, function(x) list(x, FALSE)),
                lapply(int, function(x) list(x, TRUE)), lapply(int, function(x) list(x, FALSE)),
                list(list(dbl[[1L]], NA)))
    expect_draws_same(f, inputs)
    # an element-wise operand and a constant na.rm, made without going back
    f <- eval(parse(text = sprintf("function(x) { s <- 0; for (i in 1:2) s <- s + %s(x * 2, na.rm = TRUE); s }", fn)))
    expect_draws_same(f, list(list(dbl[[1L]]), list(int[[1L]])), back = c(0L, 0L))
  }
})

test_that("min and max of scalars with na.rm give R's values and types", {
  f <- function(a, b, na.rm) { s <- 0; for (i in 1:2) s <- s + max(a, b, 0L, na.rm = na.rm) + min(a, b, na.rm = na.rm); s }
  expect_draws_same(f, list(list(NA, 1, TRUE), list(NA_real_, NaN, TRUE), list(NaN, NA, FALSE), list(2L, NA_integer_, TRUE),
                            list(2L, 5L, FALSE), list(NA_integer_, NA_integer_, TRUE), list(-3, -1L, TRUE)))
  g <- function(a, b) { m <- 0L; for (i in 1:3) m <- max(m, a, b, na.rm = TRUE); m }
  expect_draws_same(g, list(list(4L, NA_integer_), list(NA_integer_, NA_integer_)))
})
