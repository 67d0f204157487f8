# Texts are never cut and bodies of any length translate: long names, long
# literals, long blocks, and units that span many output chunks.

unit_lines <- function(unit) strsplit(unit, "\n", fixed = TRUE)[[1]]

test_that("a 2,000-character symbol name is written whole", {
  long <- strrep("v", 2000)
  unit <- translate_run(call("+", as.name(long), 1))$unit
  lines <- unit_lines(unit)
  expect_true(paste0("SEXP f(SEXP _sym_", long, ") {") %in% lines)
  expect_true(paste0("SEXP _l1 = RC__ar2(PLUSOP, _sym_", long, ", ScalarReal(1.000000));") %in% lines)
  expect_identical(attr(unit, "argnames"), long)
  lines <- unit_lines(translate_run(call("(", as.name(long)))$unit)
  expect_true(paste0("return _sym_", long, ";") %in% lines)
})

test_that("a long global's name and initializer are written whole", {
  long <- strrep("k", 600)
  globals <- stats::setNames(list(strrep("s", 900)), long)
  lines <- unit_lines(with_globals(globals, translate_run(call("g", as.name(long), quote(x)))$unit))
  expect_true(paste0("SEXP _sym_", long, "; /* 2300, 10 */") %in% lines)
  expect_true(paste0("  _sym_", long, ' = mkString("', strrep("s", 900), '"); /* 2300, 10 */') %in% lines)
})

test_that("a statement longer than 1,023 characters is not cut", {
  s <- strrep("ab", 1000)
  lines <- unit_lines(translate_run(call("g", quote(x), s))$unit)
  expect_true(paste0('SEXP _l1 = RC_g(_sym_x, mkString("', s, '"));') %in% lines)
})

test_that("a name of 174 characters keeps the accessor whole", {
  name <- strrep("a", 174)
  unit <- as.vector(translate_run(quote(x * 2), name = name)$unit)
  accessor <- sprintf(paste0(
    "#ifdef NATFSXP\nSEXP get_%s() { return R_MakeNativeFunction(%s); }\n#else\nSEXP get_%s() { ",
    "SEXP f=allocSExp(CLOSXP); SEXP fo=CONS(R_MissingArg,R_NilValue); SET_TAG(fo,R_DotsSymbol); ",
    "SET_CLOENV(f,R_GlobalEnv);SET_FORMALS(f, fo);SET_BODY(f,LCONS(install(\".Call\"),CONS(",
    "mkString(\"%s\"),CONS(R_DotsSymbol, R_NilValue)))); return f; }\n#endif\n"), name, name, name, name)
  expect_identical(substring(unit, nchar(unit) - nchar(accessor) + 1), accessor)
  expect_true(grepl(paste0("\nvoid R_init_", name, "() {\n"), unit, fixed = TRUE))
})

test_that("a block of 3,000 statements spans many chunks and translates completely", {
  statements <- lapply(1:3000, function(i) call("g", quote(x), i))
  statements[[3001]] <- quote(h(x))
  unit <- translate_run(block_of(statements))$unit
  expected_body <- c("SEXP f(SEXP _sym_x) {", sprintf("RC_g(_sym_x, ScalarInteger(%d));", 1:3000),
                     "SEXP _l1 = RC_h(_sym_x);", "return _l1;", "}")
  lines <- unit_lines(unit)
  head_at <- match("SEXP f(SEXP _sym_x) {", lines)
  expect_identical(lines[head_at + seq_along(expected_body) - 1], expected_body)
  expect_gt(nchar(unit), 10 * 8191)
})

test_that("a block of 17 statements is no call with too many arguments", {
  statements <- lapply(1:17, function(i) call("g", quote(x), i))
  lines <- unit_lines(translate_run(block_of(statements))$unit)
  expect_identical(sum(startsWith(lines, "RC_g(_sym_x, ")), 16L)
  expect_true("SEXP _l1 = RC_g(_sym_x, ScalarInteger(17));" %in% lines)
})

test_that("sections grow past a chunk when many globals and constants are written", {
  names <- sprintf("glob%04d", 1:300)
  globals <- stats::setNames(as.list(seq_along(names) + 0.5), names)
  args <- lapply(split(names, ceiling(seq_along(names) / 15)), function(group)
    as.call(c(as.name("g"), quote(x), lapply(group, as.name))))
  # Each call has x and 15 globals.
  unit <- with_globals(globals, translate_run(block_of(c(args, list(quote(h(x)))))))$unit
  lines <- unit_lines(unit)
  declared <- sprintf("SEXP _sym_%s; /* 2300, 03 */", rev(names))
  initialised <- sprintf("  _sym_%s = ScalarReal(%.6f); /* 2300, 03 */", rev(names), rev(seq_along(names) + 0.5))
  start <- match("/* global constants */", lines)
  expect_identical(lines[start + seq_along(declared)], declared)
  init_at <- match("void R_init_f() {", lines)
  inits <- lines[seq(init_at + 1, by = 2, length.out = 300)]
  expect_identical(inits, initialised)
  expect_identical(lines[init_at + 601], "}")
  expect_true("SEXP f(SEXP _sym_x) {" %in% lines)
})

test_that("a parameter list longer than a chunk is written whole and in order", {
  names <- sprintf("parameter_number_%04d", 1:400)
  calls <- lapply(split(names, ceiling(seq_along(names) / 16)), function(group)
    as.call(c(as.name("g"), lapply(group, as.name))))
  unit <- translate_run(block_of(c(calls, list(quote(h(parameter_number_0001))))))$unit
  head <- paste0("SEXP f(", paste0("SEXP _sym_", rev(names), collapse = ", "), ") {")
  expect_gt(nchar(head), 8191)
  expect_true(head %in% unit_lines(unit))
  expect_identical(attr(unit, "argsyms"), rev(names))
})
