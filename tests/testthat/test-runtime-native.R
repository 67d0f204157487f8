# The native versions of R calls loops use most: length, [, [[, the
# comparisons, :, seq_len and seq_along, each against R over values on and
# off its fast path, with other argument counts going to R.

native_unit <- local({
  unit <- NULL
  function() {
    if (is.null(unit)) unit <<- runtime_unit(c(
      # The driver routes a call to R only when its name is not a macro.
      "#if !defined(RC_length) || !defined(RC__index) || !defined(RC__index2) || !defined(RC__colon) || \\",
      "    !defined(RC_seq_len) || !defined(RC_seq_along) || !defined(RC__eq) || !defined(RC__ne) || \\",
      "    !defined(RC__lt) || !defined(RC__gt) || !defined(RC__le) || !defined(RC__ge) || !defined(RC_log) || \\",
      "    !defined(RC__dollar)",
      "#error a native entry is not a macro",
      "#endif",
      "SEXP len(SEXP x) { return RC_length(x); }",
      "SEXP len0(void) { return RC_length(); }",
      "SEXP len2(SEXP x, SEXP y) { return RC_length(x, y); }",
      "SEXP idx(SEXP x, SEXP i) { return RC__index(x, i); }",
      "SEXP idx3(SEXP x, SEXP i, SEXP j) { return RC__index(x, i, j); }",
      "SEXP idx1(SEXP x) { return RC__index(x); }",
      "SEXP idx2(SEXP x, SEXP i) { return RC__index2(x, i); }",
      "SEXP idx2_3(SEXP x, SEXP i, SEXP j) { return RC__index2(x, i, j); }",
      "SEXP cmp(SEXP op, SEXP x, SEXP y) {",
      "  switch (Rf_asInteger(op)) {",
      "  case 1: return RC__eq(x, y);",
      "  case 2: return RC__ne(x, y);",
      "  case 3: return RC__lt(x, y);",
      "  case 4: return RC__gt(x, y);",
      "  case 5: return RC__le(x, y);",
      "  default: return RC__ge(x, y);",
      "  }",
      "}",
      "SEXP cmp1(SEXP x) { return RC__eq(x); }",
      "SEXP colon(SEXP a, SEXP b) { return RC__colon(a, b); }",
      "SEXP colon1(SEXP a) { return RC__colon(a); }",
      "SEXP seqlen(SEXP n) { return RC_seq_len(n); }",
      "SEXP seqalong(SEXP x) { return RC_seq_along(x); }",
      "SEXP seqalong0(void) { return RC_seq_along(); }",
      "SEXP lg(SEXP x) { return RC_log(x); }",
      "SEXP lg2(SEXP x, SEXP b) { return RC_log(x, b); }",
      "SEXP dl(SEXP x, SEXP name) { return RC__dollar(x, name); }"),
      c(len = 1, len0 = 0, len2 = 2, idx = 2, idx3 = 3, idx1 = 1, idx2 = 2, idx2_3 = 3, cmp = 3,
        cmp1 = 1, colon = 2, colon1 = 1, seqlen = 1, seqalong = 1, seqalong0 = 0, lg = 1, lg2 = 2, dl = 2))
    unit
  }
})

# Compares native(args) with R's fun(args) for each argument list.
expect_native_cases <- function(native, fun, cases) {
  labels <- names(cases)
  got <- lapply(cases, function(a) outcome(do.call(native, a)))
  ref <- lapply(cases, function(a) outcome(do.call(fun, a)))
  expect_identical(differing(labels, got, ref), character())
}

test_that("length is R's for vectors, NULL, language, environments and classed objects", {
  u <- native_unit()
  expect_clean_build(u)
  assign("length.rc_len", function(x) 99L, envir = globalenv())
  on.exit(rm(length.rc_len, envir = globalenv()))
  e <- new.env()
  assign("a", 1, envir = e)
  values <- list(ints = 1:3, null = NULL, list = list(1, 2), chr = "a", pairlist = pairlist(1, 2),
                 lang = quote(f(x, y)), env = e, df = data.frame(a = 1, b = 2), factor = factor("a"),
                 classed = structure(1:3, class = "rc_len"), fun = sum, expr = expression(1, 2),
                 named = c(a = 1))
  expect_native_cases(u$len, length, lapply(values, list))
  expect_identical(outcome(u$len0()), outcome(length()))
  expect_identical(outcome(u$len2(1, 2)), outcome(length(1, 2)))
})

