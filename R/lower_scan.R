# Code that R evaluates (a call handed to R, a formal's default): every name
# in it may be read or assigned by R in the call's environment, and a
# break or next in it that is in no loop of its own would leave a loop of
# the function around it.

SCAN_IN_LITERAL <- -1L # inside a function literal: its loops are its own

# Notes the names of code and returns the name of the first break or next
# that would leave it ("break", "next"), or NULL.
scan_r_code <- function(code, scope) {
  escape <- NULL
  stack <- new_stack(list(code), 0L)
  while (stack$top > 0L) {
    item <- stack_pop(stack)
    expr <- item$expr
    if (is.name(expr)) {
      name <- as.character(expr)
      set_add(scope$seen_by_r, name)
      note_frame_name(name, scope)
      next
    }
    if (is.pairlist(expr) && !is.null(expr)) {
      # a literal's formals: their defaults are code too
      stack_push(stack, as.list(expr), item$depth, item$mode)
      next
    }
    if (!is.call(expr)) next
    if (item$depth > MAX_NESTING) nesting_error()
    name <- call_name(expr)
    loops <- item$mode
    if (!is.null(name) && loops == 0L && name %in% c("break", "next") && is.null(escape))
      escape <- name
    stack_push(stack, as.list(expr), item$depth + 1L, scan_child_mode(name, loops))
  }
  escape
}

scan_child_mode <- function(name, loops) {
  if (is.null(name) || loops == SCAN_IN_LITERAL) return(loops)
  if (name == "function") return(SCAN_IN_LITERAL)
  if (name %in% c("for", "while", "repeat")) return(loops + 1L)
  loops
}

note_names_seen <- function(code, scope) invisible(scan_r_code(code, scope))
