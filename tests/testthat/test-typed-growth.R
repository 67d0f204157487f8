# Typed vectors grown past their end (x[i] <- v, x[[i]] <- v with i past
# the end, x <- c(x, v, ...)) and chained assignment (a <- b <- v,
# x[i] <- x[j] <- v): value, length, absent attributes, warnings and the
# vectors other names hold must be R's, and the loop must stay typed.

skip_without_runtime()

# f against its compiled twin on each input (seeded); back[k]: ways back
# expected on input k (NA: not counted).
expect_grown_same <- function(f, inputs, back = rep(NA, length(inputs))) {
  environment(f) <- globalenv()
  if (length(back) == 1L) back <- rep(back, length(inputs))
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    set.seed(1)
    want <- c(observe(f, inputs[[k]]), list(seed = .Random.seed))
    set.seed(1)
    n <- ways_back(g, got <- c(observe(g, inputs[[k]]), list(seed = .Random.seed)))
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
    if (!is.na(back[[k]]))
      expect_identical(n, as.integer(back[[k]]), label = sprintf("ways back of %s on input %d", label, k))
  }
  expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(g)
}

test_that("vectors grown by an index past the end are R's", {
  cases <- list(
    # from empty, to many times the first room; `[[`; integer and double indices
    list(function(n) { x <- integer(0); for (i in seq_len(n)) x[length(x) + 1] <- i; x },
         list(list(0L), list(1L), list(2000L)), c(0, 0, 0)),
    list(function(n) { x <- numeric(0); for (i in seq_len(n)) x[[length(x) + 1L]] <- i / 4; x },
         list(list(0L), list(300L)), c(0, 0)),
    # a gap is NA; a truncated double index; logical vectors
    list(function(x, n) { for (i in seq_len(n)) x[length(x) + 2] <- i; x },
         list(list(c(1, 2), 3L), list(1:2, 3L), list(c(TRUE, NA), 2L)), c(0, 0, 1)),
    list(function(n) { x <- integer(0); for (i in seq_len(n)) x[i + 0.75] <- i; x }, list(list(5L)), 0),
    # a counter kept by hand; an NA or a bad index stays R's
    list(function(n) { k <- 0L; out <- numeric(2); for (i in seq_len(n)) if (i %% 3L == 0L) { k <- k + 1L; out[k] <- i }; out },
         list(list(30L), list(3L)), c(0, 0)),
    list(function(x, i) { for (r in 1:2) x[i] <- r; x },
         list(list(c(1, 2), NA_integer_), list(c(1, 2), 0L), list(c(1, 2), -1L), list(c(1, 2), 2.5))),
    # a value of a higher kind makes the vector double: R's
    list(function(n) { x <- integer(0); for (i in seq_len(n)) x[length(x) + 1] <- i / 2; x },
         list(list(3L)), 1)
  )
  for (case in cases) expect_grown_same(case[[1L]], case[[2L]], if (length(case) > 2L) case[[3L]] else NA)
})

test_that("x <- c(x, v) grows x as R's c() gives it, and leaves other holders alone", {
  cases <- list(
    list(function(n) { x <- numeric(0); for (i in seq_len(n)) x <- c(x, i * 2); x },
         list(list(0L), list(1L), list(3000L)), c(0, 0, 0)),
    # several values, a formal the caller keeps, a copy another name holds
    list(function(x, n) { y <- x; for (i in seq_len(n)) x <- c(x, i, -i); list(x, y) },
         list(list(c(1, 2), 3L), list(1:2, 3L), list(1:2, 0L))),
    # a draw as the value; an element written after the growth
    list(function(n) { x <- numeric(0); for (i in seq_len(n)) { x <- c(x, runif(1, 0, i)); if (length(x) > 3) x[2] <- NA }; x },
         list(list(10L)), 0),
    # a value that would promote the vector: R's
    list(function(n) { x <- integer(0); for (i in seq_len(n)) x <- c(x, i + 0.5); x }, list(list(3L)), 1)
  )
  for (case in cases) expect_grown_same(case[[1L]], case[[2L]], if (length(case) > 2L) case[[3L]] else NA)
  # the vector the caller passed is unchanged after the function grew its copy
  f <- function(x, n) { for (i in seq_len(n)) x[length(x) + 1] <- i; x }
  g <- kiln::compile(f)
  v <- c(5, 6)
  expect_identical(g(v, 3L), c(5, 6, 1, 2, 3))
  expect_identical(v, c(5, 6))
})

test_that("growth by an index warns as R's with options(check.bounds = TRUE)", {
  f <- function(n) { x <- integer(0); for (i in seq_len(n)) x[length(x) + 1] <- i; x }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  g(1L) # builds the typed version while kiln's own R code may grow its lists quietly
  # The value and the warnings, kept without growing anything.
  seen <- function(fn) {
    msgs <- character(8)
    k <- 0L
    v <- withCallingHandlers(fn(3L), warning = function(w) {
      k <<- k + 1L
      msgs[k] <<- paste(conditionMessage(w), deparse(conditionCall(w)))
      invokeRestart("muffleWarning")
    })
    list(v, msgs[seq_len(k)])
  }
  old <- options(check.bounds = TRUE)
  # R's compiler warns too while it builds the rest R runs and f's JIT code: built first
  suppressWarnings({ g(3L); f(3L) })
  got <- seen(g)
  want <- seen(f)
  options(old)
  expect_identical(got, want)
  expect_length(want[[2L]], 3L)
})

test_that("chained assignment assigns the value once, the innermost target first", {
  cases <- list(
    list(function(n) { fib <- numeric(n); fib[1] <- fib[2] <- 1; for (i in 3:n) fib[i] <- fib[i - 1] + fib[i - 2]; fib },
         list(list(10L), list(2L), list(1L))),
    # the value reads the inner target; a draw made once
    list(function(n) { a <- 0L; b <- 0L; for (i in seq_len(n)) a <- b <- b + i; a * 100L + b }, list(list(10L)), 0),
    list(function(n) { a <- 0; b <- 0; for (i in seq_len(n)) a <- b <- rnorm(1, b, 1); c(a, b) }, list(list(5L))),
    # the inner store grows, the outer one is in range; a value of a higher kind
    list(function(x, n) { for (i in seq_len(n)) x[i] <- x[i + 1L] <- i; x },
         list(list(c(1, 2, 3), 2L), list(c(1, 2, 3), 3L), list(1:3, 2L))),
    list(function(n) { v <- integer(3); for (i in seq_len(n)) v[1] <- v[2] <- 2.5; v }, list(list(3L)), 1),
    list(function(n) { k <- 0; for (i in seq_len(n)) k <- m <- i / 2; k + m }, list(list(3L)), 0)
  )
  for (case in cases) expect_grown_same(case[[1L]], case[[2L]], if (length(case) > 2L) case[[3L]] else NA)
  # as the function's value: invisible, the value assigned
  f <- function(n) { for (i in seq_len(n)) a <- b <- i; a <- b <- n }
  expect_grown_same(f, list(list(3L)))
})
