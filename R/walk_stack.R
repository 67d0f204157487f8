# The explicit stacks the body walks keep, so that nesting depth costs no R
# or C stack. A walk keeps its stack in local variables (a local vector is
# changed in place; one held in an environment is copied on every change
# here) and grows it by doubling, so pushing n items costs O(n) in all.

STACK_START <- 64L

# Room for n more items above top: the three vectors, lengthened if needed.
stack_room <- function(exprs, top, n) {
  need <- top + n
  if (need <= length(exprs)) return(length(exprs))
  max(2L * length(exprs), need, STACK_START)
}

# The empty argument (x[, 1]) is a symbol no variable can hold without
# being "missing"; the walks have nothing to do with it, so it becomes NULL.
without_empty_args <- function(items) {
  for (k in which(vapply(items, is.symbol, NA))) {
    if (as.character(items[[k]]) == "") items[k] <- list(NULL)
  }
  items
}
