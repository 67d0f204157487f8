# Normalising a function body before translation: every statement becomes a
# call the translator takes, and what the native function could not keep is
# refused. The walk keeps its own stack, so nesting depth costs no C stack.

# Where an expression stands: this decides what a bare value, a loop or a
# `return` means there.
CTX_KEEP <- 0L # not walked: a function name, a binder, a name after `$`
CTX_ARG  <- 1L # an argument of a call: any value may stand here
CTX_STMT <- 2L # a statement whose value is not used
CTX_VAL  <- 3L # the last statement of a block whose value is used
CTX_LAST <- 4L # the function's value: `return` and a trailing loop may end it
CTX_BODY <- 5L # the body of a for loop

# Calls nested inside one another that a body may have; the translator
# follows calls to the same depth.
MAX_NESTING <- 5000L

# Marks a statement that was dropped (a bare name or constant whose value no
# one uses).
DROPPED <- structure(list(), class = "kiln_dropped")
is_dropped <- function(x) inherits(x, "kiln_dropped")

is_empty_arg <- function(parts, i) identical(parts[[i]], quote(expr = ))

# What the walk learns on the way: the function's formals, its locals (every
# name it assigns or loops over), the names it calls, reads and drops, so
# that they can be checked once the whole body is known.
new_walk <- function(formal_names) {
  walk <- new.env(parent = emptyenv())
  walk$formals <- formal_names
  walk$locals <- character()
  walk$called <- list()
  walk$read <- list()
  walk$dropped <- list()
  walk
}

note_local <- function(walk, name) walk$locals <- c(walk$locals, name)
note_call <- function(walk, name, call) walk$called[[length(walk$called) + 1L]] <- list(name, call)
note_dropped <- function(walk, name, where) walk$dropped[[length(walk$dropped) + 1L]] <- list(name, where)
note_read <- function(walk, name, where) walk$read[[length(walk$read) + 1L]] <- list(name, where)

#' Normalise a function body for translation
#'
#' Rewrites a body into the form the translator compiles and refuses what it
#' cannot keep the meaning of.
#' @param body A function body.
#' @param formal_names The names of the function's formals.
#' @param env The function's environment.
#' @param defaults The function's formals, with their defaults.
#' @return The normalised body.
#' @keywords internal
#' @noRd
normalize_body <- function(body, formal_names, env = globalenv(), defaults = NULL) {
  walk <- new_walk(formal_names)
  out <- if (is.call(body)) walk_calls(body, walk) else atom_in(body, CTX_LAST, walk, body)
  check_called_names(walk)
  check_dropped_names(walk)
  check_same_bindings(walk, env)
  check_defaults(walk, defaults)
  out
}

# Post-order rewrite of a call tree with an explicit stack of frames: a frame
# is opened when its call is met and closed once all its parts are done.
walk_calls <- function(root, walk) {
  top <- open_call(root, CTX_LAST, NULL, 0L, 1L, walk)
  repeat {
    i <- top$i
    if (i > length(top$parts)) {
      value <- close_call(top)
      parent <- top$parent
      if (is.null(parent)) return(value)
      parent$parts[top$slot] <- list(value)
      top <- parent
      next
    }
    top$i <- i + 1L
    ctx <- top$child_ctx[i]
    if (ctx == CTX_KEEP) next
    child <- top$parts[[i]]
    if (is.call(child)) {
      top <- open_call(child, ctx, top, i, top$depth + 1L, walk)
    } else {
      top$parts[i] <- list(atom_in(child, ctx, walk, top$call))
    }
  }
}

# A call's function must be a plain name (a string in that place is one).
call_function_name <- function(parts, call) {
  fun <- parts[[1L]]
  if (is.character(fun) && length(fun) == 1L && !is.na(fun)) return(fun)
  if (!is.name(fun))
    refuse(shown_expr(fun), "the function of a call must be a plain name", call)
  as.character(fun)
}

