# explain(): each statement marked by the tier that runs it, on functions
# whose every statement's tier is known, before and after calls, and what a
# call with given arguments would run.

skip_without_runtime()

explain_helper <- function(v) v * 2
environment(explain_helper) <- globalenv()

explain_fn <- function(body_text) {
  f <- eval(parse(text = paste("function(x, n)", body_text), keep.source = FALSE))
  environment(f) <- globalenv()
  f
}

test_that("explain() marks typed, through-R and handing-back statements of a typed version", {
  f <- explain_fn("{ s <- 0; for (i in seq_along(x)) { s <- s + x[i]; if (s > n) s <- explain_helper(s) }; list(s) }")
  g <- kiln::compile(f)
  x <- c(1, 2, 3)
  n <- 100L
  expect_identical(g(x, n), f(x, n))
  e <- kiln::explain(g)
  expect_s3_class(e, "kiln_explain")
  expect_identical(unique(e$version), "typed version for x = double vector, n = integer scalar")
  expect_identical(e$statement, c("s <- 0", "for (i in seq_along(x)) ...", "s <- s + x[i]", "if (s > n) ...",
                                  "s <- explain_helper(s)", "list(s)"))
  expect_identical(e$runs, c(rep("typed", 5L), "through R"))
  expect_identical(e$depth, c(0L, 0L, 1L, 1L, 2L, 0L))
  # list(s) is not a scalar: R runs the statement, and nothing goes back.
  through <- "R runs this statement in the frame; typed code reads back what it assigns and goes on"
  expect_identical(e$detail[5:6], c("calls explain_helper() through R", through))
  expect_identical(e$handbacks, rep(0L, 6L))
  g(x, n)
  expect_identical(kiln::explain(g)$handbacks[[6L]], 0L)
  out <- capture.output(print(e))
  expect_identical(out[[1L]], "typed version for x = double vector, n = integer scalar:")
  expect_identical(out[[2L]], "  typed    | s <- 0")
  expect_identical(out[[7L]], paste0("  through R| list(s)  # ", through))
})

test_that("explain() shows the generic code, its calls through R, and why a version is not typed", {
  f <- explain_fn("{ s <- 0; for (v in x) { s <- s + v; if (v > n) n <- 'big' }; s }")
  g <- kiln::compile(f)
  before <- kiln::explain(g)
  expect_identical(unique(before$version),
                   "generic code: no typed version has been built yet: call the function")
  expect_identical(before$runs, rep("generic", 6L))
  x <- c(1, 5)
  n <- 2
  expect_identical(g(x, n), f(x, n))
  after <- kiln::explain(g)
  typed <- after[after$version == "typed version for x = double vector, n = double scalar", ]
  expect_identical(typed$runs, rep("generic", 6L))
  expect_identical(typed$detail[[5L]], "the local `n` is given values of two kinds or shapes")
})

test_that("explain(g, ...) says what a call with those values would run, without running it", {
  f <- explain_fn("{ s <- 0; for (i in seq_len(n)) s <- s + x[i]; s }")
  g <- kiln::compile(f)
  x <- c(1, 2)
  e <- kiln::explain(g, x, 2L)
  expect_identical(unique(e$version),
                   "typed version for x = double vector, n = integer scalar (built at the first such call)")
  expect_identical(e$runs, rep("typed", 4L))
  # Written as code, the argument would reach the call as a promise.
  expect_identical(attr(kiln::explain(g, n = 2L, x = c(1, 2)), "versions"), paste(
    "typed version for x = double vector, n = integer scalar (built at the first such call); a call that",
    "passes `x` as written, not held in a variable, passes a promise, which takes the type such a promise",
    "had at an earlier call (the generic code runs until one had)"))
  expect_identical(nrow(kiln:::typed_versions(g)), 0L)
  generic <- kiln::explain(g, factor(c("a", "b")), 2L)
  expect_identical(unique(generic$version),
                   "generic code: the argument `x` is not a plain logical, integer, double or character value or a list")
  listed <- kiln::explain(g, list(1, 2), 2L)
  expect_identical(unique(listed$version), paste(
    "typed version for x = list, n = integer scalar (built at the first such call); a call that",
    "passes `x` as written, not held in a variable, passes a promise, which takes the type such a promise",
    "had at an earlier call (the generic code runs until one had)"))
  expect_identical(listed$runs, rep("typed", 4L))
  expect_identical(unique(kiln::explain(g, x)$version),
                   "generic code: the call gives no argument `n`, which has no default")
  loopless <- kiln::compile(function(x) x + 1)
  expect_match(unique(kiln::explain(loopless, 1)$version), "no loop", fixed = TRUE)
  expect_error(kiln::explain(f), class = "kiln_not_compiled")
})

test_that("a body whose statements all go through R is marked so", {
  f <- explain_fn("{ y <- explain_helper(x); explain_helper(y) }")
  g <- kiln::compile(f)
  e <- kiln::explain(g)
  expect_identical(e$runs, c("R", "R"))
  expect_identical(e$detail, c("calls explain_helper() through R", "calls explain_helper() through R"))
})

