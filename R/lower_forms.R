# The translator's own forms in the lowering walk: where each of their parts
# stands (a statement, a value, an argument, a binder), and what a part
# that was dropped becomes when the form is closed.

open_form <- function(frame, scope) {
  n <- length(frame$parts)
  switch(frame$name,
    "{"      = open_block(frame, n),
    "<-"     = ,
    "="      = open_assignment(frame),
    "for"    = open_loop(frame, c(CTX_KEEP, CTX_KEEP, CTX_ARG, CTX_STMT), 4L),
    "while"  = open_loop(frame, c(CTX_KEEP, CTX_ARG, CTX_STMT), 2:3),
    "repeat" = open_loop(frame, c(CTX_KEEP, CTX_STMT), 2L),
    "if"     = frame$child_ctx[-(1:2)] <- branch_ctx(frame$ctx),
    "switch" = open_switch(frame, n),
    "return" = if (n == 1L) {
                 frame$parts <- list(frame$parts[[1L]], NULL)
                 frame$child_ctx <- c(CTX_KEEP, CTX_ARG)
               },
    NULL)
  invisible(frame)
}

# A branch (of if or switch) stands where the form stands: its value is
# used only when the form's is.
branch_ctx <- function(ctx) if (ctx == CTX_STMT) CTX_STMT else CTX_VAL

open_block <- function(frame, n) {
  if (n < 2L) return(invisible())
  frame$child_ctx[2:n] <- CTX_STMT
  frame$child_ctx[n] <- branch_ctx(frame$ctx)
}

# A loop's body (and a while loop's condition) is inside the loop.
open_loop <- function(frame, ctx, inside) {
  frame$child_ctx <- ctx
  frame$child_loops[inside] <- frame$child_loops[inside] + 1L
}

open_switch <- function(frame, n) {
  if (n < 3L) return(invisible())
  for (i in 3:n) {
    frame$child_ctx[i] <- if (empty_at(frame$parts, i)) CTX_KEEP else branch_ctx(frame$ctx)
  }
}

# The target is a binder; a replacement target's object is, and its index
# arguments are values lowered in place.
open_assignment <- function(frame) {
  target <- frame$parts[[2L]]
  if (is.character(target)) target <- as.name(target)
  frame$parts[[2L]] <- target
  frame$child_ctx[2L] <- if (is.call(target)) CTX_TARGET else CTX_KEEP
  if (is.call(target)) frame$target <- TRUE
}

# Closing: a dropped statement leaves its block; a dropped branch or loop
# body is NULL, so that the form keeps its shape (an empty switch
# alternative would mean falling through).
close_node <- function(frame) {
  parts <- frame$parts
  if (frame$name == "{") return(close_block(parts, frame$ctx))
  # return(x) leaves the visibility of the promise x may force, as x does.
  if (frame$name == "return" && length(parts) == 2L && is.symbol(parts[[2L]]) && !empty_at(parts, 2L)) {
    parts[[2L]] <- bare_name(parts[[2L]])
    frame$changed <- TRUE
  }
  for (i in seq_along(parts)) if (!empty_at(parts, i) && is_dropped(parts[[i]])) parts[i] <- list(NULL)
  with_source(as.call(parts), frame)
}

# A call the lowering changed carries the call as written, which is what a
# warning or error of the call shows in R ("Error in if (f(x)) 1 : ...").
with_source <- function(lowered, frame) {
  if (frame$changed) attr(lowered, "kiln.source") <- frame$call
  lowered
}

close_block <- function(parts, ctx) {
  kept <- Filter(Negate(is_dropped), parts[-1L])
  if (length(kept)) return(as.call(c(parts[1L], kept)))
  switch_ctx(ctx, NULL, quote((NULL)), DROPPED)
}
