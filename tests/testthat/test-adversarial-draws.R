# Draws in loops take R's random stream: the same values, and the same
# seed after the call.

skip_without_runtime()

test_that("random draws in loops follow R's stream", {
  expect_both_ways("rn1", function(n) { s <- numeric(n); for (i in 1:n) s[i] <- runif(1) + rnorm(1); s }, list(list(4L)), seed = 42)
  expect_both_ways("rn2", function(n) { s <- 0; for (i in 1:n) s <- s + sample(10, 1); s }, list(list(4L)), seed = 42)
  expect_both_ways("rn3", function(n) { s <- integer(n); for (i in 1:n) s[i] <- sample.int(i, 1); s }, list(list(5L)), seed = 1)
  expect_both_ways("rn4", function(n) { x <- numeric(n); for (i in 1:n) x[i] <- rexp(1, i); x }, list(list(3L)), seed = 7)
  expect_both_ways("rn5", function(n) { x <- numeric(n); for (i in 1:n) x[i] <- runif(1, i, i + 1) * rbinom(1, 10, 0.5); x }, list(list(3L)), seed = 7)
  expect_both_ways("rn6", function(n) { x <- numeric(n); for (i in 1:n) x[i] <- rnorm(1, sd = -1); x }, list(list(2L)), seed = 7)
  expect_both_ways("rn7", function(n) { x <- numeric(n); for (i in 1:n) x[i] <- rpois(1, NA); x }, list(list(2L)), seed = 7)
  expect_both_ways("rn8", function(n) { s <- 0; for (i in 1:n) { u <- runif(1); if (u > 0.5) next; s <- s + u }; s }, list(list(10L)), seed = 3)
  expect_both_ways("rn9", function(n) { x <- sample(n); y <- numeric(n); for (i in 1:n) y[x[i]] <- i; y }, list(list(6L)), seed = 3)
})
