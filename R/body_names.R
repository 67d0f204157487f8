# Checks of the names a body uses, made once the whole body is walked: what
# the native code calls and reads must be what R would call and read.

# The native function calls every name through R's global environment: a
# call of a formal or local would reach another function than in R.
check_called_names <- function(walk) {
  own <- c(walk$formals, walk$locals)
  for (site in walk$called) {
    name <- site[[1L]]
    if (name %in% own) {
      what <- if (name %in% walk$formals) "a formal" else "a local variable"
      refuse(name, sprintf("it is %s of the function, and the native code would call the global `%s`",
                           what, name), site[[2L]])
    }
  }
}

# A dropped bare name still has to exist, as R would look it up.
check_dropped_names <- function(walk) {
  own <- c(walk$formals, walk$locals)
  for (site in walk$dropped) {
    name <- site[[1L]]
    if (!name %in% own && !exists(name, envir = globalenv())) unbound_error(name)
  }
}

unbound_error <- function(names) {
  kiln_stop(sprintf("kiln cannot compile: %s is neither a formal of the function nor bound in R",
                    paste0("`", names, "`", collapse = ", ")), "kiln_unbound")
}

# The native code resolves free names in R's global environment (and the
# search path behind it), where the translator found them: a function whose
# own environment binds one of them otherwise would read or call another
# object than in R.
check_same_bindings <- function(walk, env) {
  if (identical(env, globalenv())) return(invisible())
  own <- c(walk$formals, walk$locals)
  for (site in walk$read) {
    name <- site[[1L]]
    if (!name %in% own && !identical(get0(name, envir = env), get0(name, envir = globalenv())))
      refuse(name, "the function's environment binds it to another value than the global one the native code reads",
             site[[2L]])
  }
  for (site in walk$called) {
    name <- site[[1L]]
    if (!identical(get0(name, envir = env, mode = "function"), get0(name, envir = globalenv(), mode = "function")))
      refuse(name, "the function's environment binds it to another function than the global one the native code calls",
             site[[2L]])
  }
}

# The wrapper forces the formals' defaults before the native code runs, so
# a default must not read a name the body assigns (R would see the value
# assigned by then).
check_defaults <- function(walk, defaults) {
  for (i in seq_along(defaults)) {
    if (is_empty_arg(defaults, i)) next
    default <- defaults[[i]]
    name <- names(defaults)[[i]]
    if (!is.call(default) && !is.name(default)) next
    assigned <- intersect(all.vars(default), walk$locals)
    if (length(assigned))
      refuse(name, sprintf("its default reads `%s`, which the body assigns, and the native call forces it first",
                           assigned[[1L]]), default)
  }
}
