# Typed code runs effects in R's order: operands that draw, call R code
# that prints, or force a formal are computed left to right as R computes
# them (the value before the vector and its positions in `x[i] <- v`), the
# right of && and || and an if-value's other branch only when R would, and
# a statement that goes back to R after some of them ran hands R their
# values. Formals are forced at their first use, as R forces them.
# Value, visibility, output, conditions with their calls and the random
# stream must be R's, and typed_versions() proves the typed version ran.

skip_without_runtime()

# Functions the compiled code calls, bound where both sides find them.
order_callees <- function() {
  env <- new.env(parent = globalenv())
  env$say <- function(s, v) {
    cat(s, "")
    v
  }
  env
}

# What fn gives on args from seed, and the random stream after it.
observe_drawn <- function(fn, args, seed) {
  set.seed(seed)
  seen <- observe(fn, args)
  c(seen, list(seed = .Random.seed))
}

# f against its compiled twin on each input (the same seed and setup
# before each side); the typed version must have run, going back to R
# `back` times on each input.
expect_order_same <- function(f, inputs, setup = function() NULL, back = 0L, seed = 1L,
                              env = order_callees()) {
  environment(f) <- env
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    setup()
    want <- observe_drawn(f, inputs[[k]], seed)
    setup()
    n <- ways_back(g, got <- observe_drawn(g, inputs[[k]], seed))
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
    expect_identical(n, as.integer(back), label = sprintf("ways back of %s on input %d", label, k))
  }
  versions <- kiln:::typed_versions(g)
  expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  invisible(g)
}

# f(n, x, m) whose loop body is `template` with A, B and C replaced by
# operands; x is a vector and m a matrix of doubles.
loop_of <- function(template, A = NULL, B = NULL, C = quote(runif(1))) {
  body <- do.call(substitute, list(template, list(A = A, B = B, C = C)))
  eval(call("function", as.pairlist(alist(n = , x = , m = )), body))
}
loop_inputs <- list(list(4L, c(10, 20, 30), matrix(1:6 + 0.5, 2, 3)))

test_that("operands with effects run left to right in every form", {
  draw_u <- quote(runif(1))
  draw_n <- quote(rnorm(1))
  shown <- quote(say("a", 0.25))
  pairs <- list(list(draw_u, draw_u), list(draw_n, draw_u), list(shown, draw_n), list(draw_u, shown))
  forms <- list(
    quote({ s <- 0; for (i in seq_len(n)) s <- s + (A - B); s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + A / B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + A^B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + A %% B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + A %/% B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + A * 2 - 3 * B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + exp(A) * sqrt(B + 5); s }),
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + (A < B); s }),
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + (A == B) + (C >= 0.5); s }),
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + ((A > 0.5) & (B > 0.5)); s }),
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + ((A > 0.5) | (B > 0.5)); s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + max(A, B, C); s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + min(A, B) - max(C, 0.5); s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + -A + abs(B); s }),
    # positions 1 or 2, whichever operand gives them
    quote({ s <- 0; for (i in seq_len(n)) s <- s + x[1 + (A > 0.5)] * B; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + B * x[[1 + (A > 0.5)]]; s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + m[1 + (A > 0.5), 1 + (B > 0.5)]; s }),
    quote({ v <- numeric(n); for (i in seq_len(n)) v[i] <- A * 10 + B; v }),
    quote({ v <- numeric(3); for (i in seq_len(n)) v[1 + (A > 0.5)] <- B; v }),
    quote({ for (i in seq_len(n)) m[1 + (A > 0.5), 1 + (C > 0.5)] <- B; m }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + (if (A > 0.5) B else C); s }),
    quote({ s <- 0; for (i in seq_len(n)) { t <- A; s <- s + t * B }; s })
  )
  for (form in forms) for (p in pairs) expect_order_same(loop_of(form, p[[1L]], p[[2L]]), loop_inputs)
})

test_that("the right of && and || and an if-value's branches run only when R runs them", {
  forms <- list(
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + (runif(1) < 0.5 && say("r", runif(1) < 0.5)); s }),
    quote({ s <- 0L; for (i in seq_len(n)) s <- s + (runif(1) < 0.5 || rnorm(1) > 0); s }),
    # an effect after the one R may skip comes after it
    quote({ s <- 0; for (i in seq_len(n)) s <- s + (runif(1) < 0.5 && rnorm(1) > 0) + runif(1); s }),
    quote({ s <- 0; for (i in seq_len(n)) s <- s + (if (runif(1) < 0.5) rnorm(1) else say("e", 2)) * runif(1); s }),
    quote({ s <- 0; for (i in seq_len(n)) if (runif(1) < 0.5 && rnorm(1) > 0) s <- s + runif(1); s }),
    quote({ n2 <- 0; while (runif(1) < 0.9 && rnorm(1) < 2) n2 <- n2 + 1; n2 })
  )
  for (form in forms) expect_order_same(loop_of(form), list(list(8L, 0, 0)))
})

