# compile() and c_source(): from an R function to a native one, and back to
# the C it was built from.

#' Compile an R function to native code
#'
#' Translates the body of `f` into C, builds it with R's own C toolchain and
#' flags, loads it and returns a function that runs the native code. The
#' result has `f`'s formals, environment, body and source reference, so
#' `args()`, `formals()`, `body()` and printing show `f`'s code; printing
#' adds one line saying that the function is compiled.
#'
#' Builds are cached: compiling the same function again, in this session or
#' a later one, loads the earlier build (see [cache_info()]). A compiled
#' function can be saved with [saveRDS()], serialized, and sent to other R
#' processes (`parallel` clusters, `callr`, `future` workers): its first
#' call in another process loads the build from the cache there, or
#' rebuilds it from the C source it carries. A build no compiled function
#' uses any more is unloaded once those functions are garbage collected.
#'
#' A body may use any R code. Control flow (`if`/`else`, `for`, `while`,
#' `repeat`, `break`, `next`, `return` anywhere, `&&`, `||`, `switch`),
#' assignments, element assignments, arithmetic, comparisons, math and the
#' base functions [supported()] lists run as native code; element
#' assignments change a local that nothing else holds in place and copy a
#' shared value once, and every loop can be interrupted. Every other call
#' (your own functions, function literals, `<<-`, `...`, `missing()`,
#' `tryCatch()`, `pkg::f`, `.Internal()`, ...) is evaluated by R in the
#' compiled function's own frame, where its arguments are promises as
#' usual, so `substitute()`, lazy arguments and condition handlers behave
#' as in `f`. Free names are read when the function runs, from `f`'s
#' environment: a global or closure variable changed after `compile()` is
#' seen by the next call.
#'
#' What kiln assumes, as R's byte-code compiler does: the functions of base
#' R and its recommended packages (and base's constants such as `pi` and
#' `T`) are not redefined after `compile()`. A definition that masks one
#' where `f` lives when `compile()` runs is respected: such a call goes to
#' R. kiln also assumes that a function `f` calls does not read or assign
#' `f`'s local variables by name through `parent.frame()` unless they are
#' named in the call (locals a call through R names live in the frame).
#'
#' See [supported()] for what the native code runs itself, and
#' `vignette("getting-started", package = "kiln")` for what kiln assumes.
#'
#' `compile()` prints nothing. With `verbose = TRUE`, or
#' `options(kiln.verbose = TRUE)`, it shows the translator's report and the
#' compiler's output through [message()], and builds with debug
#' information. Errors are conditions of class `kiln_error` and a class
#' naming the problem: `kiln_refused` (a construct kiln cannot compile),
#' `kiln_toolchain_error` (no working C compiler), `kiln_build_error`,
#' `kiln_dll_limit`.
#'
#' The compiled function is byte code already. [compiler::cmpfun()] would
#' compile its R code again, into R's byte code without the native code;
#' printing such a function says so, and `compile()` makes it native again.
#'
#' @param f An R function (a closure). A function `compile()` returned is
#'   returned as it is.
#' @param verbose Whether to show the translator's report and the build's
#'   output. Defaults to `getOption("kiln.verbose", FALSE)`.
#' @return A function of class `kiln_function` that runs the native code.
#' @seealso [c_source()] for the C it was built from, [cache_info()] for
#'   the cache.
#' @examples
#' \dontshow{old <- options(kiln.cache_dir = file.path(tempdir(), "kiln-example-cache"))}
#' f <- function(n) {
#'   s <- 0
#'   for (i in seq_len(n)) s <- s + i * i
#'   s
#' }
#' g <- compile(f)
#' g
#' identical(g(100L), f(100L))
#' \dontshow{options(old)}
#' @export
compile <- function(f, verbose = getOption("kiln.verbose", FALSE)) {
  if (inherits(f, "kiln_function") && !is.null(function_handle(f))) return(f)
  check_compilable(f)
  lowered <- lower_function(f)
  # Formals whose default R evaluates in the call's frame: typed code forces
  # those where R does, whatever the body calls.
  lowered$defaults <- names(Filter(function(d) !(is.symbol(d) && !nzchar(as.character(d))) &&
                                     !(is.atomic(d) && length(d) == 1L), as.list(formals(f))))
  name <- unit_name(formals(f), lowered$body)
  unit <- translate_for_driver(lowered, name, verbose)
  handle <- new_handle(unit_payload(unit, name, unit_source(unit, name), lowered))
  attach_handle(handle, verbose)
  make_wrapper(f, handle)
}

# The translator in driver mode on a lowered body; its report goes to
# message() when verbose. The report goes through a file, not a text
# connection, whose cost grows with the square of the lines written.
translate_for_driver <- function(lowered, name, verbose) {
  report <- if (isTRUE(verbose)) tempfile("kiln-report-") else nullfile()
  sink(report)
  unit <- tryCatch(translate_lowered(lowered, name), finally = sink())
  if (isTRUE(verbose)) {
    say(verbose, readLines(report, warn = FALSE))
    unlink(report)
  }
  unit
}

#' The C source of a compiled function
#'
#' @param g A function returned by [compile()].
#' @return The C translation unit `g` was built from, as one string: the
#'   translator's unit with the driver's call-site macros and trampolines.
#' @examples
#' \dontshow{old <- options(kiln.cache_dir = file.path(tempdir(), "kiln-example-cache"))}
#' g <- compile(function(x) x * 2 + 1)
#' cat(c_source(g))
#' \dontshow{options(old)}
#' @export
c_source <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle))
    kiln_abort("kiln: `g` is not a function compiled by kiln::compile()", "kiln_not_compiled")
  handle_payload(handle)$source
}

check_compilable <- function(f) {
  if (!is.function(f) || is.primitive(f))
    kiln_abort("kiln: `f` must be an R function (a closure)", "kiln_not_function")
}

# "kiln_" and 16 hex digits of the function's hash: a C identifier, the same
# for the same function and distinct for distinct ones.
unit_name <- function(formals, body) {
  text <- deparse(list(formals, body), control = c("keepInteger", "keepNA", "showAttributes",
                                                   "niceNames", "digits17"))
  paste0("kiln_", substr(text_md5(text), 1L, 16L))
}