subset_objects <- list(ints = 1:5, dbls = c(1.5, 2.5, NA), chr = c("a", NA), lgl = c(TRUE, NA),
                       cplx = c(1i, 2), raw = as.raw(1:3), list = list(1, "a", NULL),
                       named = c(a = 1, b = 2), named_list = list(a = 1, b = 2), matrix = matrix(1:4, 2),
                       factor = factor(c("u", "v")), date = as.Date("2020-01-01") + 0:1,
                       df = data.frame(a = 1:2, b = 3:4), null = NULL, expr = expression(a, b + 1),
                       compact = 1:10)
subset_indices <- list(one = 1L, two = 2L, dbl = 2.9, zero = 0L, neg = -1L, far = 10L, naint = NA_integer_,
                       nadbl = NA_real_, true = TRUE, name = "a", two_ix = c(1L, 2L), huge = 1e10,
                       frac = 0.5, inf = Inf, nan = NaN, named_ix = c(k = 1L))

subset_cases <- function() {
  grid <- expand.grid(x = names(subset_objects), i = names(subset_indices), stringsAsFactors = FALSE)
  cases <- lapply(seq_len(nrow(grid)), function(k) list(subset_objects[[grid$x[k]]], subset_indices[[grid$i[k]]]))
  names(cases) <- sprintf("%s[%s]", grid$x, grid$i)
  cases
}

test_that("x[i] is R's for every kind of vector and index", {
  u <- native_unit()
  expect_native_cases(u$idx, `[`, subset_cases())
  mats <- list(int = matrix(1:6, 2), dbl = matrix(c(1.5, NA, 3, 4), 2), chr = matrix(c("a", "b"), 1),
               named = matrix(1:4, 2, dimnames = list(c("a", "b"), NULL)), list = matrix(list(1, "a"), 1),
               vector = 1:4, array = array(1:8, c(2, 2, 2)), df = data.frame(a = 1:2, b = 3:4))
  ijs <- list(list(2L, 3L), list(1, 1), list(2.5, 1L), list(3L, 1L), list(1L, 0L), list(NA, 1L),
              list(1L, -1L), list(c(1L, 2L), 1L), list(1L, "b"), list(TRUE, 1L))
  cases <- list()
  for (nm in names(mats)) for (k in seq_along(ijs))
    cases[[sprintf("%s[%d]", nm, k)]] <- c(list(mats[[nm]]), ijs[[k]])
  expect_native_cases(u$idx3, `[`, cases)
  # R's own message for m[[1, -1]] varies between sessions ("more" or "less
  # than one element"): negative indices are left out for [[.
  expect_native_cases(u$idx2_3, `[[`, cases[!vapply(cases, function(a) identical(a[[3]], -1L), TRUE)])
  m <- matrix(1:6, 2)
  expect_identical(u$idx1(m), m[])
})

test_that("x[[i]] is R's for every kind of vector and index, errors included", {
  u <- native_unit()
  expect_native_cases(u$idx2, `[[`, subset_cases())
})

test_that("the comparisons are R's for numbers, strings and objects", {
  u <- native_unit()
  ops <- c("==", "!=", "<", ">", "<=", ">=")
  values <- list(int = 2L, dbl = 2, frac = 2.5, naint = NA_integer_, nadbl = NA_real_, nan = NaN,
                 inf = Inf, true = TRUE, nalgl = NA, ints = c(1L, 2L, NA, 4L), dbls = c(2, NaN, 3),
                 empty = integer(0), a = "a", b = "b", nachr = NA_character_, accent = "\u00e9",
                 latin1 = iconv("\u00e9", "UTF-8", "latin1"), chrs = c("a", "b"), named = c(x = 2),
                 factor = factor("a"), date = as.Date("2020-01-01"), null = NULL, list = list(2))
  grid <- expand.grid(op = seq_along(ops), x = names(values), y = names(values), stringsAsFactors = FALSE)
  cases <- lapply(seq_len(nrow(grid)), function(k) list(grid$op[k], values[[grid$x[k]]], values[[grid$y[k]]]))
  labels <- sprintf("%s %s %s", grid$x, ops[grid$op], grid$y)
  got <- lapply(cases, function(a) outcome(do.call(u$cmp, a)))
  ref <- lapply(cases, function(a) outcome(do.call(ops[a[[1]]], a[-1])))
  expect_identical(differing(labels, got, ref), character())
  expect_identical(outcome(u$cmp1(1)), outcome(`==`(1)))
})

