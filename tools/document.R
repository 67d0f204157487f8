# Regenerates man/ and NAMESPACE from the roxygen comments in R/.
# Usage (from the repository root): Rscript tools/document.R [--check]
# With --check, fails when the committed files differ from what roxygen2
# writes (CI runs this). kiln is installed into a private library first, so
# that roxygen2 sees the package's objects as R loads them.
local({
  source("tools/install.R", local = TRUE)
  .libPaths(c(dev_library(), .libPaths()))
  check <- "--check" %in% commandArgs(trailingOnly = TRUE)
  if (!requireNamespace("roxygen2", quietly = TRUE)) {
    if (!check) stop("roxygen2 is missing: run Rscript tools/deps.R")
    message("roxygen2 is not installed (tools/deps.R could not install it): man/ and NAMESPACE not checked")
    return(invisible())
  }
  snapshot <- function() {
    files <- c("NAMESPACE", sort(list.files("man", full.names = TRUE)))
    stats::setNames(lapply(files, readLines), files)
  }
  .libPaths(c(kiln_install(), .libPaths()))
  before <- snapshot()
  roxygen2::roxygenise(roclets = c("rd", "namespace"), load_code = roxygen2::load_installed)
  if (check && !identical(before, snapshot())) {
    message("man/ or NAMESPACE is out of date: run Rscript tools/document.R and commit the result")
    quit(status = 1)
  }
})
