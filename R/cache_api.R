# The user's view of the build cache: where it is, what it holds, and
# emptying it.

#' The build cache
#'
#' Every build [compile()] makes is kept in a cache folder, one entry per
#' unit, so that compiling the same function again (in any later session,
#' or in a worker process) loads the earlier build instead of running the C
#' compiler. Functions whose constants hold environments are cached for the
#' session only, in its temporary folder.
#'
#' The folder is `getOption("kiln.cache_dir")`, else the environment
#' variable `KILN_CACHE_DIR`, else `tools::R_user_dir("kiln", "cache")`. A
#' folder that cannot be written gives one warning and the session uses a
#' temporary cache instead. After each build, the least recently used
#' entries are removed until the cache is no larger than
#' `getOption("kiln.cache_max_bytes")` (256 MiB unless set).
#'
#' @return `cache_dir()`: the folder. `cache_info()`: a data frame with one
#'   row per entry, most recently used first: `key` (the entry's folder
#'   name), `bytes` and `modified` (when it was last built or loaded).
#'   `cache_clear()`: invisibly, the `cache_info()` of the entries it removed.
#' @examples
#' \dontshow{old <- options(kiln.cache_dir = file.path(tempdir(), "kiln-example-cache"))}
#' cache_dir()
#' g <- compile(function(x) x + 1)
#' cache_info()
#' cache_clear()
#' nrow(cache_info())
#' \dontshow{options(old)}
#' @name cache
#' @export
cache_dir <- function() cache_root(across_sessions = TRUE)

#' @rdname cache
#' @export
cache_info <- function() cache_entries(cache_dir())

#' @rdname cache
#' @export
cache_clear <- function() {
  root <- cache_dir()
  removed <- cache_entries(root)
  unlink(file.path(root, removed$key), recursive = TRUE)
  staged <- list.files(root, pattern = "^[0-9a-f]{32}-", full.names = TRUE)
  unlink(staged, recursive = TRUE)
  invisible(removed)
}
