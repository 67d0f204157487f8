# Whether R code of the body can reach this function's frame: a function
# it calls may read or change the caller's locals (parent.frame(),
# sys.frames(), eval.parent(), a closure's environment), so with such a
# call in the body every local lives in the call's environment, where R
# code finds it, and where a removed or locked binding behaves as R's.
# Calls of base functions known to leave their caller's frame alone
# (arithmetic, math, the builtins and eager closures the native code calls
# with values) do not count; any other call does, a user function's
# first of all.

# Eager closures that call a function they are handed: that function may
# reach the frame (parent.frame(2), sys.frames()), do.call's call is
# evaluated in it.
HIGHER_ORDER_CLOSURES <- c("do.call", "lapply", "sapply", "vapply", "mapply", "Map", "Reduce",
                           "Filter", "outer")

# Calls R evaluates that only make a value of their unevaluated arguments.
INERT_FORMS <- c("quote", "expression", "alist")

# Notes a call of code R evaluates (a `.kiln_r` call or a formal's
# default, met by the scan of that code) that may reach the frame.
note_frame_reach <- function(call, scope) {
  if (!scope$reaches_frame && !is_frame_safe_call(call, scope) && call_reaches_frame(call, scope))
    scope$reaches_frame <- TRUE
}

# A call of a local made from a literal that leaves frames alone, or that
# literal (R/lower_literal_calls.R).
is_frame_safe_call <- function(call, scope) {
  length(scope$safe_literals) > 0L &&
    (isTRUE(call_name(call) %in% scope$safe_literals) || is_safe_literal(call, scope$safe_literal_code))
}

call_reaches_frame <- function(call, scope) {
  name <- call_name(call)
  if (is.null(name) || !nzchar(name)) return(TRUE)
  if (name %in% INERT_FORMS) return(FALSE)
  if (name == "<<-") return(is.call(call[[2L]]) && !replacement_is_native(call[[2L]], scope))
  class <- name_class(scope, name)
  if (class == "form" && name %in% c("<-", "=") && length(call) == 3L && is.call(call[[2L]]))
    return(!replacement_is_native(call[[2L]], scope))
  switch(class,
    form = FALSE,
    special = FALSE,
    call = name %in% HIGHER_ORDER_CLOSURES,
    TRUE)
}
