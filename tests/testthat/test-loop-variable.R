# Every way of keeping a loop variable's value past its pass (another local,
# a list, an R function's result, the loop's value, an inner loop of the
# same name) must see that pass's value, not a later one.

test_that("values of the loop variable kept past their pass stay as they were", {
  skip_without_runtime()
  seqs <- list(list(c(1.5, 2.5, 3.5)), list(1:4), list(seq(2, 20, by = 2)), list(integer()))
  # another local holds the previous value
  expect_same_as_r(function(x) { prev <- 0; cur <- 0; for (i in x) { prev <- cur; cur <- i }; c(prev, cur) }, seqs)
  # the value itself is kept in a local after the loop
  expect_same_as_r(function(x) { for (i in x) last <- i; last }, seqs[1:3])
  # list elements refer to it
  expect_same_as_r(function(x) { out <- list(); for (i in x) out[[length(out) + 1]] <- i; out }, seqs)
  # an R function gives it back unchanged
  expect_same_as_r(function(x) { y <- 0; for (i in x) y <- identity(i); y * 2 }, seqs)
  # it is the body's value
  expect_same_as_r(function(x) { for (i in x) (i); NULL }, seqs)
  # it is used after the loop, and an inner loop reuses the name
  expect_same_as_r(function(x) { s <- 0; for (i in x) { for (i in x) s <- s + i; s <- s * i }; s }, seqs)
})

test_that("a loop variable only read by arithmetic gives R's results", {
  skip_without_runtime()
  expect_same_as_r(function(n) { s <- 0; for (i in seq_len(n)) s <- s + i * i / 2; s }, list(list(0L), list(10L), list(1000L)))
  expect_same_as_r(function(x) { s <- 0; for (v in x) s <- s + sqrt(v) + v; s }, list(list(c(4, 9, 16)), list(c(1L, NA, 3L))))
})
