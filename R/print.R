# Printing a compiled function as R prints byte code: f's code, then one
# line in place of <bytecode: ...>, then the environment when it is not the
# global one.

#' @export
print.kiln_function <- function(x, useSource = TRUE, ...) {
  code <- as.function(c(as.list(formals(x)), list(body(x))), envir = globalenv())
  if (useSource) attr(code, "srcref") <- attr(x, "srcref")
  print.default(code, useSource = useSource)
  cat(paste0(compiled_line(x), "\n"), sep = "")
  env <- environment(x)
  if (!identical(env, globalenv())) print(env)
  shown <- attributes_shown(x)
  if (length(shown)) cat(shown, sep = "\n")
  invisible(x)
}

# f's own attributes, printed after the function as R prints them: every
# attribute but the srcref, and the class without kiln's (none when kiln's
# is all there is). R prints them with the function, so they are taken as
# the lines R adds to a function holding them.
attributes_shown <- function(x) {
  attrs <- attributes(x)
  attrs$srcref <- NULL
  class <- setdiff(attrs$class, "kiln_function")
  attrs$class <- if (!identical(class, "function") && length(class)) class
  if (!length(attrs)) return(character())
  bare <- function() NULL
  environment(bare) <- globalenv()
  holder <- bare
  attributes(holder) <- attrs
  lines <- utils::capture.output(print.default(holder))
  lines[-seq_along(utils::capture.output(print.default(bare)))]
}

# <compiled by kiln; typed versions built: none>, or the number of typed
# versions built in this session and one line for each, numbered as
# c_source(g, version =) takes them:
#   <compiled by kiln; typed versions built: 1>
#     1: x = double vector, n = integer scalar
# A kiln_function whose body lost the handle (compiler::cmpfun() compiles
# the R body again and keeps the attributes) says so.
compiled_line <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle)) return("<no native code any more: compile() the function again>")
  versions <- built_versions(handle)
  if (!nrow(versions)) return("<compiled by kiln; typed versions built: none>")
  c(sprintf("<compiled by kiln; typed versions built: %d>", nrow(versions)),
    sprintf("  %d: %s", seq_len(nrow(versions)), versions$signature))
}
