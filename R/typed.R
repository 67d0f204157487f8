# Typed versions: for a call whose formals are all plain logical, integer
# or double scalars or vectors, kiln_run asks build_typed() once per new
# signature for a version specialised on those types. It is translated from
# the lowered body the payload keeps, built (or found in the cache on disk,
# keyed also by the signature), loaded and recorded in the unit's record;
# a body outside the typed subset, or a failed build, records the signature
# as generic so that it is never tried again.

# A formal's code: 1 logical, 2 integer, 3 double, plus 4 for a vector or
# 12 for a matrix; a character scalar is 8, a character vector 12.
SIGNATURE_NAMES <- c("logical", "integer", "double")

# The key kiln_run computes: four bits a formal.
signature_key <- function(codes) {
  as.integer(sum(as.numeric(codes) * 16^(seq_along(codes) - 1L)))
}

# Readable signatures, e.g. "double vector, integer scalar".
describe_signature <- function(codes) {
  if (!length(codes)) return("(no formals)")
  string <- bitwAnd(codes, 3L) == 0L
  type <- ifelse(string, "character", SIGNATURE_NAMES[pmax(bitwAnd(codes, 3L), 1L)])
  shape <- ifelse(string, ifelse(bitwAnd(codes, 4L) > 0L, "vector", "scalar"),
                  ifelse(bitwAnd(codes, 8L) > 0L, "matrix", ifelse(bitwAnd(codes, 4L) > 0L, "vector", "scalar")))
  paste(type, shape, collapse = ", ")
}

signature_codes <- function(key, n) {
  vapply(seq_len(n) - 1L, function(i) bitwAnd(bitwShiftR(key, 4L * i), 15L), 0L)
}

# Called by kiln_run; records the version (or the signature as generic) and
# signals nothing: a version that cannot be had is the generic code.
build_typed <- function(handle, codes) {
  # A body without a loop or a vector expression worth fusing runs the
  # generic code whatever its signature: its calls then skip reading one.
  lowered <- handle_payload(handle)$lowered
  if (!is.null(lowered) && !any(c("for", "while", "repeat") %in% all.names(lowered$body)) &&
      !fused_candidate(lowered$body)) {
    tryCatch(.Call(C_kiln_typed_off, handle), error = function(e) NULL)
    return(invisible())
  }
  key <- signature_key(codes)
  version <- tryCatch(suppressWarnings(typed_version(handle, codes)), error = function(e) NULL)
  tryCatch(.Call(C_kiln_typed_add, handle, key, version$entry, version$visible),
           error = function(e) NULL)
  invisible()
}

# The loaded typed version of a signature: list(entry, visible), or NULL
# when the body is not typed for it.
typed_version <- function(handle, codes) {
  payload <- handle_payload(handle)
  lowered <- payload$lowered
  if (is.null(lowered) || length(codes) != length(lowered$params)) return(NULL)
  # A payload without the defaults (an older one) has every formal forced
  # at its first read.
  lazy <- if ("defaults" %in% names(lowered)) lowered$params %in% lowered$defaults else rep(TRUE, length(codes))
  translation <- .Call(C_kiln_typed_translate, lowered$body, as.character(lowered$params),
                       as.character(lowered$env), as.integer(codes), lazy)
  if (is.null(translation)) return(NULL)
  name <- paste0(payload$name, "_t", signature_key(codes))
  source <- paste0(translation$code, typed_unload_trampoline(name))
  loaded <- obtain_typed(source, name, codes)
  unit <- handle_unit(handle)
  if (!is.null(unit)) unit$typed_keys <- c(unit$typed_keys, loaded$key)
  info <- list(body = lowered$body, points = translation$points, sites = lapply(translation$sites, unlower),
               site_paths = translation$site_paths, draw_paths = translation$draw_paths)
  .Call(C_kiln_unit_setup, getNativeSymbolInfo("kiln_typed_setup", loaded$dll)$address, NULL, info)
  list(entry = getNativeSymbolInfo("kiln_typed_entry", loaded$dll)$address,
       visible = getNativeSymbolInfo("kiln_typed_visible", loaded$dll)$address)
}

# R unloads the typed unit's info with it.
typed_unload_trampoline <- function(name) {
  sprintf(paste0("\nvoid R_unload_%s(DllInfo *dll) {\n  (void) dll;\n",
                 "  if (kiln_typed_info != NULL) R_ReleaseObject(kiln_typed_info);\n",
                 "  kiln_typed_info = NULL;\n}\n"), check_c_identifier(name))
}

# The key of a typed unit in the cache: its source, its signature, and what
# the generic unit's key holds besides.
typed_key <- function(source, codes, debug) {
  text_md5(c(source, "typed", paste(codes, collapse = ","), if (debug) "debug" else "plain",
             runtime_md5(), build_config_md5(), R.version.string, R.version$platform))
}

# Typed units loaded in this session, by key: list(key, path, dll, users).
typed_units <- function() {
  if (is.null(state$typed_units)) state$typed_units <- new.env(parent = emptyenv())
  state$typed_units
}

# The loaded typed unit of source: loaded already, from the cache, or built
# into the cache and loaded.
obtain_typed <- function(source, name, codes, debug = debug_option()) {
  key <- typed_key(source, codes, debug)
  units <- typed_units()
  known <- units[[key]]
  if (!is.null(known)) {
    known$users <- known$users + 1L
    return(known)
  }
  root <- cache_root(across_sessions = TRUE)
  dir <- file.path(root, key)
  path <- verified_entry(dir, name, source)
  if (is.null(path)) {
    if (dir.exists(dir)) unlink(dir, recursive = TRUE)
    dir <- build_unit(source, name, function(build) install_entry(build, root, key, name, source), debug)
    path <- verified_entry(dir, name, source)
    if (is.null(path)) stop("the typed build failed its hash check")
  }
  make_room_for_dll()
  dll <- loaded_dll(path)
  if (is.null(dll)) dll <- load_dll(path)
  loaded <- new.env(parent = emptyenv())
  loaded$key <- key
  loaded$path <- path
  loaded$dll <- dll
  loaded$users <- 1L
  assign(key, loaded, envir = units)
  loaded
}

# The typed units a unit used lose a user as it is unloaded; the last user
# unloads them.
unload_typed_units <- function(unit) {
  units <- typed_units()
  for (key in unit$typed_keys) {
    loaded <- units[[key]]
    if (is.null(loaded)) next
    loaded$users <- loaded$users - 1L
    if (loaded$users <= 0L) {
      rm(list = key, envir = units)
      try(dyn.unload(loaded$path), silent = TRUE)
    }
  }
  unit$typed_keys <- NULL
  invisible()
}

# The loaded unit a handle is bound to, or NULL.
handle_unit <- function(handle) {
  for (key in ls(state$loaded, all.names = TRUE)) {
    unit <- state$loaded[[key]]
    if (.Call(C_kiln_handle_points_to, handle, unit$record)) return(unit)
  }
  NULL
}

# The signatures a compiled function has tried in this session: a data
# frame of the signature and whether a typed version runs for it.
typed_versions <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle)) kiln_abort("kiln: `g` is not a function compiled by kiln::compile()",
                                  "kiln_not_compiled")
  v <- .Call(C_kiln_typed_versions, handle)
  n <- length(handle_payload(handle)$lowered$params)
  data.frame(signature = vapply(v[[1L]], function(k) describe_signature(signature_codes(k, n)), ""),
             typed = v[[2L]], stringsAsFactors = FALSE)
}
