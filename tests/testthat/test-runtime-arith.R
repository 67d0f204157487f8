# R's arithmetic in the runtime: every operator over a table of operand
# kinds, compared whole (value, warnings, error) with R's own operator.

# api_only builds the unit with R's API functions in place of the runtime's
# inline reads of objects and of the protect stack.
arith_unit <- local({
  units <- list()
  function(api_only = FALSE) {
    key <- if (api_only) "api" else "inline"
    if (is.null(units[[key]])) units[[key]] <<- runtime_unit(c(
      # The operator as a constant, as the generated code writes it.
      "SEXP arith2(SEXP op, SEXP x, SEXP y) {",
      "  switch (Rf_asInteger(op)) {",
      "  case 1: return RC__ar2(PLUSOP, x, y);",
      "  case 2: return RC__ar2(MINUSOP, x, y);",
      "  case 3: return RC__ar2(TIMESOP, x, y);",
      "  case 4: return RC__ar2(DIVOP, x, y);",
      "  case 5: return RC__ar2(POWOP, x, y);",
      "  default: return RC__ar2(MODOP, x, y);",
      "  }",
      "}",
      # The operator only known when the unit runs.
      "SEXP arith2_dyn(SEXP op, SEXP x, SEXP y) { return RC__ar2(Rf_asInteger(op), x, y); }",
      "SEXP arith1(SEXP op, SEXP x) {",
      "  switch (Rf_asInteger(op)) {",
      "  case 1: return RC__ar1(PLUSOP, x);",
      "  case 2: return RC__ar1(MINUSOP, x);",
      "  default: return RC__ar1(TIMESOP, x);",
      "  }",
      "}"), c(arith2 = 3, arith2_dyn = 3, arith1 = 2),
      flags = paste("-Wall", if (api_only) "-DKILN_API_ONLY"))
    units[[key]]
  }
})

arith_ops <- c("+", "-", "*", "/", "^", "%%")

# Operands: every basic kind at its borders, vectors that recycle (with and
# without a remainder), and values R must handle itself.
arith_values <- list(
  int = 7L, negint = -3L, zeroint = 0L, naint = NA_integer_,
  intmax = .Machine$integer.max, intmin = -.Machine$integer.max, one = 1L,
  dbl = 2.5, negdbl = -3, zero = 0, negzero = -0, nadbl = NA_real_, nan = NaN,
  inf = Inf, neginf = -Inf, big = 1e308, frac = -0.5, huge = 2^60,
  true = TRUE, false = FALSE, nalgl = NA,
  ints = c(1L, -2L, NA, 5L), ints3 = 1:3, ints6 = -2:3, dbls = c(1.5, NA, -2, NaN),
  lgls = c(TRUE, NA, FALSE), nanna2 = c(NA, NaN), nanna4 = c(NaN, NA, NA, NaN), nanna4b = c(NA, NaN, NaN, NA), empty_int = integer(0), empty_dbl = numeric(0),
  named = c(a = 1, b = 2), named_int = c(x = 2L), matrix = matrix(1:4, 2),
  attr = structure(3, foo = "bar"), factor = factor(c("a", "b")),
  date = as.Date("2020-01-01"), difftime = as.difftime(3, units = "secs"),
  df = data.frame(a = 1:2), null = NULL, chr = "a", list = list(1), cplx = 1i
)

test_that("two-operand arithmetic is R's for every operator and operand kind", {
  u <- arith_unit()
  expect_clean_build(u)
  grid <- expand.grid(op = seq_along(arith_ops), x = names(arith_values), y = names(arith_values),
                      stringsAsFactors = FALSE)
  labels <- sprintf("%s %s %s", grid$x, arith_ops[grid$op], grid$y)
  ref <- lapply(seq_len(nrow(grid)), function(k)
    outcome(do.call(arith_ops[grid$op[k]], list(arith_values[[grid$x[k]]], arith_values[[grid$y[k]]]))))
  fixed <- lapply(seq_len(nrow(grid)), function(k)
    outcome(u$arith2(grid$op[k], arith_values[[grid$x[k]]], arith_values[[grid$y[k]]])))
  dyn <- lapply(seq_len(nrow(grid)), function(k)
    outcome(u$arith2_dyn(grid$op[k], arith_values[[grid$x[k]]], arith_values[[grid$y[k]]])))
  api <- arith_unit(api_only = TRUE)
  expect_clean_build(api)
  api_only <- lapply(seq_len(nrow(grid)), function(k)
    outcome(api$arith2(grid$op[k], arith_values[[grid$x[k]]], arith_values[[grid$y[k]]])))
  expect_identical(differing(labels, fixed, ref), character())
  expect_identical(differing(labels, dyn, ref), character())
  expect_identical(differing(labels, api_only, ref), character())
})

