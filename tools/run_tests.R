# The test command: installs kiln, runs the testthat suite and ends with the
# line "N passed, N failed".
# Usage: Rscript tools/run_tests.R [filter]
# The whole suite runs its files in KILN_TEST_JOBS processes at once (by
# default up to 4, one a core), each with the same private install; a
# filter runs the matching files in this process.
source("tools/install.R")
lib <- Sys.getenv("KILN_TEST_LIB")
if (!nzchar(lib)) lib <- kiln_install()
.libPaths(c(lib, dev_library(), .libPaths()))
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) args[[1]] else NULL

# Files in groups of about equal size, largest first into the lightest
# group: sizes stand for running times well enough.
test_groups <- function(jobs) {
  files <- list.files("tests/testthat", pattern = "^test-.*[.]R$")
  names <- sub("^test-(.*)[.]R$", "\\1", files)
  sizes <- file.size(file.path("tests/testthat", files))
  groups <- vector("list", jobs)
  load <- numeric(jobs)
  for (k in order(sizes, decreasing = TRUE)) {
    g <- which.min(load)
    groups[[g]] <- c(groups[[g]], names[[k]])
    load[[g]] <- load[[g]] + sizes[[k]]
  }
  Filter(length, groups)
}

# Runs each group in its own Rscript (this command with the group's
# filter and the install made above), prints their reports in turn and
# sums their counts.
run_in_groups <- function(jobs) {
  groups <- test_groups(jobs)
  logs <- vapply(seq_along(groups), function(g) tempfile(sprintf("kiln-tests-%d-", g), fileext = ".log"), "")
  rscript <- file.path(R.home("bin"), "Rscript")
  for (g in seq_along(groups)) {
    pattern <- paste0("^(", paste(gsub(".", "[.]", groups[[g]], fixed = TRUE), collapse = "|"), ")$")
    # The shell notes the group's exit, so that one that dies is seen.
    command <- sprintf("KILN_TEST_LIB=%s %s tools/run_tests.R %s > %s 2>&1; echo \"exit status $?\" >> %s",
                       shQuote(lib), shQuote(rscript), shQuote(pattern), shQuote(logs[[g]]), shQuote(logs[[g]]))
    system2("sh", c("-c", shQuote(command)), wait = FALSE)
  }
  ended <- function(log) {
    lines <- if (file.exists(log)) readLines(log, warn = FALSE) else character()
    any(grepl("^exit status [0-9]+$", lines))
  }
  while (!all(vapply(logs, ended, NA))) Sys.sleep(2)
  passed <- failed <- 0
  for (log in logs) {
    lines <- readLines(log, warn = FALSE)
    cat(lines[!grepl("^exit status [0-9]+$", lines)], sep = "\n")
    count <- Filter(length, regmatches(lines, regexec("^([0-9]+) passed, ([0-9]+) failed$", lines)))
    if (!length(count)) {
      # The group ended without its count (it crashed): one failure.
      failed <- failed + 1
      next
    }
    passed <- passed + as.numeric(count[[1L]][[2L]])
    failed <- failed + as.numeric(count[[1L]][[3L]])
  }
  c(passed = passed, failed = failed)
}

jobs <- suppressWarnings(as.integer(Sys.getenv("KILN_TEST_JOBS", "")))
if (is.na(jobs)) jobs <- min(4L, max(1L, parallel::detectCores(), na.rm = TRUE))
if (is.null(filter) && jobs > 1L) {
  counts <- run_in_groups(jobs)
  cat(sprintf("%d passed, %d failed\n", counts[["passed"]], counts[["failed"]]))
  quit(status = if (counts[["failed"]] > 0) 1 else 0)
}

library(testthat)
library(kiln)
# Typed versions that fail to build (rather than being declined) are kept
# by kiln and counted below as failures.
Sys.setenv(KILN_TYPED_FAILURES = "1")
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
