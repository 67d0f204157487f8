# Direct calls between compiled functions against R: recursion, calls of
# other compiled functions, callees rebound mid-run or not compiled at all,
# named and missing arguments, hand-backs at depth, infinite recursion,
# and conditions raised where the direct path gives way to R. Value,
# visibility, output and conditions with their calls must be identical,
# and the count of direct calls proves the direct path ran.

skip_without_runtime()

# The functions bound in one new environment (each other's enclosure), the
# named ones compiled there so that they find one another.
program <- function(fns, compiled = names(fns)) {
  env <- new.env(parent = globalenv())
  for (name in names(fns)) {
    f <- fns[[name]]
    environment(f) <- env
    assign(name, f, envir = env)
  }
  for (name in compiled) assign(name, kiln::compile(get(name, envir = env)), envir = env)
  env
}

# main of the program run by R and compiled, on each input; direct says
# whether the compiled run must have made direct calls (one flag, or one
# an input; NA: either).
expect_program_same <- function(fns, main, inputs, compiled = names(fns), direct = TRUE) {
  plain <- program(fns, character())
  native <- program(fns, compiled)
  for (k in seq_along(inputs)) {
    want <- observe(get(main, envir = plain), inputs[[k]])
    before <- kiln:::direct_calls_made()
    got <- observe(get(main, envir = native), inputs[[k]])
    made <- kiln:::direct_calls_made() - before
    label <- sprintf("%s on input %d", main, k)
    expect_identical(got, want, label = label)
    want_direct <- rep_len(direct, length(inputs))[k]
    if (!is.na(want_direct)) expect_identical(made > 0, want_direct, label = paste("direct calls:", label))
  }
  invisible(native)
}

fib <- function(n) if (n < 2) n else fib(n - 1) + fib(n - 2)
fib_int <- function(n) if (n < 2L) n else fib_int(n - 1L) + fib_int(n - 2L)
tak <- function(x, y, z) if (y >= x) z else tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
ack <- function(m, n) {
  if (m == 0) return(n + 1)
  if (n == 0) return(ack(m - 1, 1))
  ack(m - 1, ack(m, n - 1))
}

test_that("recursive bodies without a loop call themselves directly", {
  expect_program_same(list(fib = fib), "fib", list(list(0), list(1), list(15), list(15L)),
                      direct = c(FALSE, FALSE, TRUE, TRUE))
  expect_program_same(list(fib_int = fib_int), "fib_int", list(list(0L), list(16L), list(TRUE)),
                      direct = c(FALSE, TRUE, FALSE))
  expect_program_same(list(tak = tak), "tak", list(list(12, 6, 0), list(3, 2, 1), list(1, 2, 3)),
                      direct = c(TRUE, TRUE, FALSE))
  expect_program_same(list(ack = ack), "ack", list(list(2, 3), list(0, 0), list(2L, 2L)),
                      direct = c(TRUE, FALSE, TRUE))
  # Visibility: the value of a direct call is shown as the callee leaves it.
  down <- function(n) if (n > 0) down(n - 1) else invisible(n)
  expect_program_same(list(down = down), "down", list(list(3), list(0)), direct = NA)
  quiet <- list(h = function(n) y <- n * 2, g = function(n) h(n))
  expect_program_same(quiet, "g", list(list(2), list(NA)))
  # Integer, logical and mixed arguments: a mixed value passes its kind.
  kinds <- list(h = function(a, b) if (b) a * 2L else a,
                g = function(n) { m <- n; if (n > 2L) m <- n / 2; h(m, n > 1L) })
  expect_program_same(kinds, "g", list(list(1L), list(2L), list(5L), list(NA_integer_)), direct = NA)
})

