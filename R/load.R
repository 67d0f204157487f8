# Loading a verified shared object once per session, setting up its call
# sites and resolving its entry point.

# The DLL this session loaded from path, if any: loading it again would make
# R unload the one whose code earlier wrappers call.
loaded_dll <- function(path) {
  for (dll in getLoadedDLLs()) {
    if (identical(normalizePath(dll[["path"]], mustWork = FALSE), normalizePath(path))) return(dll)
  }
  NULL
}

# Loads path (R then runs its R_init_NAME), hands the unit its call sites
# and returns list(dll, entry, source) with entry the resolved kiln_entry.
load_unit <- function(path, sites, source) {
  known <- state$loaded[[path]]
  if (!is.null(known)) return(known)
  dll <- loaded_dll(path)
  if (is.null(dll)) dll <- dyn.load(path)
  setup <- getNativeSymbolInfo("kiln_setup", dll)$address
  .Call(setup, sites)
  unit <- list(dll = dll, entry = getNativeSymbolInfo("kiln_entry", dll)$address, source = source,
               visible = getNativeSymbolInfo("kiln_visible_value", dll)$address)
  state$loaded[[path]] <- unit
  unit
}
