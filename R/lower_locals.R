# The first walk of a body: every name it assigns (its locals, as R makes
# them in the call's environment), and whether it can reach its own frame.
# The walk keeps its own stack. Function literals have their own locals:
# inside one only the names that reach frames count, since they can reach
# this function's frame through the literal's environment.

WALK_CODE    <- 0L # code of this function
WALK_LITERAL <- 1L # inside a function literal: only frame-reaching names

collect_locals <- function(body, scope) {
  stack <- new_stack(list(body), WALK_CODE)
  while (stack$top > 0L) {
    item <- stack_pop(stack)
    expr <- item$expr
    if (is.name(expr)) {
      note_frame_name(as.character(expr), scope)
    } else if (is.call(expr)) {
      if (item$depth > MAX_NESTING) nesting_error()
      if (item$mode == WALK_LITERAL) {
        stack_push(stack, as.list(expr), item$depth + 1L, WALK_LITERAL)
      } else {
        walk <- local_children(expr, scope)
        stack_push(stack, walk$children, item$depth + 1L, walk$mode)
      }
    }
  }
  invisible(scope)
}

nesting_error <- function() {
  kiln_abort(sprintf(paste("kiln cannot compile a body nested more than %d calls deep; split it",
                           "into functions, or build the call with fewer levels"), MAX_NESTING),
             "kiln_refused")
}

note_frame_name <- function(name, scope) {
  if (name %in% FRAME_FUNCTIONS) scope$reflective <- TRUE
}

# The parts of a call the walk goes on with, and how, after noting what
# the call itself assigns.
local_children <- function(call, scope) {
  name <- call_name(call)
  parts <- as.list(call)
  code <- function(children) list(children = children, mode = WALK_CODE)
  if (is.null(name)) return(code(parts))
  note_frame_name(name, scope)
  if (name %in% QUOTING_FORMS) return(code(list()))
  if (name == "function") return(list(children = parts[-1L], mode = WALK_LITERAL))
  if (name %in% c("<-", "=") && length(parts) == 3L) {
    note_target(parts[[2L]], scope)
    return(code(c(target_children(parts[[2L]]), parts[3L])))
  }
  if (name == "for" && length(parts) == 4L && is.name(parts[[2L]])) {
    set_add(scope$locals, as.character(parts[[2L]]))
    return(code(parts[3:4]))
  }
  code(parts[-1L])
}

# The name an assignment target binds: x in x, "x", x[i], names(x)[2].
note_target <- function(target, scope) {
  while (is.call(target) && length(target) >= 2L) target <- target[[2L]]
  if (is.character(target) && length(target) == 1L && !is.na(target)) target <- as.name(target)
  if (is.name(target) && !identical(target, quote(expr = )))
    set_add(scope$locals, as.character(target))
}

# What a replacement target evaluates besides its object: the index
# arguments of every level (x[i + 1] evaluates i + 1).
target_children <- function(target) {
  out <- list()
  while (is.call(target) && length(target) >= 2L) {
    if (length(target) > 2L) out <- c(out, as.list(target)[-(1:2)])
    target <- target[[2L]]
  }
  out
}
