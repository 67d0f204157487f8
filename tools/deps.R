# Installs from CRAN what kiln's own scripts need and this R lacks, into the
# checkout's private library .lib (which the test, demo and check commands
# put on the library path):
#   tests      testthat, withr, callr, future (multisession workers)
#   vignette   knitr, markdown (knitr's engine without pandoc)
#   help pages roxygen2 (man/ and NAMESPACE are generated from R/)
# Usage (from the repository root): Rscript tools/deps.R
local({
  needed <- c("testthat", "withr", "callr", "future", "knitr", "markdown", "roxygen2")
  lib <- file.path(normalizePath("."), ".lib")
  dir.create(lib, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  missing <- needed[!vapply(needed, requireNamespace, NA, quietly = TRUE)]
  if (length(missing)) {
    repos <- getOption("repos")
    if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) repos <- "https://cloud.r-project.org"
    message("installing into .lib: ", paste(missing, collapse = ", "))
    utils::install.packages(missing, lib = lib, repos = repos, quiet = TRUE,
                            Ncpus = max(1L, min(8L, parallel::detectCores())))
  }
  still <- needed[!vapply(needed, requireNamespace, NA, quietly = TRUE)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
})
