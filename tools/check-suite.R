# Runs the test files matching a filter against kiln installed in LIB: the
# program the memory checks run under valgrind or with the sanitizers.
#   Rscript tools/check-suite.R LIB FILTER
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[[1]], .libPaths()))
suppressPackageStartupMessages({
  library(testthat)
  library(kiln)
})
results <- as.data.frame(test_dir("tests/testthat", filter = args[[2]], reporter = "summary",
                                  stop_on_failure = FALSE, package = "kiln", load_package = "installed"))
failed <- sum(results$failed) + sum(results$error)
cat(sprintf("%d passed, %d failed\n", sum(results$nb) - sum(results$failed) - sum(results$skipped), failed))
quit(status = if (failed > 0) 1L else 0L)
