# Loaded units: a verified shared object is loaded once per session and set
# up with its call sites, constants and formals; handles are bound to its
# record and counted, and the object is unloaded when the last handle using
# it is collected.

# DLL slots kiln leaves to R's packages: compile() stops short of R's limit
# rather than leave a session that cannot load a package's DLL.
DLL_SLOTS_KEPT_FREE <- 10L

# R's limit on loaded DLLs: R_MAX_NUM_DLLS, or R's default.
dll_limit <- function() {
  limit <- suppressWarnings(as.integer(Sys.getenv("R_MAX_NUM_DLLS", "")))
  if (is.na(limit)) 614L else limit
}

# A loaded unit: an environment, so that the handles' finalizers and the
# driver share it.
#   key, path, name   the cache key, the shared object and the unit's C name
#   dll               the DLLInfo R gave
#   record            external pointer owning the C record kiln_run reads
#   constants, setup  the unit's constants and the list kiln_setup keeps
#   source            the C source, for c_source() and session keys
#   users             handles bound to the record and not yet collected
new_loaded_unit <- function(key, path, dll, record, payload, setup, session_only, debug) {
  unit <- new.env(parent = emptyenv())
  unit$key <- key
  unit$path <- path
  unit$name <- payload$name
  unit$dll <- dll
  unit$record <- record
  unit$constants <- payload$constants
  unit$setup <- setup
  unit$source <- payload$source
  unit$session_only <- session_only
  unit$debug <- debug
  unit$users <- 0L
  unit
}

# Runs expr with releases deferred: a handle's finalizer can run at any
# safe point, and must not unload a unit the driver is about to bind.
# Units left without users are unloaded afterwards.
with_units_held <- function(expr) {
  state$busy <- state$busy + 1L
  on.exit({
    state$busy <- state$busy - 1L
    if (state$busy == 0L) unload_idle_units()
  })
  expr
}

# The handle's finalizer: the unit loses a user.
release_unit <- function(unit) {
  force(unit)
  function(handle) {
    .Call(C_kiln_handle_bind, handle, NULL)
    unit$users <- unit$users - 1L
    if (unit$users <= 0L && state$busy == 0L) unload_unit(unit)
  }
}

unload_idle_units <- function() {
  for (key in ls(state$loaded, all.names = TRUE)) {
    unit <- state$loaded[[key]]
    if (!is.null(unit) && unit$users <= 0L) unload_unit(unit)
  }
}

unload_unit <- function(unit) {
  if (!identical(state$loaded[[unit$key]], unit)) return(invisible())
  rm(list = unit$key, envir = state$loaded)
  unload_typed_units(unit)
  unit$record <- NULL
  try(dyn.unload(unit$path), silent = TRUE)
  invisible()
}

# Points handle at the loaded unit's record and counts it as a user until
# the handle is collected.
bind_handle <- function(handle, unit) {
  .Call(C_kiln_handle_bind, handle, unit$record)
  unit$users <- unit$users + 1L
  reg.finalizer(handle, release_unit(unit))
  invisible(handle)
}

# The DLL this session loaded from path, if any: loading it again would make
# R unload the one whose code bound handles call.
loaded_dll <- function(path) {
  path <- normalizePath(path, mustWork = FALSE)
  for (dll in getLoadedDLLs()) {
    if (identical(normalizePath(dll[["path"]], mustWork = FALSE), path)) return(dll)
  }
  NULL
}

# Frees DLL slots before a load when few are left: collecting garbage runs
# the finalizers of dropped compiled functions, and their units go.
make_room_for_dll <- function() {
  if (length(getLoadedDLLs()) < dll_limit() - DLL_SLOTS_KEPT_FREE) return(invisible())
  gc()
  unload_idle_units()
  n <- length(getLoadedDLLs())
  if (n >= dll_limit() - DLL_SLOTS_KEPT_FREE)
    kiln_abort(sprintf(paste("kiln: %d DLLs are loaded and R allows %d; kiln keeps %d free for R's",
                             "packages. Remove compiled functions you no longer need (rm() them), or",
                             "start R with a higher R_MAX_NUM_DLLS."), n, dll_limit(), DLL_SLOTS_KEPT_FREE),
               "kiln_dll_limit")
}

# dyn.load(path); when R's own count of DLLs says no (its limit can be
# lower than R_MAX_NUM_DLLS says), the builds no function uses are
# unloaded and the load is tried once more.
load_dll <- function(path) {
  tryCatch(dyn.load(path, local = TRUE, now = TRUE), error = function(e) {
    if (!grepl("maximal number of DLLs", conditionMessage(e), fixed = TRUE)) stop(e)
    gc()
    unload_idle_units()
    tryCatch(dyn.load(path, local = TRUE, now = TRUE), error = function(e2) {
      kiln_abort(paste("kiln: R cannot load another DLL. Remove compiled functions you no longer",
                       "need (rm() them), or start R with a higher R_MAX_NUM_DLLS."), "kiln_dll_limit")
    })
  })
}

# Loads path, sets the unit up and makes its record: the unit entered in
# state$loaded under key, without users yet.
load_unit <- function(key, path, payload, session_only, debug) {
  make_room_for_dll()
  dll <- loaded_dll(path)
  if (is.null(dll)) dll <- load_dll(path)
  unit <- tryCatch({
    setup <- c(payload$constants, lapply(payload$params, as.name))
    .Call(C_kiln_unit_setup, getNativeSymbolInfo("kiln_setup", dll)$address, payload$sites, setup)
    entry <- getNativeSymbolInfo("kiln_entry", dll)$address
    mode <- match(payload$visibility, VISIBILITIES) - 1L
    visible <- if (payload$visibility == "dynamic") getNativeSymbolInfo("kiln_visible", dll)$address
    record <- .Call(C_kiln_unit_record, entry, visible, mode)
    new_loaded_unit(key, path, dll, record, payload, setup, session_only, debug)
  }, error = function(e) {
    try(dyn.unload(path), silent = TRUE)
    stop(e)
  })
  assign(key, unit, envir = state$loaded)
  unit
}
