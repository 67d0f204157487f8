# Loops and protection: the sequence and its elements as R's for takes them,
# every pass reclaiming what it kept, and values surviving a tortured GC.

loop_unit <- local({
  unit <- NULL
  function() {
    if (is.null(unit)) unit <<- runtime_unit(c(
      "MAKE_MATH1_FN(sqrt)",
      # Every element of for (e in x), collected into a list.
      "SEXP collect(SEXP x) {",
      "  SEXP seq = RC__forseq(x);",
      "  int n = LENGTH(seq);",
      "  SEXP out = RC__keep(Rf_allocVector(VECSXP, n));",
      "  int mark = RC__top();",
      "  for (int i = 0; i < n; i++) { SET_VECTOR_ELT(out, i, RC__seqelt(seq, i)); RC__unwind(mark); }",
      "  return out;",
      "}",
      # y <- 0; for (i in 1:n) { z <- sqrt(i); y <- y + z * z }; y, as the compiler writes it.
      "SEXP loopsum(SEXP _sym_n) {",
      "SEXP _sym_y = ScalarReal(0.000000);",
      "SEXP _sym_z = R_NilValue;",
      "SEXP _l1 = RC__colon(ScalarInteger(1), _sym_n);",
      "SEXP _is2 = RC__forseq(_l1);",
      "SEXP _sym_i = R_NilValue;",
      "int _ii2 = 0, _il2 = LENGTH(_is2);",
      "int _ip2 = RC__top();",
      "while (_ii2 < _il2) {",
      "  _sym_i = RC__seqelt(_is2, _ii2);",
      "  SEXP _l3 = RC_sqrt(_sym_i);",
      "_sym_z = _l3;",
      "  SEXP _l4 = RC__ar2(TIMESOP, _sym_z, _sym_z);",
      "  SEXP _l5 = RC__ar2(PLUSOP, _sym_y, _l4);",
      "_sym_y = _l5;",
      "  RC__unwind(_ip2);",
      "  RC__keep(_sym_i);",
      "  RC__keep(_sym_y);",
      "  RC__keep(_sym_z);",
      "  _ii2++;",
      "}",
      "return _sym_y;",
      "}",
      # v <- NULL; for (e in x) v <- c(v, e * 2, length(v)); v, with c through R.
      "SEXP grow(SEXP _sym_x) {",
      "SEXP _sym_v = R_NilValue;",
      "SEXP _is1 = RC__forseq(_sym_x);",
      "SEXP _sym_e = R_NilValue;",
      "int _ii1 = 0, _il1 = LENGTH(_is1);",
      "int _ip1 = RC__top();",
      "while (_ii1 < _il1) {",
      "  _sym_e = RC__seqelt(_is1, _ii1);",
      "  SEXP _l2 = RC__ar2(TIMESOP, _sym_e, ScalarReal(2.000000));",
      "  SEXP _l3 = RC_length(_sym_v);",
      "  SEXP _l4 = RC__callr(0, _sym_v, _l2, _l3);",
      "_sym_v = _l4;",
      "  RC__unwind(_ip1);",
      "  RC__keep(_sym_e);",
      "  RC__keep(_sym_v);",
      "  _ii1++;",
      "}",
      "return _sym_v;",
      "}",
      # s <- 0; for (i in 1:n) for (j in 1:n) s <- s + i * j; s, both sequences compact when long.
      "SEXP nested(SEXP _sym_n) {",
      "SEXP _sym_s = ScalarReal(0.000000);",
      "SEXP _sym_j = R_NilValue;",
      "SEXP _l1 = RC__colon(ScalarInteger(1), _sym_n);",
      "SEXP _is2 = RC__forseq(_l1);",
      "SEXP _sym_i = R_NilValue;",
      "int _ii2 = 0, _il2 = LENGTH(_is2);",
      "int _ip2 = RC__top();",
      "while (_ii2 < _il2) {",
      "  _sym_i = RC__seqelt(_is2, _ii2);",
      "  SEXP _l3 = RC__colon(ScalarInteger(1), _sym_n);",
      "  SEXP _is4 = RC__forseq(_l3);",
      "  int _ii4 = 0, _il4 = LENGTH(_is4);",
      "  int _ip4 = RC__top();",
      "  while (_ii4 < _il4) {",
      "    _sym_j = RC__seqelt(_is4, _ii4);",
      "    SEXP _l5 = RC__ar2(TIMESOP, _sym_i, _sym_j);",
      "    SEXP _l6 = RC__ar2(PLUSOP, _sym_s, _l5);",
      "_sym_s = _l6;",
      "    RC__unwind(_ip4);",
      "    RC__keep(_sym_j);",
      "    RC__keep(_sym_s);",
      "    _ii4++;",
      "  }",
      "  RC__unwind(_ip2);",
      "  RC__keep(_sym_i);",
      "  RC__keep(_sym_j);",
      "  RC__keep(_sym_s);",
      "  _ii2++;",
      "}",
      "return _sym_s;",
      "}"), c(collect = 1, loopsum = 1, grow = 1, nested = 1), sites = list(list(fun = as.name("c"), tags = NULL)))
    unit
  }
})

