# The test command: installs kiln, runs the testthat suite and ends with the
# line "N passed, N failed".
# Usage: Rscript tools/run_tests.R [filter]
source("tools/install.R")
lib <- kiln_install()
.libPaths(c(lib, dev_library(), .libPaths()))
library(testthat)
library(kiln)
# Typed versions that fail to build (rather than being declined) are kept
# by kiln and counted below as failures.
Sys.setenv(KILN_TYPED_FAILURES = "1")
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) args[[1]] else NULL
results <- as.data.frame(test_dir("tests/testthat", filter = filter, reporter = "summary",
                                  stop_on_failure = FALSE, package = "kiln", load_package = "installed"))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$nb) - sum(results$failed) - sum(results$skipped)
typed_failures <- get("state", envir = asNamespace("kiln"))$typed_failures
if (length(typed_failures)) {
  cat("Typed versions that failed to build:\n", paste0("  ", unique(typed_failures), "\n"), sep = "")
  failed <- failed + length(unique(typed_failures))
}
cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed > 0) 1 else 0)
