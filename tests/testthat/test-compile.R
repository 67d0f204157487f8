# compile() end to end: the function it returns, the errors it raises, what
# it says and when, the source it reports, and its build.

skip_without_runtime()

test_that("the compiled function keeps f's formals and defaults and forces them as R does", {
  f <- function(a, b = 10, n = length(a)) (b - a) * n
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(formals(g), formals(f))
  expect_identical(g(1:3), f(1:3))
  expect_identical(g(b = 2, a = 5), f(b = 2, a = 5))
  expect_identical(g(1, 2, 3), f(1, 2, 3))
  # A missing argument is R's own error, raised where R would force it.
  expect_identical(tryCatch(g(), error = conditionMessage), tryCatch(f(), error = conditionMessage))
  # A promise is forced once, in the caller's frame.
  forced <- 0
  expect_identical(g((function() { forced <<- forced + 1; 2 })()), 8 * 1)
  expect_identical(forced, 1)
})

test_that("a formal is a parameter even when a global of its name exists", {
  assign("kiln_shadowed", 100, envir = globalenv())
  on.exit(rm("kiln_shadowed", envir = globalenv()))
  f <- function(kiln_shadowed) kiln_shadowed * 2
  environment(f) <- globalenv()
  expect_identical(kiln::compile(f)(4), 8)
})

test_that("a free name is read when the function runs, with R's error if it is unbound then", {
  f <- function(x) x + kiln_nowhere_bound
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(tryCatch(g(1), error = conditionMessage), tryCatch(f(1), error = conditionMessage))
  assign("kiln_nowhere_bound", 41, envir = globalenv())
  on.exit(rm("kiln_nowhere_bound", envir = globalenv()))
  expect_identical(g(1), 42)
})

test_that("what compile() refuses raises classed errors that say what is wrong", {
  expect_error(kiln::compile(sum), "must be an R function", class = "kiln_error")
  expect_error(kiln::c_source(function(x) x), "not a function compiled by kiln", class = "kiln_error")
  err <- expect_error(kiln::compile(function(x) for (i in x) tryCatch(break, error = identity)),
                      class = "kiln_refused")
  expect_s3_class(err, "kiln_error")
})

test_that("c_source() gives the unit as built: driver-mode text, site macros and trampolines", {
  g <- kiln::compile(function(x) paste(x, collapse = "+"))
  src <- kiln::c_source(g)
  expect_true(startsWith(src, paste0("#define kiln_setup kiln_setup_sites\n#include \"basis.c\"\n",
                                     "#undef kiln_setup\n#ifndef RC__named1\n",
                                     "#define RC__named1(...) RC__callr_rho(0, ##__VA_ARGS__)\n")))
  expect_match(src, "\nSEXP kiln_setup(SEXP sites, SEXP constants) {\n", fixed = TRUE)
  expect_match(src, "\nSEXP kiln_entry(SEXP rho) {\n  int mark = RC__top();\n", fixed = TRUE)
  expect_false(grepl("0x[0-9a-f]{6,}", src))
  expect_identical(g(1:3), "1+2+3")
})

test_that("compile() is quiet; verbose and kiln.verbose report through message()", {
  f <- function(y) y - 3.5
  environment(f) <- globalenv()
  out <- capture.output(g <- kiln::compile(f), type = "output")
  expect_identical(out, character())
  expect_silent(kiln::compile(f))
  # The report and the build log are messages: silenced by suppressMessages().
  fresh <- fresh_function(201)
  builds <- kiln:::state$builds
  expect_identical(capture.output(g2 <- suppressMessages(kiln::compile(fresh, verbose = TRUE))), character())
  expect_identical(kiln:::state$builds, builds + 1L)
  msgs <- messages_of(kiln::compile(function(z) z - 4.5, verbose = TRUE))
  expect_true("kiln: argument `z` is read from the call when first used and kept in C\n" %in% msgs)
  expect_true(any(grepl("-Wall", msgs, fixed = TRUE)))
  withr::local_options(kiln.verbose = TRUE)
  # verbose builds carry debug information: another build, reported too.
  expect_true("kiln: argument `y` is read from the call when first used and kept in C\n" %in%
                messages_of(kiln::compile(f)))
  expect_identical(g(4), f(4))
})

test_that("a function is built once; -Wall stays quiet; no scratch folder is left", {
  f <- function(x, n) {
    s <- 0
    y <- x
    for (i in seq_len(n)) { s <- s + i / 2; y[i] <- s }
    names(y) <- NULL
    sum(y, na.rm = TRUE) + sqrt(s)
  }
  environment(f) <- globalenv()
  before <- list.files(tempdir(), pattern = "^kiln-build-")
  builds <- kiln:::state$builds
  log <- messages_of(g <- kiln::compile(f, verbose = TRUE))
  expect_false(any(grepl("warning:", log, fixed = TRUE)))
  suppressMessages(kiln::compile(f, verbose = TRUE))
  expect_identical(kiln:::state$builds, builds + 1L)
  expect_identical(list.files(tempdir(), pattern = "^kiln-build-"), before)
  expect_identical(g(c(1, 2), 3L), f(c(1, 2), 3L))
})

test_that("builds carry no debug information unless verbose or kiln.debug asks", {
  f <- function(x) x * 2.75 - 1
  environment(f) <- globalenv()
  plain <- kiln:::bound_unit(kiln::compile(f))
  withr::local_options(kiln.debug = TRUE)
  debug <- kiln:::bound_unit(kiln::compile(f))
  expect_false(identical(plain$key, debug$key))
  dir <- tempfile("kiln-g0-")
  dir.create(dir)
  writeBin(charToRaw("#include \"basis.c\"\nSEXP kiln_probe(SEXP x) { return x; }\n"), file.path(dir, "kiln_probe.c"))
  expect_match(paste(kiln:::run_make(dir, "kiln_probe", debug = FALSE), collapse = "\n"), "-g0")
})

test_that("a compiler failure is a kiln_build_error that shows the compiler's first errors", {
  err <- expect_error(kiln:::build_unit("#include \"basis.c\"\nnot C at all;\n", "kiln_broken", identity),
                      class = "kiln_build_error")
  expect_match(conditionMessage(err), "error", fixed = TRUE)
  expect_true(length(err$log) > 0)
})

test_that("a compiled call keeps what it allocates protected (under gctorture)", {
  f <- function(x, n) {
    y <- x
    for (i in seq_len(n)) y[i] <- i / 2
    names(y) <- letters[seq_along(y)]
    paste(y, collapse = ",")
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  want <- f(c(1, 2), 3L)
  gctorture(TRUE)
  got <- withCallingHandlers(g(c(1, 2), 3L), condition = function(c) gctorture(FALSE))
  gctorture(FALSE)
  expect_identical(got, want)
})
