# Direct calls between compiled functions: a typed version that runs no R
# code gets a direct entry, which typed code calling the function reaches
# without R's closure call (src/typed/typed_direct_call.cpp). A body
# without a loop whose calls of R code are all such calls (fib, tak,
# ackermann: they call themselves) runs its native code, whose typed
# version makes the calls directly, instead of its byte code; the typed
# version is tried for its signatures as a loop's would be.

# Operators an argument of a direct call may use (ARG_HEADS in
# typed_direct_call.cpp).
DIRECT_ARG_HEADS <- c("+", "-", "*", "/", "^", "%%", "%/%", "(", "<", ">", "<=", ">=", "==", "!=",
                      "!", "&&", "||", "abs", "sqrt", "exp", "log", "floor", "ceiling", "trunc")

# The calls the lowered body hands to R: the calls inside its .kiln_r().
kiln_r_calls <- function(body) {
  found <- list()
  stack <- list(body)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    if (identical(node[[1L]], as.name(".kiln_r")) && length(node) == 2L) {
      found[[length(found) + 1L]] <- node[[2L]]
      next
    }
    for (k in seq_along(node)) if (is.call(node[[k]])) stack[[length(stack) + 1L]] <- node[[k]]
  }
  found
}

# f(a, ...) by position with f a name (not one of base's functions, which
# run R code), each argument a number, a name, an operator of such, or a
# call of f itself.
direct_call_form <- function(call, depth = 0L) {
  if (!is.call(call) || !is.name(call[[1L]]) || depth > 64L ||
      exists(as.character(call[[1L]]), envir = baseenv(), inherits = FALSE))
    return(FALSE)
  args <- as.list(call)[-1L]
  if (length(args) > 7L || (!is.null(names(args)) && any(nzchar(names(args))))) return(FALSE)
  head <- call[[1L]]
  plain <- function(a, depth) {
    if (is.name(a)) return(!identical(a, quote(...)) && nzchar(as.character(a)))
    if (is.numeric(a) || is.logical(a)) return(length(a) == 1L && is.null(attributes(a)))
    if (!is.call(a) || !is.name(a[[1L]])) return(FALSE)
    if (identical(a[[1L]], head)) return(direct_call_form(a, depth + 1L))
    if (!(as.character(a[[1L]]) %in% DIRECT_ARG_HEADS)) return(FALSE)
    inner <- as.list(a)[-1L]
    (is.null(names(inner)) || !any(nzchar(names(inner)))) && all(vapply(inner, plain, NA, depth = depth + 1L))
  }
  all(vapply(args, plain, NA, depth = depth))
}

# Whether a lowered body without a loop makes only direct-call candidates
# of its calls of R code, and at least one.
direct_recursive_body <- function(body) {
  calls <- kiln_r_calls(body)
  length(calls) > 0L && all(vapply(calls, direct_call_form, NA))
}

# Whether f, a body without a loop making only direct-call candidates,
# gains from running native: every function it calls is, as far as
# compile() can see, f itself (a name bound to a function with f's body,
# or not bound yet, as in `fib <- compile(function(n) ... fib(n - 1))`)
# or a compiled function. A call of an R function bound already would go
# through R at every call, behind the native entry's cost: such a body
# keeps its byte code.
direct_calls_pay <- function(f, lowered) {
  if (!direct_recursive_body(lowered$body)) return(FALSE)
  env <- environment(f)
  if (!is.environment(env)) return(FALSE)
  known <- all(vapply(kiln_r_calls(lowered$body), function(call) {
    fn <- get0(as.character(call[[1L]]), envir = env, mode = "function")
    is.null(fn) || identical(body(fn), body(f)) || !is.null(function_handle(fn))
  }, NA))
  known && direct_version_likely(lowered)
}

# Whether the body's typed version for double scalars would have a direct
# entry (translated only, not built): a body whose statements typed code
# cannot run (a list made of the calls' values) would pay the native entry
# only to run its byte code.
direct_version_likely <- function(lowered) {
  params <- setdiff(as.character(lowered$params), "...")
  if (length(params) != length(lowered$params) || length(params) > SIGNATURE_MAX_FORMALS) return(FALSE)
  translation <- tryCatch(.Call(C_kiln_typed_translate, lowered$body, params, typed_seen(lowered),
                                rep(3L, length(params)), typed_lazy(lowered)),
                          error = function(e) NULL)
  isTRUE(translation$direct)
}

# Whether a lowered body without a loop may get a typed version that
# callers call directly: one calling no R code (a scalar formula such as
# eval_A), or only direct-call candidates.
direct_entry_candidate <- function(body) {
  length(kiln_r_calls(body)) == 0L || direct_recursive_body(body)
}

# How many direct calls typed code has made in this session.
direct_calls_made <- function() .Call(C_kiln_direct_calls)
