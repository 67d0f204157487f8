# The explicit stack the body walks keep, so that nesting depth costs no R
# or C stack. It doubles when full, so pushing n items costs O(n) in all.

new_stack <- function(items, mode) {
  stack <- new.env(parent = emptyenv())
  stack$exprs <- vector("list", 64L)
  stack$depths <- integer(64L)
  stack$modes <- integer(64L)
  stack$top <- 0L
  stack_push(stack, items, 1L, mode)
  stack
}

stack_push <- function(stack, items, depth, mode) {
  items <- without_empty_args(items)
  n <- length(items)
  if (n == 0L) return(invisible())
  need <- stack$top + n
  if (need > length(stack$exprs)) {
    size <- max(2L * length(stack$exprs), need)
    length(stack$exprs) <- size
    length(stack$depths) <- size
    length(stack$modes) <- size
  }
  # Pushed last first, so that items come off the stack in their order.
  idx <- stack$top + rev(seq_len(n))
  stack$exprs[idx] <- items
  stack$depths[idx] <- depth
  stack$modes[idx] <- mode
  stack$top <- need
  invisible()
}

stack_pop <- function(stack) {
  top <- stack$top
  stack$top <- top - 1L
  list(expr = stack$exprs[[top]], depth = stack$depths[[top]], mode = stack$modes[[top]])
}

# The empty argument (x[, 1]) is a symbol no variable can hold without
# being "missing"; the walks have nothing to do with it, so it becomes NULL.
without_empty_args <- function(items) {
  for (k in which(vapply(items, is.symbol, NA))) {
    if (as.character(items[[k]]) == "") items[k] <- list(NULL)
  }
  items
}
