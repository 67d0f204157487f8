# The math rows: MAKE_MATH1_FN(row) against the R function of the same
# meaning, over plain values, attributes, classed objects and bad types.

math_rows <- c(floor = "floor", ceil = "ceiling", sqrt = "sqrt", sign = "sign", trunc = "trunc",
               exp = "exp", expm1 = "expm1", log1p = "log1p", cos = "cos", sin = "sin", tan = "tan",
               acos = "acos", asin = "asin", cosh = "cosh", sinh = "sinh", tanh = "tanh",
               acosh = "acosh", asinh = "asinh", atanh = "atanh", lgammafn = "lgamma",
               gammafn = "gamma", digamma = "digamma", trigamma = "trigamma", gamma_cody = "gamma")

math_unit <- local({
  unit <- NULL
  function() {
    if (is.null(unit)) {
      rows <- names(math_rows)
      unit <<- runtime_unit(c(
        sprintf("MAKE_MATH1_FN(%s)", rows),
        "SEXP math(SEXP row, SEXP x) {",
        "  switch (Rf_asInteger(row)) {",
        sprintf("  case %d: return RC_%s(x);", seq_along(rows), rows),
        "  }",
        "  return R_NilValue;",
        "}"), c(math = 2))
    }
    unit
  }
})

math_values <- list(
  grid = c(-2.5, -1, -0.5, 0, 0.25, 0.5, 1, 2.5, 30, 200), nadbl = NA_real_, nan = NaN,
  inf = Inf, neginf = -Inf, int = 3L, negint = -4L, naint = NA_integer_, lgl = c(TRUE, FALSE, NA),
  empty = integer(0), named = c(a = 1, b = 4), matrix = matrix(c(0.5, 2, 4, 9), 2),
  attr = structure(2L, foo = "bar"), date = as.Date("2020-01-01"),
  difftime = as.difftime(c(1.5, -2.5), units = "mins"), factor = factor("a"),
  df = data.frame(a = c(1, 4)), chr = "a", cplx = 1i, null = NULL, list = list(1)
)

test_that("every math row is R's function of the same meaning", {
  u <- math_unit()
  expect_clean_build(u)
  rows <- setdiff(names(math_rows), "gamma_cody")
  grid <- expand.grid(row = rows, x = names(math_values), stringsAsFactors = FALSE)
  labels <- sprintf("%s(%s)", grid$row, grid$x)
  native <- lapply(seq_len(nrow(grid)), function(k)
    outcome(u$math(match(grid$row[k], names(math_rows)), math_values[[grid$x[k]]])))
  ref <- lapply(seq_len(nrow(grid)), function(k)
    outcome(do.call(math_rows[[grid$row[k]]], list(math_values[[grid$x[k]]]))))
  expect_identical(differing(labels, native, ref), character())
})

test_that("gamma_cody is Cody's gamma: close to R's, +Inf at the poles, NA kept", {
  u <- math_unit()
  row <- match("gamma_cody", names(math_rows))
  x <- c(1e-310, 1e-20, 0.001, 0.5, 1, 1.5, 2, 3.7, 11.9, 12, 12.5, 50, 170.5,
         -0.5, -1.5, -2.25, -10.1, -170.3)
  expect_equal(u$math(row, x), suppressWarnings(gamma(x)), tolerance = 1e-13)
  expect_identical(u$math(row, c(0, -1, -2, 172, NA, NaN)), c(Inf, Inf, Inf, Inf, NA, NaN))
  expect_identical(u$math(row, 1:5), c(1, 1, 2, 6, 24))
  expect_identical(u$math(row, c(a = 2)), c(a = 1))
  expect_error(u$math(row, "a"), "non-numeric argument to mathematical function")
})
