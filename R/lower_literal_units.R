# Function literals whose body kiln runs faster than R's byte code (a
# loop): the literal's body is compiled by kiln when the function around it
# is, once, and every closure the literal makes at run time has that one
# compiled body (its handle, its typed versions, its cache entry), the
# literal's formals and the frame as its environment. A free name of the
# literal (`n`, `eval_A` in `times_u <- function(u) ...`) is read when it
# runs, from the frame it was made in, as R reads it.

# Literals inside literals are compiled down to this depth; deeper ones
# keep R's byte code.
MAX_LITERAL_DEPTH <- 2L

# A function standing for each name of the enclosing function in the
# environment a literal is compiled in: any call of such a name is one of
# user code (R's), whatever the name holds when the code runs, and no base
# function or constant that it masks is taken as base's.
literal_stand_in <- function(...) NULL

# The byte code of the literal's closure compiled by kiln, or NULL when
# the literal keeps R's byte code (no loop, too deep, not compilable).
literal_unit_code <- function(call, scope) {
  depth <- if (is.null(state$literal_depth)) 0L else state$literal_depth
  if (depth >= MAX_LITERAL_DEPTH || !literal_has_loop(call[[3L]])) return(NULL)
  literal_memo(scope, "unit", call, function() literal_unit_build(call, scope, depth))
}

# What a lowering made of a literal, made once for every lowering of the
# same function (lower_function lowers a body again when its calls of
# literals turn out not to be frame-safe): the literals inlined and their
# calls' checks keep referring to the same code, and a literal is compiled
# once. kind tells the uses apart; make() gives the code (or NULL).
literal_memo <- function(scope, kind, literal, make) {
  memo <- scope$memo
  if (!is.environment(memo)) return(make())
  for (entry in memo[[kind]]) if (identical(entry$literal, literal)) return(entry$code)
  code <- make()
  memo[[kind]] <- c(memo[[kind]], list(list(literal = literal, code = code)))
  code
}

# Compiles the literal as a function of its own (see literal_function).
literal_unit_build <- function(call, scope, depth) {
  f <- literal_function(call, scope)
  if (is.null(f)) return(NULL)
  state$literal_depth <- depth + 1L
  on.exit(state$literal_depth <- depth)
  old <- list(state$enclosing_inline, state$enclosing_names)
  state$enclosing_inline <- scope$inline_literals
  state$enclosing_names <- setdiff(own_names(scope), c("...", ""))
  on.exit({
    state$enclosing_inline <- old[[1L]]
    state$enclosing_names <- old[[2L]]
  }, add = TRUE)
  g <- tryCatch(compile(f, verbose = FALSE), error = function(e) NULL)
  if (is.null(g)) return(NULL)
  .Call(C_kiln_closure_code, g)
}

# The literal as a closure whose environment sees the enclosing function's
# formals and locals as functions of user code, above that function's
# environment: lowered there, the literal's body reads them at run time.
literal_function <- function(call, scope) {
  formals <- call[[2L]]
  if (!is.null(formals) && !is.pairlist(formals)) return(NULL)
  env <- new.env(parent = scope$env)
  for (name in setdiff(own_names(scope), c("...", ""))) assign(name, literal_stand_in, envir = env)
  f <- tryCatch(eval(call("function", formals, call[[3L]]), env), error = function(e) NULL)
  if (!is.function(f)) return(NULL)
  f
}

# Whether code runs a loop of its own (not one of a literal inside it),
# walked with a stack.
literal_has_loop <- function(code) {
  stack <- list(code)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    name <- call_name(node)
    if (!is.null(name)) {
      if (name %in% c("for", "while", "repeat")) return(TRUE)
      if (name %in% c("function", "quote")) next
    }
    stack <- c(stack, call_parts(node))
  }
  FALSE
}

# The literals of lowered code kiln compiled (marked "kiln.unit" by
# with_literal_code), as list(formals, body as written, kiln's code); the
# code R evaluates is not entered.
literal_units <- function(lowered) {
  units <- list()
  stack <- list(lowered)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    if (identical(node[[1L]], R_CALL)) {
      if (isTRUE(attr(node, "kiln.unit", exact = TRUE)))
        units[[length(units) + 1L]] <- list(node[[2L]][[2L]], attr(node, "kiln.source", exact = TRUE)[[3L]],
                                            node[[2L]][[3L]])
      next
    }
    stack <- c(stack, call_parts(node))
  }
  units
}

# Byte code R's compiler made of code whose lowering is lowered, with
# kiln's compiled body in every closure a literal kiln compiled makes.
with_literal_units <- function(code, lowered) {
  if (typeof(code) != "bytecode") return(code)
  units <- literal_units(lowered)
  if (!length(units)) return(code)
  .Call(C_kiln_code_swap_literals, code, units)
}

# A free name of a literal kiln compiles that is one of the enclosing
# function's names, as an argument: `.kiln_r((n))`, which typed code reads
# from the frame (src/typed/typed_free.cpp) where it would otherwise hand
# the statement to R; R's code reads the name as written (kiln.source).
free_read <- function(x, scope) {
  if (!length(scope$enclosing_names) || !as.character(x) %in% scope$enclosing_names) return(x)
  wrapped <- call(".kiln_r", call("(", x))
  attr(wrapped, "kiln.source") <- x
  attr(wrapped, "kiln.free") <- TRUE
  wrapped
}
