# Functions the compiled code calls reading and changing the caller's
# locals through its frame (parent.frame(), eval.parent(), sys.frames(),
# a closure's environment), in both tiers, against R: value, visibility,
# output and conditions with their calls identical. typed_versions() tells
# which tier ran: the typed one for an integer scalar; an integer with a
# name has no typed signature, so the generic one runs for it.

skip_without_runtime()

# The callees, where both sides find them.
frame_callees <- function() {
  env <- new.env(parent = globalenv())
  local({
    put <- function() assign("s", 1000, envir = parent.frame())
    peek <- function() get("s", envir = parent.frame())
    twice <- function() eval.parent(quote(s <- s * 2))
    drop <- function() rm("s", envir = parent.frame())
    lock_x <- function() lockBinding("x", parent.frame())
    dollar <- function() {
      e <- parent.frame()
      e$s <- e$s + 10
      1
    }
    by_frames <- function() {
      fr <- sys.frames()
      fr[[length(fr) - 1L]]$s <- -5
      2
    }
    inner <- function() assign("s", 7, envir = parent.frame(2))
    outer_fn <- function() inner()
    unbound <- function() exists("t", envir = parent.frame(), inherits = FALSE)
    via_env <- function(fn) assign("s", 500, envir = environment(fn))
    caller_call <- function() length(sys.call(-1))
    caller_formals <- function() length(formals(sys.function(-1)))
    matched <- function() length(match.call(sys.function(-1), sys.call(-1)))
    from_lapply <- function(k) {
      e <- parent.frame(2)
      e$s <- e$s + 100
      k
    }
    active <- function() makeActiveBinding("t", function(v) if (missing(v)) 42 else cat("set", v, "\n"),
                                           parent.frame())
    set_n <- function() assign("n", 10L, envir = parent.frame())
    lock_env <- function() lockEnvironment(parent.frame())
    kept <- new.env()
    keep <- function() kept$e <- parent.frame()
  }, envir = env)
  env
}

# Signatures that make each tier run.
TIER_ARGS <- list(typed = list(list(3L), list(1L)),
                  generic = list(list(c(n = 3L)), list(c(n = 1L))))

expect_frame_same <- function(f, tier, args = TIER_ARGS[[tier]]) {
  environment(f) <- frame_callees()
  label <- paste(tier, paste(deparse(f), collapse = " "))
  g <- kiln::compile(f)
  # R's answer is its byte code's, which the JIT gives f from its second
  # call on (the first may be interpreted, whose error calls differ).
  f <- compiler::cmpfun(f)
  # Compiled copies of one body share their typed versions: the generic
  # calls must add none.
  before <- nrow(kiln:::typed_versions(g))
  for (k in seq_along(args)) {
    want <- observe(f, args[[k]])
    got <- observe(g, args[[k]])
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  versions <- kiln:::typed_versions(g)
  if (tier == "typed") expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  else expect_identical(nrow(versions), before, label = paste("generic:", label))
  invisible(g)
}

# Each case runs in both tiers: the call comes in the second pass.
FRAME_CASES <- list(
  assign = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 2L) put() }; s },
  get = function(n) { s <- 0; for (i in 1:n) s <- s + peek() + 1; s },
  eval.parent = function(n) { s <- 1; for (i in 1:n) { s <- s + 1; if (i >= 2L) twice() }; s },
  rm = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 2L) drop() }; s },
  rm_last = function(n) { s <- 0; for (i in 1:n) s <- s + 1; drop(); s },
  lockBinding = function(n) {
    x <- numeric(n + 1L)
    for (i in 1:n) { x[i] <- i; if (i == 2L) lock_x() }
    x[n + 1L] <- 9
    x
  },
  dollar = function(n) { s <- 0; for (i in 1:n) { d <- dollar(); s <- s + d }; s },
  sys.frames = function(n) { s <- 0; for (i in 1:n) { d <- by_frames(); s <- s + d }; s },
  parent.frame2 = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 2L) outer_fn() }; s },
  unassigned = function(n) { s <- 0; for (i in 1:n) { if (unbound()) s <- s + 100; s <- s + 1 }; t <- 1; s + t },
  sys.call = function(n) { s <- 0; for (i in 1:n) s <- s + caller_call(); s },
  sys.function = function(n) { s <- 0; for (i in 1:n) s <- s + caller_formals(); s },
  match.call = function(n) { s <- 0; for (i in 1:n) s <- s + matched(); s },
  lapply = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; lapply(1, from_lapply) }; s },
  do.call = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 2L) do.call(put, list()) }; s },
  makeActiveBinding = function(n) { s <- 0; for (i in 1:n) { if (i == 2L) active(); s <- s + 1 }; t <- 5; s + t },
  lockEnvironment = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 2L) lock_env() }; t <- 1; s },
  formal = function(n) { s <- 0; for (i in 1:3) { s <- s + n; if (i == 1L) set_n() }; s + n },
  kept_frame = function(n) { s <- 0; for (i in 1:n) { s <- s + 1; if (i == 1L) keep() }; s }
)

test_that("a callee reading or changing the caller's locals sees what R's does, in typed code", {
  for (name in names(FRAME_CASES)) expect_frame_same(FRAME_CASES[[name]], "typed")
})

test_that("a callee reading or changing the caller's locals sees what R's does, in generic code", {
  for (name in names(FRAME_CASES)) expect_frame_same(FRAME_CASES[[name]], "generic")
})

test_that("a frame a callee kept holds the locals' last values", {
  for (tier in names(TIER_ARGS)) {
    g <- expect_frame_same(FRAME_CASES$kept_frame, tier)
    kept <- environment(g)$kept
    g(TIER_ARGS[[tier]][[1]][[1]])
    expect_identical(mget(c("s", "i"), envir = kept$e), list(s = 3, i = 3L), label = tier)
  }
})

test_that("a closure made in the frame reaches its locals through its environment", {
  f <- function(n) { s <- 0; fn <- function() s; for (i in 1:n) { s <- s + 1; if (i == 2L) via_env(fn) }; s }
  expect_frame_same(f, "generic")
  expect_frame_same(f, "typed")
})

test_that("typed code that hands its frame to a callee survives gctorture", {
  f1 <- FRAME_CASES$assign
  f2 <- FRAME_CASES$lockBinding
  environment(f1) <- environment(f2) <- frame_callees()
  g1 <- kiln::compile(f1)
  g2 <- kiln::compile(f2)
  g1(1L); g2(1L)
  gctorture(TRUE)
  got <- list(g1(3L), tryCatch(g2(4L), error = conditionMessage))
  gctorture(FALSE)
  expect_identical(got, list(f1(3L), tryCatch(f2(4L), error = conditionMessage)))
  expect_true(all(kiln:::typed_versions(g1)$typed) && all(kiln:::typed_versions(g2)$typed))
})
