# Warnings and errors name the call as written in the body, as R's do
# (conditionCall() identical(), not a call built from the values), in the
# generic code and in the typed code; S3 methods R dispatches to see that
# call too. Each case compares everything observable with R.

skip_without_runtime()

# Bodies of function(x, i) and the arguments that make them warn or fail.
condition_cases <- list(
  list("x[[i]]", list(1:3, 5L)),
  list("x[[i + 1L]]", list(1:3, 5L)),
  list("x[[i]]", list(list(1), 3)),
  list("x[i, 1]", list(matrix(1:4, 2), 5)),
  list("x[, i]", list(matrix(1:4, 2), 5)),
  list("x[i + 1, p(1)]", list(matrix(1:4, 2), 2)),
  list("x[[p(2)]][[p(3)]]", list(list(1, list(1)), 0)),
  list("x$a$b", list(1, 2)),
  list("x + i", list(3, "c")),
  list("-x", list("a", 1)),
  list("x * i", list(1:3, 1:2)),
  list("x + i", list(.Machine$integer.max, 1L)),
  list("x %% i", list(1, "a")),
  list("x & i", list("a", TRUE)),
  list("!x", list("a", 1)),
  list("length(x) + i", list(1, "a")),
  list("c(x, i) + 'a'", list(1, 2)),
  list("as.integer(x) + i", list("1", "b")),
  list("x < i", list(list(1), 2)),
  list("sqrt(x)", list("a", 1)),
  list("sqrt(x - i)", list(1, 2)),
  list("log(x, base = i)", list(1L, "a")),
  list("log(x)", list(-1, 0)),
  list("log(-x)", list(1, 0)),
  list("round(x, i)", list("a", 1)),
  list("max(x, i, list())", list(1, 2)),
  list("sum(x, i)", list(1, "a")),
  list("rep(x, times = i)", list(1:2, -1)),
  list("seq_len(x)", list(-1, 1)),
  list("x:i", list("a", 1)),
  list("nchar(x, type = i)", list("a", "zz")),
  list("substr(x, i, 2)", list(1, "a"))
)

# S3 dispatch from an operator or an index: R's own dispatch hands the
# method the call as written.
fa <- order_env$fa
dispatch_cases <- list(
  list("x + i[1]", list(fa, 1)),
  list("x < i", list(fa, "u")),
  list("x == i[[1]]", list(fa, list("u"))),
  list("exp(x)", list(fa, 1)),
  list("x[i]", list(fa, 3)),
  list("x[[i]]", list(fa, 3))
)

run_cases <- function(cases, wrap = function(text) text, tier = NULL) {
  for (case in cases)
    expect_bodies_same(wrap(case[[1]]), list(case[[2]]), tier = tier, formals = "x, i")
}

test_that("the generic code's conditions name the call as written", {
  run_cases(condition_cases, tier = "generic")
  run_cases(dispatch_cases, tier = "generic")
})

test_that("conditions of the typed code name the call as written", {
  in_loop <- function(text) sprintf("{ s <- 0; for (k in 1:2) s <- s + 1; %s }", text)
  typed <- Filter(function(case) !is.list(case[[2]][[1]]) && !is.character(case[[2]][[2]]) &&
                    !is.character(case[[2]][[1]]), condition_cases)
  run_cases(typed, in_loop, tier = "typed")
  run_cases(dispatch_cases, in_loop)
})

test_that("a method R dispatches to sees the call as written, once", {
  # The methods live in the function's environment, where R finds them.
  env <- new.env(parent = order_env)
  env$Ops.kiln_probe <- function(e1, e2) {
    cat("method:", deparse(sys.call()), "\n")
    warning("probe")
    1
  }
  env$`[.kiln_probe` <- function(x, i) {
    cat("index:", deparse(sys.call()), "\n")
    stop("no index")
  }
  env$`[<-.kiln_probe` <- function(x, i, value) {
    cat("assign:", i, value, "\n")
    x
  }
  env$obj <- structure(1, class = "kiln_probe")
  for (text in c("obj + x", "obj + p(x)", "p(obj) * (x + 1)", "obj[x]",
                 "{ y <- obj; y[x] <- 3; y }")) {
    f <- body_fn(text, "x")
    environment(f) <- env
    g <- kiln::compile(f)
    expect_identical(observe_whole(g, list(2)), observe_whole(f, list(2)), label = text)
  }
})

test_that("the empty symbol is a value where R takes it and missing where a name holds it", {
  bodies <- c(
    # Taken: as a call's value, passed on from a call, returned from one.
    "mode(quote(expr = ))", "is.name(quote(expr = ))", "{ e <- quote(f(, 1)); e[[2]] }",
    "{ e <- quote(f(, 1)); is.name(e[[2]]) }", "{ e <- quote(f(, 1)); list(e[[2]], 1) }",
    "{ e <- quote(f(, 1)); identical(e[[2]], quote(expr = )) }",
    "{ e <- quote(f(, 1)); as.character(e[[2]]) }", "{ e <- alist(a = )$a; e }",
    # A local bound to it: missing() sees it, any other read is R's error.
    "{ e <- quote(f(, 1)); x <- e[[2]]; missing(x) }", "{ e <- quote(f(, 1)); x <- e[[2]]; x }",
    "{ e <- quote(f(, 1)); x <- e[[2]]; y <- x; 1 }", "{ e <- quote(f(, 1)); x <- e[[2]]; is.name(x) }",
    "{ e <- quote(f(, 1)); x <- e[[2]]; c(x, 1) }", "{ e <- quote(f(, 1)); x <- e[[2]]; x + 1 }",
    "{ e <- quote(f(, 1)); x <- e[[2]]; identical(x, quote(expr = )) }",
    # An empty argument stays one.
    "x[, 1]")
  expect_bodies_same(bodies, list(list(matrix(1:4, 2))), tier = "generic", formals = "x")
})