test_that("one-operand + and - are R's, and other operators have no one-operand form", {
  u <- arith_unit()
  for (op in 1:2) for (nm in names(arith_values)) {
    x <- arith_values[[nm]]
    expect_identical(outcome(u$arith1(op, x)), outcome(do.call(arith_ops[op], list(x))),
                     label = paste(arith_ops[op], nm))
  }
  expect_error(u$arith1(3L, 2), "invalid unary operator")
  x <- c(2.5, 1)
  expect_true(identical(u$arith1(1L, x), x)) # +x is x itself
})

test_that("%% follows R at the borders of its accuracy", {
  u <- arith_unit()
  xs <- c(5, -5, 5.5, -0.5, 1e20, -1e20, 2^53, 7, -7, 0, -0, Inf, -Inf, NA, NaN)
  ys <- c(3, -3, 2, 1, 1e-20, 2^60, -2^60, 0.1, Inf, -Inf, 0, NA, NaN)
  grid <- expand.grid(x = xs, y = ys)
  labels <- sprintf("%s %%%% %s", grid$x, grid$y)
  native <- lapply(seq_len(nrow(grid)), function(k) outcome(u$arith2(6L, grid$x[k], grid$y[k])))
  ref <- lapply(seq_len(nrow(grid)), function(k) outcome(grid$x[k] %% grid$y[k]))
  expect_identical(differing(labels, native, ref), character())
  ints <- c(-7L, -1L, 0L, 1L, 7L, NA, .Machine$integer.max)
  g <- expand.grid(x = ints, y = ints)
  expect_identical(u$arith2(6L, g$x, g$y), g$x %% g$y)
})

test_that("integer overflow gives NA and R's warning once per operation", {
  u <- arith_unit()
  big <- .Machine$integer.max
  expect_identical(outcome(u$arith2(1L, c(big, 1L, big), 1L)), outcome(c(big, 1L, big) + 1L))
  expect_identical(outcome(u$arith2(3L, 65536L, 32768L)), outcome(65536L * 32768L))
  expect_identical(outcome(u$arith2(2L, -big, 1L)), outcome(-big - 1L))
  expect_identical(outcome(u$arith2(1L, 1:6, 1:4)), outcome(1:6 + 1:4))
})

test_that("plain operands never call R", {
  u <- arith_unit()
  x <- c(1.5, 2)
  negx <- c(-1.5, -2)
  masked <- c("+", "-", "*", "/", "^", "%%")
  for (nm in masked) assign(nm, function(...) stop("R was called"), envir = globalenv())
  on.exit(rm(list = masked, envir = globalenv()))
  for (op in 1:6) {
    expect_type(u$arith2(op, 3L, 2L), if (op %in% c(4L, 5L)) "double" else "integer")
    expect_length(u$arith2(op, x, TRUE), 2L)
  }
  expect_identical(u$arith1(2L, x), negx)
  expect_error(u$arith2(1L, "a", 1), "R was called")
})

test_that("S4 objects reach their Arith methods", {
  u <- arith_unit()
  cls <- "rcTestS4Number"
  methods::setClass(cls, contains = "numeric", where = globalenv())
  methods::setMethod("Arith", methods::signature(cls, "numeric"), function(e1, e2) {
    methods::new(cls, methods::callGeneric(e1@.Data, e2) * 10)
  }, where = globalenv())
  on.exit({
    methods::removeMethod("Arith", methods::signature(cls, "numeric"), where = globalenv())
    methods::removeClass(cls, where = globalenv())
  })
  x <- methods::new(cls, c(1, 2))
  for (op in 1:6) expect_identical(u$arith2(op, x, 3), do.call(arith_ops[op], list(x, 3)))
  expect_identical(u$arith1(2L, x), -x)
})
