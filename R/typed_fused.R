# Which loop-less bodies are worth a typed version: those with a vector
# expression the typed code computes in one loop where R would make a
# vector per operation, i.e. a reduction (sum(x * w)) or an element-wise
# call whose argument is another one (sqrt(x * x + 1)). A body with neither
# (x + 1, a call of R code) keeps the cheap path: its calls skip the
# signature.

FUSED_ELEMENTWISE <- c("+", "-", "*", "/", "^", "%%", "%/%", "==", "!=", "<", ">", "<=", ">=",
                       "!", "&", "|", "sqrt", "exp", "log", "sin", "cos", "tan", "abs", "floor",
                       "ceiling", "trunc", "is.na", "ifelse", "pmin", "pmax", "as.integer",
                       "as.double", "as.numeric", "rev")
FUSED_REDUCTIONS <- c("sum", "prod", "mean", "min", "max", "any", "all")

# TRUE when some call in e is a reduction of a call, or an element-wise call
# with an element-wise call among its arguments. Walked with an explicit
# stack that grows by doubling and is never shortened (a pop moves the
# top): deep and long bodies stay off R's stack, in linear time.
fused_candidate <- function(e) {
  stack <- list(e)
  top <- 1L
  while (top > 0L) {
    node <- stack[[top]]
    top <- top - 1L
    if (!is.call(node)) next
    node <- unwrap_r_call(node)
    if (!is.call(node)) next
    # A call is a linked list: its parts are taken out once. They are read
    # as parts[[k]], never bound to a variable: an empty argument
    # (switch(x, a = , ...)) is the missing argument.
    parts <- as.list(node)
    head <- parts[[1L]]
    ks <- seq_along(parts)[-1L]
    if (is.name(head)) {
      fn <- as.character(head)
      if (fn %in% FUSED_REDUCTIONS || fn %in% FUSED_ELEMENTWISE) {
        inner <- vapply(ks, function(k) elementwise_at(parts, k) || slice_at(parts, k), NA)
        fuses <- (fn %in% FUSED_REDUCTIONS && length(ks) == 1L && any(inner)) ||
          (fn %in% FUSED_ELEMENTWISE && fn != "rev" && any(inner))
        if (fuses && may_be_vector(node)) return(TRUE)
      }
    }
    for (k in seq_along(parts)) {
      if (!is.call(parts[[k]])) next
      if (top == length(stack)) length(stack) <- stack_room(stack, top, 1L)
      top <- top + 1L
      stack[[top]] <- parts[[k]]
    }
  }
  FALSE
}

# Whether part k of a call's parts is an element-wise call.
elementwise_at <- function(parts, k) {
  if (!is.call(parts[[k]])) return(FALSE)
  a <- unwrap_r_call(parts[[k]])
  is.call(a) && is.name(a[[1L]]) && as.character(a[[1L]]) %in% FUSED_ELEMENTWISE
}

# Whether part k of a call's parts is a slice typed code reads where it is:
# x[-1], x[-k], x[a:b], x[cond] with an element-wise cond, m[i, ], m[, j] or a block
# of m (m[a:b, c:d]).
slice_at <- function(parts, k) {
  a <- parts[[k]]
  if (!is.call(a) || !identical(a[[1L]], as.name("["))) return(FALSE)
  if (length(a) == 4L) {
    missing <- c(identical(a[[3L]], quote(expr = )), identical(a[[4L]], quote(expr = )))
    runs <- vapply(3:4, function(k) is.call(a[[k]]) && identical(a[[k]][[1L]], as.name(":")), NA)
    return(!all(missing) && (any(missing) || any(runs)))
  }
  if (length(a) != 3L) return(FALSE)
  index <- a[[3L]]
  identical(index, -1) || identical(index, -1L) ||
    (is.call(index) && (identical(index[[1L]], as.name(":")) ||
                        (identical(index[[1L]], as.name("-")) && length(index) == 2L))) ||
    elementwise_at(as.list(a), 3L)
}

# The call inside a marked .kiln_r() wrapper or parentheses, else e.
unwrap_r_call <- function(e) {
  while (is.call(e) && length(e) == 2L && is.call(e[[2L]]) &&
         (identical(e[[1L]], as.name("(")) ||
          (identical(e[[1L]], as.name(".kiln_r")) && isTRUE(attr(e, "kiln.base", exact = TRUE)))))
    e <- e[[2L]]
  e
}

# Base closures R evaluates (ifelse() is lazy in yes and no) that typed code
# computes element-wise: their .kiln_r() wrapper is marked when the name is
# base's in the function's scope, so that typed code may take the call.
FUSED_BASE_CLOSURES <- c("ifelse", "pmin", "pmax")

mark_fused_base <- function(wrapped, call, scope) {
  name <- call_name(call)
  if (!is.null(name) && name %in% FUSED_BASE_CLOSURES && !is_own_name(scope, name) &&
      !uses_dots(call) && function_origin(scope, name) == "base")
    attr(wrapped, "kiln.base") <- TRUE
  wrapped
}


# Whether some operand of the element-wise expression e may be a vector:
# one that is neither a constant nor a call of R code (.kiln_r()), whose
# value typed code takes as a scalar. An expression over such operands
# only (1L + check(l) + check(r)) is scalar arithmetic, which R's byte code
# does as fast, while the native entry costs about 300 ns a call more.
# Walked with an explicit stack.
may_be_vector <- function(e) {
  stack <- list(e)
  while (length(stack)) {
    node <- unwrap_r_call(stack[[length(stack)]])
    stack[[length(stack)]] <- NULL
    if (is.name(node)) return(TRUE)
    if (!is.call(node)) next
    if (identical(node[[1L]], as.name(".kiln_r"))) next
    head <- node[[1L]]
    if (!is.name(head) || !(as.character(head) %in% c(FUSED_ELEMENTWISE, FUSED_REDUCTIONS)))
      return(TRUE)
    parts <- as.list(node)[-1L]
    for (k in seq_along(parts)) {
      if (identical(parts[[k]], quote(expr = ))) next
      stack[[length(stack) + 1L]] <- parts[[k]]
    }
  }
  FALSE
}
