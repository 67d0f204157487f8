# Building hand-written units against the runtime (inst/include) and
# comparing what they return, warn and raise with what R does.

# The runtime's headers: the source tree's when the tests run from it, else
# the installed package's.
runtime_include <- function() {
  src <- normalizePath(file.path(testthat::test_path(), "..", "..", "inst", "include"), mustWork = FALSE)
  if (file.exists(file.path(src, "basis.c"))) return(src)
  dir <- system.file("include", package = "kiln")
  if (!nzchar(dir)) testthat::skip("the runtime headers are not installed")
  dir
}

# Builds code (a C unit without the include line) into a fresh shared
# object and loads it. entries names the unit's functions to call from R,
# with their argument counts; each gets a trampoline that unwinds the
# protect stack as the driver's does. Sites is the site table for
# kiln_setup. Returns a list of R functions, one per entry, plus `top`, the
# protect stack height, and `log`, the compiler's output.
runtime_unit <- function(code, entries, sites = list(), flags = "-Wall") {
  dir <- tempfile("rt-unit-")
  dir.create(dir)
  name <- basename(dir)
  name <- gsub("[^A-Za-z0-9]", "_", name)
  tramp <- vapply(names(entries), function(fn) {
    a <- if (entries[[fn]] > 0) paste0("a", seq_len(entries[[fn]])) else character()
    sprintf("SEXP kiln_entry_%s(%s) { int mark = RC__top(); SEXP r = %s(%s); RC__unwind(mark); return r; }",
            fn, if (length(a)) paste("SEXP", a, collapse = ", ") else "void", fn, paste(a, collapse = ", "))
  }, "")
  src <- c("#include \"basis.c\"", code,
           "SEXP kiln_entry_top(void) { return Rf_ScalarInteger(RC__top()); }", tramp)
  writeLines(src, file.path(dir, paste0(name, ".c")))
  env <- c(paste0("PKG_CPPFLAGS=-I", shQuote(runtime_include())), paste0("PKG_CFLAGS=", shQuote(flags)))
  owd <- setwd(dir)
  on.exit(setwd(owd))
  log <- suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", paste0(name, ".c")),
                                  env = env, stdout = TRUE, stderr = TRUE))
  so <- file.path(dir, paste0(name, .Platform$dynlib.ext))
  if (!file.exists(so)) stop(paste(c("building the unit failed:", log), collapse = "\n"))
  dll <- dyn.load(so)
  .Call(getNativeSymbolInfo("kiln_setup", dll), sites)
  fns <- lapply(c(names(entries), "top"), function(fn) {
    sym <- getNativeSymbolInfo(paste0("kiln_entry_", fn), dll)
    function(...) .Call(sym, ...)
  })
  names(fns) <- c(names(entries), "top")
  fns$log <- log
  fns
}

# What evaluating expr comes to: its value, its warnings and its error
# message, so that two ways of computing can be compared whole.
outcome <- function(expr) {
  warnings <- character()
  value <- withCallingHandlers(
    tryCatch(expr, error = function(e) structure(conditionMessage(e), class = "outcome_error")),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
  list(value = value, warnings = warnings)
}

# Compares the native and the R outcome of each case; returns the labels of
# the cases that differ, each with both outcomes deparsed, so a failure
# says what went wrong.
differing <- function(labels, native, reference) {
  bad <- character()
  for (k in seq_along(labels)) {
    if (!identical(native[[k]], reference[[k]]))
      bad <- c(bad, sprintf("%s: native %s, R %s", labels[[k]],
                            paste(deparse(native[[k]]), collapse = " "),
                            paste(deparse(reference[[k]]), collapse = " ")))
  }
  bad
}

# A warning-free build: the runtime must compile cleanly with -Wall.
expect_clean_build <- function(unit) {
  testthat::expect_false(any(grepl("warning:", unit$log)), info = paste(unit$log, collapse = "\n"))
}

# How often typed code of g went back to R while expr ran: each way back
# is counted at its point (what explain() reports). A typed version that
# went back at its first statement would prove nothing about typed code.
ways_back <- function(g, expr) {
  total <- function() {
    unit <- kiln:::bound_unit(g)
    if (is.null(unit)) 0L else sum(unlist(unit$typed_counts))
  }
  before <- total()
  force(expr)
  total() - before
}
