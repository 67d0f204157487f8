#' kiln: compile R functions to native code
#'
#' kiln translates the body of an R function into C, builds it with R's own
#' C toolchain and loads it back as a function you call like the original.
#'
#' - [compile()] turns an R function into a compiled one; [c_source()]
#'   shows the C it was built from.
#' - [supported()] lists what the native code runs itself.
#' - [cache_info()], [cache_clear()] and [cache_dir()] show and empty the
#'   build cache.
#' - [translate()] is the translator on its own.
#'
#' Start with `vignette("getting-started", package = "kiln")`.
#'
#' @section Options:
#' \describe{
#'   \item{`kiln.verbose`}{`TRUE` makes [compile()] say what it decided and
#'     built, and calls say which typed versions they build, through
#'     [message()] (default `FALSE`).}
#'   \item{`kiln.cache_dir`}{The cache folder (see [cache_dir()]).}
#'   \item{`kiln.cache_max_bytes`}{The size the cache is trimmed to after a
#'     build, least recently used entries first (default 256 MiB).}
#'   \item{`kiln.debug`}{`TRUE` builds with the C compiler's debug
#'     information, as `verbose` does (default `FALSE`).}
#'   \item{`kiln.byte_code_bodies`}{`FALSE` makes every compiled function run
#'     its native code; by default a body without a loop that the native code
#'     would not run faster (`x + 1`, a recursive call, an S3 method) runs R's
#'     byte code of `f`, whose calls cost less (default `TRUE`).}
#'   \item{`kiln.carry_objects`}{`TRUE` when [compile()] runs makes the
#'     compiled function carry its built shared object, so that workers
#'     without a C toolchain (of the same platform and R version) load it
#'     instead of building; they then run native code built elsewhere
#'     (default `FALSE`; see "On clusters" in the vignette).}
#' }
#' A value of the wrong kind (`kiln.verbose = "yes"`) is an error of class
#' `kiln_option_error` naming the option and what it must be.
#'
#' @section System requirements:
#' R (>= 4.0) and the C toolchain R builds packages with (a C compiler and
#' make: `r-base-dev` on Debian and Ubuntu, Apple's command line tools on
#' macOS, Rtools on Windows). [compile()] checks for it before its first
#' build and says how to get it when it is missing.
#'
#' @useDynLib kiln, .registration = TRUE, .fixes = "C_"
"_PACKAGE"
