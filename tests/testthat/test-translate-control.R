# Whole units for the control-flow forms, the in-place element assignment
# and the driver's layout. Each unit is kept in golden/.

test_that("control flow is written as C control flow", {
  cases <- list(
    if_value      = quote({ y <- if (x > 1) x * 2 else -x; (y) }),
    if_statement  = quote({ if (x) g(1); h(x) }),
    else_if       = quote(if (x > 0) "pos" else if (x < 0) "neg" else "zero"),
    while_loop    = quote({ i <- 0; while (i < n) i <- i + 1; (i) }),
    repeat_break  = quote({ repeat { x <- x - 1; if (x < 0) break }; (x) }),
    for_next      = quote({ s <- 0; for (v in x) { if (v < 0) next; s <- s + v }; (s) }),
    return_nested = quote({ for (i in x) { while (TRUE) { if (i > 2) return(i); break } }; (0) }),
    and_or        = quote(x && (y || z)),
    switch_form   = quote(switch(x, a = , b = "ab", c = 3, "other")),
    invisible_val = quote(invisible(x + 1)),
    break_outside = quote({ if (x) break; (1) })
  )
  for (case in names(cases)) expect_golden(translate_run(cases[[case]]), case)
})

test_that("the driver's units: structured locals, in-place elements, empty indices, visibility", {
  cases <- list(
    driver_fill     = quote({ out <- numeric(n); for (i in seq_len(n)) out[i] <- i * 2; (out) }),
    driver_matrix   = quote({ m[i, ] <- 0; m[[i, 1]] <- 1; (m[, 1]) }),
    driver_alias    = quote({ y <- x; y[1] <- 0; names(y)[1] <- "a"; (y) }),
    driver_dynamic  = quote(if (x) print(x) else invisible(x))
  )
  for (case in names(cases)) {
    run <- translate_run(cases[[case]], params = c("x", "n", "m", "i"), driver = TRUE)
    expect_golden(run, case)
  }
  expect_identical(attr(translate_run(quote(x <- 1), driver = TRUE)$unit, "visibility"), "invisible")
  expect_identical(attr(translate_run(quote(x + 1), driver = TRUE)$unit, "visibility"), "visible")
  expect_identical(attr(translate_run(quote(f(x)), driver = TRUE)$unit, "visibility"), "dynamic")
})

test_that("units with control flow compile cleanly", {
  bodies <- list(
    quote({ y <- if (x > 1) x * 2 else -x; (y) }), quote(if (x > 0) "pos" else if (x < 0) "neg" else "zero"),
    quote({ i <- 0; while (i < n) i <- i + 1; (i) }), quote({ repeat { x <- x - 1; if (x < 0) break }; (x) }),
    quote({ for (i in x) { while (TRUE) { if (i > 2) return(i); break } }; (0) }),
    quote(x && (y || z)), quote(switch(x, a = , b = "ab", c = 3, "other")), quote({ if (x) break; (1) }),
    quote({ k <- 1; if (x) k <- k + 1; (k) }), quote({ for (i in 1:3) next; invisible(i) })
  )
  with_globals(list(k = 3), for (body in bodies) {
    unit <- translate_run(body)$unit
    expect_identical(c_diagnostics(unit), character(0), label = deparse(body)[1])
  })
})

test_that("control forms nested to the depth limit translate; deeper ones are an R error", {
  quiet <- function(body) suppressMessages(kiln::translate(body, "f"))
  nest <- function(form, depth) Reduce(function(e, i) call(form, quote(x), e), seq_len(depth - 1), quote(x + 1))
  for (form in c("if", "while", "&&", "switch")) {
    expect_type(quiet(nest(form, 5000)), "character")
    expect_error(quiet(nest(form, 5001)), "expression nested too deeply", info = form)
    expect_error(quiet(nest(form, 1e5)), "expression nested too deeply", info = form)
  }
})
