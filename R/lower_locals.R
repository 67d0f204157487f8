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
  if (!is.call(body)) {
    if (is.name(body)) note_frame_name(as.character(body), scope)
    return(invisible(scope))
  }
  while (top > 0L) {
    expr <- exprs[[top]]
    depth <- depths[[top]]
    mode <- modes[[top]]
    top <- top - 1L
    if (depth > MAX_NESTING) nesting_error()
    if (mode == WALK_LITERAL) {
      children <- as.list(expr)
    } else {
      walk <- local_children(expr, scope)
      children <- walk$children
      mode <- walk$mode
    }
    children <- child_calls(children, scope)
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

# The children a walk goes on with: its calls. The names among them are
# noted here, at once (the empty argument is a name no frame function has);
# constants have nothing to note.
child_calls <- function(children, scope) {
  if (!length(children)) return(children)
  types <- vapply(children, typeof, "")
  symbols <- types == "symbol"
  if (any(symbols)) {
    names <- vapply(children[symbols], as.character, "")
    if (any(names %in% FRAME_FUNCTIONS)) scope$reflective <- TRUE
  }
  children[types == "language"]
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
  if (is.null(name)) return(list(children = parts, mode = WALK_CODE))
  children <- parts[-1L]
  if (name %in% WALK_SPECIAL_NAMES) {
    note_frame_name(name, scope)
    if (name %in% QUOTING_FORMS) {
      children <- list()
    } else if (name == "function") {
      return(list(children = children, mode = WALK_LITERAL))
    } else if ((name == "<-" || name == "=") && length(parts) == 3L) {
      note_target(parts[[2L]], scope)
      children <- c(target_children(parts[[2L]]), parts[3L])
    } else if (name == "for" && length(parts) == 4L && is.name(parts[[2L]])) {
      set_add(scope$locals, as.character(parts[[2L]]))
      children <- parts[3:4]
    }
  }
  list(children = children, mode = WALK_CODE)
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
