# Calls of a local function the body makes from a literal whose body is a
# scalar expression of its arguments (`eval_A <- function(i, j) 1 / ((i +
# j) * (i + j + 1) / 2 + i + 1)`, then `eval_A(i, j)` in a loop). Typed
# code computes such a call as the literal's body with the arguments in
# place of its formals (src/typed/typed_inline.cpp), after checking at run
# time that the name finds, from the frame, the very closure the literal
# made (its body, its formals, the frame as its environment); any other
# value and the call is R's. A literal made beside a literal compiled by
# kiln (`times_u <- function(u) ... eval_A(i, j) ...`) is inlined in the
# latter's typed code too, checked against the frame its closure was made
# in.
#
# R would evaluate each argument as a promise when the body first needs
# it. An argument that reads only locals, formals and constants through
# base arithmetic has no effect R could tell apart from that but the
# forcing of a formal, which the inlined body does where R's body would
# force the argument; where the arithmetic would warn or fail, typed code
# hands the statement back to R before anything ran, and R calls the
# function.

# What an inlined body and its arguments may call: base arithmetic and
# math of scalars that typed code computes exactly as R.
INLINE_FUNCTIONS <- c("+", "-", "*", "/", "^", "%%", "%/%", "(", "sqrt", "exp", "abs", "floor",
                      "ceiling", "trunc", "sin", "cos", "tan")

# Bounds on what is inlined: a small body, few formals, shallow arguments.
INLINE_MAX_NAMES <- 200L
INLINE_MAX_FORMALS <- 8L
INLINE_MAX_ARG_DEPTH <- 20L

# The literals of the body's outermost block that typed code may inline,
# as a named list: name -> list(literal, code), code the literal's body as
# byte code, the one body of every closure the literal makes. The name is
# assigned once in the whole body, literals included.
inline_literals <- function(body, scope) {
  out <- list()
  if (!is.call(body) || !identical(body[[1L]], as.name("{")) || !byte_code_works()) return(out)
  stmts <- as.list(body)[-1L]
  for (k in seq_along(stmts)) {
    name <- literal_assigned(stmts[[k]], scope)
    if (is.null(name) || name %in% names(out) || assignments_of(body, name) != 1L) next
    literal <- stmts[[k]][[3L]]
    if (!literal_is_pure(literal, scope)) next
    code <- literal_memo(scope, "inline", literal, function() literal_body_code(literal, scope))
    if (typeof(code) == "bytecode") out[[name]] <- list(literal = literal, code = code)
  }
  out
}

# The code the lowering gives a literal of the body that typed code may
# inline (the same object its calls check for), or NULL for another.
inline_literal_code <- function(call, scope) {
  for (entry in scope$inline_literals) if (identical(entry$literal, call)) return(entry$code)
  NULL
}

# Whether a literal's formals have no defaults and its body is an
# expression of them through INLINE_FUNCTIONS of base that the function's
# frame does not hide.
literal_is_pure <- function(literal, scope) {
  if (length(literal) < 3L) return(FALSE)
  formals <- literal[[2L]]
  params <- names(formals)
  if (!length(params) || length(params) > INLINE_MAX_FORMALS || any(params %in% c("...", "")) ||
      !all(vapply(as.list(formals), is_empty_arg, NA)))
    return(FALSE)
  body <- literal[[3L]]
  if (length(all.names(body)) > INLINE_MAX_NAMES) return(FALSE)
  stack <- list(body)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (is.name(node)) {
      if (!as.character(node) %in% params) return(FALSE)
    } else if (is.call(node)) {
      if (!inline_call_ok(node, scope) || call_name(node) %in% params) return(FALSE)
      stack <- c(stack, as.list(node)[-1L])
    } else if (!inline_constant(node)) {
      return(FALSE)
    }
  }
  TRUE
}

# A number or a logical of length one, without attributes.
inline_constant <- function(x) {
  (is.numeric(x) || is.logical(x)) && length(x) == 1L && is.null(attributes(x))
}

# A call of one of INLINE_FUNCTIONS as base has it, with one or two
# arguments (one for math and `(`), none named or empty.
inline_call_ok <- function(node, scope) {
  name <- call_name(node)
  if (is.null(name) || !name %in% INLINE_FUNCTIONS || is_own_name(scope, name) ||
      function_origin(scope, name) != "base")
    return(FALSE)
  n <- length(node) - 1L
  arity <- if (name %in% c("+", "-")) 1:2 else if (name %in% c("*", "/", "^", "%%", "%/%")) 2L else 1L
  if (!n %in% arity) return(FALSE)
  if (!is.null(names(node)) && any(nzchar(names(node)[-1L]))) return(FALSE)
  !any(vapply(as.list(node)[-1L], is_empty_arg, NA))
}

# Whether an argument reads only the function's own names, the names of
# the function around a literal kiln compiles, and constants, through
# INLINE_FUNCTIONS.
inline_arg_ok <- function(arg, scope, depth = 0L) {
  if (depth > INLINE_MAX_ARG_DEPTH) return(FALSE)
  if (is.name(arg))
    return(!is_empty_arg(arg) && !is_dots_arg(arg) &&
             (is_own_name(scope, as.character(arg)) || as.character(arg) %in% scope$enclosing_names))
  if (is.call(arg))
    return(inline_call_ok(arg, scope) &&
             all(vapply(as.list(arg)[-1L], inline_arg_ok, NA, scope = scope, depth = depth + 1L)))
  inline_constant(arg)
}

# An argument inline_arg_ok took as the lowering would write it: the
# enclosing function's names read from the frame (free_read).
lowered_inline_arg <- function(arg, scope) {
  if (is.name(arg)) return(if (is_own_name(scope, as.character(arg))) arg else free_read(arg, scope))
  if (!is.call(arg)) return(arg)
  as.call(c(list(arg[[1L]]), lapply(as.list(arg)[-1L], lowered_inline_arg, scope = scope)))
}

# `.kiln_r(name(args))` marked for typed code to inline: the attribute
# kiln.inline is list(name, formals, body code, levels up to the literal's
# frame, the body with the arguments in place).
with_inline_literal <- function(wrapped, call, scope) {
  name <- call_name(call)
  if (is.null(name) || !nzchar(name)) return(wrapped)
  up <- 0L
  entry <- scope$inline_literals[[name]]
  if (is.null(entry)) {
    if (is_own_name(scope, name)) return(wrapped)
    entry <- scope$enclosing_inline[[name]]
    up <- 1L
  }
  if (is.null(entry)) return(wrapped)
  formals <- entry$literal[[2L]]
  args <- as.list(call)[-1L]
  if (length(args) != length(formals) || (!is.null(names(args)) && any(nzchar(names(args)))) ||
      !all(vapply(args, inline_arg_ok, NA, scope = scope)))
    return(wrapped)
  args <- lapply(args, lowered_inline_arg, scope = scope)
  names(args) <- names(formals)
  expr <- do.call(substitute, list(entry$literal[[3L]], args))
  attr(wrapped, "kiln.inline") <- list(as.name(name), formals, entry$code, up, expr)
  wrapped
}
