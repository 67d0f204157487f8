# Warnings and errors with R's messages and calls: repeated warnings in
# loops, warnings from called functions, NA from overflow and coercion,
# bad sequences, errors of [[ and [[<- and of if() conditions.

skip_without_runtime()

test_that("conditions carry R's messages and calls", {
  expect_both_ways("c2", function(n) { s <- 0L; for (i in 1:n) s <- s + .Machine$integer.max; s }, list(list(3L)))
  expect_both_ways("c3", function(n) { s <- 0L; for (i in 1:n) s <- s + 1000000000L; s }, list(list(3L)))
  expect_both_ways("c4", function(x) as.integer(x), list(list("a"), list(c("1", "b"))))
  expect_both_ways("c6", function(n) 1:n, list(list(NA), list(NA_integer_), list(integer(0)), list("3")))
  expect_both_ways("c7", function(n) seq_len(n), list(list(-1), list(NA)))
  expect_both_ways("c8", function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; s }, list(list(-1L), list(NA_integer_)))
  expect_both_ways("c9", function(n) { w <- function(i) { warning("w", i); i }; s <- 0; for (i in 1:n) s <- s + w(i); s }, list(list(3L)))
  expect_both_ways("c10", function(x, i) x[[i]], list(list(1:3, 5L), list(list(1), 2L), list(1:3, NA_integer_), list(c(a=1), "b"), list(list(a=1), "b")))
  expect_both_ways("c11", function(x, i) { s <- 0; for (k in 1:2) s <- s + x[[i]]; s }, list(list(c(1,2), 5L), list(c(1,2), 0L), list(c(1,2), -1L), list(c(1,2), NA_integer_)))
  expect_both_ways("c12", function(x, i) { x[[i]] <- 1; x }, list(list(c(1,2), 5L), list(c(1,2), 0L), list(c(1,2), -1L), list(c(1,2), NA_integer_)))
  expect_both_ways("c13", function(x, i) { for (k in 1:2) x[[i]] <- k; x }, list(list(c(1,2), 5L), list(c(1,2), 0L), list(c(1,2), -1L), list(c(1,2), NA_integer_), list(c(1,2), 1.5)))
  expect_both_ways("c14", function(x) { if (x) 1 else 2 }, list(list(NA), list(c(TRUE, FALSE)), list(logical(0)), list("yes"), list(NULL), list("TRUE")))
  expect_both_ways("c15", function(x) { s <- 0; while (x) { s <- s + 1; x <- NA }; s }, list(list(TRUE)))
  expect_both_ways("c16", function(n) { s <- 0; for (i in 1:n) if (i > 2 && NA) s <- 1; s }, list(list(3L)))
  expect_both_ways("c17", function(n) { x <- numeric(n); for (i in 1:n) x[i] <- log(-i); x }, list(list(2L)))
  expect_both_ways("c18", function(n) { s <- 1L; for (i in 1:n) s <- s * 100000L; s }, list(list(3L)))
  expect_both_ways("c19", function(n) { s <- 0L; for (i in 1:n) s <- s - .Machine$integer.max; s }, list(list(3L)))
  expect_both_ways("c20", function(n) { x <- 1:n; x[2] <- .Machine$integer.max; sum(x) }, list(list(3L)))
  expect_both_ways("c21", function(x) -x, list(list(NA_integer_), list(.Machine$integer.max)))
})

test_that("conditions raised mid-loop", {
  expect_both_ways("t17", function(n) { s <- 0; for (i in 1:n) { s <- s + i; if (i == 2) warning("half way") }; s }, list(list(3L)))
  expect_both_ways("t18", function(n) { s <- 0; for (i in 1:n) { s <- s + i; if (i == 2) stop("at ", i) }; s }, list(list(3L)))
  expect_both_ways("t19", function(n) { s <- 0L; for (i in 1:n) { s <- s + 2147483600L }; s }, list(list(3L)))
  expect_both_ways("t20", function(x) { s <- 0; for (i in 1:5) s <- s + x[i]; s }, list(list(c(1, 2, 3))))
  expect_both_ways("t21", function(x) { s <- 0; for (i in 1:5) s <- s + x[[i]]; s }, list(list(c(1, 2, 3))))
  expect_both_ways("t22", function(x) { s <- 0; for (i in 0:2) s <- s + x[i]; s }, list(list(c(1, 2, 3))))
  expect_both_ways("t24", function(n) { s <- 0; for (i in 1:n) s <- s + i %/% 0L; s }, list(list(2L)))
  expect_both_ways("t25", function(n) { s <- 0L; for (i in 1:n) s <- s + i %% 0L; s }, list(list(2L)))
  expect_both_ways("t28", function(n) { v <- numeric(n); for (i in 1:n) v[i] <- mean(c(i, NA)); v }, list(list(2L)))
  expect_both_ways("t29", function(n) { v <- numeric(n); for (i in 1:n) v[i] <- max(numeric(0)); v }, list(list(2L)))
  expect_both_ways("t30", function(n) { v <- integer(n); for (i in 1:n) v[i] <- max(integer(0), i); v }, list(list(2L)))
})

# Left out: where R's own answer depends on whether its JIT compiled f
# (sqrt(-i) of an integer warns from R's evaluator but not from its byte
# code; a coercion warning's call, and a missing argument's error call,
# are NULL from the evaluator and the function's call from byte code), a
# comparison with f says nothing about the compiled code.
