# Installs from CRAN what kiln's own scripts need and this R lacks, into the
# checkout's private library .lib (which the test, demo and check commands
# put on the library path):
#   tests      testthat, withr, callr, future (multisession workers)
#   vignette   knitr, markdown (knitr's engine without pandoc)
#   help pages roxygen2 (man/ and NAMESPACE are generated from R/); it needs
#              the system's libxml2 for xml2, so it is optional: without it
#              tools/document.R --check says the pages were not checked
# Usage (from the repository root): Rscript tools/deps.R
local({
  required <- c("testthat", "withr", "callr", "future", "knitr", "markdown")
  optional <- "roxygen2"
  lib <- file.path(normalizePath("."), ".lib")
  dir.create(lib, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  available <- function(pkgs) vapply(pkgs, requireNamespace, NA, quietly = TRUE)
  missing <- c(required, optional)[!available(c(required, optional))]
  if (length(missing)) {
    repos <- getOption("repos")
    if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) repos <- "https://cloud.r-project.org"
    message("installing into .lib: ", paste(missing, collapse = ", "))
    for (pkg in missing)
      tryCatch(utils::install.packages(pkg, lib = lib, repos = repos, quiet = TRUE,
                                       Ncpus = max(1L, min(8L, parallel::detectCores()))),
               warning = function(w) message("installing ", pkg, ": ", conditionMessage(w)))
  }
  still <- required[!available(required)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
  if (!available(optional)) message("roxygen2 could not be installed: the help pages will not be checked")
})
