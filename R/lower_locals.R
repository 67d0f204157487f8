# The first walk of a body: every name it assigns (its locals, as R makes
# them in the call's environment), and whether it can reach its own frame.
# The walk keeps its own stack. Function literals have their own locals:
# inside one only the names that reach frames count, since they can reach
# this function's frame through the literal's environment.

WALK_CODE    <- 0L # code of this function
WALK_LITERAL <- 1L # inside a function literal: only frame-reaching names

collect_locals <- function(body, scope) {
  exprs <- list(body)
  depths <- 1L
  modes <- WALK_CODE
  top <- 1L
  while (top > 0L) {
    expr <- exprs[[top]]
    depth <- depths[[top]]
    mode <- modes[[top]]
    top <- top - 1L
    if (is.name(expr)) {
      note_frame_name(as.character(expr), scope)
      next
    }
    if (!is.call(expr)) next
    if (depth > MAX_NESTING) nesting_error()
    if (mode == WALK_LITERAL) {
      children <- as.list(expr)
    } else {
      walk <- local_children(expr, scope)
      children <- walk$children
      mode <- walk$mode
    }
    children <- without_empty_args(children)
    n <- length(children)
    if (n == 0L) next
    size <- stack_room(exprs, top, n)
    if (size > length(exprs)) {
      length(exprs) <- size
      length(depths) <- size
      length(modes) <- size
    }
    # Pushed last first, so that children come off the stack in their order.
    idx <- top + rev(seq_len(n))
    exprs[idx] <- children
    depths[idx] <- depth + 1L
    modes[idx] <- mode
    top <- top + n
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
