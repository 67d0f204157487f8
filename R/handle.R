# The handle a compiled function holds: an external pointer whose address
# is the record of the loaded unit (set in the process that loaded it) and
# whose protected value, the payload, is all another process needs to load
# or rebuild the unit. A handle read back by readRDS() or unserialize() has
# no address; kiln_run then calls attach_handle() before it runs.

PAYLOAD_VERSION <- 1L

# The payload of a translated unit:
#   version     PAYLOAD_VERSION
#   kiln        the version of kiln that made it
#   name        the unit's C name
#   source      the C source built
#   sites       the call sites, as kiln_setup takes them
#   constants   the unit's constants, in the order kiln_setup binds them
#   params      the formals the unit forces, in its parameter order
#   visibility  "visible", "invisible" or "dynamic"
#   verbose     whether the calls that build typed versions say so
#   lowered     the lowered body, formals and frame names typed versions are
#               translated from
#   original    f's body as written: what a call runs while kiln's own code
#               is loading the unit (kiln_run)
unit_payload <- function(unit, name, source, lowered = NULL, verbose = FALSE, original = NULL) {
  list(version = PAYLOAD_VERSION, kiln = as.character(getNamespaceVersion("kiln")),
       name = name, source = source, sites = site_table(attr(unit, "calls")),
       constants = as.list(attr(unit, "constants")), params = as.character(attr(unit, "argsyms")),
       visibility = unit_visibility(unit), verbose = isTRUE(verbose),
       lowered = if (!is.null(lowered)) lowered[c("body", "params", "env", "seen", "defaults")], original = original)
}

new_handle <- function(payload) .Call(C_kiln_handle_new, payload)

# The payload of a handle, checked: a handle may come from a file.
handle_payload <- function(handle) {
  p <- .Call(C_kiln_handle_payload, handle)
  fields <- c("version", "kiln", "name", "source", "sites", "constants", "params", "visibility")
  ok <- is.list(p) && all(fields %in% names(p)) && identical(p$version, PAYLOAD_VERSION) &&
    is_string(p$name) && grepl("^kiln_[0-9a-f]{16}$", p$name) && is_string(p$source) &&
    is.list(p$sites) && is.list(p$constants) && is.character(p$params) && !anyNA(p$params) &&
    is_string(p$visibility) && p$visibility %in% VISIBILITIES
  if (!ok)
    kiln_abort(paste("kiln: this compiled function's handle is damaged or was made by an",
                     "incompatible kiln; compile the R function again"), "kiln_handle_error")
  p
}

is_string <- function(x) is.character(x) && length(x) == 1L && !is.na(x)

# Binds handle to its unit, loading the unit first (from this session, the
# cache, or a fresh build from the payload's source). kiln_run calls this
# for a handle without an address. report, when given, is a function
# returning the lines that describe the translation, said before a build.
attach_handle <- function(handle, verbose = verbose_option(), report = NULL) {
  payload <- handle_payload(handle)
  with_units_held({
    unit <- obtain_unit(payload, verbose, report)
    bind_handle(handle, unit)
  })
  invisible(handle)
}

# The loaded unit for a payload: loaded in this session already, loaded
# from a verified cache entry, or built into the cache and loaded. When
# verbose, a build says what was translated and the C compiler's output; a
# cache hit says so in one line.
obtain_unit <- function(payload, verbose, report = NULL) {
  debug <- isTRUE(verbose) || debug_option()
  source <- payload$source
  name <- payload$name
  digest <- constants_digest(payload$constants)
  session_only <- is.na(digest)
  key <- if (session_only) session_key(source, payload$constants, debug) else unit_key(source, digest, debug)
  known <- state$loaded[[key]]
  if (!is.null(known)) {
    say(verbose, "kiln: cache hit: this function is built and loaded already (", known$path, ")")
    return(known)
  }
  root <- cache_root(across_sessions = !session_only)
  started <- proc.time()[["elapsed"]]
  path <- cached_object(root, key, name, source, function(dir) {
    if (carried_object_fits(payload, key)) return(install_carried_object(payload, root, key))
    if (isTRUE(verbose) && !is.null(report)) say_lines(verbose, report())
    build_with_origin(payload, function(build) install_entry(build, root, key, name, source), debug)
  })
  if (isTRUE(attr(path, "built"))) {
    say_lines(verbose, build_words(attr(path, "log"), name, proc.time()[["elapsed"]] - started))
    trim_cache(root, cache_max_bytes_option(), keep = key)
  } else {
    say(verbose, "kiln: cache hit: this function was built before; loading ", path)
  }
  attributes(path) <- NULL
  load_unit(key, path, payload, session_only, debug)
}

# build_unit, saying so when the unit was made by another version of kiln
# (whose runtime may differ from the one installed here).
build_with_origin <- function(payload, install, debug) {
  here <- as.character(getNamespaceVersion("kiln"))
  if (identical(payload$kiln, here)) return(build_unit(payload$source, payload$name, install, debug))
  tryCatch(build_unit(payload$source, payload$name, install, debug), kiln_build_error = function(e) {
    kiln_abort(sprintf(paste("kiln: this function was compiled by kiln %s and cannot be rebuilt by kiln",
                             "%s; compile the R function again."), payload$kiln, here),
               "kiln_build_error", log = e$log)
  })
}

# The handle of a compiled function, or NULL.
function_handle <- function(g) {
  if (!is.function(g)) return(NULL)
  .Call(C_kiln_function_handle, g)
}

# The loaded unit a compiled function's handle is bound to, or NULL (a
# handle read back and not called yet, or any other function).
bound_unit <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle)) return(NULL)
  for (key in ls(state$loaded, all.names = TRUE)) {
    unit <- state$loaded[[key]]
    if (.Call(C_kiln_handle_points_to, handle, unit$record)) return(unit)
  }
  NULL
}
