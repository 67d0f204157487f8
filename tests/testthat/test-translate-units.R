# Whole translation units for the basic forms: calls, folding, symbols,
# blocks, grouping, assignment and loops. Each unit is kept in golden/.

test_that("the worked example gives the documented unit", {
  expect_golden(translate_run(quote({ y <- 2 * 3; sqrt(x + y) })), "worked_example")
})

test_that("calls with a parameter are written innermost first", {
  cases <- list(
    times_two     = quote(x * 2),
    unary_minus   = quote(-x),
    sqrt_of_sum   = quote(sqrt(x + 1)),
    two_params    = quote(x * y),
    math_wrappers = quote({ exp(x); sqrt(x); sqrt(y) }),
    colon_call    = quote(1:n),
    unknown_call  = quote(g(1, x, 2)),
    math_ceil     = quote(ceil(x) + lgammafn(x))
  )
  for (case in names(cases)) expect_golden(translate_run(cases[[case]]), case)
})

test_that("an expression vector compiles its first element", {
  expect_golden(translate_run(expression(x * 2, y)), "times_two")
})

test_that("a NULL body returns R_NilValue and has no parameters", {
  run <- translate_run(NULL)
  expect_golden(run, "null_body")
  expect_identical(attr(run$unit, "argnames"), character(0))
})

test_that("calls whose arguments are all known are folded", {
  cases <- list(
    fold_product = quote(2 * 3),
    fold_sqrt    = quote(sqrt(4)),
    range        = quote(1:10),
    sum_of_range = quote(sum(1:10))
  )
  for (case in names(cases)) expect_golden(translate_run(cases[[case]]), case)
})

test_that("only a pure base function's call is evaluated at compile time", {
  # answer() could draw a random number or print: it runs every time.
  run <- with_globals(list(answer = function() 42), translate_run(quote(answer())))
  expect_golden(run, "fold_no_arguments")
})

test_that("print and every statement of an impure call are written, never evaluated", {
  # g does not exist in R: evaluating g(1) would fail the translation.
  expect_golden(translate_run(quote({ g(1); print(1) })), "print_not_folded")
  expect_golden(translate_run(quote({ nosuchfn(); g(x) })), "dropped_no_arguments")
})

test_that("a constant global becomes an initialised C global", {
  with_globals(list(k = 3, v = c(1, 2, 3)), {
    expect_golden(translate_run(quote(k * x)), "global_used")
    expect_golden(translate_run(quote(sqrt(k))), "global_folded")
    expect_golden(translate_run(quote(sum(v))), "global_vector")
  })
})

test_that("globals of other types are described by their kind", {
  globals <- list(a_list = list(1, "a"), flags = c(TRUE, FALSE), flag = TRUE, named_num = c(a = 2))
  run <- with_globals(globals, translate_run(quote(g(a_list, flags, flag, named_num, x))))
  expect_golden(run, "global_kinds")
})

test_that("a promise in the global environment is forced once", {
  forced <- new.env()
  forced$times <- 0
  delayedAssign("lazy_k", { forced$times <- forced$times + 1; 7 }, assign.env = globalenv())
  run <- tryCatch(translate_run(quote(g(lazy_k + x, lazy_k))),
                  finally = rm("lazy_k", envir = globalenv()))
  expect_golden(run, "global_promise")
  expect_identical(forced$times, 1)
})

test_that("free symbols become parameters, each once, newest first", {
  expect_golden(translate_run(quote({ g(my.x); h(my.x); my.x * 2 })), "dotted_parameter")
  expect_golden(translate_run(quote(g(z, y, x))), "three_parameters")
})

test_that("statements of a block other than the last have no temporary", {
  expect_golden(translate_run(quote({ print(x); g(y); sqrt(z) })), "block_statements")
})

test_that("parentheses pass their argument through", {
  expect_golden(translate_run(quote((x * y))), "group_call")
  expect_golden(translate_run(quote({ (2); (x) })), "group_in_block")
  expect_golden(translate_run(quote((2))), "group_folded")
})

test_that("assignment declares a local once and carries known values", {
  expect_golden(translate_run(quote({ x <- 1; x <- 2; x <- y; sqrt(x) })), "assign_sequence")
  expect_golden(translate_run(quote({ x <- g(y); sqrt(x) })), "assign_unknown")
  expect_golden(translate_run(quote({ x <- 1; x <- x + 1; g(x, y) })), "assign_propagates")
  expect_golden(translate_run(quote({ x <- list(1); g(x, y) })), "assign_list")
})

test_that("= assigns exactly like <-", {
  arrow <- translate_run(quote({ x <- 3; g(x, y) }))
  equals <- translate_run(call("{", call("=", quote(x), 3), quote(g(x, y))))
  expect_identical(equals$unit, arrow$unit)
  expect_golden(arrow, "assign_arrow")
})

test_that("for loops are written as while loops over the sequence", {
  cases <- list(
    loop_value      = quote(for (i in x) print(i)),
    loop_statement  = quote({ for (i in x) g(i); h(x) }),
    loop_constant   = quote(for (i in 1:3) g(i)),
    loop_range_call = quote(for (i in 1:n) g(i)),
    loop_twice      = quote({ for (i in x) g(i); for (i in y) g(i) }),
    loop_symbol     = quote(for (i in x) i),
    loop_null       = quote({ for (i in NULL) g(i); h(x) })
  )
  for (case in names(cases)) expect_golden(translate_run(cases[[case]]), case)
})
