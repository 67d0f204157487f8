# Deciding, for one call of the body, who evaluates it: the translator as a
# form of its own ("form"), the native code with its arguments evaluated
# first ("call"), or R itself in the call's environment ("r").

# The name a call's function position gives, or NULL when it is not a
# plain name (`(function(v) v)(x)`, `pkg::f(x)`, `f()(x)`, `l$f(x)`).
call_name <- function(call) {
  fun <- call[[1L]]
  if (is.name(fun)) return(as.character(fun))
  if (is.character(fun) && length(fun) == 1L && !is.na(fun)) return(fun)
  NULL
}

# Whether an argument is `...` or `..1`: only R can pass those on.
is_dots_arg <- function(x) {
  if (!is.name(x)) return(FALSE)
  name <- as.character(x)
  startsWith(name, "..") && (name == "..." || grepl("^[.][.][0-9]+$", name))
}

# A call is a linked list: its arguments are taken out once, not by index.
# Most calls have no name among their arguments that starts with "..", so
# the pattern is matched only for those.
uses_dots <- function(call) {
  args <- as.list(call)[-1L]
  for (i in seq_along(args)) {
    if (is.symbol(args[[i]])) {
      name <- as.character(args[[i]])
      if (startsWith(name, "..") && (name == "..." || grepl("^[.][.][0-9]+$", name))) return(TRUE)
    }
  }
  FALSE
}

# Arguments a call the native code makes may have (the translator's limit);
# R takes a call with more itself.
MAX_NATIVE_ARGS <- 16L

# Who evaluates a call: what its name means is looked up once per name
# (name_class), what its shape allows (`...` among its arguments, how many
# there are, a well-formed form) is checked per call.
classify_call <- function(call, scope) {
  name <- call_name(call)
  if (is.null(name)) return("r")
  class <- if (nzchar(name)) scope$classes[[name]]
  if (is.null(class)) {
    class <- name_class(scope, name)
    if (nzchar(name)) assign(name, class, envir = scope$classes)
  }
  if (class == "r" || uses_dots(call)) return("r")
  if (class == "form") return(if (form_is_well_formed(call, name)) "form" else "r")
  if (length(call) - 1L > MAX_NATIVE_ARGS) return("r")
  if (name %in% HIGHER_ORDER_CLOSURES) scope$reaches_frame <- TRUE
  if (class == "special") return(if (slot_field_ok(call, name)) "call" else "r")
  if (forces_out_of_order(call, name, scope)) return("r")
  "call"
}

# Whether a closure called with values would see their effects in another
# order than R's: R hands it promises, which it forces in the order of its
# formals, while values are computed in the order written. Named
# arguments out of that order, two or more of which can act (a call, or a
# name that may be a promise), are then left to R.
forces_out_of_order <- function(call, name, scope) {
  args <- as.list(call)[-1L]
  if (is.null(names(args)) || sum(vapply(args, function(a) is.call(a) || is.name(a), NA)) < 2L)
    return(FALSE)
  origin <- function_origin(scope, name)
  fn <- if (nzchar(origin)) get0(name, envir = asNamespace(origin), inherits = FALSE)
  if (!is.function(fn) || is.primitive(fn)) return(FALSE)
  marks <- lapply(seq_along(args), function(k) as.name(paste0(".kiln_arg_", k)))
  names(marks) <- names(args)
  marked <- as.call(c(list(call[[1L]]), marks))
  matched <- tryCatch(match.call(fn, marked), error = function(e) NULL)
  if (is.null(matched)) return(TRUE)
  order <- match(vapply(as.list(matched)[-1L], deparse, ""), vapply(marks, deparse, ""))
  anyNA(order) || is.unsorted(order)
}

# What a call of name is, whatever its arguments: "r", "form", "call", or
# "special" (a base special that takes values once its field is checked).
name_class <- function(scope, name) {
  if (is_own_name(scope, name)) return("r")
  origin <- function_origin(scope, name)
  if (origin == "") return("r")
  if (name %in% TRANSLATOR_FORMS) return("form")
  if (origin != "base") return(if (name %in% EAGER_CLOSURES[[origin]]) "call" else "r")
  switch(typeof(get(name, envir = baseenv())),
    builtin = if (name %in% FRAME_BUILTINS) "r" else "call",
    special = if (name %in% EAGER_SPECIALS) "special" else "r",
    closure = if (name %in% EAGER_CLOSURES$base) "call" else "r",
    "r")
}

# The translator takes its forms in the shapes R's parser makes; anything
# else (a call built by R code) is evaluated by R, which gives R's error.
form_is_well_formed <- function(call, name) {
  n <- length(call) - 1L
  switch(name,
    "for"    = n == 3L && is.name(call[[2L]]),
    "while"  = n == 2L,
    "repeat" = n == 1L,
    "if"     = n == 2L || n == 3L,
    "&&"     = ,
    "||"     = n == 2L,
    "return" = n <= 1L,
    "break"  = ,
    "next"   = n == 0L,
    "switch" = n >= 1L,
    "<-"     = ,
    "="      = n == 2L && assignment_target_ok(call[[2L]]),
    "("      = n == 1L,
    TRUE)
}

# `$` and `@` take a name or a string after them.
slot_field_ok <- function(call, name) {
  if (!name %in% c("$", "@")) return(TRUE)
  length(call) == 3L && (is.name(call[[3L]]) || (is.character(call[[3L]]) && length(call[[3L]]) == 1L))
}

# A target the translator assigns: a name, or a replacement call down to a
# name (x[i], names(x)[2], x$a).
assignment_target_ok <- function(target) {
  if (is.name(target)) return(!is_dots_arg(target) && !identical(target, quote(expr = )))
  if (is.character(target)) return(length(target) == 1L && !is.na(target))
  while (is.call(target)) {
    if (is.null(call_name(target)) || length(target) < 2L) return(FALSE)
    target <- target[[2L]]
  }
  is.name(target) || (is.character(target) && length(target) == 1L && !is.na(target))
}

# A replacement assignment runs `f<-` for every level of its target and `f`
# for every level but the outermost: the native code takes it when all of
# them are base builtins or base specials that take values.
replacement_is_native <- function(target, scope) {
  outer <- TRUE
  while (is.call(target)) {
    name <- call_name(target)
    if (!native_base_function(scope, paste0(name, "<-"))) return(FALSE)
    if (!outer && !native_base_function(scope, name)) return(FALSE)
    if (uses_dots(target)) return(FALSE)
    outer <- FALSE
    target <- target[[2L]]
  }
  TRUE
}

native_base_function <- function(scope, name) {
  if (is_own_name(scope, name) || function_origin(scope, name) != "base") return(FALSE)
  type <- typeof(get(name, envir = baseenv()))
  type == "builtin" || (type == "special" && name %in% EAGER_SPECIALS)
}
