# Function literals of the body. R's byte code compiles a literal's body
# once, with the function, and makes each closure from that code when the
# literal runs; evaluated from its source, the literal would make a closure
# whose body R interprets. So a literal R would evaluate by itself
# (`.kiln_r(function(i, j) ...)`) is handed to R as the call
# `function`(formals, <its body as byte code>, srcref): the native code
# makes the closure from it (RC__closure), R's `function` would make the same
# one, and every closure the literal makes shares the one compiled body.
# The wrapper keeps the literal as written ("kiln.source") for the code
# that runs the body as R again.

# Whether call is a literal of base's `function` as R's parser makes it.
is_function_literal <- function(call, scope) {
  identical(call[[1L]], as.name("function")) && length(call) %in% c(3L, 4L) &&
    (is.pairlist(call[[2L]]) || is.null(call[[2L]])) && !is_own_name(scope, "function") &&
    function_origin(scope, "function") == "base"
}

# `.kiln_r(literal)` with the literal's body compiled, or wrapped as it is
# when R's compiler does not take the literal.
with_literal_code <- function(wrapped, call, scope) {
  if (!is_function_literal(call, scope) || !byte_code_works()) return(wrapped)
  # Closures of a literal typed code inlines, or that kiln compiled, get
  # the same body whichever code of the function makes them.
  code <- unit <- inline_literal_code(call, scope)
  if (is.null(code)) code <- unit <- literal_unit_code(call, scope)
  if (is.null(code)) code <- literal_body_code(call, scope)
  if (is.null(code)) return(wrapped)
  made <- call
  made[[3L]] <- code
  wrapped[[2L]] <- made
  attr(wrapped, "kiln.source") <- call
  if (!is.null(unit)) attr(wrapped, "kiln.unit") <- TRUE
  wrapped
}

# The literal's body compiled as R's compiler compiles it inside f: its
# formals and locals, then f's own (which may hide base functions the
# compiler would otherwise inline), then f's environment. The closure the
# compiled literal makes in that frame gives the code.
literal_body_code <- function(call, scope) {
  frame <- literal_frame(scope)
  made <- tryCatch(suppressWarnings(eval(compiler::compile(call, env = frame), frame)),
                   error = function(e) NULL)
  if (!is.function(made)) return(NULL)
  .Call(C_kiln_closure_code, made)
}

# An environment binding f's formals and locals (to NULL: only their names
# matter to the compiler) above f's environment, made once a lowering.
literal_frame <- function(scope) {
  if (is.null(scope$literal_frame)) {
    frame <- new.env(parent = scope$env)
    for (name in setdiff(c(scope$formals, set_names(scope$locals)), c("...", "")))
      assign(name, NULL, envir = frame)
    scope$literal_frame <- frame
  }
  scope$literal_frame
}

# Calls of the body's own functions and of user functions R evaluates in a
# loop (`.kiln_r(eval_A(i - 1, j))`, `.kiln_r(area(s))`) run as byte code of
# the call, compiled once here as R's compiler compiles the call inside f:
# R's byte code makes their arguments promises of compiled code, which the
# callee forces faster than R evaluates the source. A call outside loops
# runs once a call of f, which does not pay for compiling it (some 0.5 ms).
# The code is the wrapper's attribute "kiln.code"; what reads the lowered
# body as R code still sees the call as written.
with_call_code <- function(wrapped, call, scope) {
  if (!is_user_call(call, scope) || !byte_code_works()) return(wrapped)
  code <- tryCatch(suppressWarnings(compiler::compile(call, env = literal_frame(scope))),
                   error = function(e) NULL)
  if (typeof(code) == "bytecode") attr(wrapped, "kiln.code") <- code
  wrapped
}

# A call whose function is a name of f's own or one that reaches no
# function of base or a recommended package: every argument is then a
# promise, which R's compiler compiles as code of its own (a return(),
# break or next in it is R's call of that function, as the source's is).
is_user_call <- function(call, scope) {
  name <- call_name(call)
  if (is.null(name) || !nzchar(name) || name %in% TRANSLATOR_FORMS) return(FALSE)
  is_own_name(scope, name) || function_origin(scope, name) == ""
}