# What for (e in x) sees, collected the same way in R.
r_collect <- function(x) {
  out <- list()
  for (e in x) out[length(out) + 1] <- list(e)
  out
}

test_that("the loop sequence and its elements are R's for every kind of sequence", {
  u <- loop_unit()
  expect_clean_build(u)
  seqs <- list(ints = 1:3, compact = 1:10, dbls = c(a = 1.5, b = NA), lgls = c(TRUE, NA),
               chr = c("x", NA), cplx = c(1i, 2), raw = as.raw(1:2), factor = factor(c("b", "a", "b")),
               list = list(1, "a", NULL, list(2)), pairlist = pairlist(a = 1, 2),
               expr = expression(a, b + 1), null = NULL, empty = integer(0),
               date = as.Date("2020-01-01") + 0:1, matrix = matrix(1:4, 2), df = data.frame(a = 1:2, b = 3:4))
  for (nm in names(seqs)) expect_identical(u$collect(seqs[[nm]]), r_collect(seqs[[nm]]), label = nm)
  for (bad in list(quote(a), quote(f(x)), sum, new.env()))
    expect_error(u$collect(bad), "invalid for() loop sequence", fixed = TRUE)
})

test_that("a long loop reclaims every pass and leaves the protect stack as it found it", {
  u <- loop_unit()
  before <- u$top()
  # More passes than R's protect stack has room for values.
  n <- 100000L
  y <- 0
  for (i in 1:n) { z <- sqrt(i); y <- y + z * z }
  native <- u$loopsum(n)
  after <- u$top()
  expect_identical(native, y)
  expect_identical(after, before)
  expect_identical(u$grow(c(1, 5, 2)), { v <- NULL; for (e in c(1, 5, 2)) v <- c(v, e * 2, length(v)); v })
  expect_identical(u$grow(NULL), NULL)
  try(u$grow(list("a")), silent = TRUE)
  after <- u$top()
  expect_identical(after, before)
  expect_error(u$grow(list("a")), "non-numeric argument")
})

test_that("values held by a loop survive a GC at every allocation", {
  u <- loop_unit()
  tortured <- function(f, ...) {
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    withCallingHandlers(f(...), condition = function(c) gctorture(FALSE))
  }
  expect_identical(tortured(u$loopsum, 30L), u$loopsum(30L))
  x <- list(1, 2L, TRUE, 4.5)
  expect_identical(tortured(u$grow, x), { v <- NULL; for (e in x) v <- c(v, e * 2, length(v)); v })
  expect_identical(tortured(u$collect, factor(c("p", "q"))), list("p", "q"))
})

test_that("a long compact 1:n is read a chunk at a time, nested loops included", {
  u <- loop_unit()
  n <- 100003L # more than a chunk, and not a multiple of one
  expect_identical(u$collect(1:n), as.list(1:n))
  expect_identical(u$collect(n:1), as.list(n:1))
  y <- 0
  for (i in 1:5000) { z <- sqrt(i); y <- y + z * z }
  expect_identical(u$loopsum(5000L), y)
  # Every partial sum is a whole number below 2^53, so the sum is exact.
  expect_identical(u$nested(4100L), (4100 * 4101 / 2)^2)
  expect_identical(u$grow(list(1:70, 3:1)), { v <- NULL; for (e in list(1:70, 3:1)) v <- c(v, e * 2, length(v)); v })
})
