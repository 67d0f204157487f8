# Units for the behaviour that makes generated C safe to build and load:
# encoded callee names, literal texts, named constants, symbol names, loop
# locals, assignment order and replacement.

test_that("callee names are encoded and calls through R are listed once", {
  run <- translate_run(quote({ is.na(x); x %in% y; g(x); x[1]; g(y); `_ar2`(x); h(1:n) }))
  expect_golden(run, "call_names")
})

test_that("a call with named arguments is a call site of its own", {
  expect_golden(translate_run(quote(seq(1, n, length.out = 4))), "named_site")
  expect_golden(translate_run(quote({ g(x, b = y); h(x); g(a = x, y) })), "named_sites_numbered")
  # Arithmetic and math rows are the runtime's own, whatever the names.
  expect_golden(translate_run(quote(sqrt(x = y) + `-`(e1 = x))), "named_arith_math")
})

test_that("a value without text is never left empty", {
  expect_golden(translate_run(quote(h({ NULL }, identity(NULL), x))), "null_values")
  expect_golden(translate_run(quote({ g(x); NULL })), "null_last_statement")
})

test_that("literals are written as C that reads back as the same value", {
  doubles <- list(2, 0.1, 1 / 3, -0, 5e-324, 1e300, 2^53 + 2, 1e-5, Inf, -Inf, NaN, NA_real_)
  others <- list(5L, -3L, NA_integer_, TRUE, FALSE, NA, "", NA_character_,
                 "q\"b\\s?\n\t\001", rawToChar(as.raw(c(0x68, 0xe9, 0x31))))
  body <- block_of(list(as.call(c(as.name("g"), quote(x), doubles)),
                        as.call(c(as.name("h"), quote(x), others))))
  expect_golden(translate_run(body), "literals")
})

test_that("every finite double's text reads back exactly", {
  values <- c(0.1, 1 / 3, pi, -2.5e-300, 1e22, 123456789.123, .Machine$double.xmax,
              .Machine$double.xmin, 4.9406564584124654e-324)
  for (v in values) {
    unit <- translate_run(call("g", quote(x), v))$unit
    text <- sub(".*RC_g\\(_sym_x, ScalarReal\\(([^)]*)\\)\\);.*", "\\1", unit)
    expect_identical(as.numeric(text), v, label = text)
  }
})

test_that("a double that %f cannot hold is written with the fewest exact digits", {
  cases <- list(
    list(0.1 + 0.2,    "0.30000000000000004"),
    list(pi,           "3.141592653589793"),
    list(1e-300,       "1e-300"),
    list(2 / 3 * 1e-7, "6.666666666666665e-08"),
    list(1.5e-6,       "1.5e-06"),
    list(123.25,       "123.250000")
  )
  for (case in cases) {
    unit <- translate_run(call("g", quote(x), case[[1]]))$unit
    line <- paste0("SEXP _l1 = RC_g(_sym_x, ScalarReal(", case[[2]], "));")
    expect_true(line %in% strsplit(unit, "\n", fixed = TRUE)[[1]], label = line)
  }
})

test_that("strings with an encoding mark and non-scalar literals are named constants", {
  utf8 <- enc2utf8("h\u00e9")
  latin1 <- iconv(utf8, "UTF-8", "latin1")
  body <- as.call(list(as.name("g"), quote(x), utf8, latin1, c(1, 2), integer(0),
                       c("a", "b"), structure(1, names = "a")))
  run <- translate_run(body)
  expect_golden(run, "literal_constants")
  expect_identical(unname(attr(run$unit, "constants")),
                   list(structure(1, names = "a"), c("a", "b"), integer(0), c(1, 2), latin1, utf8))
})

test_that("folding keeps argument names", {
  run <- translate_run(quote(seq(1, 10, length.out = 4)))
  expect_identical(unname(attr(run$unit, "constants")), list(seq(1, 10, length.out = 4)))
  run <- translate_run(quote(c(a = 1)))
  expect_golden(run, "fold_named_value")
  expect_identical(attr(run$unit, "constants")[["_const_1"]], c(a = 1))
})

test_that("folded values without inline text are reached through named constants", {
  body <- quote(g(c(a = 1), list(1), c("a", "b"), as.raw(1), identity(NULL), x))
  expect_golden(translate_run(body), "fold_named_constants")
})

test_that("folded environments and symbols are named constants", {
  run <- translate_run(quote(g(x, globalenv(), as.name("zz"))))
  expect_golden(run, "fold_other_types")
  expect_identical(unname(attr(run$unit, "constants")), list(as.name("zz"), globalenv()))
})

test_that("a global bound to a function is a named constant", {
  my_fun <- removeSource(function(a) a)
  run <- with_globals(list(my_fun = my_fun), translate_run(quote(g(x, my_fun))))
  expect_golden(run, "global_function")
  expect_identical(attr(run$unit, "constants")[["_const_1"]], my_fun)
})