test_that("typed loops call compiled functions directly", {
  fns <- list(
    eval_A = function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1),
    times_u = function(u) {
      n <- length(u)
      v <- numeric(n)
      for (i in 0:(n - 1)) {
        s <- 0
        for (j in 0:(n - 1)) s <- s + eval_A(i, j) * u[j + 1]
        v[i + 1] <- s
      }
      v
    })
  expect_program_same(fns, "times_u", list(list(c(1, 2, 3)), list(1), list(c(NA, 1))))
  # A chain: the loop calls g, which calls h; integers pass as integers.
  chain <- list(h = function(a, b) a %/% b + 1L, g = function(k) h(k, 2L) * 2L,
                loop = function(n) { s <- 0L; for (k in seq_len(n)) s <- s + g(k); s })
  expect_program_same(chain, "loop", list(list(10L), list(0L)), direct = c(TRUE, FALSE))
  # Only the loop compiled: its callees are R's functions, called through R.
  expect_program_same(chain, "loop", list(list(10L)), compiled = "loop", direct = FALSE)
})

test_that("a callee rebound mid-run, or not direct, is called through R", {
  fns <- list(
    g = function(v) v + 1,
    other = function(v) v * 100,
    rebind = function(to) assign("g", get(to, envir = parent.env(environment())),
                                 envir = parent.env(environment())),
    loop = function(n) {
      s <- 0
      for (i in 1:n) {
        s <- s + g(i)
        if (i == 2) rebind("other")
      }
      s
    })
  # The same program on each input: g is rebound by the first run.
  native <- expect_program_same(fns, "loop", list(list(4)))
  # A plain R function in g's place.
  native$g <- function(v) { cat("plain", v, "\n"); v - 1 }
  native$rebind <- function(to) NULL
  got <- observe(native$loop, list(3))
  expect_identical(got$value, 3)
  expect_identical(got$output, c("plain 1 ", "plain 2 ", "plain 3 "))
  # A local of the caller made from a literal hides the compiled callee
  # once it is bound.
  local_fns <- list(g = function(v) v + 1,
                    loop = function(n) {
                      s <- 0
                      for (i in 1:n) {
                        s <- s + g(i)
                        if (i == 2) g <- function(v) v * 100
                      }
                      s
                    })
  expect_program_same(local_fns, "loop", list(list(4), list(1)))
  # The callee given another environment keeps its code.
  env_fns <- list(g = function(v) v * 3, loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(i); s })
  native <- program(env_fns)
  moved <- native$g
  environment(moved) <- new.env(parent = native)
  native$g <- moved
  expect_identical(native$loop(4), 30)
  # Callees that run R code themselves: output, draws, frame functions.
  loud <- list(g = function(v) { cat(v, ""); v }, loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(i); s })
  expect_program_same(loud, "loop", list(list(3)), direct = FALSE)
  frame <- list(g = function(v) length(sys.calls()) + v,
                loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(i); s })
  expect_program_same(frame, "loop", list(list(3)), direct = FALSE)
})

test_that("calls whose arguments R would match differently go through R", {
  loop <- function(n) { s <- 0; for (i in 1:n) s <- s + g(i); s }
  cases <- list(
    list(g = function(v, w = 10) v + w, loop = loop),
    list(g = function(...) ..1 * 2, loop = loop),
    list(g = function(v, w) if (missing(w)) v else w, loop = loop),
    list(g = function(v) v, loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(v = i); s }),
    list(g = function(v, w) v - w, loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(w = i, 1); s }))
  for (fns in cases) expect_program_same(fns, "loop", list(list(3)), direct = NA)
  # A compiled closure given other formals keeps its handle, not its names.
  native <- program(list(g = function(a, b) a - b, loop = function(n) { s <- 0; for (i in 1:n) s <- s + g(i, 1); s }))
  expect_identical(native$loop(3), 3)
  formals(native$g) <- alist(b = , a = )
  expect_identical(native$loop(3), -3)
})

