# The translator in driver mode: the unit's text holds no address, its
# constants are statics bound in order by kiln_setup, and the initialisers
# run there rather than at dyn.load.

driver_run <- function(body, name = "f", params = NULL) translate_run(body, name, params, driver = TRUE)

test_that("constants are bound at setup and free names are read when the code runs (golden)", {
  run <- with_globals(list(kiln_v = c(1.5, 2.5, 4), kiln_k = 3),
                      driver_run(quote(kiln_v[x] * kiln_k + c(1, 2, 3)), params = "x"))
  expect_golden(run, "driver_constants")
  expect_false(grepl("uintptr_t|0x[0-9a-f]{5,}", run$unit))
  constants <- attr(run$unit, "constants")
  expect_identical(names(constants), sprintf("_const_%d", rev(seq_along(constants))))
  # The globals are not constants: their names are, read in the call's frame.
  expect_true(all(c("kiln_v", "kiln_k") %in% vapply(Filter(is.name, constants), as.character, "")))
})

test_that("a body's scalars are constants bound at setup, not allocated where they run (golden)", {
  expect_golden(driver_run(quote(x * 2 + 1), params = "x"), "driver_no_constants")
})

test_that("driver is TRUE or FALSE, and FALSE changes nothing", {
  expect_error(kiln::translate(quote(x), "f", driver = NA), "`driver` must be TRUE or FALSE")
  suppressMessages({
    unit <- kiln::translate(quote(x * 2), "f", "x")
    unit2 <- kiln::translate(quote(x * 2), "f", "x", driver = FALSE)
  })
  expect_identical(unit2, unit)
})

test_that("functions with equal sources and other constants each run with their own", {
  skip_without_runtime()
  with_table <- function(table) {
    f <- function(i) NULL
    body(f) <- call("*", call("[", table, quote(i)), 2)
    environment(f) <- globalenv()
    f
  }
  g <- kiln::compile(with_table(c(1, 2, 3)))
  h <- kiln::compile(with_table(c(10, 20, 30)))
  expect_identical(g(2:3), c(4, 6))
  expect_identical(h(2:3), c(40, 60))
  expect_false(identical(kiln:::bound_unit(g)$path, kiln:::bound_unit(h)$path))
})
