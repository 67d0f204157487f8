# compile() and c_source(): from an R function to a native one, and back to
# the C it was built from.

# Parameters .Call can pass.
MAX_PARAMS <- 65L

#' Compile an R function to native code
#'
#' Translates the body of `f` into C, builds it with R's own toolchain and
#' flags (as `R CMD SHLIB` does), loads it and returns an R function with
#' `f`'s formals that calls the native code. Compiling the same function
#' again reuses the earlier build: in this session, and for functions that
#' refer to no R object by address, across sessions (under
#' `tools::R_user_dir("kiln", "cache")`).
#'
#' A body may use calls, assignments (replacement assignments included),
#' blocks, control flow (`if`/`else`, `for`, `while`, `repeat`, `break`,
#' `next`, `return` anywhere, `&&`, `||`, `switch`) and `invisible`, all
#' compiled as C control flow with R's conditions, errors and visibility.
#' Element assignments change a local that nothing else holds in place and
#' copy a shared value once; every loop can be interrupted. Constructs whose
#' meaning the native code would lose are refused with an error naming them:
#' `function`, `<<-`, `...`, and calls that need their arguments unevaluated
#' (such as `quote` or `tryCatch`). Names that are neither formals, locals
#' nor bound in R are an error.
#'
#' @param f An R function (a closure).
#' @param verbose Whether to show the translator's report and the
#'   compiler's output.
#' @return A function with `f`'s formals that runs the native code.
#' @examples
#' \dontrun{
#' f <- function(n) { s <- 0; for (i in seq_len(n)) s <- s + i * i; s }
#' g <- compile(f)
#' identical(g(100), f(100))
#' }
#' @export
compile <- function(f, verbose = FALSE) {
  check_compilable(f)
  formal_names <- names(formals(f))
  body <- normalize_body(body(f), formal_names, environment(f), formals(f))
  name <- unit_name(formals(f), body)
  report <- utils::capture.output(unit <- translate(body, name, params = formal_names, driver = TRUE))
  if (isTRUE(verbose)) writeLines(report)
  check_parameters(unit, formal_names)
  source <- unit_source(unit, name)
  object <- obtain_shared_object(source, name, attr(unit, "constants"))
  if (isTRUE(verbose)) show_build(object)
  loaded <- load_unit(object$path, site_table(attr(unit, "calls")), object$source)
  info <- list(source = object$source, unit = unit, path = object$path, dll = loaded$dll)
  make_wrapper(f, loaded$entry, attr(unit, "argsyms"), info, attr(unit, "visibility"), loaded$visible)
}

#' The C source of a compiled function
#'
#' @param g A function returned by [compile()].
#' @return The C translation unit `g` was built from, as one string: the
#'   translator's unit with the driver's call-site macros and entry point.
#' @export
c_source <- function(g) {
  info <- if (is.function(g) && !is.primitive(g)) environment(g)$.kiln
  if (is.null(info)) kiln_stop("kiln: `g` is not a function compiled by kiln::compile()")
  info$source
}

check_compilable <- function(f) {
  if (!is.function(f) || is.primitive(f)) kiln_stop("kiln: `f` must be an R function (a closure)")
  formal_names <- names(formals(f))
  if ("..." %in% formal_names)
    refuse("...", "kiln compiles no function with `...`", as.call(c(as.name("function"), list(formals(f)))))
  if (length(formal_names) > MAX_PARAMS)
    kiln_stop(sprintf("kiln: a compiled function has at most %d formals, `f` has %d",
                      MAX_PARAMS, length(formal_names)))
}

# "kiln_" and 16 hex digits of the function's hash: a C identifier, the same
# for the same function and distinct for distinct ones.
unit_name <- function(formals, body) {
  text <- deparse(list(formals, body), control = c("keepInteger", "keepNA", "showAttributes",
                                                   "niceNames", "digits17"))
  paste0("kiln_", substr(text_md5(text), 1L, 16L))
}

# Every parameter of the unit must be a formal: any other is a free name R
# does not bind.
check_parameters <- function(unit, formal_names) {
  free <- setdiff(attr(unit, "argsyms"), formal_names)
  if (length(free)) unbound_error(free)
}

# The shared object for source: the loaded or cached one with the same key,
# or a fresh build moved into the cache. list(path, source, log).
obtain_shared_object <- function(source, name, constants) {
  digest <- constants_digest(constants)
  key <- unit_key(source, digest)
  root <- cache_root(across_sessions = length(constants) == 0L)
  dir <- file.path(root, key)
  path <- entry_files(dir, name)$object
  if (!is.null(state$loaded[[path]])) return(list(path = path, source = state$loaded[[path]]$source))
  stored <- verified_entry(dir, name, key, digest)
  if (is.null(stored)) {
    if (dir.exists(dir)) unlink(dir, recursive = TRUE)
    dir <- build_unit(source, name, function(build) install_entry(build, root, key, name, digest))
    log <- attr(dir, "log")
    stored <- verified_entry(dir, name, key, digest)
    if (is.null(stored)) kiln_stop("kiln: the freshly built shared object failed its hash check")
    return(list(path = entry_files(dir, name)$object, source = stored, log = log))
  }
  list(path = path, source = stored)
}

show_build <- function(object) {
  if (is.null(object$log)) writeLines(sprintf("kiln: using the cached build %s", object$path))
  else writeLines(object$log)
}