test_that("a hand-back inside a direct callee makes the call through R", {
  # Integer overflow at the top of a deep chain: R's warning and its call.
  up <- function(n) if (n == 0L) .Machine$integer.max - 3L else up(n - 1L) + 1L
  expect_program_same(list(up = up), "up", list(list(2L), list(5L), list(50L)), direct = NA)
  # NA in a test at depth: R's error with the call R shows.
  probe <- function(n, a) if (n == 0) { if (a > 0) 1 else 2 } else probe(n - 1, a) * 2
  expect_program_same(list(probe = probe), "probe", list(list(5, 1), list(5, NA), list(30, NA_real_)),
                      direct = NA)
  # A warning at the bottom of a recursion, sys.calls() seen where R code runs.
  root <- function(n) if (n == 0) sqrt(-1) else root(n - 1) + 0
  depth <- function(n) if (n == 0) length(sys.calls()) else depth(n - 1)
  expect_program_same(list(root = root), "root", list(list(4)), direct = NA)
  expect_program_same(list(depth = depth), "depth", list(list(4)), direct = NA)
  # A recursion deeper than the direct budget still gives R's value.
  sum_to <- function(n) if (n == 0) 0 else n + sum_to(n - 1)
  expect_program_same(list(sum_to = sum_to), "sum_to", list(list(1500)))
})

test_that("infinite recursion ends in R's error, not a crash", {
  forever <- function(n) forever(n + 1)
  plain <- program(list(forever = forever), character())
  native <- program(list(forever = forever))
  deep <- "C stack usage|nested too deeply|infinite recursion"
  want <- tryCatch(plain$forever(1), error = conditionMessage)
  got <- tryCatch(native$forever(1), error = conditionMessage)
  expect_match(want, deep)
  expect_match(got, deep)
  # And the compiled function still runs afterwards.
  expect_program_same(list(fib = fib), "fib", list(list(10)))
})

test_that("a long direct recursion stops at setTimeLimit(), and the session goes on", {
  skip_if_not_installed("callr")
  out <- callr::r(function(lib) {
    .libPaths(c(lib, .libPaths()))
    fib <- kiln::compile(function(n) if (n < 2) n else fib(n - 1) + fib(n - 2))
    environment(fib) <- environment()
    setTimeLimit(elapsed = 1, transient = TRUE)
    stopped <- tryCatch(fib(45), error = function(e) conditionMessage(e))
    setTimeLimit()
    list(stopped = stopped, after = fib(20))
  }, args = list(lib = .libPaths()[1]), timeout = 120)
  expect_match(out$stopped, "reached elapsed time limit")
  expect_identical(out$after, 6765)
})

# Slow: run with KILN_TYPED_TORTURE=1 R_ENABLE_JIT=0 Rscript tools/run_tests.R typed-direct
test_that("direct calls hold under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  probe <- function(n, a) if (n == 0) { if (a > 0) 1 else 2 } else probe(n - 1, a) * 2
  fns <- list(fib = fib, tak = tak, fib_int = fib_int, probe = probe,
              eval_A = function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1),
              row = function(n) { s <- 0; for (j in 0:n) s <- s + eval_A(1, j); s })
  cases <- list(list("fib", list(6)), list("tak", list(4, 2, 0)), list("fib_int", list(5L)),
                list("probe", list(3, 1)), list("probe", list(3, NA)), list("row", list(4)))
  plain <- program(fns, character())
  native <- program(fns)
  for (case in cases) {
    want <- tryCatch(withVisible(do.call(get(case[[1L]], envir = plain), case[[2L]])),
                     error = function(e) conditionMessage(e))
    # Builds the versions untortured; then new closure objects with the
    # same code, so that the tortured call resolves its sites again.
    tryCatch(do.call(get(case[[1L]], envir = native), case[[2L]]), error = function(e) NULL)
    for (name in names(fns)) {
      copy <- get(name, envir = native)
      environment(copy) <- native
      assign(name, copy, envir = native)
    }
    fn <- get(case[[1L]], envir = native)
    gctorture(TRUE)
    got <- tryCatch(withCallingHandlers(withVisible(do.call(fn, case[[2L]])),
                                        condition = function(c) gctorture(FALSE)),
                    error = function(e) conditionMessage(e), finally = gctorture(FALSE))
    expect_identical(got, want, label = case[[1L]])
  }
})
