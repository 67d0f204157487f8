# Printing a compiled function as R prints byte code: f's code, then one
# line in place of <bytecode: ...>, then the environment when it is not the
# global one.

#' @export
print.kiln_function <- function(x, useSource = TRUE, ...) {
  code <- as.function(c(as.list(formals(x)), list(body(x))), envir = globalenv())
  if (useSource) attr(code, "srcref") <- attr(x, "srcref")
  print.default(code, useSource = useSource)
  cat(compiled_line(x), "\n", sep = "")
  env <- environment(x)
  if (!identical(env, globalenv())) print(env)
  invisible(x)
}

# <compiled by kiln; typed signatures: none>
# A kiln_function whose body lost the handle (compiler::cmpfun() compiles
# the R body again and keeps the attributes) says so.
compiled_line <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle)) return("<no native code any more: compile() the function again>")
  typed <- handle_payload(handle)$typed
  sprintf("<compiled by kiln; typed signatures: %s>",
          if (length(typed)) paste(typed, collapse = ", ") else "none")
}
