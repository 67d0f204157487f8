# Arguments that are promises not forced when a call starts: the signature
# takes what earlier calls' promises turned out to be, and the typed
# version forces each promise at its first read, exactly once, where R
# does. Each history of calls runs on f and on its compiled twin in order
# (the choice of version depends on earlier calls), with everything
# observed identical to R's; a promise is an argument given as a call.
# Compiled copies of one body share their versions and feedback, so the
# bodies here name their sum `acc`, which no other test's bodies do.

skip_without_runtime()

# The compiled twin's versions, with whether each forces its formals only
# at their first reads.
versions_of <- function(g) {
  v <- kiln:::built_versions(kiln:::function_handle(g))
  v$deferred <- kiln:::key_deferred(v$key)
  v
}

expect_history_same <- function(f, history, deferred = TRUE) {
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  label <- paste(deparse(f), collapse = " ")
  for (k in seq_along(history)) {
    want <- observe(f, history[[k]])
    got <- observe(g, history[[k]])
    expect_identical(got, want, label = sprintf("%s on call %d", label, k))
  }
  if (deferred) {
    typed <- kiln:::typed_versions(g)$typed
    expect_true(any(versions_of(g)$deferred[typed]), label = paste("a deferred version ran:", label))
  }
  invisible(g)
}

sum_loop <- function(x) { acc <- 0; for (v in x) acc <- acc + v; acc }

test_that("a promise takes the kind it had before, and a changed kind goes back to R", {
  expect_history_same(sum_loop, list(
    list(quote(c(1.5, 2) + 0)), list(quote(c(1.5, 2) + 0)), list(quote(c(3.5, 4) * 2)),
    list(quote(1:4 + 0L)), list(quote(1:4 + 0L)), list(quote(list(1, 2))),
    list(quote(c(TRUE, NA) & TRUE)), list(quote(c(2.5, 1) + 0)), list(quote(numeric(0) + 0))))
  # A value of the same kind but another shape than the feedback's.
  expect_history_same(function(x) { acc <- 0; for (i in seq_along(x)) acc <- acc + x[i] * i; acc }, list(
    list(quote(c(1, 2, 3) + 0)), list(quote(c(1, 2, 3) + 0)), list(quote(5 + 0)),
    list(quote(matrix(1:4 + 0, 2))), list(quote(c(a = 1, b = 2) + 0)), list(quote(c(1, 2) + 0))))
})

test_that("promises with output, warnings and errors run once, in R's order, only when R forces them", {
  two <- function(x, n) { acc <- 0; for (i in seq_len(n)) acc <- acc + x; acc }
  loud_x <- quote({ cat("x;"); 2 })
  loud_n <- function(n) bquote({ cat("n;"); .(n) })
  expect_history_same(two, list(
    list(loud_x, loud_n(3)), list(loud_x, loud_n(3)),
    # never forced: R never reads x when n is 0
    list(quote(stop("never")), loud_n(0)),
    list(loud_x, loud_n(2)),
    list(quote({ warning("from x"); 1.5 }), loud_n(2)),
    list(quote(as.integer("a")), loud_n(2)),
    list(quote(stop("from x")), loud_n(1)),
    list(loud_x, quote({ message("n!"); 2 })),
    list(quote({ cat("int;"); 2L }), loud_n(2)),
    list(loud_x, quote(stop("from n")))))
  # The statement the typed code forces a promise in goes back to R after
  # the promise ran: nothing before it runs again.
  expect_history_same(function(x, y) {
    acc <- 0
    for (i in 1:3) { acc <- acc + i; if (i == 2) acc <- acc + x * y }
    acc
  }, list(list(quote({ cat("x;"); 2 }), quote({ cat("y;"); 3 })),
          list(quote({ cat("x;"); 2 }), quote({ cat("y;"); 3 })),
          list(quote({ cat("x;"); 2 }), quote({ cat("y;"); 3L })),
          list(quote({ cat("x;"); 2L }), quote({ cat("y;"); 3 })),
          list(quote({ cat("x;"); "a" }), quote({ cat("y;"); 3 }))))
})

test_that("missing arguments, defaults and calls of R code around promises", {
  expect_history_same(function(x, n = length(x) + 0) {
    acc <- 0
    for (i in seq_len(n)) acc <- acc + x[i]
    acc
  }, list(list(quote(c(1, 2, 3) + 0)), list(quote(c(1, 2, 3) + 0)),
          list(quote(c(1, 2, 3) + 0), quote(2 + 0)), list(quote(c(4, 5) + 0), quote(5L + 0L)),
          list(quote(c(1L, 2L) + 0L))))
  expect_history_same(function(x, n) {
    if (missing(n)) n <- 2
    acc <- 0
    for (i in seq_len(n)) acc <- acc + x + sqrt(i)
    acc
  }, list(list(quote({ cat("x;"); 1 })), list(quote({ cat("x;"); 1 })),
          list(quote({ cat("x;"); 1 }), quote({ cat("n;"); 3 })), list(quote(stop("x!")), 0),
          list(quote({ cat("x;"); 1 }), quote({ cat("n;"); 3 }))))
})

test_that("promises passed on by a wrapper, by name or through ..., take the typed version", {
  f <- sum_loop
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  y <- c(1.5, 2.5, 3)
  by_name <- function(h) { w <- function(v) h(v); w(y) }
  by_dots <- function(h) { w <- function(...) h(...); w(y * 2) }
  lazy_by_name <- function(h) { w <- function(v) h(v); w({ cat("forced;"); y }) }
  for (case in list(by_name, by_dots, lazy_by_name, by_dots, lazy_by_name)) {
    expect_identical(observe(case, list(g)), observe(case, list(f)))
  }
  # The body's versions are shared with the first test's copy, whose calls
  # gave a list too: that signature has no typed version (a list is walked
  # by R), every double one has.
  versions <- kiln:::typed_versions(g)
  doubles <- versions$signature == "double vector"
  expect_true(any(doubles) && all(versions$typed[doubles]))
  expect_false(any(versions$typed[versions$signature == "list"]))
})
