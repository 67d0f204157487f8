# kiln's options, each read in one place.
#
# kiln.verbose        show the translator's report and the build log (FALSE)
# kiln.cache_dir      the cache folder; else $KILN_CACHE_DIR, else
#                     tools::R_user_dir("kiln", "cache")
# kiln.cache_max_bytes  size the cache is trimmed to, least recently used
#                     entries first (256 MiB)
# kiln.debug          build with the compiler's debug information (FALSE)
# kiln.byte_code_bodies  a function whose body the native code would not run
#                     faster runs f's byte code (TRUE; see R/byte_code_body.R)

DEFAULT_CACHE_MAX_BYTES <- 256 * 2^20

verbose_option <- function() isTRUE(getOption("kiln.verbose", FALSE))

debug_option <- function() isTRUE(getOption("kiln.debug", FALSE))

byte_code_bodies_option <- function() !isFALSE(getOption("kiln.byte_code_bodies", TRUE))

cache_dir_option <- function() {
  dir <- getOption("kiln.cache_dir")
  if (!is.null(dir)) {
    if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir))
      kiln_abort("`options(kiln.cache_dir =)` must be one folder name", "kiln_option_error")
    return(path.expand(dir))
  }
  env <- Sys.getenv("KILN_CACHE_DIR", "")
  if (nzchar(env)) return(path.expand(env))
  tools::R_user_dir("kiln", "cache")
}

cache_max_bytes_option <- function() {
  cap <- getOption("kiln.cache_max_bytes", DEFAULT_CACHE_MAX_BYTES)
  if (!is.numeric(cap) || length(cap) != 1L || is.na(cap) || cap < 0)
    kiln_abort("`options(kiln.cache_max_bytes =)` must be a number of bytes, 0 or more",
               "kiln_option_error")
  cap
}
