# Installs this checkout of kiln into the library folder given, for the
# memory checks; compiler flags come from R_MAKEVARS_USER when it is set.
#   Rscript tools/check-install.R LIB
lib <- commandArgs(trailingOnly = TRUE)[[1]]
root <- normalizePath(".")
work <- tempfile("kiln-check-")
dir.create(file.path(work, "kiln"), recursive = TRUE)
parts <- setdiff(list.files(root, all.files = TRUE, no.. = TRUE), c(".git", ".lib", "bench"))
invisible(file.copy(file.path(root, parts), file.path(work, "kiln"), recursive = TRUE))
unlink(list.files(file.path(work, "kiln", "src"), pattern = "[.](o|so)$", recursive = TRUE, full.names = TRUE))
dir.create(lib, showWarnings = FALSE, recursive = TRUE)
Sys.setenv(MAKEFLAGS = paste0("-j", max(1L, min(8L, parallel::detectCores()))))
log <- file.path(work, "install.log")
status <- system2(file.path(R.home("bin"), "R"),
                  c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(lib)),
                    shQuote(file.path(work, "kiln"))), stdout = log, stderr = log)
if (status != 0) {
  cat(readLines(log), sep = "\n")
  quit(status = 1)
}
