# kiln's options, each read in one place, and checked there: a value of the
# wrong kind is an error naming the option and what it must be.
#
# kiln.verbose        show what compile() decides and the build log (FALSE)
# kiln.cache_dir      the cache folder; else $KILN_CACHE_DIR, else
#                     tools::R_user_dir("kiln", "cache")
# kiln.cache_max_bytes  size the cache is trimmed to, least recently used
#                     entries first (256 MiB)
# kiln.debug          build with the compiler's debug information (FALSE)
# kiln.carry_objects  compiled functions carry their shared object, for
#                     workers without a C toolchain (FALSE; R/carry_object.R)
# kiln.byte_code_bodies  a function whose body the native code would not run
#                     faster runs f's byte code (TRUE; see R/byte_code_body.R)

DEFAULT_CACHE_MAX_BYTES <- 256 * 2^20

verbose_option <- function() flag_option("kiln.verbose")

debug_option <- function() flag_option("kiln.debug")

# compile()'s `verbose`, checked as the option is.
verbose_argument <- function(verbose) {
  if (!is_flag(verbose))
    kiln_abort(paste0("kiln: `verbose` must be TRUE or FALSE, not ", shown_value(verbose)),
               "kiln_argument_error")
  verbose
}

flag_option <- function(name, default = FALSE) {
  value <- getOption(name, default)
  if (!is_flag(value)) option_error(name, "TRUE or FALSE", value)
  value
}

is_flag <- function(x) is.logical(x) && length(x) == 1L && !is.na(x)

byte_code_bodies_option <- function() flag_option("kiln.byte_code_bodies", TRUE)

cache_dir_option <- function() {
  dir <- getOption("kiln.cache_dir")
  if (!is.null(dir)) {
    if (!is.character(dir) || length(dir) != 1L || is.na(dir) || !nzchar(dir))
      option_error("kiln.cache_dir", "one folder name (a non-empty string)", dir)
    return(path.expand(dir))
  }
  env <- Sys.getenv("KILN_CACHE_DIR", "")
  if (nzchar(env)) return(path.expand(env))
  tools::R_user_dir("kiln", "cache")
}

cache_max_bytes_option <- function() {
  cap <- getOption("kiln.cache_max_bytes", DEFAULT_CACHE_MAX_BYTES)
  if (!is.numeric(cap) || length(cap) != 1L || is.na(cap) || cap < 0)
    option_error("kiln.cache_max_bytes", "a number of bytes, 0 or more", cap)
  cap
}

# Every option checked at once, so that a bad value is found whether or not
# the call gets to read it (a cached build reads no cache size).
check_options <- function() {
  verbose_option()
  debug_option()
  byte_code_bodies_option()
  carry_objects_option()
  cache_dir_option()
  cache_max_bytes_option()
  invisible()
}

option_error <- function(name, what, value) {
  kiln_abort(sprintf("kiln: `options(%s =)` must be %s, not %s", name, what, shown_value(value)),
             "kiln_option_error")
}

# A value as an error message shows it: short values deparsed, others by
# their class and length.
shown_value <- function(value) {
  text <- if (is.atomic(value) && length(value) <= 3L) paste(deparse(value), collapse = " ") else ""
  if (nzchar(text) && nchar(text) <= 40L) return(text)
  sprintf("an object of class %s and length %d", paste(class(value), collapse = "/"), length(value))
}
