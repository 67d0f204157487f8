# Installs this checkout of kiln into a fresh private library and returns its
# path; the test, demo and benchmark commands load kiln from there. The
# sources are copied first, so that several runs at once never share build
# objects or a library lock.
#
# dev_library() is the checkout's .lib, where tools/deps.R installs the
# packages the scripts need (future, knitr, ...), or NULL when there is none.
dev_library <- function(root = normalizePath(".")) {
  lib <- file.path(root, ".lib")
  if (dir.exists(lib)) lib
}

kiln_install <- function(root = normalizePath(".")) {
  work <- tempfile("kiln-build-")
  dir.create(file.path(work, "kiln"), recursive = TRUE)
  parts <- setdiff(list.files(root, all.files = TRUE, no.. = TRUE), c(".git", ".lib", "bench"))
  file.copy(file.path(root, parts), file.path(work, "kiln"), recursive = TRUE)
  unlink(list.files(file.path(work, "kiln", "src"), pattern = "[.](o|so)$", recursive = TRUE, full.names = TRUE))
  lib <- file.path(work, "lib")
  dir.create(lib)
  log <- file.path(work, "install.log")
  Sys.setenv(MAKEFLAGS = paste0("-j", max(1L, min(8L, parallel::detectCores()))))
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(lib)),
                      shQuote(file.path(work, "kiln"))),
                    stdout = log, stderr = log)
  if (status != 0) {
    cat(readLines(log), sep = "\n")
    stop("installing kiln failed")
  }
  lib
}

# The library to load kiln from: lib when one is named (kiln installed
# there already), else a fresh install of this checkout.
kiln_library <- function(root = normalizePath("."), lib = "") {
  if (nzchar(lib)) lib else kiln_install(root)
}

# For a script run on its own (bench/calls.R, ...): kiln loaded from the
# library its first argument names, else from a fresh install of the
# checkout, with a cache of this session's own.
attach_kiln <- function(root, args = commandArgs(trailingOnly = TRUE)) {
  .libPaths(c(kiln_library(root, if (length(args)) args[[1]] else ""), .libPaths()))
  library(kiln)
  options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
}
