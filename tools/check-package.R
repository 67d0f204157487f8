# Builds the package and runs R CMD check --as-cran on it, without the
# tests (the suite runs on its own, tools/run_tests.R). Fails on any ERROR,
# WARNING or NOTE except those that only say this machine lacks a tool the
# check would use (pandoc, qpdf, a clock to compare with), listed below.
# Usage (from the repository root): Rscript tools/check-package.R
local({
  root <- normalizePath(".")
  lib <- file.path(root, ".lib")
  libs <- paste(c(if (dir.exists(lib)) lib, .libPaths()), collapse = .Platform$path.sep)
  work <- tempfile("kiln-check-")
  dir.create(work)
  r <- file.path(R.home("bin"), "R")
  env <- c(paste0("R_LIBS=", shQuote(libs)),
           "_R_CHECK_CRAN_INCOMING_REMOTE_=false",  # no queries to CRAN
           "_R_CHECK_SYSTEM_CLOCK_=false",          # no time server to ask
           paste0("KILN_CACHE_DIR=", shQuote(file.path(work, "kiln-cache"))))
  run <- function(args, log) {
    status <- system2(r, args, env = env, stdout = log, stderr = log)
    if (status != 0) cat(readLines(log), sep = "\n")
    status
  }
  owd <- setwd(work)
  on.exit(setwd(owd))
  if (run(c("CMD", "build", shQuote(root)), "build.log") != 0) stop("R CMD build failed")
  tarball <- list.files(work, pattern = "^kiln_.*[.]tar[.]gz$")
  run(c("CMD", "check", "--as-cran", "--no-tests", "--no-manual", tarball), "check.log")
  log <- readLines(file.path(work, "kiln.Rcheck", "00check.log"))

  # Findings that are about this machine, not the package.
  machine <- c("cannot be checked without .pandoc. being installed",
               ".qpdf. is needed for checks on size reduction of PDFs")
  starts <- grep("^\\* ", log)
  findings <- grep("\\.\\.\\. *(NOTE|WARNING|ERROR)$|^ *(NOTE|WARNING|ERROR)$", log)
  own <- character()
  for (i in findings) {
    end <- min(c(starts[starts > i], length(log) + 1L)) - 1L
    text <- log[i:end]
    if (!any(vapply(machine, function(p) any(grepl(p, text)), NA))) own <- c(own, text)
  }
  status <- grep("^Status:", log, value = TRUE)
  cat("R CMD check --as-cran:", if (length(status)) status else "no status", "\n")
  if (length(own)) {
    cat("findings of the package's own:\n", paste(own, collapse = "\n"), "\n", sep = "")
    quit(status = 1)
  }
  cat("no ERROR, WARNING or NOTE of the package's own\n")
})
