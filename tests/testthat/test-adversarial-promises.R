# Arguments are promises: forced at their first use, in R's order, once,
# or never; missing(), defaults reading other locals, force(), substitute(),
# match.arg() and sys.call() see what R's own function would.

skip_without_runtime()

test_that("promises are forced when and as R forces them", {
  expect_both_ways("pr1", function(a, b) { cat("body\n"); b; a; a + b }, list(alist(a = {cat("A\n"); 1}, b = {cat("B\n"); 2})))
  expect_both_ways("pr2", function(a, b) { if (a > 0) 1 else b }, list(alist(a = 1, b = stop("no")), alist(a = -1, b = stop("no"))))
  expect_both_ways("pr3", function(a, b) { missing(b) }, list(list(1), list(1, 2)))
  expect_both_ways("pr4", function(n, m = n * 2) { n <- n + 1; m }, list(list(1)))
  expect_both_ways("pr5", function(n, m = k) { k <- 10; m + n }, list(list(1)))
  expect_both_ways("pr6", function(x) { force(x); x }, list(alist(x = {cat("X\n"); 3})))
  expect_both_ways("pr7", function(x) substitute(x), list(alist(x = a + b)))
  expect_both_ways("pr8", function(type = c("one", "two")) { type <- match.arg(type); type }, list(list(), list("two"), list("three")))
  expect_both_ways("pr9", function(x, ...) sys.call(), list(list(1, 2)))
  expect_both_ways("pr10", function(a, b) { s <- 0; for (i in 1:3) s <- s + a; s + b }, list(alist(a = {cat("A\n"); 1}, b = {cat("B\n"); 2})))
  expect_both_ways("pr11", function(a, b) { s <- 0; for (i in 1:3) s <- s + i; if (s > 100) a else b }, list(alist(a = stop("a"), b = {message("b"); 2})))
  expect_both_ways("pr12", function(n, x) { for (i in 1:n) cat(i, ""); x }, list(alist(n = 2L, x = {cat("X\n"); 3})))
  expect_both_ways("pr13", function(x, y = x + 1) { x <- 10; y }, list(list(1)))
  expect_both_ways("pr14", function(x) { if (missing(x)) "none" else x }, list(list(), list(3)))
  expect_both_ways("pr15", function(x) { x }, list(list()))
  expect_both_ways("pr17", function(n, x) { s <- 0; for (i in 1:n) s <- s + i; s + x }, list(list(3L)))
  expect_both_ways("pr18", function(a, b) { v <- numeric(2); v[1] <- b; v[2] <- a; v }, list(alist(a = {cat("A\n"); 1}, b = {cat("B\n"); 2})))
  expect_both_ways("pr19", function(a, b) { v <- numeric(3); for (i in 1:3) v[i] <- a * i + b; v }, list(alist(a = {cat("A\n"); 1}, b = {cat("B\n"); 2})))
  expect_both_ways("pr20", function(n) { f <- function(x, y) { cat("f\n"); x }; s <- 0; for (i in 1:n) s <- s + f(i, {cat("y\n"); 0}); s }, list(list(2L)))
})

test_that("promises read inside loops and branches", {
  expect_both_ways("v9", function(n, m) { for (i in 1:n) if (missing(m)) cat("miss\n") else cat(m, "\n") }, list(list(2L), list(2L, 5)))
  expect_both_ways("v10", function(n) { s <- 0; for (i in 1:n) s <- s + sys.call()[[2]]; s }, list(list(3L)))
  expect_both_ways("v12", function(x, ...) { s <- 0; for (i in 1:2) s <- s + ..1; s }, list(list(1, 5), list(1)))
  expect_both_ways("v13", function(n, f = function(i) i * 2) { s <- 0; for (i in 1:n) s <- s + f(i); s }, list(list(3L)))
  expect_both_ways("v14", function(a, b) { for (i in 1:2) { if (i == 2) b; cat("i", i, "\n") }; a }, list(alist(a = {cat("A\n"); 1}, b = {cat("B\n"); 2})))
  expect_both_ways("v15", function(a) { s <- 0; for (i in 1:3) { s <- s + i; if (i == 3) s <- s + a }; s }, list(alist(a = {cat("A\n"); 1})))
  expect_both_ways("v16", function(a) { s <- 0; for (i in 1:3) { s <- s + i; if (i == 3) s <- a + s }; s }, list(alist(a = {s <- 1000; cat("A\n"); 1})))
  expect_both_ways("v17", function(a, n) { s <- numeric(n); for (i in 1:n) s[i] <- a; s }, list(alist(a = {cat("A\n"); 1}, n = 0L), alist(a = {cat("A\n"); 1}, n = 2L)))
  expect_both_ways("v18", function(x) { y <- x; for (i in 1:2) x[i] <- -x[i]; y }, list(alist(x = c(1, 2))))
})
