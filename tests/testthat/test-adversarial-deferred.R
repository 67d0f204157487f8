# Versions for calls whose arguments are promises not yet forced: each
# history of calls runs on f and on its compiled twin in order (the first
# call's promises give the kinds the next calls' version is built for),
# both ways a compiled function can run, with draws from the same seed.
# Compiled copies of one body share their versions, so each body here
# names its locals as no other test's body does.

skip_without_runtime()

expect_history_both_ways <- function(cases) {
  for (bodies in c(TRUE, FALSE)) {
    withr::local_options(kiln.byte_code_bodies = bodies)
    for (name in names(cases)) {
      f <- cases[[name]][[1L]]
      environment(f) <- globalenv()
      g <- kiln::compile(f)
      history <- cases[[name]][[2L]]
      for (k in seq_along(history)) {
        want <- observe_seeded(f, history[[k]], 1L)
        got <- observe_seeded(g, history[[k]], 1L)
        expect_identical(got, want, label = sprintf("%s on call %d (byte code bodies %s)", name, k, bodies))
      }
    }
  }
}

# The same arguments for three calls: the first gives the promises' kinds.
thrice <- function(...) rep(list(list(...)), 3L)

test_that("a promise forced as the function's value leaves R's visibility and any kind", {
  expect_history_both_ways(list(
    tail = list(function(x, n) { dv1 <- 0; for (i in seq_len(n)) dv1 <- dv1 + i; x },
                c(thrice(quote(invisible(5)), 3), list(list(quote(invisible(5L)), 3)),
                  list(list(quote(invisible(c(1, 2))), 3)), list(list(quote(5 + 0), 3)))),
    vector = list(function(x, n) { dv2 <- 0; for (i in seq_len(n)) dv2 <- dv2 + i; x },
                  c(thrice(quote(invisible(c(5, 6))), 3), list(list(quote(matrix(1:4 + 0, 2)), 3)),
                    list(list(quote(structure(c(1, 2), class = "dv_box")), 3)))),
    # a compact vector too long to copy out of its compact form
    long_compact = list(function(x, n) { dv8 <- 0; for (i in seq_len(n)) dv8 <- dv8 + i; x },
                        c(thrice(quote(c(1L, 2L) + 0L), 3), list(list(quote(seq_len(2e6)), 3)),
                          list(list(quote(invisible(seq_len(2e6))), 3)))),
    in_return = list(function(x, n) { dv3 <- 0; for (i in seq_len(n)) { dv3 <- dv3 + i; if (i == 2) return(x) }; 0 },
                     c(thrice(quote(invisible(5)), 3), list(list(quote(invisible("a")), 3)))),
    in_branch = list(function(x, n) { dv4 <- 0; for (i in seq_len(n)) dv4 <- dv4 + i; if (n > 2) x else dv4 },
                     c(thrice(quote(invisible(5)), 3), list(list(quote(invisible(5)), 1)))),
    # forced in the loop first: the value is visible
    forced_before = list(function(x, n) { dv5 <- 0; for (i in seq_len(n)) dv5 <- dv5 + x; x },
                         c(thrice(quote(invisible(5)), 3), list(list(quote(invisible(5)), 0L)))),
    default = list(function(n, x = invisible(n * 2)) { dv6 <- 0; for (i in seq_len(n)) dv6 <- dv6 + i; x },
                   c(thrice(3), thrice(quote(3 + 0)))),
    # errors, warnings, values of other kinds, draws and frame writes of
    # the promise at the last read
    effects = list(function(x, n) { dv7 <- 0; on.exit(cat("dv7", dv7, "\n")); for (i in seq_len(n)) dv7 <- dv7 + runif(1); x },
                   c(thrice(quote(runif(1)), 3), list(list(quote(stop("in x")), 3)),
                     list(list(quote({ warning("wx"); "s" }), 3)), list(list(quote(list(1)), 3)),
                     list(list(quote(invisible(runif(2) > 0.5)), 3)),
                     list(list(quote({ assign("dv7", -1, envir = parent.frame()); "s" }), 3)),
                     list(list(quote({ assign("dv7", -1, envir = parent.frame()); 5 }), 3)),
                     list(list(n = 3))))
  ))
})

