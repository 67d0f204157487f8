# Building a unit into a shared object with R's own toolchain and flags, as
# R CMD SHLIB does, in a scratch folder that is removed afterwards.

# Where the runtime's headers (basis.c and its parts) are installed.
runtime_include_dir <- function() {
  dir <- system.file("include", package = "kiln")
  if (!nzchar(dir) || !file.exists(file.path(dir, "basis.c")))
    kiln_stop("kiln: the runtime (include/basis.c) is not installed")
  dir
}

# The shared object's file name: R runs R_init_NAME when it loads NAME.so.
shlib_file <- function(name) paste0(name, .Platform$dynlib.ext)

# Runs R CMD SHLIB on NAME.c in dir; returns the console output, with
# attribute status.
run_shlib <- function(dir, name) {
  owd <- setwd(dir)
  on.exit(setwd(owd))
  include <- paste0("-I\"", runtime_include_dir(), "\"")
  env <- c(paste0("PKG_CPPFLAGS=", shQuote(include)), "PKG_CFLAGS=-Wall")
  out <- suppressWarnings(system2(file.path(R.home("bin"), "R"),
                                  c("CMD", "SHLIB", "-o", shlib_file(name), paste0(name, ".c")),
                                  env = env, stdout = TRUE, stderr = TRUE))
  status <- attr(out, "status")
  attr(out, "status") <- if (is.null(status)) 0L else status
  out
}

# Builds source into NAME.so and hands the scratch folder to install(dir),
# which moves what it keeps; the folder is removed when this returns.
# Returns install's value, with the compiler's console output as
# attribute log. A failed build shows that output and stops.
build_unit <- function(source, name, install) {
  dir <- tempfile("kiln-build-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeBin(charToRaw(source), file.path(dir, paste0(name, ".c")))
  log <- run_shlib(dir, name)
  state$builds <- state$builds + 1L
  if (attr(log, "status") != 0L || !file.exists(file.path(dir, shlib_file(name)))) {
    message(paste(log, collapse = "\n"))
    stop(errorCondition("kiln: building the native code failed; the compiler's report is above",
                        class = "kiln_build_error", log = as.vector(log), call = NULL))
  }
  kept <- install(dir)
  attr(kept, "log") <- as.vector(log)
  kept
}