# An empty argument (x[, 1], switch fall-through) is passed on as one and
# never walked.
empty_args_kept <- function(frame) {
  for (i in seq_along(frame$parts)[-1L]) {
    if (is_empty_arg(frame$parts, i)) frame$child_ctx[i] <- CTX_KEEP
  }
}

open_call <- function(call, ctx, parent, slot, depth, walk) {
  if (depth > MAX_NESTING)
    kiln_stop(sprintf("kiln cannot compile a body nested more than %d calls deep", MAX_NESTING),
              "kiln_refused")
  parts <- as.list(call)
  name <- call_function_name(parts, call)
  parts[[1L]] <- as.name(name)
  refuse_construct(name, call)
  frame <- new.env(parent = emptyenv())
  frame$call <- call
  frame$name <- name
  frame$ctx <- ctx
  frame$parent <- parent
  frame$slot <- slot
  frame$depth <- depth
  frame$i <- 2L
  frame$parts <- parts
  frame$child_ctx <- rep(CTX_ARG, length(parts))
  frame$child_ctx[1L] <- CTX_KEEP
  open_form(frame, walk)
  empty_args_kept(frame)
  frame
}

close_call <- function(frame) {
  switch(frame$name,
    "{"      = close_block(frame),
    "for"    = close_for(frame),
    "if"     = ,
    "while"  = ,
    "repeat" = ,
    "switch" = close_branches(frame),
    as.call(frame$parts))
}

# The forms with rules of their own; every other call takes its arguments as
# values and is checked against the function's own names.
open_form <- function(frame, walk) {
  switch(frame$name,
    "{"      = open_block(frame),
    "for"    = open_for(frame, walk),
    "return" = open_return(frame),
    "if"     = open_branches(frame, 3:4),
    "switch" = open_branches(frame, seq_along(frame$parts)[-(1:2)]),
    "while"  = open_loop_body(frame, 3L),
    "repeat" = open_loop_body(frame, 2L),
    "<-"     = ,
    "="      = open_assign(frame, walk),
    "$"      = ,
    "@"      = open_slot_access(frame, walk),
    note_call(walk, frame$name, frame$call))
}

# A block's statements are statements; its last one carries the block's
# value when the block's value is used.
open_block <- function(frame) {
  n <- length(frame$parts)
  if (n < 2L) return(invisible())
  frame$child_ctx[-1L] <- CTX_STMT
  if (!frame$ctx %in% c(CTX_STMT, CTX_BODY))
    frame$child_ctx[n] <- if (frame$ctx == CTX_LAST) CTX_LAST else CTX_VAL
}

# Dropped statements go; an empty block is no statement, or NULL as a value.
close_block <- function(frame) {
  kept <- Filter(Negate(is_dropped), frame$parts)
  if (length(kept) > 1L) return(as.call(kept))
  if (frame$ctx %in% c(CTX_STMT, CTX_BODY)) DROPPED else quote((NULL))
}

# The context of the branches of an if or switch: the if's own, a value
# wherever the if's value is used.
branch_ctx <- function(ctx) {
  if (ctx %in% c(CTX_STMT, CTX_BODY)) CTX_STMT else CTX_ARG
}

# if (c) a else b, switch(x, ...): the condition is a value, the branches
# stand where the form stands.
open_branches <- function(frame, branches) {
  frame$child_ctx[branches] <- branch_ctx(frame$ctx)
}

# while (c) body, repeat body: the body is a statement.
open_loop_body <- function(frame, body) {
  if (length(frame$parts) >= body) frame$child_ctx[body] <- CTX_STMT
}

# A dropped branch or body is kept as written when it is a name or a
# constant (the call then shows as R shows it), and NULL otherwise.
close_branches <- function(frame) {
  original <- as.list(frame$call)
  for (i in seq_along(frame$parts)[-1L]) {
    if (is_dropped(frame$parts[[i]]))
      frame$parts[i] <- list(if (is.call(original[[i]])) NULL else original[[i]])
  }
  as.call(frame$parts)
}

