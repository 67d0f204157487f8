#' Translate an R function body into a C translation unit
#'
#' The translator as written for direct use: free names bound in R become
#' constants of the unit, unbound ones become parameters. [compile()] uses
#' it in driver mode.
#'
#' @param body The body of an R function: a call (such as `body(f)`), an
#'   expression vector (its first element is translated) or `NULL`.
#' @param name The name of the generated C function: a C identifier of at
#'   most 174 characters.
#' @param params Names that are always parameters of the generated function,
#'   whatever R binds them to (the formals of the function being compiled).
#' @param driver Whether to translate for [compile()]: the structured layout
#'   (every C local declared at the top of its C function, a long body split
#'   into several C functions), and a text that holds no address: its
#'   constants are statics that the unit's `kiln_setup()` binds, in order,
#'   from the list it is given, and the initialisers run there too.
#' @return A character string holding the translation unit, with attribute
#'   `argnames` (the C names of the parameters, in parameter order),
#'   `argsyms` (their R names), `calls` (the calls that reach R, named by
#'   their C callee), `constants` (the R objects the unit refers to, named
#'   by C name) and `visibility` (`"visible"`, `"invisible"` or
#'   `"dynamic"`: whether the function's value is always shown, never, or as
#'   R decides). The translator reports its decisions through [message()],
#'   one message a line (`suppressMessages()` silences them): the argument
#'   report of each call, what each name was taken for, the named constants
#'   with their addresses, and the calls it has no native form for.
#' @examples
#' unit <- translate(quote(x * 2 + 1), "times_two")
#' unit <- suppressMessages(translate(quote(x * 2 + 1), "times_two"))
#' cat(unit)
#' attr(unit, "argsyms")
#' @export
translate <- function(body, name, params = NULL, driver = FALSE) {
  if (!is.null(params) || !isFALSE(driver)) {
    if (!is.null(params) && !is.character(params)) stop("`params` must be a character vector")
    if (!is.character(name)) stop("`name` must be a character vector")
    if (!isTRUE(driver) && !isFALSE(driver)) stop("`driver` must be TRUE or FALSE")
    attr(name, "params") <- params
    if (driver) attr(name, "driver") <- TRUE
  }
  # The translator pushes its report's texts into `report` as it decides;
  # they are shown once it returns, or stops with an error.
  report <- new.env(parent = emptyenv())
  if (is.character(name)) attr(name, "report") <- report # else the translator refuses name
  on.exit(show_report(report))
  .Call(C_c, body, name)
}

# The translator's report, a line a message, as the console would show it.
show_report <- function(report) {
  pieces <- unlist(rev(as.list(report$pieces)))
  if (is.null(pieces)) return(invisible())
  for (line in strsplit(paste(pieces, collapse = ""), "\n", fixed = TRUE)[[1L]]) message(line)
  invisible()
}
