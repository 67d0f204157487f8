# Code that R evaluates (a call handed to R, a formal's default): every name
# in it may be read or assigned by R in the call's environment, a call in
# it may reach the frame (R/lower_frame.R), and a
# break or next in it that is in no loop of its own would leave a loop of
# the function around it.

SCAN_IN_LITERAL <- -1L # inside a function literal: its loops are its own

# Notes the names of code and returns the name of the first break or next
# that would leave it ("break", "next"), or NULL.
scan_r_code <- function(code, scope) {
  escape <- NULL
  exprs <- list(code)
  depths <- 1L
  modes <- 0L
  top <- 1L
  while (top > 0L) {
    expr <- exprs[[top]]
    depth <- depths[[top]]
    mode <- modes[[top]]
    top <- top - 1L
    if (is.name(expr)) {
      name <- as.character(expr)
      set_add(scope$seen_by_r, name)
      note_frame_name(name, scope)
      next
    }
    if (is.pairlist(expr) && !is.null(expr)) {
      # a literal's formals: their defaults are code too
      children <- as.list(expr)
    } else if (is.call(expr)) {
      if (depth > MAX_NESTING) nesting_error()
      name <- call_name(expr)
      # quote(f(y)) evaluates nothing inside it: no name read, no call made.
      if (!is.null(name) && name %in% INERT_FORMS && !is_own_name(scope, name) &&
          function_origin(scope, name) == "base") next
      note_frame_reach(expr, scope)
      if (!is.null(name) && mode == 0L && name %in% c("break", "next") && is.null(escape))
        escape <- name
      if (!is.null(name) && name %in% c("<-", "=", "<<-") && length(expr) == 3L)
        note_replacement_functions(expr[[2L]], scope)
      children <- as.list(expr)
      mode <- scan_child_mode(name, mode)
      depth <- depth + 1L
    } else {
      next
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
    idx <- top + rev(seq_len(n))
    exprs[idx] <- children
    depths[idx] <- depth
    modes[idx] <- mode
    top <- top + n
  }
  escape
}

# `f(x) <- v` calls `f<-`, which R looks up from the frame: a local of
# that name (a replacement function the body defines) must be there.
note_replacement_functions <- function(target, scope) {
  while (is.call(target) && length(target) >= 2L) {
    name <- call_name(target)
    if (!is.null(name)) set_add(scope$seen_by_r, paste0(name, "<-"))
    target <- target[[2L]]
  }
}

scan_child_mode <- function(name, loops) {
  if (is.null(name) || loops == SCAN_IN_LITERAL) return(loops)
  if (name == "function") return(SCAN_IN_LITERAL)
  if (name %in% c("for", "while", "repeat")) return(loops + 1L)
  loops
}

note_names_seen <- function(code, scope) invisible(scan_r_code(code, scope))
