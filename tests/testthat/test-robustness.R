# Hostile input to translate(): every unsupported body or name is an R error
# with a clear message, deep bodies stop at the depth limit, and a failed
# compilation leaves nothing behind in R.

# translate() with its report thrown away.
quiet_translate <- function(body, name = "f", params = NULL) suppressMessages(translate(body, name, params))

# A global binding for the duration of the calling test: translate() looks
# free symbols up in R's global environment.
local_global <- function(name, value, env = parent.frame()) {
  assign(name, value, envir = globalenv())
  withr::defer(rm(list = name, envir = globalenv()), envir = env)
}

test_that("bodies of every unsupported R type are refused with an R error", {
  cases <- list(
    # body                                      message
    list(1,                                     "expecting LANGSXP, found 14"),
    list(1L,                                    "expecting LANGSXP, found 13"),
    list(c(1, 2),                               "expecting LANGSXP, found 14"),
    list("x + 1",                               "expecting LANGSXP, found 16"),
    list(TRUE,                                  "expecting LANGSXP, found 10"),
    list(NA,                                    "expecting LANGSXP, found 10"),
    list(NA_real_,                              "expecting LANGSXP, found 14"),
    list(1i,                                    "expecting LANGSXP, found 15"),
    list(as.raw(1),                             "expecting LANGSXP, found 24"),
    list(list(quote(x + 1)),                    "expecting LANGSXP, found 19"),
    list(pairlist(quote(x + 1)),                "expecting LANGSXP, found 2"),
    list(globalenv(),                           "expecting LANGSXP, found 4"),
    list(new.env(),                             "expecting LANGSXP, found 4"),
    list(function(x) x + 1,                     "expecting LANGSXP, found 3"),
    list(sum,                                   "expecting LANGSXP, found 8"),
    list(`if`,                                  "expecting LANGSXP, found 7"),
    list(quote(x),                              "expecting LANGSXP, found 1"),
    list(quote(expr = ),                        "expecting LANGSXP, found 1"),
    list(expression(),                          "the expression vector is empty"),
    list(expression(1),                         "expecting LANGSXP, found 14"),
    list(compiler::compile(quote(x + 1)),       "expecting LANGSXP, found 21"),
    list(new("externalptr"),                    "expecting LANGSXP, found 22"),
    list(as.call(list("f", 1)),                 "expecting symbol as function"),
    list(quote(f(x)(1)),                        "expecting symbol as function"),
    list(quote((function(x) x)(1)),             "expecting symbol as function"),
    list(quote({}),                             "no parameters \\(\\{\\)"),
    list(quote({ x + 1; y }),                   "expecting LANGSXP, found 1"),
    list(quote(f(, 1)),                         "missing argument at 0 in call to f"),
    list(call("f", 1i),                         "invalid parameter type \\(f at 0 is 15\\)"),
    list(call("f", list(1)),                    "invalid parameter type \\(f at 0 is 19\\)"),
    list(call("f", globalenv()),                "invalid parameter type \\(f at 0 is 4\\)"),
    list(call("f", function(x) x),              "invalid parameter type \\(f at 0 is 3\\)"),
    list(call("f", sum),                        "invalid parameter type \\(f at 0 is 8\\)"),
    list(call("f", as.raw(1)),                  "invalid parameter type \\(f at 0 is 24\\)"),
    list(as.call(c(quote(f), as.list(1:17))),   "too many arguments in call to f: 17, at most 16"),
    list(call("(", quote(x), quote(y)),         "invalid number of ops \\(2\\) to `\\(`"),
    list(quote(1 <- x),                         "invalid assignment target"),
    list(call("<-", quote(x)),                  "invalid assignment: <- takes 2 arguments, got 1"),
    list(call("<-", call("f"), 1),              "a replacement call needs an object to modify"),
    list(call("<-", quote(f(x)(y)), 1),         "the function of a replacement must be a name")
  )
  for (case in cases)
    expect_error(quiet_translate(case[[1]]), case[[2]], info = deparse(case[[2]]))
})

test_that("names other than one C identifier of at most 174 characters are refused", {
  identifier <- "expected a character vector whose first element is a C identifier"
  not_c <- "must be a C identifier"
  cases <- list(
    list(NULL,                 identifier),
    list(NA,                   identifier),
    list(NA_character_,        identifier),
    list(character(),          identifier),
    list(1,                    identifier),
    list(1L,                   identifier),
    list(TRUE,                 identifier),
    list(quote(f),             identifier),
    list(list("f"),            identifier),
    list(globalenv(),          identifier),
    list("",                   not_c),
    list("1f",                 not_c),
    list("f.g",                not_c),
    list("f g",                not_c),
    list("f-g",                not_c),
    list("\u00e9t\u00e9",      not_c),
    list(strrep("a", 175),     "175 characters, at most 174"),
    list(strrep("a", 5000),    "5000 characters, at most 174")
  )
  for (case in cases)
    expect_error(quiet_translate(quote(x + 1), case[[1]]), case[[2]], info = deparse(case[[1]])[1])
  expect_match(quiet_translate(quote(x + 1), strrep("a", 174)), paste0("SEXP ", strrep("a", 174), "\\("))
  # Several strings: the first one names the function.
  expect_match(quiet_translate(quote(x + 1), c("f", "g; h")), "SEXP f\\(SEXP _sym_x\\)")
  expect_error(quiet_translate(quote(x + 1), "f", params = 1), "`params` must be a character vector")
})

