# Calls of a local function the body itself makes from a literal
# (`eval_A <- function(i, j) 1 / (i + j)`, then `eval_A(i - 1, j)` in a
# loop) that cannot reach this function's frame. R evaluates such a call,
# but typed code then binds only the locals R code sees around it, not all
# of them (see site_reaches_frame in src/typed/typed_call.cpp), and the
# generic code keeps its other locals in C. That holds when, at every such
# call, the name is sure to hold the literal's closure and the closure's
# body calls nothing that could reach a frame:
# - the name is a local assigned once, by a statement of the body's
#   outermost block, and is not named by the statements before it (nor by
#   the formals' defaults, nor by the literal itself);
# - the literal's body and defaults call only base functions known to leave
#   their caller's frame alone, none of them shadowed by the literal's own
#   formals or locals, and use no `<<-`, no nested literal, and no frame
#   function by name;
# - nothing else in the body may reach the frame (a callee could rebind the
#   name), which the lowering confirms afterwards (lower_function).

# The names whose calls are frame-safe, or character() for none.
frame_safe_literals <- function(body, defaults, scope) {
  if (scope$reflective || !is.call(body) || !identical(body[[1L]], as.name("{"))) return(character())
  stmts <- as.list(body)[-1L]
  found <- character()
  literals <- list()
  for (k in seq_along(stmts)) {
    name <- literal_assigned(stmts[[k]], scope)
    if (is.null(name) || name %in% found) next
    before <- unlist(lapply(c(stmts[seq_len(k - 1L)], Filter(Negate(is_empty_arg), as.list(defaults))),
                            all.names))
    if (name %in% before || name %in% all.names(stmts[[k]][[3L]]) ||
        assignments_of(body, name) != 1L || !literal_is_frame_safe(stmts[[k]][[3L]], scope))
      next
    found <- c(found, name)
    literals[[length(literals) + 1L]] <- stmts[[k]][[3L]]
  }
  code <- c(list(body), Filter(Negate(is_empty_arg), as.list(defaults)))
  if (!length(found) || !rest_keeps_frame(code, found, literals, scope)) return(character())
  scope$safe_literal_code <- literals
  found
}

# The local a statement `name <- function(...) ...` assigns, or NULL.
literal_assigned <- function(stmt, scope) {
  if (!is.call(stmt) || length(stmt) != 3L || !is.name(stmt[[2L]])) return(NULL)
  head <- call_name(stmt)
  if (is.null(head) || !head %in% c("<-", "=")) return(NULL)
  value <- stmt[[3L]]
  if (!is.call(value) || !identical(value[[1L]], as.name("function"))) return(NULL)
  name <- as.character(stmt[[2L]])
  if (name %in% scope$formals || !nzchar(name)) return(NULL)
  name
}

# How many times the code assigns name (as a target down to that name, or
# a for loop's variable), literals included.
assignments_of <- function(code, name)
  sum(assignment_targets(code, c("<-", "=", "<<-", "for")) == name)

# Whether a literal's body and defaults call only what leaves frames alone.
literal_is_frame_safe <- function(literal, scope) {
  if (length(literal) < 3L) return(FALSE)
  formals <- literal[[2L]]
  code <- c(list(literal[[3L]]), Filter(Negate(is_empty_arg), as.list(formals)))
  names_used <- unlist(lapply(code, all.names))
  if (any(names_used %in% c(FRAME_FUNCTIONS, "<<-", "->>", "function", "UseMethod", "Recall")))
    return(FALSE)
  own <- c(names(formals), unlist(lapply(code, assigned_names)))
  stack <- code
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    name <- call_name(node)
    if (is.null(name) || name %in% own || call_reaches_frame(node, scope)) return(FALSE)
    stack <- c(stack, call_parts(node))
  }
  TRUE
}

# The names code assigns with `<-`, `=` or a for loop.
assigned_names <- function(code) assignment_targets(code, c("<-", "=", "for"))

# The names the assignments of code whose head is one of heads assign (the
# innermost of x[i]$a <- v), one entry per assignment, walked with a stack.
assignment_targets <- function(code, heads) {
  out <- character()
  stack <- list(code)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    head <- call_name(node)
    if (!is.null(head) && head %in% heads && length(node) >= 3L) {
      target <- node[[2L]]
      while (is.call(target) && length(target) >= 2L) target <- target[[2L]]
      if (is.name(target) || is.character(target)) out <- c(out, as.character(target))
    }
    stack <- c(stack, call_parts(node))
  }
  out
}

# Whether every call of the code but those of the frame-safe names and
# their literals leaves the frame alone (quoted code counted too: it only
# makes this stricter).
rest_keeps_frame <- function(code, safe, literals, scope) {
  stack <- code
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node) || is_safe_literal(node, literals)) next
    name <- call_name(node)
    if (is.null(name) || !(name %in% safe) && call_reaches_frame(node, scope)) return(FALSE)
    stack <- c(stack, call_parts(node))
  }
  TRUE
}

# Whether a call is the literal of a frame-safe local: making its closure
# hands the frame to nothing but that closure.
is_safe_literal <- function(call, literals) {
  if (!length(literals) || !identical(call[[1L]], as.name("function"))) return(FALSE)
  for (literal in literals) if (identical(call, literal)) return(TRUE)
  FALSE
}

# Marks R's call of a frame-safe local for the typed code.
mark_frame_safe <- function(wrapped, call, scope) {
  name <- call_name(call)
  if (!is.null(name) && name %in% scope$safe_literals) attr(wrapped, "kiln.frame_safe") <- TRUE
  wrapped
}

# The parts of a call that are calls themselves. Filter() rather than a for
# loop: a loop variable bound to an empty argument (m[, 1]) is "missing".
call_parts <- function(node) Filter(is.call, as.list(node))
