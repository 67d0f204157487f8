# The build cache: one folder per unit key holding NAME.c (the source built),
# NAME.so and the hash of NAME.so. An entry is loaded only after both hashes
# are checked against what the key says.

# How the translator writes an address: `(SEXP) (uintptr_t) 0x55d0c3a1e2b8`.
ADDRESS_PATTERN <- "\\(SEXP\\) \\(uintptr_t\\) 0x[0-9a-fA-F]+"

mask_addresses <- function(source) gsub(ADDRESS_PATTERN, "(SEXP) (uintptr_t) ADDRESS", source)

# Hash of the installed runtime: a unit built against another runtime (or
# another R) is another entry.
runtime_md5 <- function() {
  if (is.null(state$runtime_md5)) {
    files <- sort(list.files(runtime_include_dir(), recursive = TRUE, full.names = TRUE))
    state$runtime_md5 <- text_md5(c(basename(files), file_md5(files)))
  }
  state$runtime_md5
}

# Hash of the build configuration R CMD SHLIB reads: R's Makeconf and the
# site and user Makevars files. An object built with other flags (for
# example with a sanitizer, which a plain R cannot load) is another entry.
build_config_md5 <- function() {
  user <- Sys.getenv("R_MAKEVARS_USER", "")
  site <- Sys.getenv("R_MAKEVARS_SITE", file.path(R.home("etc"), "Makevars.site"))
  home <- file.path(Sys.getenv("HOME"), ".R", c(paste0("Makevars-", R.version$platform), "Makevars"))
  files <- c(file.path(R.home("etc"), "Makeconf"), site, if (nzchar(user)) user else home)
  files <- files[file.exists(files)]
  text_md5(c(files, file_md5(files)))
}

# Hash of the values a unit refers to by address: units whose constants are
# equal share a build. NA when a value holds a reference (an environment, an
# external pointer), which equal contents do not make the same object.
constants_digest <- function(constants) {
  if (!length(constants)) return("")
  references <- FALSE
  bytes <- serialize(constants, NULL, refhook = function(x) {
    references <<- TRUE
    NULL
  })
  if (references) NA_character_ else bytes_md5(bytes)
}

# The key of a unit: its source (addresses masked, unless the constants are
# references, whose addresses then identify them), the constants' values,
# the runtime, the build configuration and R itself.
unit_key <- function(source, digest) {
  text <- if (is.na(digest)) source else mask_addresses(source)
  text_md5(c(text, digest, runtime_md5(), build_config_md5(), R.version.string, R.version$platform))
}

# Units without constants are valid in any session and are kept across
# sessions; a unit with addresses only in this process.
cache_root <- function(across_sessions) {
  if (across_sessions) {
    root <- tools::R_user_dir("kiln", "cache")
    if (dir.exists(root) || isTRUE(suppressWarnings(dir.create(root, recursive = TRUE)))) return(root)
  }
  root <- file.path(tempdir(), "kiln-cache")
  if (!dir.exists(root)) dir.create(root, recursive = TRUE)
  root
}

entry_files <- function(dir, name) {
  list(source = file.path(dir, paste0(name, ".c")),
       object = file.path(dir, shlib_file(name)),
       hash   = file.path(dir, "so.md5"))
}

# The source an entry was built from, if the entry is whole and its source
# has the key and its object the recorded hash; otherwise NULL.
verified_entry <- function(dir, name, key, digest) {
  files <- entry_files(dir, name)
  if (!all(file.exists(unlist(files)))) return(NULL)
  source <- readChar(files$source, file.size(files$source), useBytes = TRUE)
  if (!identical(unit_key(source, digest), key)) return(NULL)
  if (!identical(file_md5(files$object), readLines(files$hash, n = 1L, warn = FALSE))) return(NULL)
  source
}

# Moves a fresh build into the cache under its key. The entry is assembled
# in a folder of its own and renamed into place, so that a concurrent
# session never sees half an entry; if another session got there first, its
# entry is used when it verifies.
install_entry <- function(build_dir, root, key, name, digest) {
  staged <- tempfile(paste0(key, "-"), tmpdir = root)
  dir.create(staged)
  from <- entry_files(build_dir, name)
  to <- entry_files(staged, name)
  file.copy(from$source, to$source)
  file.copy(from$object, to$object)
  writeLines(file_md5(from$object), to$hash)
  dir <- file.path(root, key)
  if (suppressWarnings(file.rename(staged, dir))) return(dir)
  if (!is.null(verified_entry(dir, name, key, digest))) {
    unlink(staged, recursive = TRUE)
    return(dir)
  }
  unlink(dir, recursive = TRUE)
  if (suppressWarnings(file.rename(staged, dir))) dir else staged
}
