# Helpers for the translator's tests: translating with the console captured,
# masking addresses, and comparing whole units with the files in golden/.

# Translates body and returns the unit together with the translator's
# report, the lines of its messages.
translate_run <- function(body, name = "f", params = NULL, driver = FALSE) {
  console <- character()
  unit <- withCallingHandlers(kiln::translate(body, name, params, driver = driver), message = function(m) {
    console <<- c(console, sub("\n$", "", conditionMessage(m)))
    invokeRestart("muffleMessage")
  })
  list(unit = unit, console = console)
}

# Addresses differ between runs: object addresses ("0x55d2...") in the unit
# and the console, and the low bits of symbol addresses ("<24256cf0>").
mask_addresses <- function(text) {
  text <- gsub("0x[0-9a-f]{5,}", "0xADDR", text)
  gsub("<[0-9a-f]+>", "<ADDR>", text)
}

# One line per element of the `calls` attribute: 'RC_g: "g"', 'RC__named4: "seq" "" "length.out"'.
format_calls <- function(calls) {
  vapply(names(calls), function(n) paste0(n, ": ", paste(encodeString(calls[[n]], quote = '"'), collapse = " ")), "")
}

format_constants <- function(constants) {
  vapply(names(constants), function(n) {
    paste0(n, ": ", paste(deparse(constants[[n]], control = c("keepNA", "niceNames", "showAttributes")),
                          collapse = " "))
  }, "")
}

# The document a golden file holds: the whole unit, then the console, then
# every attribute of the result.
golden_document <- function(run) {
  unit <- run$unit
  a <- attributes(unit)
  unname(c(strsplit(unit, "\n", fixed = TRUE)[[1]],
    "=== console",
    run$console,
    "=== argnames", paste(a$argnames, collapse = " "),
    "=== argsyms", paste(a$argsyms, collapse = " "),
    "=== calls", format_calls(a$calls),
    "=== constants", format_constants(a$constants)))
}

golden_path <- function(case) testthat::test_path("golden", paste0(case, ".txt"))

# Compares the run's whole document with golden/<case>.txt; with
# KILN_UPDATE_GOLDEN=1 it writes the file instead (review it before committing).
expect_golden <- function(run, case) {
  expect_golden_lines(mask_addresses(golden_document(run)), case, paste("unit for", case))
}

# Compares lines of text with golden/<case>.txt (or writes it, as above).
expect_golden_lines <- function(actual, case, label = case) {
  path <- golden_path(case)
  if (identical(Sys.getenv("KILN_UPDATE_GOLDEN"), "1")) {
    dir.create(dirname(path), showWarnings = FALSE)
    writeLines(enc2utf8(actual), path, useBytes = TRUE)
    testthat::succeed()
    return(invisible(actual))
  }
  if (!file.exists(path)) testthat::fail(paste("no golden file", path))
  expected <- readLines(path, warn = FALSE, encoding = "UTF-8")
  testthat::expect_identical(actual, expected, label = label)
}

# Evaluates code with names bound in the global environment (where the
# translator looks free symbols up), removing them again afterwards.
with_globals <- function(values, code) {
  env <- globalenv()
  for (n in names(values)) {
    stopifnot(!exists(n, envir = env, inherits = FALSE))
    assign(n, values[[n]], envir = env)
  }
  on.exit(rm(list = names(values), envir = env))
  force(code)
}

# A block of the given statements, built as R code would.
block_of <- function(statements) as.call(c(as.name("{"), statements))

# The unit with the lines the driver puts after its include line: one
# fallback macro per call that goes through R.
with_call_macros <- function(unit) {
  callees <- names(attr(unit, "calls"))
  macros <- unlist(lapply(seq_along(callees), function(k)
    c(paste0("#ifndef ", callees[k]),
      sprintf("#define %s(...) RC__callr(%d, ##__VA_ARGS__)", callees[k], k - 1L),
      "#endif")))
  lines <- strsplit(unit, "\n", fixed = TRUE)[[1]]
  c(lines[1], macros, lines[-1])
}

# The runtime's headers: the source tree's when it is there, else the
# installed package's.
runtime_headers <- function() {
  src <- file.path(testthat::test_path(), "..", "..", "inst", "include")
  if (file.exists(file.path(src, "basis.c"))) return(normalizePath(src))
  dir <- system.file("include", package = "kiln")
  if (!nzchar(dir) || !file.exists(file.path(dir, "basis.c"))) testthat::skip("the runtime headers are not available")
  dir
}

# The C compiler's diagnostics for the unit checked against the runtime
# (character(0) when it compiles cleanly).
c_diagnostics <- function(unit) {
  cc <- system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CC"), stdout = TRUE)
  file <- tempfile("unit-", fileext = ".c")
  on.exit(unlink(file))
  writeLines(with_call_macros(unit), file, useBytes = TRUE)
  args <- c("-fsyntax-only", "-Wall", paste0("-I", R.home("include")), paste0("-I", runtime_headers()), file)
  suppressWarnings(system2("sh", c("-c", shQuote(paste(cc, paste(shQuote(args), collapse = " "), "2>&1"))),
                           stdout = TRUE))
}
