# Which compiled functions run R's byte code of f as their body instead of
# calling the native code. A body without a loop and without a vector
# expression the typed code fuses (see fused_candidate()) does one thing
# per operation that R's byte code does in C already (arithmetic, a call of
# R code, a method's field), so the native code has nothing to gain there,
# while its entry (.External2, the unit's dispatcher, forcing the formals
# through the evaluator) costs more than a byte-code call: bench/call_cost.R
# and bench/calls.R measure it. Such a function keeps kiln's handle (its C
# is shown by c_source(), and built only if something runs it) but runs
# f's byte code. A body with a loop calls the native code, whose typed
# versions run it where they apply, and f's byte code where none does
# (generic_byte_code()).
# `options(kiln.byte_code_bodies = FALSE)` makes every function native.

body_has_loop <- function(body) any(c("for", "while", "repeat") %in% all.names(body))

# R's byte-code compiler takes time that grows with the square of the body
# (its constant pool is searched for each new constant: 2,000 statements
# take 2.4 s, 8,000 take 41 s here), so a body with more names and calls
# than this is never handed to it; the native code, whose build is linear,
# runs it.
BYTE_CODE_MAX_NAMES <- 4000L

byte_code_small <- function(body) length(all.names(body)) <= BYTE_CODE_MAX_NAMES

keeps_byte_code <- function(f, lowered) {
  byte_code_bodies_option() && byte_code_small(lowered$body) && !visibility_differs(body(f)) &&
    (if (body_has_loop(lowered$body)) loop_never_typed(f, lowered)
     else (!fused_candidate(lowered$body) || field_of_formal(lowered$body, lowered$params)) &&
       !direct_calls_pay(f, lowered))
}

# Why explain() says a function runs its own byte code (keeps_byte_code()).
byte_code_reason <- function(lowered) {
  paste(if (body_has_loop(lowered$body))
          "a body whose loop no typed version runs (a field of a formal is assigned or a slot taken at every call) runs faster as"
        else "a body without a loop or a vector expression to fuse runs faster as",
        "byte code than as native code (`options(kiln.byte_code_bodies = FALSE)` at compile() makes it native)")
}

# Whether a body with a loop can never run typed code nor gain from the
# generic native code: a statement every call runs takes a slot of a
# formal (no typed signature has an S4 object, and a call with any other
# value stops there with R's error), and no loop grows a vector in place
# (native_growth_loops()). Such a function would pay the native entry at
# every call only to run f's byte code (generic_byte_code()); a recursive
# builder pays it at every level. So does an assignment to a field of a
# formal (`state$count <- v`: an environment, or a list R copies there); a
# field only read (`n <- p$n`) does not count, since a list or a data
# frame has a typed signature whose loops read its fields natively.
loop_never_typed <- function(f, lowered) {
  !native_growth_loops(body(f)) &&
    any(vapply(leading_statements(body(f)), never_typed_statement, NA, formals = lowered$params))
}

never_typed_statement <- function(s, formals) {
  field_of_formal(s, formals, heads = "@") ||
    (is.call(s) && (identical(s[[1L]], as.name("<-")) || identical(s[[1L]], as.name("="))) &&
       length(s) == 3L && field_of_formal(s[[2L]], formals))
}

# The statements at the top of a body that every call runs: those before
# the first one with control flow (a branch, a loop, a return, a closure,
# a handler), which may leave the body or skip what follows.
CONTROL_NAMES <- c("if", "for", "while", "repeat", "return", "break", "next", "switch", "&&", "||",
                   "function", "tryCatch", "try", "withCallingHandlers")

leading_statements <- function(body) {
  statements <- if (is.call(body) && identical(body[[1L]], as.name("{"))) as.list(body)[-1L] else list(body)
  ends <- vapply(statements, function(s) any(all.names(s) %in% CONTROL_NAMES), NA)
  statements[seq_len(if (any(ends)) which(ends)[1L] - 1L else length(statements))]
}

# R runs a small loop-less f from its source (its JIT compiles such a
# function only later, if at all), and there return() of a form whose
# value is invisible (an assignment, an if without else, a loop, a block)
# keeps the value invisible, where R's byte code makes it visible. Such a
# body stays native, which gives R's visibility.
INVISIBLE_FORMS <- c("<-", "=", "<<-", "->", "->>", "if", "{", "for", "while", "repeat")

visibility_differs <- function(body) {
  stack <- list(body)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    if (identical(node[[1L]], as.name("return")) && length(node) == 2L && is.call(node[[2L]]) &&
        is.name(node[[2L]][[1L]]) && as.character(node[[2L]][[1L]]) %in% INVISIBLE_FORMS)
      return(TRUE)
    for (k in seq_along(node)) if (is.call(node[[k]])) stack[[length(stack) + 1L]] <- node[[k]]
  }
  FALSE
}