test_that("a default whose code assigns a local leaves the operands R read before it as R read them", {
  # n given as a value, then as a promise; the default of m is forced in
  # the middle of a statement, after the statement has read the local its
  # code assigns
  calls <- c(thrice(3L), thrice(quote(3L + 0L)))
  # a call of R code the bodies make, found where they are defined
  assign("deferred_loud", function(v) { cat("loud", v, "\n"); v }, envir = globalenv())
  withr::defer(rm("deferred_loud", envir = globalenv()))
  expect_history_both_ways(list(
    left = list(function(n, m = { dw1 <- 100; 1 }) {
      dw1 <- 1
      for (i in seq_len(n)) { dw1 <- dw1 + i; if (i == 2) dw1 <- dw1 + m }
      dw1
    }, calls),
    # read again after the default: that read sees its assignment
    both_sides = list(function(n, m = { dw2 <- 100; 1 }) {
      dw2 <- 1
      for (i in seq_len(n)) { dw2 <- dw2 + i; if (i == 2) dw2 <- dw2 + m + dw2 }
      dw2
    }, calls),
    two_defaults = list(function(n, m = { dw3 <- 100; 1 }, x = { dw3 <- 1000; 2 }) {
      dw3 <- 1
      for (i in seq_len(n)) { dw3 <- dw3 + i; if (i == 2) dw3 <- dw3 * x + (dw3 + m) }
      dw3
    }, calls),
    inner = list(function(n, m = { dw4 <- 100; 1 }, x = { dw4 <- 1000; 2 }) {
      dw4 <- 1
      for (i in seq_len(n)) { dw4 <- dw4 + i; if (i == 2) dw4 <- m + (dw4 + x) }
      dw4
    }, calls),
    integer = list(function(n, m = { dw5 <- 100L; 1L }) {
      dw5 <- 1L
      for (i in seq_len(n)) { dw5 <- dw5 + i; if (i == 2) dw5 <- dw5 + m }
      dw5
    }, calls),
    with_draws = list(function(n, m = { dw6 <- 100; 1 }) {
      dw6 <- 1
      for (i in seq_len(n)) { dw6 <- dw6 + i; if (i == 2) dw6 <- dw6 + runif(1) + m * runif(1) }
      dw6
    }, calls),
    loop_test = list(function(n, m = { dw7 <- 100; 1 }) {
      dw7 <- 1
      i <- 0
      while (dw7 + m < 50 && i < n) { i <- i + 1; dw7 <- dw7 + i }
      c(dw7, i)
    }, calls),
    # a call of R code after the default's read does not run; one before
    # it has run and keeps its value
    call_after = list(function(n, m = { dw9 <- 100; 1 }) {
      dw9 <- 1
      for (i in seq_len(n)) { dw9 <- dw9 + i; if (i == 2) dw9 <- dw9 + m + deferred_loud(1) }
      dw9
    }, calls),
    call_before = list(function(n, m = { dw10 <- 100; 1 }) {
      dw10 <- 1
      for (i in seq_len(n)) { dw10 <- dw10 + i; if (i == 2) dw10 <- dw10 + deferred_loud(1) + m }
      dw10
    }, calls),
    element_store = list(function(n, m = { dw8 <- 100; 1 }) {
      dw8 <- 1
      x <- numeric(n)
      for (i in seq_len(n)) { dw8 <- dw8 + i; if (i == 2) x[i] <- dw8 - m; x[i] <- x[i] + dw8 }
      x
    }, calls)
  ))
})

test_that("promises forced as the value or after a default's assignment survive gctorture", {
  # Slow: run with KILN_TYPED_TORTURE=1 R_ENABLE_JIT=0
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  withr::local_options(kiln.byte_code_bodies = FALSE)
  tortured <- function(call) {
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    tryCatch(withCallingHandlers(withVisible(eval(call)), condition = function(c) gctorture(FALSE)),
             error = function(e) conditionMessage(e))
  }
  plain <- function(call) tryCatch(suppressWarnings(withVisible(eval(call))), error = function(e) conditionMessage(e))
  cases <- list(
    list(function(x, n) { dt1 <- 0; for (i in seq_len(n)) dt1 <- dt1 + i; x },
         alist(h(invisible(5) + 0, 3), h(invisible(5), 3), h(invisible(5L), 3), h(invisible(c(1, 2)), 3))),
    list(function(n, m = { dt2 <- 100; 1 }) { dt2 <- 1; for (i in seq_len(n)) { dt2 <- dt2 + i; if (i == 2) dt2 <- dt2 + m + dt2 }; dt2 },
         alist(h(3L), h(3L), h(3L + 0L), h(3L + 0L))))
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    for (call in case[[2L]]) {
      want <- plain(do.call(substitute, list(call, list(h = f))))
      got <- tortured(do.call(substitute, list(call, list(h = g))))
      expect_identical(got, want, label = paste(deparse(call), collapse = " "))
    }
  }
})
