# Long loops: every compiled loop can be stopped by an interrupt or a time
# limit, and loops over more than 2^31 - 1 elements run.

skip_without_runtime()
skip_if_not_installed("callr")

test_that("a loop that allocates nothing stops at setTimeLimit(), and the session goes on", {
  out <- callr::r(function(lib) {
    .libPaths(c(lib, .libPaths()))
    stopped <- function(g, ...) {
      setTimeLimit(elapsed = 1, transient = TRUE)
      on.exit(setTimeLimit())
      tryCatch(g(...), error = function(e) conditionMessage(e))
    }
    spin <- kiln::compile(function() repeat {})
    count <- kiln::compile(function(n) { i <- 0; while (i < n) i <- i + 1; i })
    long <- kiln::compile(function(n) { s <- 0; for (i in 1:n) s <- i; s })
    list(spin = stopped(spin), count = stopped(count, Inf), long = stopped(long, 2^31),
         after = count(1000), again = stopped(spin))
  }, args = list(lib = .libPaths()[1]), timeout = 120)
  expect_match(out$spin, "reached elapsed time limit")
  expect_match(out$count, "reached elapsed time limit")
  expect_match(out$long, "reached elapsed time limit")
  expect_identical(out$after, 1000)
  expect_match(out$again, "reached elapsed time limit")
})

test_that("a loop over a sequence longer than 2^31 - 1 starts and runs as in R", {
  first_over <- function(n, k) { for (i in 1:n) if (i > k) return(i); 0 }
  expect_same_as_r(first_over, list(list(2^31, 5), list(2^31 + 10, 3)))
  last_of <- kiln::compile(function(n) { j <- 0; for (i in seq_len(n)) { j <- i; if (i >= 3) break }; j })
  expect_identical(last_of(2^31), 3)
})