# Whether the body takes a field of a formal (s$r, obj@x; heads says which
# forms count). Walked with an explicit stack.
field_of_formal <- function(body, formals, heads = c("$", "@")) {
  stack <- list(body)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    if (is.name(node[[1L]]) && as.character(node[[1L]]) %in% heads &&
        length(node) == 3L && is.name(node[[2L]]) && as.character(node[[2L]]) %in% formals)
      return(TRUE)
    for (k in seq_along(node)) if (is.call(node[[k]])) stack[[length(stack) + 1L]] <- node[[k]]
  }
  FALSE
}

# Where no typed version runs (a list, a data frame, a promise not yet
# forced, a signature no typed version has), kiln_run evaluates f's byte
# code in the call's frame instead of the generic native code: the
# payload's `generic`, or NULL when the generic native code runs. Measured
# shape by shape (bench/ANALYSIS.md, "Generic native code against byte
# code"), the generic native code loses to byte code in loops as well as
# outside them (a fresh R object per value, calls of R functions rebuilt
# each pass, the locals in rho once R code may see the frame), by 1.1x to
# 3x, and wins in one shape: loops that grow a vector at its end by element
# assignment, `x[[length(x) + 1]] <- v`, which the native code does in
# place (1.3x to 3.6x), and call nothing but primitives the native code
# runs itself. Such a body keeps its native code.
generic_byte_code <- function(f, lowered) {
  if (!byte_code_bodies_option() || !byte_code_small(lowered$body) ||
      visibility_differs(body(f)) || native_growth_loops(body(f)) || !byte_code_works())
    return(NULL)
  with_literal_units(.Call(C_kiln_closure_code, suppressWarnings(compiler::cmpfun(f))), lowered$body)
}

# Primitives whose native code loses where no typed version runs: a field
# of a data frame or an object goes to R (its class may have a method).
SLOW_GENERIC_PRIMITIVES <- c("$", "@")

# Whether the body's loops grow a vector at its end (assigns_past_end())
# and call only primitives of base (control forms included) outside
# SLOW_GENERIC_PRIMITIVES. Walked with an explicit stack; the flag of each
# node says whether it is under a loop.
native_growth_loops <- function(body) {
  grows <- FALSE
  stack <- list(list(body, FALSE))
  while (length(stack)) {
    top <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    node <- top[[1L]]
    if (!is.call(node)) next
    head <- node[[1L]]
    in_loop <- top[[2L]] || (is.name(head) && as.character(head) %in% c("for", "while", "repeat"))
    if (in_loop) {
      if (!native_primitive(head)) return(FALSE)
      grows <- grows || assigns_past_end(node)
    }
    for (k in seq_along(node)) if (is.call(node[[k]])) stack[[length(stack) + 1L]] <- list(node[[k]], in_loop)
  }
  grows
}

native_primitive <- function(head) {
  if (!is.name(head)) return(FALSE)
  name <- as.character(head)
  !(name %in% SLOW_GENERIC_PRIMITIVES) && exists(name, envir = baseenv(), inherits = FALSE) &&
    is.primitive(get(name, envir = baseenv()))
}

# Whether node assigns an element past the end of a vector named by its
# own length: x[[length(x) + k]] <- v or x[length(x) + k] <- v (as `<-` or
# `=`).
assigns_past_end <- function(node) {
  if (!(identical(node[[1L]], as.name("<-")) || identical(node[[1L]], as.name("="))) || length(node) != 3L)
    return(FALSE)
  target <- node[[2L]]
  if (!is.call(target) || length(target) != 3L || !is.name(target[[2L]]) ||
      !(identical(target[[1L]], as.name("[[")) || identical(target[[1L]], as.name("["))))
    return(FALSE)
  index <- target[[3L]]
  own_length <- call("length", target[[2L]])
  is.call(index) && identical(index[[1L]], as.name("+")) && length(index) == 3L &&
    (identical(index[[2L]], own_length) || identical(index[[3L]], own_length))
}

# The compiled function as f's own byte code (what compiler::cmpfun() makes
# of f) with the handle among its constants; NULL when R's compiler leaves
# f uncompiled (a body that may call browser()).
byte_code_wrapper <- function(f, handle) {
  if (!byte_code_works()) return(NULL)
  compiled <- suppressWarnings(compiler::cmpfun(f))
  if (is.null(.Call(C_kiln_closure_code, compiled))) return(NULL)
  code <- with_literal_units(.Call(C_kiln_code_with_constant, compiled, handle),
                             handle_payload(handle)$lowered$body)
  g <- as.function(c(as.list(formals(f)), list(code)), envir = environment(f))
  attributes(g) <- attributes(f)
  class(g) <- wrapper_class(f)
  g
}
