# The build cache: one folder per unit key holding NAME.c (the source
# built), NAME.so and the hash of NAME.so. An entry is loaded only after its
# source is found to be the unit's and its object to have the recorded hash.
# A folder's modification time is when it was last used: the size cap
# removes the least recently used entries first.

# Entry folders are named by a key: 32 hexadecimal digits.
KEY_PATTERN <- "^[0-9a-f]{32}$"

# Hash of the installed runtime: a unit built against another runtime (or
# another R) is another entry.
runtime_md5 <- function() {
  if (is.null(state$runtime_md5)) state$runtime_md5 <- tree_md5(runtime_include_dir())
  state$runtime_md5
}

# Hash of every file under dir, its subfolders included, by its path below
# dir and its content: a header moved to another folder of the runtime
# changes the hash as an edited one does.
tree_md5 <- function(dir) {
  files <- sort(list.files(dir, recursive = TRUE))
  text_md5(c(files, file_md5(file.path(dir, files))))
}

# Hash of the build configuration the build reads: R's Makeconf and the
# site and user Makevars files. An object built with other flags (for
# example with a sanitizer, which a plain R cannot load) is another entry.
build_config_md5 <- function() {
  files <- build_makefiles()
  text_md5(c(files, file_md5(files)))
}

# Hash of the constants a unit is set up with: units whose constants are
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

# The key of a unit: its source, the constants' digest, whether it carries
# debug information, the runtime, the build configuration and R itself.
unit_key <- function(source, digest, debug) {
  text_md5(c(source, digest, if (debug) "debug" else "plain", runtime_md5(), build_config_md5(),
             R.version.string, R.version$platform))
}

# Units whose constants have no digest are distinct unless their constants
# are identical() (the same environments): such a unit shares the key of a
# loaded unit with the same source and constants, or gets a key of its own.
session_key <- function(source, constants, debug) {
  for (key in ls(state$loaded, all.names = TRUE)) {
    unit <- state$loaded[[key]]
    if (isTRUE(unit$session_only) && identical(unit$debug, debug) &&
        identical(unit$source, source) && identical(unit$constants, constants)) return(key)
  }
  state$session_serial <- state$session_serial + 1L
  text_md5(c(unit_key(source, NA_character_, debug), Sys.getpid(), state$session_serial))
}

# The session's own cache, for entries valid only here and when the cache
# folder cannot be written.
session_cache_dir <- function() {
  root <- file.path(tempdir(), "kiln-cache")
  if (!dir.exists(root)) dir.create(root, recursive = TRUE, showWarnings = FALSE)
  root
}

# Whether dir exists or can be made, and a file can be written in it.
writable_dir <- function(dir) {
  if (!dir.exists(dir) && !isTRUE(suppressWarnings(dir.create(dir, recursive = TRUE)))) return(FALSE)
  probe <- tempfile("kiln-probe-", tmpdir = dir)
  ok <- isTRUE(suppressWarnings(file.create(probe)))
  unlink(probe)
  ok
}

# The cache folder for entries kept across sessions: the configured one,
# or, when that cannot be written, the session's (with one warning per
# folder and session).
cache_root <- function(across_sessions) {
  if (!across_sessions) return(session_cache_dir())
  dir <- cache_dir_option()
  ok <- state$cache_checked[[dir]]
  if (is.null(ok)) {
    ok <- writable_dir(dir)
    assign(dir, ok, envir = state$cache_checked)
    if (!ok) {
      kiln_warn(sprintf(paste("kiln: the cache folder %s cannot be written; this session caches its",
                              "builds in %s instead. Choose a folder you can write with",
                              "options(kiln.cache_dir = ) or the environment variable KILN_CACHE_DIR."),
                        dir, session_cache_dir()), "kiln_cache_unwritable")
    }
  }
  if (ok) dir else session_cache_dir()
}

entry_files <- function(dir, name) {
  list(source = file.path(dir, paste0(name, ".c")),
       object = file.path(dir, shlib_file(name)),
       hash   = file.path(dir, "so.md5"))
}

# The entry's object path if the entry is whole, holds source and its
# object has the recorded hash; otherwise NULL. A verified entry is marked
# as just used.
verified_entry <- function(dir, name, source) {
  files <- entry_files(dir, name)
  if (!all(file.exists(unlist(files)))) return(NULL)
  stored <- readChar(files$source, file.size(files$source), useBytes = TRUE)
  if (!identical(stored, source)) return(NULL)
  if (!identical(file_md5(files$object), readLines(files$hash, n = 1L, warn = FALSE))) return(NULL)
  Sys.setFileTime(dir, Sys.time())
  files$object
}

# Moves a fresh build into the cache under its key. The entry is assembled
# in a folder of its own and renamed into place, so that a concurrent
# session never sees half an entry; if another session got there first, its
# entry is used when it verifies. Returns the entry's folder.
install_entry <- function(build_dir, root, key, name, source) {
  staged <- tempfile(paste0(key, "-"), tmpdir = root)
  dir.create(staged)
  from <- entry_files(build_dir, name)
  to <- entry_files(staged, name)
  file.copy(from$source, to$source)
  file.copy(from$object, to$object)
  writeLines(file_md5(from$object), to$hash)
  dir <- file.path(root, key)
  if (suppressWarnings(file.rename(staged, dir))) return(dir)
  if (!is.null(verified_entry(dir, name, source))) {
    unlink(staged, recursive = TRUE)
    return(dir)
  }
  unlink(dir, recursive = TRUE)
  if (suppressWarnings(file.rename(staged, dir))) dir else staged
}

# The entries under root: key, bytes and when last used, most recent first.
cache_entries <- function(root) {
  dirs <- if (dir.exists(root)) list.dirs(root, full.names = TRUE, recursive = FALSE) else character()
  dirs <- dirs[grepl(KEY_PATTERN, basename(dirs))]
  bytes <- vapply(dirs, function(d) sum(file.size(list.files(d, full.names = TRUE, all.files = TRUE,
                                                               no.. = TRUE))), 0)
  info <- data.frame(key = basename(dirs), bytes = unname(bytes), modified = file.mtime(dirs),
                     stringsAsFactors = FALSE)
  info <- info[order(info$modified, decreasing = TRUE), , drop = FALSE]
  rownames(info) <- NULL
  info
}

# Removes the least recently used entries of root until the rest fit in
# max_bytes; the entry keep stays whatever its size.
trim_cache <- function(root, max_bytes, keep) {
  info <- cache_entries(root)
  total <- sum(info$bytes)
  for (i in rev(seq_len(nrow(info)))) {
    if (total <= max_bytes) break
    if (identical(info$key[[i]], keep)) next
    unlink(file.path(root, info$key[[i]]), recursive = TRUE)
    total <- total - info$bytes[[i]]
  }
  invisible(total)
}