test_that("explain() says why calls ran the generic code: a promise, a default, a value without a type", {
  f <- function(x, n = length(x)) {
    s <- 0
    for (i in seq_len(n)) s <- s + x[i]
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  title <- function() attr(kiln::explain(g), "versions")[[1L]]
  # The argument is code not evaluated when the call starts: no signature.
  expect_identical(g(c(1, 2, 3), 2L), f(c(1, 2, 3), 2L))
  expect_identical(title(), paste(
    "generic code: 1 call since the build was loaded ran it, the last because the argument `x` was a",
    "promise R had not evaluated (as in `g(c(1, 2))`), whose type is unknown before the body runs;",
    "a value in a variable (`g(v)`) has one"))
  # A default not evaluated yet, in a function no earlier call told its kind
  # (g's first call gave n, so its promise now takes that call's kind).
  x <- c(1, 2, 3)
  h <- function(x, n = length(x)) {
    s <- 1
    for (i in seq_len(n)) s <- s + x[i]
    s
  }
  environment(h) <- globalenv()
  gh <- kiln::compile(h)
  expect_identical(gh(x), h(x))
  expect_identical(attr(kiln::explain(gh), "versions")[[1L]],
                   paste("generic code: 1 call since the build was loaded ran it, the last because",
                         "`n` was not given and its default is evaluated only when the body runs"))
  xs <- c(a = 1, b = 2)
  expect_identical(g(xs, 1L), f(xs, 1L))
  expect_match(title(), "the argument `x` was not a plain logical, integer, double or character value",
               fixed = TRUE)
  # A call with values in variables runs a typed version; the generic code
  # stays listed, since calls ran it.
  n <- 2L
  expect_identical(g(x, n), f(x, n))
  expect_identical(attr(kiln::explain(g), "versions"),
                   c(title(), "typed version for x = double vector, n = integer scalar"))
})

test_that("explain() prints f's line numbers when f kept its source", {
  f <- eval(parse(text = "function(x) {\n  s <- 0\n  for (v in x) {\n    s <- s + v\n  }\n  s\n}",
                  keep.source = TRUE))
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  x <- c(1, 2)
  expect_identical(g(x), f(x))
  e <- kiln::explain(g)
  expect_identical(e$line, c(2L, 3L, 4L, 6L))
  expect_identical(capture.output(print(e)), c(
    "typed version for x = double vector:",
    "     2 typed  | s <- 0",
    "     3 typed  | for (v in x) ...",
    "     4 typed  |   s <- s + v",
    "     6 typed  | s"))
})

test_that("explain() names the code that runs a body without a loop: R's byte code, or the generic code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  f <- explain_fn("{ y <- x + n; y * 2 }")
  e <- kiln::explain(kiln::compile(f))
  expect_match(attr(e, "versions"), "^R's byte code of f: a body without a loop", perl = TRUE)
  expect_identical(e$runs, c("R", "R"))
  # A vector expression: typed versions, and f's byte code for other calls.
  fused <- kiln::compile(function(x) sqrt(x * x + 1) * 2)
  x <- c(1, 2)
  expect_identical(fused(x), sqrt(x * x + 1) * 2)
  v <- attr(kiln::explain(fused, list(1)), "versions")
  expect_identical(v, paste("R's byte code of f, which runs calls no typed version takes: the typed version",
                            "for x = list is not made: no loop or vector expression runs typed"))
  withr::local_options(kiln.byte_code_bodies = FALSE)
  native <- kiln::compile(explain_fn("{ y <- x + n; y * 3 }"))
  expect_identical(native(1, 2), 9)
  e <- kiln::explain(native)
  expect_identical(attr(e, "versions"), "generic code: the body has no loop or vector expression worth a typed version")
  expect_identical(e$runs, c("generic", "generic"))
})

test_that("a version for unevaluated arguments is told apart from one of the same kinds", {
  f <- explain_fn("{ acc_d <- 0; for (i in seq_len(n)) acc_d <- acc_d + x[i]; acc_d }")
  g <- kiln::compile(f)
  x <- c(1, 2)
  n <- 2
  expect_identical(g(x, n), f(x, n))
  # The first call with promises gives their kinds, the second runs the
  # version made for them, which hands back once at x[3].
  expect_identical(g(c(1, 2) + 0, 2 + 0), 3)
  expect_identical(g(c(1, 2) + 0, 3 + 0), NA_real_)
  shown <- utils::capture.output(print(g))
  expect_identical(shown[grep("^<compiled", shown) + 0:2], c(
    "<compiled by kiln; typed versions built: 2>",
    "  1: x = double vector, n = double scalar",
    "  2: x = double vector, n = double scalar (for unevaluated arguments)"))
  # c_source() takes either label as print() shows it
  expect_identical(kiln::c_source(g, version = "x = double vector, n = double scalar (for unevaluated arguments)"),
                   kiln::c_source(g, version = 2L))
  expect_false(identical(kiln::c_source(g, version = 1L), kiln::c_source(g, version = 2L)))
  e <- kiln::explain(g)
  titles <- c("typed version for x = double vector, n = double scalar",
              "typed version for x = double vector, n = double scalar (for unevaluated arguments)")
  expect_identical(attr(e, "versions"), titles)
  expect_identical(e$handbacks[e$version == titles[[1L]]], c(0L, 0L, 0L, 0L))
  expect_identical(e$handbacks[e$version == titles[[2L]]], c(0L, 0L, 1L, 0L))
  # A call given values runs the first, one given a promise the second.
  expect_identical(unique(kiln::explain(g, x, n)$version), titles[[1L]])
  promised <- kiln::explain(g, c(1, 2) + 0, n)
  expect_true(startsWith(unique(promised$version), paste0(titles[[2L]], "; a call that passes `x`")))
  expect_identical(promised$handbacks, c(0L, 0L, 1L, 0L))
})