test_that("from:to is R's, short sequences built here and long ones compact", {
  u <- native_unit()
  cases <- list(up = list(1, 3), down = list(3, 1), int = list(2L, 6L), frac = list(1.5, 4),
                fuzz = list(1, 2.9999999), fuzz_int = list(1, 3 - 1e-10), neg = list(-2.5, 2), same = list(0, 0),
                negzero = list(-0, 2), long = list(1L, 5000L), huge = list(1e9, 1e9 + 3),
                over = list(2147483646, 2147483648), big_frac = list(2^31 + 0.5, 2^31 + 2),
                na = list(NA, 1), nan = list(1, NaN), chr = list("1", "3"), two = list(c(1, 2), 3),
                empty = list(integer(0), 3), lgl = list(TRUE, 3L), factors = list(factor("a"), factor("b")),
                named = list(c(a = 1), 2), inf = list(1, Inf), date = list(as.Date("2020-01-01"), 3))
  expect_native_cases(u$colon, `:`, cases)
  expect_identical(outcome(u$colon1(1)), outcome(`:`(1)))
})

test_that("seq_len and seq_along are R's", {
  u <- native_unit()
  expect_native_cases(u$seqlen, seq_len,
                      list(zero = list(0), three = list(3L), frac = list(3.7), neg = list(-1), na = list(NA),
                           two = list(c(2, 3)), chr = list("3"), long = list(5000), empty = list(integer(0)),
                           lgl = list(TRUE), inf = list(Inf)))
  assign("length.rc_len", function(x) 4L, envir = globalenv())
  on.exit(rm(length.rc_len, envir = globalenv()))
  expect_native_cases(u$seqalong, seq_along,
                      list(ints = list(1:3), null = list(NULL), empty = list(list()), factor = list(factor(1:2)),
                           df = list(data.frame(a = 1, b = 2)), chr = list("a"), long = list(numeric(5000)),
                           classed = list(structure(1, class = "rc_len")), lang = list(quote(f(x))),
                           env = list(globalenv())))
  expect_identical(outcome(u$seqalong0()), outcome(seq_along()))
})

test_that("log is R's on scalars, vectors, bases, negatives and objects", {
  u <- native_unit()
  expect_native_cases(u$lg, log,
                      list(pos = list(2.5), zero = list(0), negzero = list(-0), na = list(NA_real_),
                           nan = list(NaN), inf = list(Inf), neg = list(-1), int = list(3L),
                           int_na = list(NA_integer_), lgl = list(TRUE), vec = list(c(1, 0, -1)),
                           named = list(c(a = 2)), chr = list("a"), cplx = list(-1+0i)))
  expect_native_cases(u$lg2, log, list(base = list(8, 2), vec = list(c(1, 8), 2), neg = list(-8, 2)))
})

test_that("x$name is R's for lists, partial names, objects, environments and NULL", {
  u <- native_unit()
  dollar <- function(x, name) eval(call("$", x, name))
  e <- new.env()
  assign("a", 5, envir = e)
  l <- list(a = 1, ab = 2, a = 3, b = NULL, "\u00e9t\u00e9" = 4)
  values <- list(list = l, df = data.frame(a = 1:2), null = NULL, env = e, atomic = c(a = 1),
                 classed = structure(list(a = 1), class = "rc_dl"), unnamed = list(1, 2))
  names_ <- list(exact = as.name("a"), later = as.name("ab"), partial = as.name("abc"),
                 part2 = as.name("b"), none = as.name("z"), utf8 = as.name("\u00e9t\u00e9"), str = "a")
  assign("$.rc_dl", function(x, name) "method", envir = globalenv())
  on.exit(rm("$.rc_dl", envir = globalenv()))
  cases <- list()
  for (v in names(values)) for (nm in names(names_))
    cases[[paste(v, nm)]] <- list(values[[v]], names_[[nm]])
  expect_native_cases(u$dl, dollar, cases)
})

test_that("the fast paths never call R", {
  u <- native_unit()
  x3 <- 1:3
  x2 <- c(4, 5)
  l2 <- list(1, "a")
  l2n <- list(a = 1, b = "a")
  y2 <- c(2, 3)
  x12 <- 1:2
  refuse <- function(...) stop("R was called")
  masked <- c("length", "[", "[[", "==", "<", ":", "seq_len", "seq_along", "log", "$")
  for (nm in masked) assign(nm, refuse, envir = globalenv())
  on.exit(rm(list = masked, envir = globalenv()))
  expect_identical(u$len(x3), 3L)
  expect_identical(u$idx(x2, 2L), 5)
  expect_identical(u$idx2(l2, 2), "a")
  expect_identical(u$cmp(1L, 2L, y2), c(TRUE, FALSE))
  expect_identical(u$cmp(3L, 2L, 3), TRUE)
  expect_identical(u$cmp(1L, "a", "a"), TRUE)
  expect_identical(u$colon(1L, 3L), x3)
  expect_identical(u$seqlen(3L), x3)
  expect_identical(u$seqalong(y2), x12)
  expect_identical(u$lg(1), 0)
  expect_identical(u$dl(l2n, as.name("b")), "a")
  expect_error(u$len2(l2, x3), "R was called") # other counts do go to R
})
