# Every error the translator raises, with its exact message.

expect_translate_error <- function(body, message, name = "f", params = NULL) {
  expect_error(suppressMessages(kiln::translate(body, name, params)), message, fixed = TRUE)
}

test_that("the name must be a C identifier of at most 174 characters", {
  not_identifier <- paste("the name of the generated function must be a C identifier",
                          "(letters, digits and '_', not starting with a digit)")
  no_name <- "invalid name: expected a character vector whose first element is a C identifier"
  cases <- list(
    list(1, no_name),
    list(character(0), no_name),
    list(NA_character_, no_name),
    list("f.g", paste0('invalid name "f.g": ', not_identifier)),
    list("1abc", paste0('invalid name "1abc": ', not_identifier)),
    list("", paste0('invalid name "": ', not_identifier)),
    list(strrep("a", 175), "invalid name: 175 characters, at most 174 are supported")
  )
  for (case in cases) expect_translate_error(quote(x * 2), case[[2]], name = case[[1]])
  # A keyword is no identifier: "SEXP while(...)" would not compile.
  for (keyword in c("while", "int", "return", "_Bool"))
    expect_translate_error(quote(x * 2),
                           paste0('invalid name "', keyword, '": a C keyword cannot name the generated function'),
                           name = keyword)
  # Only the first element names the function.
  expect_silent(suppressMessages(kiln::translate(quote(x * 2), c("ok", "not ok"))))
  # A long offending name is quoted by its first 40 characters only.
  expect_translate_error(quote(x), paste0('invalid name "', strrep("b", 40), '": '),
                         name = paste0(strrep("b", 60), "-"))
})

test_that("translate checks its R arguments", {
  expect_translate_error(quote(x * 2), "`params` must be a character vector", params = 1)
  expect_translate_error(quote(x * 2), "`name` must be a character vector", name = 1, params = "x")
  bad <- structure("f", params = 1)
  expect_error(.Call("c", quote(x * 2), bad, PACKAGE = "kiln"),
               'invalid name: its "params" attribute must be a character vector', fixed = TRUE)
})

test_that("the body must be a call, NULL or a non-empty expression vector", {
  expect_translate_error(expression(), "invalid body: the expression vector is empty")
  expect_translate_error(quote(x), "expecting LANGSXP, found 1")
  expect_translate_error(1, "expecting LANGSXP, found 14")
  expect_translate_error(quote({ g(x); x }), "expecting LANGSXP, found 1")
  expect_translate_error(quote((function(x) x)(1)), "expecting symbol as function")
})

test_that("arguments of unsupported types are refused", {
  expect_translate_error(quote(g(1i)), "invalid parameter type (g at 0 is 15)")
  expect_translate_error(quote(g(x, 2i)), "invalid parameter type (g at 1 is 15)")
  expect_translate_error(quote(g(x, )), "missing argument at 1 in call to g is not supported")
})

test_that("blocks and parentheses check their arguments", {
  expect_translate_error(quote({}), "no parameters ({)")
  expect_translate_error(quote(`(`(x, y)), "invalid number of ops (2) to `(`, should be one")
})

test_that("arithmetic operators check their operand count", {
  expect_translate_error(quote(`*`(x)), "operator * called with 1 arguments: it takes two")
  expect_translate_error(quote(`*`(x, y, z)), "operator * called with 3 arguments: it takes two")
  expect_translate_error(quote(`-`(x, y, z)), "operator - called with 3 arguments: it takes one or two")
})

test_that("assignments check their form", {
  expect_translate_error(quote(`<-`(x)), "invalid assignment: <- takes 2 arguments, got 1")
  expect_translate_error(quote(`=`(x, y, z)), "invalid assignment: = takes 2 arguments, got 3")
  expect_translate_error(quote(`<-`(1, x)), "invalid assignment target: expected a name or a replacement call")
  expect_translate_error(quote((g)(x) <- y),
                         "invalid assignment target: the function of a replacement must be a name")
  expect_translate_error(quote(g() <- y),
                         "invalid assignment target: a replacement call needs an object to modify")
})

test_that("a for loop needs a name to bind", {
  msg <- "invalid for loop: expected for (name in sequence) body"
  expect_translate_error(quote(`for`(1, x, g(i))), msg)
  expect_translate_error(quote(`for`(i, x, g(i), 4)), msg)
})

test_that("two R names that share a C name are refused", {
  msg <- "the names `my.x` and `my_x` would share the C name _sym_my_x; rename one of them"
  expect_translate_error(quote(g(my.x, my_x)), msg)
  expect_translate_error(quote({ my.x <- 1; g(my_x) }), msg)
  expect_translate_error(quote(g(`_y`, .y)), "the names `_y` and `.y` would share the C name _sym__y")
  expect_translate_error(call("g", as.name("a b"), as.name("_a_20b")),
                         "the names `a b` and `_a_20b` would share the C name _sym__a_20b")
})

test_that("a call may have at most 16 arguments", {
  args16 <- as.call(c(as.name("g"), quote(x), as.list(1:15)))
  expect_silent(suppressMessages(kiln::translate(args16, "f")))
  args17 <- as.call(c(as.name("g"), quote(x), as.list(1:16)))
  expect_translate_error(args17, "too many arguments in call to g: 17, at most 16 are supported")
})

test_that("nesting deeper than 5000 calls is refused", {
  nest <- function(n) Reduce(function(inner, i) call("g", inner), seq_len(n), quote(x))
  expect_silent(suppressMessages(kiln::translate(nest(5000), "f")))
  expect_translate_error(nest(5001), "expression nested too deeply: more than 5000 levels of calls")
  loop <- call("for", quote(i), quote(x), nest(5000))
  expect_translate_error(loop, "expression nested too deeply: more than 5000 levels of calls")
})

test_that("a call that would fail when folded is written, and the translator's own checks still apply", {
  for (body in list(quote(nosuchfn(2.5)), quote(ceil(2.5)))) {
    u <- suppressMessages(kiln::translate(body, "f"))
    expect_true(grepl("return _l1;", u, fixed = TRUE), info = deparse(body))
  }
  expect_translate_error(quote(`(`()), "invalid number of ops (0) to `(`, should be one")
})
