# Whether R's C toolchain works here, checked once a session before the
# first build: make and the C compiler R is configured with must exist,
# and a one-line C file must build with the very command kiln builds units
# with. A failure says how to get a
# toolchain instead of showing a make log.
#
# pkgbuild::check_build_tools() answers a similar question, but through
# R CMD SHLIB (another R process) and with its own notion of the toolchain;
# probing the command kiln really runs is cheaper and cannot disagree with
# the build.

check_toolchain <- function() {
  if (isTRUE(state$toolchain)) return(invisible(TRUE))
  make <- make_program()
  if (.Platform$OS.type != "windows" && !nzchar(Sys.which(make)))
    toolchain_error(sprintf("the program `%s`, which R builds native code with, is not installed", make))
  cc <- c_compiler_program()
  if (.Platform$OS.type != "windows" && !is.na(cc) && !nzchar(Sys.which(cc)))
    toolchain_error(sprintf(paste("the C compiler `%s`, which R builds native code with",
                                  "(`R CMD config CC`), is not installed"), cc))
  dir <- tempfile("kiln-probe-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeLines(c("#include <R.h>", "int kiln_probe(void) { return 1; }"), file.path(dir, "kiln_probe.c"))
  log <- run_make(dir, "kiln_probe", debug = FALSE, include = dir)
  if (attr(log, "status") != 0L || !file.exists(file.path(dir, shlib_file("kiln_probe"))))
    toolchain_error(paste(c("building a one-line C file failed:", first_errors(log)), collapse = "\n"))
  state$toolchain <- TRUE
  invisible(TRUE)
}

# The program of the C compiler R builds with: the first word of
# `R CMD config CC` (which reads the user's Makevars too), or NA when R
# does not say.
c_compiler_program <- function() {
  out <- tryCatch(suppressWarnings(system2(file.path(R.home("bin"), "R"), c("CMD", "config", "CC"),
                                           stdout = TRUE, stderr = FALSE)),
                  error = function(e) character())
  words <- strsplit(trimws(paste(out, collapse = " ")), "[[:space:]]+")[[1L]]
  ran <- is.null(attr(out, "status")) # system2 sets it when R exits with an error
  if (ran && length(words) && nzchar(words[1L])) words[1L] else NA_character_
}

# How to get a C toolchain for R on this platform.
toolchain_hint <- function() {
  sysname <- Sys.info()[["sysname"]]
  if (.Platform$OS.type == "windows")
    return("Install Rtools for your version of R: https://cran.r-project.org/bin/windows/Rtools/")
  if (identical(sysname, "Darwin"))
    return("Install Apple's command line tools: run `xcode-select --install` in a terminal.")
  paste("Install a C compiler and make for R: on Debian or Ubuntu `sudo apt-get install r-base-dev`,",
        "on Fedora `sudo dnf install R-devel`, elsewhere gcc (or clang) and make.")
}

toolchain_error <- function(what) {
  kiln_abort(paste0("kiln needs R's C toolchain to compile functions, and it does not work here: ",
                    what, "\n", toolchain_hint()), "kiln_toolchain_error")
}
