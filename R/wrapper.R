# The compiled function: a closure with f's formals and environment whose
# body is byte code for
#   .External2(<kiln's namespace>$C_kiln_run, <handle>)
# (behind a test that the namespace has it: see guarded_call)
# The namespace and the handle are constants of the code: a call looks up
# nothing by name but C_kiln_run in the namespace's hashed frame, and a
# serialized function loads kiln's namespace when it is read back. The
# code's source expression is f's body, so body(), deparse() and R's own
# fallback evaluator see f's code. A body the native code would not run
# faster is f's own byte code instead (R/byte_code_body.R).

native_call <- function(handle) {
  as.call(list(as.name(".External2"), call("$", asNamespace("kiln"), as.name("C_kiln_run")), handle))
}

# The code a compiled function runs: the native call, and, for a process
# where kiln's namespace was not there when the function was read back
# (unserialize() then puts the global environment in its place, which has
# no C_kiln_run), a clear error, or the native call through kiln's
# namespace once kiln can be loaded.
guarded_call <- function(handle) {
  call <- native_call(handle)
  routine <- call[[2L]]
  later <- native_call(handle)
  later[[2L]] <- quote(base::asNamespace("kiln")$C_kiln_run)
  bquote(if (is.null(.(routine))) {
    if (!base::requireNamespace("kiln", quietly = TRUE))
      base::stop("this function was compiled by kiln; install the kiln package to run it", call. = FALSE)
    .(later)
  } else .(call))
}

# Byte code for expr whose source expression is source.
code_with_source <- function(expr, source) {
  code <- compiler::compile(expr, env = asNamespace("kiln"))
  .Call(C_kiln_code_set_source, code, source)
}

# Whether this R runs such byte code and reports its source expression as
# the body, checked once a session; if not, compiled functions get the
# plain call as body.
byte_code_works <- function() {
  if (is.null(state$byte_code)) {
    state$byte_code <- tryCatch({
      probe <- as.function(c(alist(x = ), list(code_with_source(quote(x * 2), quote(marker(x))))),
                           envir = baseenv())
      identical(body(probe), quote(marker(x))) && identical(probe(3), 6)
    }, error = function(e) FALSE)
  }
  state$byte_code
}

make_wrapper <- function(f, handle) {
  body <- if (byte_code_works()) code_with_source(guarded_call(handle), body(f)) else native_call(handle)
  g <- as.function(c(as.list(formals(f)), list(body)), envir = environment(f))
  attributes(g) <- attributes(f)
  class(g) <- wrapper_class(f)
  g
}

# g keeps f's class behind kiln's own, so that S3 dispatch on g still
# reaches f's methods (getInitial() of a selfStart model).
wrapper_class <- function(f) {
  own <- attr(f, "class")
  if (is.null(own)) return(c("kiln_function", "function"))
  c("kiln_function", setdiff(own, "kiln_function"))
}