test_that("globals bound to NULL, calls, environments and strings get their own texts", {
  globals <- list(nul = NULL, lng = quote(a + b), env = globalenv(), nas = NA_character_,
                  u8 = enc2utf8("h\u00e9"))
  run <- with_globals(globals, translate_run(quote(g(x, nul, lng, env, nas, u8))))
  expect_golden(run, "global_special_values")
  expect_identical(unname(attr(run$unit, "constants")), list(quote(a + b), globalenv(), globals$u8))
})

test_that("only referenced named constants are listed and defined", {
  run <- translate_run(quote({ y <- 1:3; z <- sum(1:5); g(x, y, z, 4:6) }))
  expect_golden(run, "constants_referenced")
  expect_identical(unname(attr(run$unit, "constants")), list(4:6, 1:3))
  # The definition holds the address the console reports for the same object.
  pattern <- "_const_[0-9]+ = (\\(SEXP\\) \\(uintptr_t\\) )?0x[0-9a-f]+"
  defined <- regmatches(run$unit, gregexpr(pattern, run$unit))[[1]]
  console <- paste(run$console, collapse = "\n")
  reported <- regmatches(console, gregexpr(pattern, console))[[1]]
  expect_length(defined, 2)
  expect_identical(sub("(SEXP) (uintptr_t) ", "", defined, fixed = TRUE), reported)
})

test_that("distinct callee names never share a C name nor take a runtime name", {
  names <- c("is.na", "is_na", "is.na_", "_ar2", ".keep", "x..y", "x._y", "%in%", "in", "[",
             "index", "_index", "a b", "\u00fc", "$<-", "dollarassign", "RC__ar2", "__x", "_")
  calls <- lapply(names, function(n) call(n, quote(x)))
  callees <- names(attr(translate_run(block_of(calls))$unit, "calls"))
  expect_identical(length(callees), length(names))
  expect_identical(anyDuplicated(callees), 0L)
  mnemonic <- c("RC__in", "RC__index", "RC__dollarassign")
  expect_identical(grep("^RC__[a-z]+[0-9]*$", callees, value = TRUE), mnemonic)
  expect_identical(callees[names %in% c("is.na", "_ar2", "a b", "\u00fc")],
                   c("RC__is_pna", "RC___uar2", "RC__a_20b", "RC___c3_bc"))
})

test_that("symbol names that are no C identifiers are encoded", {
  body <- call("g", as.name("a b"), as.name("\u00fc"), as.name("_x"), as.name("x.1"))
  run <- translate_run(body)
  expect_golden(run, "symbol_names")
  expect_identical(attr(run$unit, "argsyms"), c("x.1", "_x", "\u00fc", "a b"))
})

test_that("locals first assigned in a loop are declared before it", {
  cases <- list(
    loop_new_local   = quote({ for (i in x) z <- g(i); (z) }),
    loop_parameter   = quote({ for (i in x) x <- x + i; (x) }),
    loop_global      = quote({ for (i in x) kk <- kk + i; (kk) }),
    loop_nested      = quote({ for (i in x) for (j in y) z <- i + j; (z) }),
    loop_replacement = quote({ w <- x; for (i in 1:2) names(w)[i] <- "a"; (w) })
  )
  for (case in names(cases))
    expect_golden(with_globals(list(kk = 5), translate_run(cases[[case]])), case)
})

test_that("a loop variable with an earlier meaning is reset, not redeclared, unless it hides a global", {
  run <- with_globals(list(kk = 5), translate_run(quote({ g(i, kk); for (i in x) g(i); for (kk in x) h(kk) })))
  expect_golden(run, "loop_variable_earlier")
})

test_that("a local the loop assigns is not constant inside or after it", {
  run <- translate_run(quote({ s <- 0; for (i in 1:3) s <- s + 1; s + 1 }))
  expect_golden(run, "loop_accumulator")
})

test_that("the right side of an assignment sees the earlier meaning", {
  expect_golden(translate_run(quote({ x <- x + 1; x * 2 }), params = "x"), "assign_parameter")
  with_globals(list(x = 10), {
    expect_golden(translate_run(quote({ x <- x + 1; x * 2 })), "assign_hides_global")
    # A declared parameter stays a parameter whatever R binds.
    expect_golden(translate_run(quote({ x <- x + 1; x * 2 }), params = "x"), "assign_parameter")
  })
})

test_that("replacement assignments are rewritten into plain ones", {
  expect_golden(translate_run(quote({ x[i] <- v; (x) })), "replace_index")
  expect_golden(translate_run(quote({ names(x)[2] <- v; (x) })), "replace_nested")
  expect_golden(translate_run(quote({ y <- 1; y[2] <- 5; g(y, x) })), "replace_folded")
})
