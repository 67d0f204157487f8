# Calls of loop-less compiled functions: a scalar argument runs f's byte
# code behind a test in g's own byte code, any other value the native
# code; bodies whose vector expressions only combine constants and calls of
# R code keep f's byte code.

entry_env <- new.env(parent = order_env)
entry_env$k <- function(v) v + 1
entry_env$deep <- function(n) n * 2 + deep(n - 1)

entry_fn <- function(text) {
  f <- eval(parse(text = text)[[1]])
  environment(f) <- entry_env
  f
}

test_that("scalar and vector calls of a loop-less vector expression give R's results", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  cases <- list(
    list("function(v) v * v + 1",
         list(list(), list(quote(p(2))), list(quote(stop("boom"))), list("a"), list(46341L),
              list(quote(structure(2, class = "foo"))), list(c(1, 2)), list(quote(p(1:3))), list(NA),
              list(list(1)), list(numeric(0)))),
    list("function(x, y) sum(x * y) - y",
         list(list(2, quote(p(3))), list(quote(p(c(1, 2))), quote(q(2))), list(NA_integer_, 1L),
              list(quote(p(1)))), "sum"),
    list("function(v, w) (v * 2 + sqrt(v)) * missing(w) + length(sys.call())",
         list(list(4), list(4, 1), list(c(1, 4)), list(-1))),
    list("function(v) { v * k(v) + 1 }", list(list(3), list(c(3, 4)), list(quote(q(2L))))),
    list("function(v) v * v + { on.exit(cat('left\\n')); sqrt(v) }",
         list(list(4), list(c(4, 9)), list(-1), list(quote(p(1L))))))
  for (case in cases) {
    f <- entry_fn(case[[1]])
    g <- kiln::compile(f)
    for (args in case[[2]])
      expect_identical(observe_whole(g, args), observe_whole(f, args), label = case[[1]])
  }
})

test_that("scalar calls skip the native entry; a vector call builds its typed version", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  # A body of its own: the record of a unit is shared by the functions it serves.
  g <- kiln::compile(entry_fn("function(v) v * v + 0.5"))
  for (v in list(2, 3L, TRUE)) g(v)
  vapply(1:3, g, 0)
  expect_identical(nrow(kiln:::typed_versions(g)), 0L)
  expect_identical(g(c(1, 2)), c(1.5, 4.5))
  expect_identical(kiln:::typed_versions(g)$typed, TRUE)
})

test_that("the test in front of the body is not written with names f's scope binds", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  env <- new.env(parent = globalenv())
  env$length <- function(x) stop("not base's length")
  f <- function(v) v * v + 1
  environment(f) <- env
  g <- kiln::compile(f)
  expect_identical(g(2), 5)
  expect_identical(g(c(1, 2)), c(2, 5))
  own <- function(is.object) is.object * is.object + 1
  expect_identical(kiln::compile(own)(3), 10)
})

test_that("names defined after compile() reach the body as in f, never the test in front of it", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  masks <- list(length = function(x) stop("not base's length"), is.object = function(x) stop("not base's is.object"),
                is.null = function(x) stop("not base's is.null"), sqrt = function(x) -1)
  # A body whose own calls R guards (sqrt) must still see a later sqrt
  # where it runs as byte code: a scalar.
  cases <- list(list("function(v) v * v + 1", names(masks), list(list(4), list(4L), list(c(1, 4)))),
                list("function(v) v * v + sqrt(v)", "sqrt", list(list(4), list(4L))))
  for (case in cases) {
    env <- new.env(parent = globalenv())
    f <- eval(parse(text = case[[1]])[[1]])
    environment(f) <- env
    g <- kiln::compile(f)
    for (name in case[[2]]) assign(name, masks[[name]], envir = env)
    for (args in case[[3]])
      expect_identical(observe_whole(g, args), observe_whole(f, args), label = case[[1]])
  }
})

test_that("recursion through the scalar path ends in R's error, and a redefined callee is called", {
  withr::local_options(kiln.byte_code_bodies = TRUE, expressions = 400)
  f <- entry_env$deep
  g <- kiln::compile(f)
  assign("deep", g, envir = entry_env)
  withr::defer(assign("deep", f, envir = entry_env))
  err <- tryCatch(g(1), error = conditionMessage)
  expect_identical(err, tryCatch(f(1), error = conditionMessage))
  h <- kiln::compile(entry_fn("function(v) v * k(v) + 1"))
  old <- entry_env$k
  withr::defer(assign("k", old, envir = entry_env))
  expect_identical(h(2), 7)
  assign("k", function(v) v * 10, envir = entry_env)
  expect_identical(h(2), 41)
})

test_that("a loop-less sum of calls of R code keeps f's byte code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  check <- function(tree) {
    if (length(tree) == 0L) return(1L)
    1L + check(tree[[1L]]) + check(tree[[2L]])
  }
  env <- new.env(parent = globalenv())
  environment(check) <- env
  g <- kiln::compile(check)
  env$check <- g
  expect_match(attr(kiln::explain(g), "versions"), "^R's byte code of f: a body without a loop")
  tree <- list(list(list(), list()), list())
  expect_identical(g(tree), check(tree))
})
