# Installs from CRAN what kiln's own scripts need and this R lacks, into the
# checkout's private library .lib (which the test, demo and check commands
# put on the library path):
#   tests      testthat, withr, callr, future (multisession workers); mirai
#              (its daemons) is optional: its test skips without it
#   vignette   knitr, markdown (knitr's engine without pandoc)
#   help pages roxygen2 (man/ and NAMESPACE are generated from R/); it needs
#              the system's libxml2 for xml2, so it is optional: without it
#              tools/document.R --check says the pages were not checked
# Usage (from the repository root): Rscript tools/deps.R
local({
  required <- c("testthat", "withr", "callr", "future", "knitr", "markdown")
  optional <- c("roxygen2", "mirai")
  lib <- file.path(normalizePath("."), ".lib")
  dir.create(lib, showWarnings = FALSE)
  .libPaths(c(lib, .libPaths()))
  # Checked in a fresh R process: loading a package here would load its
  # dependencies' older system versions, and a newer version installed into
  # .lib afterwards could not be loaded in this session.
  available <- function(pkgs) {
    code <- sprintf(".libPaths(c(%s, .libPaths())); cat(vapply(c(%s), requireNamespace, NA, quietly = TRUE))",
                    deparse(lib), paste(deparse(pkgs), collapse = ""))
    out <- system2(file.path(R.home("bin"), "Rscript"), c("-e", shQuote(code)), stdout = TRUE, stderr = FALSE)
    stats::setNames(as.logical(strsplit(utils::tail(out, 1L), " ", fixed = TRUE)[[1L]]), pkgs)
  }
  missing <- c(required, optional)[!available(c(required, optional))]
  if (length(missing)) {
    repos <- getOption("repos")
    if (is.null(repos) || identical(unname(repos["CRAN"]), "@CRAN@")) repos <- "https://cloud.r-project.org"
    message("installing into .lib: ", paste(missing, collapse = ", "))
    # A warning is reported, not turned into an abort: a registry that lacks
    # PACKAGES.rds warns and install.packages() goes on with PACKAGES.gz.
    for (pkg in missing)
      tryCatch(withCallingHandlers(
        utils::install.packages(pkg, lib = lib, repos = repos, quiet = TRUE,
                                Ncpus = max(1L, min(8L, parallel::detectCores()))),
        warning = function(w) {
          message("installing ", pkg, ": ", conditionMessage(w))
          invokeRestart("muffleWarning")
        }),
        error = function(e) message("installing ", pkg, " failed: ", conditionMessage(e)))
  }
  still <- required[!available(required)]
  if (length(still)) stop("could not install: ", paste(still, collapse = ", "))
  lacking <- optional[!available(optional)]
  if ("roxygen2" %in% lacking) message("roxygen2 could not be installed: the help pages will not be checked")
  if ("mirai" %in% lacking) message("mirai could not be installed: its test will skip")
})
