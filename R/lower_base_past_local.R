# A call of c() whose name is also one of f's locals or formals (a counter
# named `c`, then `c(a, b)`). R's lookup of the function skips a binding
# that is not a function, so the call reaches base's c() whenever that name
# holds a number: the lowering hands it to R (the name could hold a
# function), and marks it, so that typed code, where the name is one of its
# typed locals (numbers or strings, never functions), may take it as
# base's c().
mark_base_past_local <- function(wrapped, call, scope) {
  name <- call_name(call)
  if (identical(name, "c") && is_own_name(scope, name) && !uses_dots(call) &&
      function_origin(scope, name) == "base")
    attr(wrapped, "kiln.base_past_local") <- TRUE
  wrapped
}
