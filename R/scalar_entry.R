# A loop-less body with a vector expression to fuse (sq <- function(v)
# v * v + 1) gains from its typed version only when its argument is a
# vector: called with a scalar, as sapply() and vapply() call it, its value
# is a few operations that R's byte code does as fast, and the native
# entry (.External2, the dispatcher, the signature, the frame read again)
# costs about 350 ns a call more than a byte-code call. When the first
# thing the body evaluates is a formal, that formal is forced there in R
# anyway, so g's byte code may force it first and look at it:
#   if (is.object(v)) <native> else if (length(v) == 1L) <f's body> else <native>
# A scalar runs f's body as f's byte code would, in g's frame; any other
# value runs the native code, whose signature then finds the forced value
# (an object, whose length() may be a method, runs it as before).

# The names the test is written with: each must be base's own where f
# runs (not one of f's formals or locals, nor bound by f's environment),
# so that R's compiler compiles them as it compiles them in f.
ENTRY_TEST_NAMES <- c("if", "is.object", "length", "==")

entry_names_are_base <- function(f, lowered) {
  own <- c(lowered$params, lowered$locals, lowered$env)
  all(vapply(ENTRY_TEST_NAMES, function(name) {
    !(name %in% own) &&
      identical(get0(name, envir = environment(f), inherits = TRUE), get(name, envir = baseenv()))
  }, NA))
}

# The formal the lowered body evaluates before anything else, or NULL: the
# first operand of base arithmetic, comparison, math and reductions
# (operands are evaluated left to right), through parentheses and a
# block's first statement. Walked iteratively.
first_forced_formal <- function(lowered) {
  node <- lowered$body
  for (step in seq_len(10000L)) {
    if (is.name(node)) {
      name <- as.character(node)
      return(if (nzchar(name) && name != "..." && name %in% lowered$params) name)
    }
    if (!is.call(node) || length(node) < 2L || !is.name(node[[1L]])) return(NULL)
    head <- as.character(node[[1L]])
    if (!(head %in% c("{", "(", FUSED_ELEMENTWISE, FUSED_REDUCTIONS)) || head %in% c("ifelse", "pmin", "pmax"))
      return(NULL)
    if (!is.null(names(node)) && nzchar(names(node)[[2L]])) return(NULL)
    node <- node[[2L]]
  }
  NULL
}

# Whether a formal has no default: a default is evaluated in the frame
# when first read, which the test must not move.
formal_without_default <- function(f, name) {
  identical(formals(f)[[name]], quote(expr = ))
}

# R's compiler guards each base function it inlines outside a namespace
# with a run-time check that the name still finds base's function where
# the code runs (a lookup through the frame's enclosures each call, and a
# call of whatever masks it then). The test is not f's code: its names must
# mean base's whatever is defined later, and it must cost as little as it
# can. Compiled below base's namespace, where base cannot be masked, it has
# no guards. f's body is compiled in the same code, so this is done only
# when the body compiles there exactly as in f's environment (not when R
# guards a call of the body, or f's environment binds one of its names);
# else the whole entry is compiled where f is. The comparison compiles the
# body twice more, and R's compiler takes time that grows with the square
# of the body: past this many names (where the guards' 20 ns are lost in
# the body's own time) the entry is compiled where f is.
ENTRY_BARE_MAX_NAMES <- 500L

entry_compile_env <- function(f) {
  if (length(all.names(body(f))) > ENTRY_BARE_MAX_NAMES) return(environment(f))
  bare <- new.env(parent = .BaseNamespaceEnv)
  if (identical(body_byte_code(f, bare), body_byte_code(f, environment(f)))) bare else environment(f)
}

body_byte_code <- function(f, env) {
  staged <- as.function(c(as.list(formals(f)), list(body(f))), envir = env)
  serialize(.Call(C_kiln_closure_code, suppressWarnings(compiler::cmpfun(staged))), NULL)
}

# The compiled function with the scalar test in front of f's byte code,
# or NULL when the body does not start by forcing a formal without a
# default, or R's compiler leaves the function uncompiled.
scalar_entry_wrapper <- function(f, lowered, handle) {
  formal <- first_forced_formal(lowered)
  if (is.null(formal) || !formal_without_default(f, formal) || is.null(lowered$body) ||
      !entry_names_are_base(f, lowered) || !byte_code_works() || !byte_code_small(lowered$body))
    return(NULL)
  x <- as.name(formal)
  native <- guarded_call(handle)
  entry <- call("if", call("is.object", x), native,
                call("if", call("==", call("length", x), 1L), body(f), native))
  staged <- as.function(c(as.list(formals(f)), list(entry)), envir = entry_compile_env(f))
  compiled <- suppressWarnings(compiler::cmpfun(staged))
  code <- .Call(C_kiln_closure_code, compiled)
  if (is.null(code)) return(NULL)
  code <- with_literal_units(code, lowered$body)
  code <- .Call(C_kiln_code_set_source, code, body(f))
  g <- as.function(c(as.list(formals(f)), list(code)), envir = environment(f))
  attributes(g) <- attributes(f)
  class(g) <- wrapper_class(f)
  g
}
