# Building a unit into a shared object with R's own toolchain and flags, in
# a scratch folder that is removed afterwards.
#
# R CMD SHLIB starts an R process only to run make on R's makefiles; kiln
# runs that make itself, with the same makefiles (R's Makeconf and
# shlib.mk, then the site and user Makevars), which saves that process
# (about 80 ms a build here) and keeps every flag R would use. Without
# debug information (the default) one more makefile, read last, appends
# -g0 to CFLAGS: smaller objects and a faster compiler.

# Where the runtime's headers (basis.c and its parts) are installed.
runtime_include_dir <- function() {
  dir <- system.file("include", package = "kiln")
  if (!nzchar(dir) || !file.exists(file.path(dir, "basis.c")))
    kiln_abort("kiln: the runtime (include/basis.c) is not installed; reinstall kiln",
               "kiln_install_error")
  dir
}

# The shared object's file name.
shlib_file <- function(name) paste0(name, .Platform$dynlib.ext)

make_program <- function() {
  make <- Sys.getenv("MAKE", "")
  if (nzchar(make)) make else "make"
}

# The makefiles R CMD SHLIB reads, in its order.
build_makefiles <- function() {
  rarch <- Sys.getenv("R_ARCH")
  shlib <- if (.Platform$OS.type == "windows") "winshlib.mk" else "shlib.mk"
  files <- c(file.path(paste0(R.home("etc"), rarch), "Makeconf"),
             file.path(R.home("share"), "make", shlib),
             tools::makevars_site(), tools::makevars_user())
  files[file.exists(files)]
}

# The makefile that drops debug information: read after every other one, so
# its -g0 comes last among the compiler's flags.
no_debug_makefile <- function(dir) {
  path <- file.path(dir, "kiln-no-debug.mk")
  writeLines("CFLAGS += -g0", path)
  path
}

# The C files a unit's source is built from, named for their objects:
# NAME.c, or for a long body the translator marked, NAME_2.c with the parts
# between the markers and NAME_1.c with the rest of the text (NAME.c is
# then written whole but not built: the cache keeps it as the source). The
# second file reads the head the translator wrote for it, where unit_source
# puts the call-site macros too. No text of R's reaches a line of its own in
# the source (strings are C literals), so the markers are the translator's.
SECOND_UNIT_BEGIN <- "\n/* kiln: second unit */\n"
SECOND_UNIT_END <- "\n/* kiln: end of second unit */\n"

unit_files <- function(source, name) {
  begin <- regexpr(SECOND_UNIT_BEGIN, source, fixed = TRUE)
  end <- regexpr(SECOND_UNIT_END, source, fixed = TRUE)
  files <- list(source)
  if (begin > 0L && end > begin) {
    files <- list(paste0(substr(source, 1L, begin),
                         substr(source, end + nchar(SECOND_UNIT_END) - 1L, nchar(source))),
                  paste0("#define RC__SECOND_UNIT 1\n", substr(source, begin + 1L, end)))
  }
  names(files) <- if (length(files) > 1L) paste0(name, c("_1", "_2"), ".c") else paste0(name, ".c")
  files
}

# Runs the build of the C files into NAME.so in dir (their objects built
# side by side); returns the console output (the commands and the
# compiler's messages), with attribute status.
run_make <- function(dir, name, debug, files = paste0(name, ".c"), include = runtime_include_dir()) {
  owd <- setwd(dir)
  on.exit(setwd(owd))
  cppflags <- paste0("PKG_CPPFLAGS=-I", shQuote(include))
  if (.Platform$OS.type == "windows") {
    # winshlib.mk needs what R CMD SHLIB prepares first (the export list).
    out <- suppressWarnings(system2(file.path(R.home("bin"), "R"),
                                    c("CMD", "SHLIB", "-o", shlib_file(name), files),
                                    env = c(cppflags, "PKG_CFLAGS=-Wall"), stdout = TRUE, stderr = TRUE))
  } else {
    makefiles <- c(build_makefiles(), if (!debug) no_debug_makefile(dir))
    args <- c(paste("-f", shQuote(makefiles)), paste0("SHLIB=", shlib_file(name)),
              shQuote(paste0("OBJECTS=", paste(sub("[.]c$", ".o", files), collapse = " "))),
              shQuote(cppflags), "PKG_CFLAGS=-Wall", if (length(files) > 1L) paste0("-j", length(files)))
    out <- suppressWarnings(system2(make_program(), args, stdout = TRUE, stderr = TRUE,
                                    env = "MAKEFLAGS="))
  }
  status <- attr(out, "status")
  attr(out, "status") <- if (is.null(status)) 0L else status
  out
}

# Builds source into NAME.so and hands the scratch folder to install(dir),
# which moves what it keeps; the folder is removed when this returns.
# Returns install's value, with the build's console output as attribute
# log. The toolchain is checked first, once a session.
build_unit <- function(source, name, install, debug = FALSE) {
  check_toolchain()
  dir <- tempfile("kiln-build-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  files <- unit_files(source, name)
  writeBin(charToRaw(source), file.path(dir, paste0(name, ".c")))
  for (file in names(files)) writeBin(charToRaw(files[[file]]), file.path(dir, file))
  log <- run_make(dir, name, debug, names(files))
  state$builds <- state$builds + 1L
  if (attr(log, "status") != 0L || !file.exists(file.path(dir, shlib_file(name))))
    kiln_abort(paste(c("kiln: the C compiler failed on the code kiln generated. This is a fault in",
                       "kiln: please report it with the function you compiled. The compiler said:",
                       first_errors(log)), collapse = "\n"),
               "kiln_build_error", log = as.vector(log))
  kept <- install(dir)
  attr(kept, "log") <- as.vector(log)
  kept
}

# The compiler's first error lines, for a message.
first_errors <- function(log, n = 5L) {
  errors <- grep("error", log, ignore.case = TRUE, value = TRUE)
  utils::head(if (length(errors)) errors else utils::tail(log, n), n)
}
