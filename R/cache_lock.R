# One build per cache entry, however many processes ask for it at once:
# workers that share a cache folder (a network file system, a cluster's
# nodes on one machine) and call the same compiled function all find the
# entry missing. The first to create the entry's lock folder (mkdir is
# atomic, on network file systems too) builds; the others wait for the
# entry to appear and load it. A lock whose owner is gone (its process
# ended on this machine, or it is older than LOCK_STALE_SECONDS) is taken
# over.

LOCK_STALE_SECONDS <- 600
LOCK_POLL_SECONDS <- 0.05

lock_dir <- function(root, key) file.path(root, paste0(key, ".lock"))

# Takes the lock: TRUE when this process now holds it.
take_lock <- function(lock) {
  if (!isTRUE(suppressWarnings(dir.create(lock)))) return(FALSE)
  writeLines(c(Sys.info()[["nodename"]], as.character(Sys.getpid())), file.path(lock, "owner"))
  TRUE
}

release_lock <- function(lock) unlink(lock, recursive = TRUE)

# Whether a lock held by another process can be taken over: its owner was a
# process of this machine that has ended, or it was taken long ago.
stale_lock <- function(lock) {
  age <- as.numeric(difftime(Sys.time(), file.mtime(lock), units = "secs"))
  if (is.na(age)) return(FALSE)
  if (age > LOCK_STALE_SECONDS) return(TRUE)
  owner <- tryCatch(readLines(file.path(lock, "owner"), warn = FALSE), error = function(e) character())
  if (length(owner) != 2L || !identical(owner[[1L]], Sys.info()[["nodename"]])) return(FALSE)
  pid <- suppressWarnings(as.integer(owner[[2L]]))
  !is.na(pid) && !process_alive(pid)
}

process_alive <- function(pid) {
  if (.Platform$OS.type == "windows") return(TRUE)
  isTRUE(tools::pskill(pid, 0L))
}

# The verified object of the entry key under root, built by build(dir)
# (which returns the folder it installed) when no process has built it.
# build runs with the entry's lock held; a process that finds the lock
# taken waits for the entry, and builds it itself only when the lock's
# owner went away without making it.
cached_object <- function(root, key, name, source, build) {
  dir <- file.path(root, key)
  path <- verified_entry(dir, name, source)
  if (!is.null(path)) return(path)
  lock <- lock_dir(root, key)
  repeat {
    if (take_lock(lock)) break
    if (stale_lock(lock)) {
      release_lock(lock)
      next
    }
    Sys.sleep(LOCK_POLL_SECONDS)
    path <- verified_entry(dir, name, source)
    if (!is.null(path)) return(path)
  }
  on.exit(release_lock(lock))
  path <- verified_entry(dir, name, source)
  if (!is.null(path)) return(path)
  if (dir.exists(dir)) unlink(dir, recursive = TRUE)
  dir <- build(dir)
  path <- verified_entry(dir, name, source)
  if (is.null(path))
    kiln_abort("kiln: the freshly built shared object failed its hash check; compile again",
               "kiln_cache_error")
  attr(path, "log") <- attr(dir, "log")
  attr(path, "built") <- TRUE
  path
}