# Bodies of exactly `depth` nested calls, one builder per way of nesting.
nest <- list(
  call   = function(depth) Reduce(function(e, i) call("sqrt", e), seq_len(depth), quote(x)),
  plus   = function(depth) Reduce(function(e, i) call("+", e, quote(x)), seq_len(depth), quote(x)),
  brace  = function(depth) Reduce(function(e, i) call("{", e), seq_len(depth - 1), quote(x + 1)),
  paren  = function(depth) Reduce(function(e, i) call("(", e), seq_len(depth - 1), quote(x + 1)),
  loop   = function(depth) Reduce(function(e, i) call("for", quote(i), quote(n), e),
                                  seq_len(depth - 1), quote(x + 1)),
  assign = function(depth) Reduce(function(e, i) call("<-", quote(y), e), seq_len(depth - 1),
                                  quote(x + 1))
)

test_that("bodies nested up to the depth limit of 5000 calls translate", {
  for (form in names(nest))
    expect_type(quiet_translate(nest[[form]](5000)), "character")
})

test_that("bodies nested beyond 5000 calls, up to 100,000, end in an R error", {
  too_deep <- "expression nested too deeply: more than 5000 levels of calls"
  for (form in names(nest)) {
    expect_error(quiet_translate(nest[[form]](5001)), too_deep, info = form)
    expect_error(quiet_translate(nest[[form]](1e5)), too_deep, info = form)
  }
  # Replacement targets nest through the rewritten assignment.
  target <- Reduce(function(e, i) call("names", e), seq_len(1e5), quote(x))
  expect_error(quiet_translate(call("<-", target, 1)), too_deep)
})

# Failures from inside a compilation: R code run by folding, looking up or
# forcing a global, and the compiler's own checks.
failing_bodies <- function() {
  makeActiveBinding("boom_active", function() stop("boom from a lookup"), globalenv())
  withr::defer(rm("boom_active", envir = globalenv()), envir = parent.frame())
  delayedAssign("boom_promise", stop("boom from a promise"), assign.env = globalenv())
  withr::defer(rm("boom_promise", envir = globalenv()), envir = parent.frame())
  list(
    list(quote(x + boom_active),                      "boom from a lookup"),
    list(quote(for (i in x) y <- boom_promise + i),   "boom from a promise"),
    list(quote(x + sqrt(1i)),                         "invalid parameter type"),
    list(nest$call(5001),                             "nested too deeply")
  )
}

test_that("an R error raised during lookup or forcing ends the compilation", {
  for (case in failing_bodies())
    expect_error(suppressWarnings(quiet_translate(case[[1]])), case[[2]])
})

test_that("a call whose evaluation signals a condition is left to run time, not folded", {
  local_global("boom_fn", function(x) stop("boom from a call"))
  # Neither an impure call nor a pure one that warns or fails is evaluated
  # while translating: each is written, and R's condition comes when it runs.
  withr::local_options(warn = 2)
  for (body in list(quote(sqrt(stop("boom"))), quote(boom_fn(1)), quote(x + log(-1)), quote(sqrt("a")))) {
    unit <- quiet_translate(body)
    expect_true(grepl("return _l", unit, fixed = TRUE), info = deparse(body))
  }
})

test_that("10,000 failed compilations in a row do not grow R's memory", {
  cases <- failing_bodies()
  fail_all <- function(rounds)
    for (r in seq_len(rounds)) for (case in cases)
      try(suppressMessages(suppressWarnings(translate(case[[1]], "f"))), silent = TRUE)
  sink(nullfile())
  on.exit(sink())
  fail_all(50) # reach a steady state first
  before <- gc(full = TRUE)[, "used"]
  fail_all(ceiling(10000 / length(cases)))
  after <- gc(full = TRUE)[, "used"]
  sink()
  on.exit()
  # One object left registered with R per failure would be 10,000 cells.
  expect_lt(after[["Ncells"]] - before[["Ncells"]], 2000)
  expect_lt(after[["Vcells"]] - before[["Vcells"]], 20000)
  # The compiler still works, and gives the same unit as before.
  expect_identical(quiet_translate(quote(x * 2)), quiet_translate(quote(x * 2)))
})