test_that("a statement that goes back to R after its effects ran hands R their values", {
  cases <- list(
    # a write whose index is read past the end, after the value's draws
    # (a growing write is typed code's own)
    function(n, x) { v <- numeric(2); for (i in seq_len(n)) v[x[i]] <- runif(1) * 10 + rnorm(1); v },
    # a position past the end (NA in R) after a draw
    function(n, x) { s <- 0; for (i in seq_len(n)) s <- s + runif(1) * x[i]; s },
    # NaNs produced by a draw's value: R warns, once a pass
    function(n, x) { s <- 0; for (i in seq_len(n)) s <- s + sqrt(rnorm(1) - 1) + runif(1); s },
    # a call of R code returning another kind after a draw, and before one
    function(n, x) { s <- 0; for (i in seq_len(n)) s <- s + runif(1) * say("a", if (i == 2) c(1, 2) else 1); s },
    function(n, x) { s <- 0; for (i in seq_len(n)) s <- s + say("a", if (i == 2) 1L:2L else 1) * runif(1); s },
    # a while test that goes back to R after its draw: the rest of the loop
    # tests anew; an NA test is R's error, naming the loop
    function(n, x) { i <- 0; while (runif(1) < 0.9 && (is.na(x[i + 1]) || i < 100)) i <- i + 1; i },
    function(n, x) { i <- 1; while (runif(1) < x[i]) i <- i + 1; i },
    function(n, x) { i <- 1; k <- 0; while (rnorm(1) < x[i] + 5) { i <- i + 1; if (i > 3) break; k <- k + 1 }; c(i, k) },
    # R's error names the replacement call as written, not the values
    function(n, x) { m <- matrix(0, 2, 3); for (i in seq_len(n)) m[ceiling(rnorm(1) * 3), 1] <- runif(1); m }
  )
  for (f in cases) expect_order_same(f, list(list(4L, c(1, 1))), back = 1L)
})

test_that("a local read before a call that changes it keeps the value R read", {
  # poke() binds s (and k) in its caller's frame: R has read s (k) before
  # the call where it comes first, and reads it anew where it comes after.
  env <- order_callees()
  env$poke <- function(v = 3) {
    assign("s", 100, envir = parent.frame())
    assign("k", 50L, envir = parent.frame())
    v
  }
  cases <- list(
    function(n, x) { s <- 4; for (i in seq_len(n)) s <- s + poke(); s },
    function(n, x) { s <- 4; for (i in seq_len(n)) s <- s * 2 - poke(); s },
    function(n, x) { s <- 4; for (i in seq_len(n)) s <- poke() + s; s },
    function(n, x) { s <- 4; k <- 1L; for (i in seq_len(n)) s <- max(k + 1L, s, poke()); c(s, k) },
    function(n, x) { s <- 4; t <- 0; for (i in seq_len(n)) t <- (s > 2) + poke(s); c(s, t) },
    function(n, x) { s <- 2; v <- numeric(3); for (i in seq_len(n)) v[s] <- poke(); v }
  )
  for (f in cases) expect_order_same(f, list(list(1L, 1)), back = 1L, env = env)
})

