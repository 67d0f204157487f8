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
#' (your own functions, `<<-`, `...`, `missing()`, `tryCatch()`,
#' `pkg::f`, `.Internal()`, ...) is evaluated by R in the compiled
#' function's own frame, where its arguments are promises as usual, so
#' `substitute()`, lazy arguments and condition handlers behave as in `f`;
#' a call of another compiled function (or of `f` itself) whose arguments
#' are numbers may skip R's call when nothing it does could show. A
#' function literal makes its closure when the body runs, as in `f`: one
#' with a loop is compiled with `f`, once for every closure it makes, and
#' a call of a local one-expression literal may be computed in place after
#' checking the name still finds it. Free names are read when the function
#' runs, from `f`'s environment: a global or closure variable changed
#' after `compile()` is seen by the next call.
#'
#' What kiln assumes, as R's byte-code compiler does: the functions of base
#' R and its recommended packages (and base's constants such as `pi` and
#' `T`) are not redefined after `compile()`. A definition that masks one
#' where `f` lives when `compile()` runs is respected: such a call goes to
#' R. A function `f` calls may read, assign, remove or lock `f`'s local
#' variables through its frame (`parent.frame()`, `eval.parent()`,
#' `sys.frames()`, the environment of a closure made in `f`) as in `f`:
#' when the body calls such a function, `f`'s locals are in the frame
#' whenever it runs.
#'
#' See [supported()] for what the native code runs itself, and
#' `vignette("getting-started", package = "kiln")` for what kiln assumes.
#'
#' `compile()` prints nothing. With `verbose = TRUE`, or
#' `options(kiln.verbose = TRUE)`, it says through [message()], one line a
#' decision, how it compiled the body (where each argument and local
#' lives, which free names are read when the function runs, what runs
#' natively, which calls are R's) and the C compiler's output, and builds
#' with debug information; when the build was cached it says so in one
#' line. A call that builds a typed version then says so too: its
#' signature and the statements at which it may hand the rest of the call
#' back to R. A `verbose` or option value that is not `TRUE` or `FALSE` is
#' an error (class `kiln_argument_error` or `kiln_option_error`). Errors
#' are conditions of class `kiln_error` and a class naming the problem: `kiln_refused` (a construct kiln cannot compile),
#' `kiln_toolchain_error` (no working C compiler), `kiln_build_error`,
#' `kiln_dll_limit`.
#'
#' The compiled function is byte code already. [compiler::cmpfun()] would
#' compile its R code again, into R's byte code without the native code;
#' printing such a function says so, and `compile()` makes it native again.
#'
#' @param f An R function (a closure). A function `compile()` returned is
#'   returned as it is.
#' @param verbose `TRUE` or `FALSE`: whether to say what is decided and
#'   built. Defaults to `getOption("kiln.verbose", FALSE)`.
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
  verbose <- if (missing(verbose)) verbose_option() else verbose_argument(verbose)
  check_options()
  if (inherits(f, "kiln_function") && !is.null(function_handle(f))) return(f)
  check_compilable(f)
  lowered <- lower_function(f)
  # Formals whose default R evaluates in the call's frame: typed code forces
  # those where R does, whatever the body calls.
  lowered$defaults <- names(Filter(function(d) !(is.symbol(d) && !nzchar(as.character(d))) &&
                                     !(is.atomic(d) && length(d) == 1L), as.list(formals(f))))
  name <- unit_name(formals(f), lowered$body)
  unit <- translate_lowered(lowered, name)
  payload <- unit_payload(unit, name, unit_source(unit, name), lowered, verbose, body(f))
  payload["generic"] <- list(generic_byte_code(f, lowered))
  # A function that runs f's byte code never calls its unit: it is built
  # only if some process calls the native code (never, for that function).
  if (keeps_byte_code(f, lowered)) {
    g <- byte_code_wrapper(f, new_handle(payload))
    if (!is.null(g)) {
      say(verbose, "kiln: the body has nothing for native code to gain; it runs R's byte code")
      return(g)
    }
  }
  carry <- carry_objects_option()
  handle <- with_units_held({
    loaded <- obtain_unit(payload, verbose, report = function() compile_report(lowered, unit, name))
    if (carry) payload <- carry_object(payload, loaded)
    bind_handle(new_handle(payload), loaded)
  })
  scalar_entry(f, lowered, handle)
}

# The wrapper of a native handle: a loop-less body whose scalar calls run
# f's byte code (R/scalar_entry.R) where it applies, else the native call.
scalar_entry <- function(f, lowered, handle) {
  g <- if (is.null(handle_payload(handle)$generic) || body_has_loop(lowered$body)) NULL
       else scalar_entry_wrapper(f, lowered, handle)
  if (is.null(g)) make_wrapper(f, handle) else g
}

#' The C source of a compiled function
#'
#' The generic unit is what [compile()] built. Typed versions are built
#' when the compiled function is called: one for each new combination of
#' its arguments' types (for a body with a loop or a vector expression worth
#' fusing). `print(g)` lists the versions built in this session, numbered;
#' `version` picks one of them.
#'
#' @param g A function returned by [compile()].
#' @param version `NULL` (the default) for the generic unit, or one of the
#'   typed versions built: its number in the list `print(g)` shows, or its
#'   signature as written there (such as
#'   `"x = double vector, n = integer scalar"`).
#' @return The C translation unit as one string: for the generic unit, the
#'   translator's unit with the driver's call-site macros and trampolines;
#'   for a typed version, the typed unit as built.
#' @examples
#' \dontshow{old <- options(kiln.cache_dir = file.path(tempdir(), "kiln-example-cache"))}
#' g <- compile(function(x) x * 2 + 1)
#' cat(c_source(g))
#' h <- compile(function(x) { s <- 0; for (v in x) s <- s + v; s })
#' xs <- c(1, 2, 3)
#' h(xs) # builds a typed version for a double vector x
#' h
#' cat(c_source(h, version = 1))
#' \dontshow{options(old)}
#' @export
c_source <- function(g, version = NULL) {
  handle <- function_handle(g)
  if (is.null(handle))
    kiln_abort("kiln: `g` is not a function compiled by kiln::compile()", "kiln_not_compiled")
  payload <- handle_payload(handle)
  if (is.null(version)) return(payload$source)
  versions <- built_versions(handle)
  i <- version_index(version, versions)
  typed_translation(payload, versions$codes[[i]], key_deferred(versions$key[[i]]))$source
}

# The row of versions that `version` names, or an error saying what it may be.
version_index <- function(version, versions) {
  n <- nrow(versions)
  i <- NA_integer_
  if (is.numeric(version) && length(version) == 1L && !is.na(version) && version == round(version) &&
      version >= 1 && version <= n)
    i <- as.integer(version)
  if (is.character(version) && length(version) == 1L && !is.na(version))
    i <- match(version, versions$signature)
  if (!is.na(i)) return(i)
  what <- if (n == 0L) "`g` has no typed version built yet (they are built when it is called)"
          else paste0("the typed versions built are ", paste0(seq_len(n), ": \"", versions$signature, "\"",
                                                              collapse = ", "))
  kiln_abort(paste0("kiln: `version` must be NULL (the generic unit), the number of a typed version ",
                    "or its signature as print(g) shows them; ", what), "kiln_argument_error")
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
