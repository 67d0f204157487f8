#' Translate an R function body into a C translation unit
#'
#' @param body The body of an R function: a call (such as `body(f)`), an
#'   expression vector (its first element is translated) or `NULL`.
#' @param name The name of the generated C function: a C identifier of at
#'   most 174 characters.
#' @param params Names that are always parameters of the generated function,
#'   whatever R binds them to (the formals of the function being compiled).
#' @param driver Whether the unit is for [compile()]: the structured layout
#'   (every C local declared at the top of its C function, a long body split
#'   into several C functions), empty arguments passed to R, and the
#'   visibility of the function's value kept for the wrapper.
#' @return A character string holding the translation unit, with attribute
#'   `argnames` (the C names of the parameters, in parameter order),
#'   `argsyms` (their R names), `calls` (the calls that reach R, named by
#'   their C callee) and `constants` (the R objects the unit refers to by
#'   address) and `visibility` (`"visible"`, `"invisible"` or `"dynamic"`:
#'   whether the function's value is always shown, never, or as R decides).
#' @export
translate <- function(body, name, params = NULL, driver = FALSE) {
  if (!is.null(params)) {
    if (!is.character(params)) stop("`params` must be a character vector")
    if (!is.character(name)) stop("`name` must be a character vector")
    attr(name, "params") <- params
  }
  if (isTRUE(driver)) {
    if (!is.character(name)) stop("`name` must be a character vector")
    attr(name, "driver") <- TRUE
  }
  .Call("c", body, name, PACKAGE = "kiln")
}
