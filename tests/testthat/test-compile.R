# compile() end to end: the wrapper it returns, the errors it raises, the
# source it reports, its build and its cache.

skip_without_runtime()

test_that("the wrapper keeps f's formals and defaults and passes them in the unit's order", {
  f <- function(a, b = 10, n = length(a)) (b - a) * n
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(formals(g), formals(f))
  expect_identical(g(1:3), f(1:3))
  expect_identical(g(b = 2, a = 5), f(b = 2, a = 5))
  expect_identical(g(1, 2, 3), f(1, 2, 3))
  expect_identical(body(g)[[1]], as.name(".External2"))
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
  expect_error(kiln::compile(sum), "must be an R function")
})

test_that("c_source() gives the unit as built, with call sites and the entry trampoline", {
  g <- kiln::compile(function(x) paste(x, collapse = "+"))
  src <- kiln::c_source(g)
  expect_match(src, '^#include "basis.c"\n#ifndef RC__named1\n#define RC__named1\\(...\\) RC__callr_rho\\(0, ##__VA_ARGS__\\)')
  expect_match(src, "\nSEXP kiln_entry(SEXP call, SEXP op, SEXP args, SEXP rho) { int mark = RC__top(); SEXP r = kiln_", fixed = TRUE)
  expect_identical(g(1:3), "1+2+3")
  expect_error(kiln::c_source(function(x) x), "not a function compiled by kiln")
})

test_that("compile() is silent unless verbose, and builds a function once", {
  f <- function(x) x * 12.5 + 0.25
  builds <- kiln:::state$builds
  expect_silent(g <- kiln::compile(f))
  expect_identical(kiln:::state$builds, builds + 1L)
  expect_output(g2 <- kiln::compile(f, verbose = TRUE), "cached build")
  expect_output(kiln::compile(function(y) y - 3, verbose = TRUE), "/* -: ", fixed = TRUE)
  expect_identical(kiln:::state$builds, builds + 2L)
  expect_identical(g2(2), g(2))
})

test_that("the build leaves no scratch folder and compiles clean with -Wall", {
  before <- list.files(tempdir(), pattern = "^kiln-build-")
  f <- function(x, n) {
    s <- 0
    y <- x
    for (i in seq_len(n)) { s <- s + i / 2; y[i] <- s }
    names(y) <- NULL
    sum(y, na.rm = TRUE) + sqrt(s)
  }
  out <- capture.output(g <- kiln::compile(f, verbose = TRUE))
  expect_identical(list.files(tempdir(), pattern = "^kiln-build-"), before)
  expect_true(any(grepl("-Wall", out, fixed = TRUE)))
  expect_false(any(grepl("warning:", out, fixed = TRUE)))
  expect_identical(g(c(1, 2), 3L), f(c(1, 2), 3L))
})

test_that("a failed build shows the compiler's output", {
  expect_message(
    expect_error(kiln:::build_unit("#include \"basis.c\"\nnot C at all;\n", "kiln_broken", identity),
                 class = "kiln_build_error"),
    "error")
})

test_that("a cache entry is used only when its source and object match their hashes", {
  g <- kiln::compile(function(x) x / 7)
  info <- environment(g)$.kiln
  dir <- dirname(info$path)
  name <- sub("[.]so$", "", basename(info$path))
  key <- basename(dir)
  expect_false(is.null(kiln:::verified_entry(dir, name, key, "")))
  copy <- file.path(tempfile("kiln-entry-"), key)
  dir.create(copy, recursive = TRUE)
  file.copy(list.files(dir, full.names = TRUE), copy)
  cat("/* changed */", file = file.path(copy, paste0(name, ".c")), append = TRUE)
  expect_null(kiln:::verified_entry(copy, name, key, ""))
  file.copy(file.path(dir, paste0(name, ".c")), copy, overwrite = TRUE)
  writeBin(as.raw(0), file.path(copy, paste0(name, ".so")))
  expect_null(kiln:::verified_entry(copy, name, key, ""))
})

test_that("units without constants are cached across sessions, others only in this one", {
  g <- kiln::compile(function(x) x * 3 - 1)
  expect_true(startsWith(environment(g)$.kiln$path, tools::R_user_dir("kiln", "cache")))
  assign("kiln_table", c(1.5, 2.5, 4), envir = globalenv())
  on.exit(rm("kiln_table", envir = globalenv()))
  h <- function(i) kiln_table[i]
  environment(h) <- globalenv()
  gh <- kiln::compile(h)
  expect_true(startsWith(environment(gh)$.kiln$path, tempdir()))
  expect_identical(gh(2:3), h(2:3))

  script <- tempfile(fileext = ".R")
  lib <- dirname(find.package("kiln"))
  writeLines(c(sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)),
               "g <- kiln::compile(function(x) x * 3 - 1)",
               "cat(kiln:::state$builds, g(2))"), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), script, stdout = TRUE, stderr = TRUE)
  expect_identical(out, "0 5")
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

test_that("objects built with other compiler flags are other cache entries", {
  skip_without_runtime()
  f <- function(x) x * 3 + 2
  environment(f) <- globalenv()
  g1 <- kiln::compile(f)
  makevars <- tempfile("Makevars-")
  writeLines("PKG_CPPFLAGS += -DKILN_OTHER_BUILD=1", makevars)
  old <- Sys.getenv("R_MAKEVARS_USER", NA)
  Sys.setenv(R_MAKEVARS_USER = makevars)
  on.exit(if (is.na(old)) Sys.unsetenv("R_MAKEVARS_USER") else Sys.setenv(R_MAKEVARS_USER = old))
  out <- capture.output(g2 <- kiln::compile(f, verbose = TRUE))
  expect_false(any(grepl("cached build", out)))
  expect_identical(g2(1:3), f(1:3))
})
