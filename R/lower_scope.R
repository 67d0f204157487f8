# What the lowering knows of the function it lowers: its formals and
# locals, the names R code sees, and what a free name means in the
# function's own environment (looked up once per name).

# A set of names: an environment used as a hash set.
new_set <- function() new.env(hash = TRUE, parent = emptyenv())
set_add <- function(set, name) assign(name, TRUE, envir = set)
set_has <- function(set, name) exists(name, envir = set, inherits = FALSE)
set_names <- function(set) sort(ls(set, all.names = TRUE, sorted = FALSE))

new_scope <- function(f) {
  scope <- new.env(parent = emptyenv())
  scope$env <- environment(f)
  scope$formals <- names(formals(f))
  scope$locals <- new_set()
  scope$seen_by_r <- new_set()
  scope$reflective <- FALSE
  scope$reaches_frame <- FALSE
  scope$safe_literals <- character() # locals whose calls cannot reach the frame
  scope$safe_literal_code <- list()  # the literals they are made from
  scope$functions <- new.env(hash = TRUE, parent = emptyenv()) # name -> where its function is from
  scope$constants <- new.env(hash = TRUE, parent = emptyenv()) # name -> list(value) or NULL
  scope$classes <- new.env(hash = TRUE, parent = emptyenv())   # name -> its name_class()
  scope
}

is_own_name <- function(scope, name) name %in% scope$formals || set_has(scope$locals, name)

# The package whose own function a call of `name` reaches from the
# function's environment, as R's lookup of a function finds it ("base",
# "stats", ...), or "" when it reaches something else or nothing.
function_origin <- function(scope, name) {
  known <- scope$functions[[name]]
  if (!is.null(known)) return(known)
  fn <- lookup_function(scope$env, name)
  origin <- ""
  if (!is.null(fn)) {
    for (pkg in c("base", names(EAGER_CLOSURES))) {
      ns <- asNamespace(pkg)
      if (exists(name, envir = ns, inherits = FALSE) && identical(fn, get(name, envir = ns))) {
        origin <- pkg
        break
      }
    }
  }
  assign(name, origin, envir = scope$functions)
  origin
}

# The value of a base constant the function's environment does not mask,
# as list(value), or NULL for any other name.
folded_constant <- function(scope, name) {
  if (!name %in% BASE_CONSTANTS) return(NULL)
  if (exists(name, envir = scope$constants, inherits = FALSE)) return(scope$constants[[name]])
  value <- get0(name, envir = scope$env, inherits = TRUE)
  folded <- if (identical(value, get(name, envir = baseenv())) &&
                binding_is_base(scope$env, name)) list(value) else NULL
  assign(name, folded, envir = scope$constants)
  folded
}

# Whether the first binding of name seen from env is base's own.
binding_is_base <- function(env, name) {
  while (!identical(env, emptyenv())) {
    if (exists(name, envir = env, inherits = FALSE))
      return(identical(env, baseenv()) || identical(env, .BaseNamespaceEnv))
    env <- parent.env(env)
  }
  FALSE
}

# The function a call of name reaches from env, as R's lookup finds it
# (bindings that are no function are passed over), or NULL. An active
# binding on the way is not called: what it gives is known only when the
# code runs, so the call is left to R then.
lookup_function <- function(env, name) {
  while (!identical(env, emptyenv())) {
    if (exists(name, envir = env, inherits = FALSE)) {
      if (bindingIsActive(name, env)) return(NULL)
      value <- get(name, envir = env, inherits = FALSE)
      if (is.function(value)) return(value)
    }
    env <- parent.env(env)
  }
  NULL
}
