# Installs this checkout of kiln into a private library (.lib/) and returns
# that library's path; the test and demo commands load kiln from there.
kiln_install <- function(root = normalizePath(".")) {
  lib <- file.path(root, ".lib")
  dir.create(lib, showWarnings = FALSE)
  log <- tempfile("kiln-install-", fileext = ".log")
  status <- system2(file.path(R.home("bin"), "R"),
                    c("CMD", "INSTALL", "--no-test-load", paste0("--library=", shQuote(lib)), shQuote(root)),
                    stdout = log, stderr = log)
  if (status != 0) {
    cat(readLines(log), sep = "\n")
    stop("installing kiln failed")
  }
  lib
}
