# Normalising bodies before translation: the rewrites into translatable
# statements, and the refusals of what the native code could not keep.

normalized <- function(f) kiln:::normalize_body(body(f), names(formals(f)))

test_that("bodies become statements the translator takes", {
  cases <- list(
    # function                                         normalised body
    list(function(x) x,                                quote((x))),
    list(function() 1L,                                quote((1L))),
    list(function() NULL,                              quote((NULL))),
    list(function() {},                                quote((NULL))),
    list(function(x) { x; 1; y <- x; y },              quote({ y <- x; (y) })),
    list(function(x) return(x + 1),                    quote(return(x + 1))),
    list(function(x) { y <- x; return() },             quote({ y <- x; return() })),
    list(function(x) for (i in x) i,                   quote(for (i in x) (i))),
    list(function(x) { for (i in x) { 2; {} } },       quote({ for (i in x) (i) })),
    list(function(x) if (x) y else { 1; 2 },           quote(if (x) y else { (2) })),
    list(function(x) { if (x) pi; while (x) 1; x },    quote({ if (x) pi; while (x) 1; (x) })),
    list(function(x) switch(x, a = , b = 2, x),        quote(switch(x, a = , b = 2, x))),
    list(function(x) { for (i in x) { y <- i; 3 }; y }, quote({ for (i in x) { y <- i }; (y) })),
    list(function(x) { y <- { a <- x; a }; y },        quote({ y <- { a <- x; (a) }; (y) })),
    list(function(x) x$a + x@b,                        call("+", call("$", quote(x), "a"), call("@", quote(x), "b"))),
    list(function(x) { x$a <- 1; x },                  call("{", call("<-", call("$", quote(x), "a"), 1), quote((x)))),
    list(function(x) "sum"(x),                         quote(sum(x)))
  )
  for (case in cases) expect_identical(normalized(case[[1]]), case[[2]], label = deparse(case[[1]]))
})

test_that("constructs whose meaning the eager native call loses are refused by name", {
  cases <- list(
    # function                                      construct named     expression shown
    list(function(x) sapply(x, function(v) v),      "function",         "function(v) v"),
    list(function(x) y <<- x,                       "<<-",              "y <<- x"),
    list(function(x) base::sum(x),                  "base::sum",        "base::sum(x)"),
    list(function(x) (function(v) v)(x),            "(function(v) v)",  "(function(v) v)(x)"),
    list(function(x, g) g(x),                       "g",                "g(x)"),
    list(function(x) { h <- sum; h(x) },            "h",                "h(x)"),
    list(function(x) quote(x),                      "quote",            "quote(x)"),
    list(function(x) tryCatch(x, error = identity), "tryCatch",         "tryCatch(x, error = identity)"),
    list(function(x) x + 1i,                        "0+1i",             "x + (0+1i)"),
    list(function(x, ...) x,                        "...",              "function"),
    list(function(x, n = m) { m <- 2; x * n },      "n",                "m"),
    list(function(x, n = length(x)) { x <- 1; n },  "n",                "length(x)")
  )
  for (case in cases) {
    err <- expect_error(kiln::compile(case[[1]]), class = "kiln_refused")
    expect_match(conditionMessage(err), sprintf("kiln cannot compile `%s`", case[[2]]), fixed = TRUE)
    expect_match(conditionMessage(err), case[[3]], fixed = TRUE)
  }
})

test_that("a dropped bare name must still be bound, as R looks it up", {
  expect_error(normalized(function(x) { kiln_no_such_name; x }), "`kiln_no_such_name`",
               class = "kiln_unbound")
  expect_identical(normalized(function(x) { pi; x }), quote({ (x) }))
})

test_that("a body nested deeper than the limit is an ordinary R error", {
  deep <- function(n) {
    e <- quote(x)
    for (i in seq_len(n)) e <- call("+", e, 1)
    e
  }
  limit <- kiln:::MAX_NESTING
  expect_identical(kiln:::normalize_body(deep(limit), "x"), deep(limit))
  expect_error(kiln:::normalize_body(deep(limit + 1L), "x"), "nested more than", class = "kiln_refused")
  f <- function(x) NULL
  body(f) <- deep(100000L)
  expect_error(kiln::compile(f), "nested more than", class = "kiln_refused")
})

test_that("names the function's own environment binds otherwise than the global one are refused", {
  make_adder <- function(k) function(x) x + k
  expect_error(kiln::compile(make_adder(2)), "kiln cannot compile `k`: the function's environment binds it",
               class = "kiln_refused")
  local_sum <- function(x) x
  calls_local <- function(x) local_sum(x)
  expect_error(kiln::compile(calls_local), "kiln cannot compile `local_sum`", class = "kiln_refused")
  uses_base <- function(x) paste(x, letters)
  expect_identical(normalized(uses_base), body(uses_base))
})