# for (var in seq) body: its value is NULL, as R's loop gives.
open_for <- function(frame, walk) {
  if (length(frame$parts) != 4L || !is.name(frame$parts[[2L]]))
    refuse("for", "a loop is written for (name in sequence) body", frame$call)
  var <- as.character(frame$parts[[2L]])
  check_variable_name(var, frame$call)
  note_local(walk, var)
  frame$child_ctx <- c(CTX_KEEP, CTX_KEEP, CTX_ARG, CTX_BODY)
}

# A loop body that is no call has no effect: `(var)` keeps it a call.
close_for <- function(frame) {
  body <- frame$parts[[4L]]
  if (is_dropped(body) || !is.call(body)) frame$parts[[4L]] <- call("(", frame$parts[[2L]])
  as.call(frame$parts)
}

# return(e) anywhere: its value is the function's.
open_return <- function(frame) {
  if (length(frame$parts) > 2L) refuse("return", "it takes at most one value", frame$call)
}

# The assigned name is a local; a replacement target (x[i], names(x), ...)
# makes its innermost object one, and its other parts are values.
open_assign <- function(frame, walk) {
  if (length(frame$parts) != 3L)
    refuse(frame$name, "an assignment takes a target and a value", frame$call)
  target <- frame$parts[[2L]]
  if (is.character(target) && length(target) == 1L && !is.na(target)) target <- as.name(target)
  if (is.name(target)) {
    check_variable_name(as.character(target), frame$call)
    note_local(walk, as.character(target))
    frame$parts[[2L]] <- target
    frame$child_ctx[2L] <- CTX_KEEP
  } else if (is.call(target)) {
    note_local(walk, replacement_object(target, frame$call))
  } else {
    refuse(frame$name, "its target must be a name or a replacement call", frame$call)
  }
}

# The name a replacement assigns in the end: x in names(x)[2] <- v.
replacement_object <- function(target, call) {
  while (is.call(target) && length(target) >= 2L) target <- target[[2L]]
  if (is.character(target) && length(target) == 1L) target <- as.name(target)
  if (!is.name(target)) refuse("<-", "a replacement must modify a named object", call)
  as.character(target)
}

# x$name and x@name take the name unevaluated: it is passed as a string.
open_slot_access <- function(frame, walk) {
  note_call(walk, frame$name, frame$call)
  if (length(frame$parts) != 3L) return(invisible())
  field <- frame$parts[[3L]]
  if (is.name(field)) frame$parts[[3L]] <- as.character(field)
  else if (!is.character(field)) refuse(frame$name, "the name after it must be a name or a string", frame$call)
  frame$child_ctx[3L] <- CTX_KEEP
}

# Constants the translator writes into C text: scalars of the four basic
# types, without attributes, and NULL.
is_writable_constant <- function(x) {
  is.null(x) || (typeof(x) %in% c("logical", "integer", "double", "character") &&
                   length(x) == 1L && is.null(attributes(x)))
}

# `...` and `..1` reach no formal: kiln refuses `...` formals.
check_variable_name <- function(name, where) {
  if (name == "..." || grepl("^[.][.][0-9]+$", name))
    refuse(name, "kiln compiles no function with `...`", where)
}

# A name or constant standing where ctx says: kept as a value, dropped as a
# statement, or grouped as (x) where it gives a block its value.
atom_in <- function(x, ctx, walk, where) {
  if (is.name(x)) check_variable_name(as.character(x), where)
  else if (!is_writable_constant(x))
    refuse(shown_expr(x), "only NULL and single logical, integer, double or character values can be constants",
           where)
  if (is.name(x) && ctx != CTX_STMT && ctx != CTX_BODY) note_read(walk, as.character(x), where)
  if (ctx == CTX_ARG) return(x)
  if (ctx %in% c(CTX_STMT, CTX_BODY)) {
    if (is.name(x)) note_dropped(walk, as.character(x), where)
    return(DROPPED)
  }
  call("(", x)
}
