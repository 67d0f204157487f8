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
  e <- kiln::explain(g, c(1, 2), 2L)
  expect_identical(unique(e$version),
                   "typed version for x = double vector, n = integer scalar (built at the first such call)")
  expect_identical(e$runs, rep("typed", 4L))
  expect_identical(nrow(kiln:::typed_versions(g)), 0L)
  generic <- kiln::explain(g, factor(c("a", "b")), 2L)
  expect_identical(unique(generic$version),
                   "generic code: the argument `x` is not a plain logical, integer, double or character value or a list")
  listed <- kiln::explain(g, list(1, 2), 2L)
  expect_identical(unique(listed$version),
                   "typed version for x = list, n = integer scalar (built at the first such call)")
  expect_identical(listed$runs, rep("typed", 4L))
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