test_that("formals are forced at their first use", {
  # The calls pass `w`, a global the called functions change or make active.
  home <- globalenv()
  on.exit(if (exists("w", envir = home, inherits = FALSE)) rm("w", envir = home), add = TRUE)
  env <- order_callees()
  env$set_w <- function(v = 50) {
    w <<- v
    0
  }
  env$arm <- function() {
    rm("w", envir = home)
    makeActiveBinding("w", function() {
      cat("forced ")
      5
    }, home)
    0
  }
  reset <- function() {
    if (exists("w", envir = home, inherits = FALSE)) rm("w", envir = home)
    assign("w", 1, envir = home)
  }
  by_name <- list(list(quote(w)))
  # the promise's variable changed before the first use, in and out of the loop
  expect_order_same(function(x) { s <- set_w(); for (i in 1:3) s <- s + x; s }, by_name, reset, env = env)
  expect_order_same(function(x) { s <- 0; for (i in 1:3) { s <- s + set_w(10 * i); s <- s + x }; s },
                    by_name, reset, env = env)
  # first use in a branch taken late, or never
  expect_order_same(function(x) { s <- 0; for (i in 1:3) { s <- s + set_w(i * 10); if (i == 3) s <- s + x }; s },
                    by_name, reset, env = env)
  expect_order_same(function(x, n) { s <- 0; for (i in seq_len(n)) if (i > 5) s <- s + x; s <- s + arm(); s },
                    list(list(quote(w), 3L)), reset, env = env)
  # forcing runs R code: after the draws and calls before it, once
  expect_order_same(function(x) { s <- arm(); for (i in 1:3) s <- s + runif(1) + x; s }, by_name, reset, env = env)
  expect_order_same(function(x) { s <- arm(); for (i in 1:3) s <- s + say("b", 1) * x; s }, by_name, reset, env = env)
  expect_order_same(function(x) { v <- numeric(3); s <- arm(); for (i in 1:3) v[i] <- x * 2; v }, by_name, reset, env = env)
  # a value of another kind than the call started with: R's from there
  expect_order_same(function(x) { s <- set_w(c(1, 2)); for (i in 1:3) s <- s + x; s }, by_name, reset,
                    back = 1L, env = env)
  expect_order_same(function(x) { s <- set_w(2L); for (i in 1:3) s <- s + x; s }, by_name, reset,
                    back = 1L, env = env)
  expect_order_same(function(x) { s <- set_w("a"); for (i in 1:3) s <- s + x; s }, by_name, reset,
                    back = 1L, env = env)
  # a vector formal, first read as the vector written into
  expect_order_same(function(x) { s <- set_w(c(5, 6, 7)); for (i in 1:2) x[i] <- i; x }, list(list(quote(w))),
                    function() { reset(); assign("w", c(1, 2, 3), envir = home) }, env = env)
  # a default that reads a local, evaluated where R evaluates it
  env$z <- 7
  expect_order_same(function(x, y = z) { z <- x + 100; s <- 0; for (i in 1:2) s <- s + y; s }, list(list(2)), env = env)
  expect_order_same(function(x, y = z) { s <- 0; for (i in 1:2) { z <- x + i; s <- s + y }; s }, list(list(2)), env = env)
  # an argument never read is never forced, even one that would fail by then
  env$break_w <- function() {
    rm("w", envir = home)
    makeActiveBinding("w", function() stop("w is gone"), home)
    0
  }
  expect_order_same(function(x, y) { s <- break_w(); for (i in 1:3) s <- s + x; s }, list(list(2, quote(w))),
                    reset, env = env)
  # a formal assigned before any read is never forced
  expect_order_same(function(x) { s <- arm(); x <- 2; for (i in 1:3) s <- s + x; s }, by_name, reset, env = env)
})

test_that("what R computes and signals before an effect comes before it", {
  # A warning handler that prints shows where each warning falls among
  # the output of the calls.
  shown <- function(fn, args) {
    utils::capture.output(value <- withCallingHandlers(do.call(fn, args), warning = function(w) {
      cat("[", conditionMessage(w), "]")
      invokeRestart("muffleWarning")
    }))
  }
  cases <- list(
    list(function(x) { s <- 0; for (v in x) s <- s + sqrt(v) + say("a", 1); s }, list(c(1, -1, 4))),
    list(function(x) { s <- 0; for (v in x) s <- s + max(sqrt(v), say("a", 1)); s }, list(c(1, -1, 4))),
    list(function(x) { y <- numeric(3); for (i in 1:3) y[say("i", i)] <- sqrt(x[i]); y }, list(c(1, -1, 4))),
    list(function(x, m) { s <- 0; for (i in 1:3) s <- s + m[sqrt(x[i]), say("j", 1)]; s },
         list(c(1, -1, 4), matrix(1.5, 2, 2)))
  )
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- order_callees()
    g <- kiln::compile(f)
    expect_identical(ways_back(g, got <- shown(g, case[[2L]])), 1L)
    expect_identical(got, shown(f, case[[2L]]), label = paste(deparse(f), collapse = " "))
  }
})

test_that("the rest after effects is built once and holds each use's values", {
  env <- order_callees()
  # A value of another kind at the second pass sends the statement back
  # after its draw and its call ran.
  env$pick <- function(i) if (i == 2L) c(1, 1) else 0.5
  f <- function(n) { s <- 0; for (i in seq_len(n)) s <- s + runif(1) + pick(i); s }
  environment(f) <- env
  g <- kiln::compile(f)
  ns <- asNamespace("kiln")
  built <- new.env()
  built$n <- 0L
  suppressMessages(trace("typed_rest", tracer = function() built$n <- built$n + 1L, where = ns, print = FALSE))
  on.exit(suppressMessages(untrace("typed_rest", where = ns)))
  back <- 0L
  for (seed in 1:3) {
    want <- observe_drawn(f, list(4L), seed)
    back <- back + ways_back(g, got <- observe_drawn(g, list(4L), seed))
    expect_identical(got, want, label = sprintf("seed %d", seed))
  }
  expect_identical(back, 3L)
  expect_identical(built$n, 1L)
  expect_true(all(kiln:::typed_versions(g)$typed))
})
