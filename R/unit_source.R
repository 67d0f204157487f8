# The C source the driver builds: the translator's unit (in driver mode)
# with a call-site macro for every call through R, and the exported
# trampolines kiln_setup, kiln_entry (and kiln_visible) at the end.

c_identifier_pattern <- "^[A-Za-z_][A-Za-z0-9_]*$"

# Every C name the driver writes must be an identifier: no R text reaches C.
check_c_identifier <- function(name) {
  if (!grepl(c_identifier_pattern, name))
    kiln_abort(sprintf("kiln: `%s` is no C identifier", name), "kiln_internal_error")
  name
}

# For the call through R numbered k (from 0):
#   #ifndef RC_sum
#   #define RC_sum(...) RC__callr_rho(0, ##__VA_ARGS__)
#   #endif
# evaluated in the call's environment `_rho`. A runtime that has a native
# entry for the name defines the macro first.
site_macros <- function(calls) {
  callees <- vapply(names(calls), check_c_identifier, "")
  k <- seq_along(callees) - 1L
  sprintf("#ifndef %s\n#define %s(...) RC__callr_rho(%d, ##__VA_ARGS__)\n#endif\n", callees, callees, k)
}

# The runtime exports a kiln_setup(sites) of its own; renamed while it is
# included, it becomes the part of the unit's kiln_setup that installs the
# call sites.
RUNTIME_SETUP_RENAMED <- "#define kiln_setup kiln_setup_sites\n"
RUNTIME_SETUP_RESTORED <- "#undef kiln_setup\n"

# How the head of a long body's second C file starts.
SECOND_UNIT_RUNTIME <- "\n#ifdef RC__SECOND_UNIT\n#include \"basis.c\"\n"

# kiln_setup is given the unit's constants, in one list it keeps (the
# loaded unit's record keeps the list alive):
#   static SEXP kiln_setup_list;
#   SEXP kiln_setup(SEXP sites, SEXP constants) {
#     if (TYPEOF(constants) != VECSXP || XLENGTH(constants) != 3) Rf_error(...);
#     kiln_setup_sites(sites); kiln_bind_constants(constants);
#     kiln_setup_list = constants; rc_consts = constants;
#     kiln_init_globals(); return R_NilValue; }
setup_trampoline <- function(n_constants) {
  paste0(
    "\nstatic SEXP kiln_setup_list; /* the constants */\n",
    "SEXP kiln_setup(SEXP sites, SEXP constants) {\n",
    sprintf("  if (TYPEOF(constants) != VECSXP || XLENGTH(constants) != %d)\n", n_constants),
    sprintf("    Rf_error(\"kiln_setup: expected a list of %d constants\");\n", n_constants),
    "  kiln_setup_sites(sites);\n  kiln_bind_constants(constants);\n",
    "  kiln_setup_list = constants;\n  rc_consts = constants;\n  kiln_init_globals();\n",
    "  return R_NilValue;\n}\n")
}

# The unit reads the formals from the call's frame itself, lazily:
#   SEXP kiln_entry(SEXP rho) {
#     int mark = RC__top(); int at = rc_call_at; SEXP outer = RC__enter(rho);
#     SEXP r = NAME(rho); RC__leave(outer); rc_call_at = at;
#     RC__unwind(mark); return r; }
# The runtime's way to R evaluates in rho; a call of the same function made
# while an operation's operand runs (a promise forced) leaves that
# operation its own call for conditions and its own rho.
entry_trampoline <- function(name) {
  paste0("\nSEXP kiln_entry(SEXP rho) {\n  int mark = RC__top();\n  int at = rc_call_at;\n",
         "  SEXP outer = RC__enter(rho);\n",
         sprintf("  SEXP r = %s(rho);\n", check_c_identifier(name)),
         "  RC__leave(outer);\n  rc_call_at = at;\n  RC__unwind(mark);\n  return r;\n}\n")
}

# The visibility of the value kiln_entry returned last, for units whose
# visibility is known only at run time.
visible_trampoline <- function() "\nint kiln_visible(void) { return rc_visible; }\n"

# R runs R_unload_NAME when it unloads the library: the site table the
# runtime preserved is released with it.
unload_trampoline <- function(name) {
  sprintf(paste0("\nvoid R_unload_%s(DllInfo *dll) {\n  (void) dll;\n",
                 "  if (rc_sites != NULL) R_ReleaseObject(rc_sites);\n  rc_sites = NULL;\n}\n"),
          check_c_identifier(name))
}

# The site list kiln_setup() takes: the function and, for a call with
# named arguments, the tags.
site_table <- function(calls) {
  lapply(unname(calls), function(site) {
    list(fun = as.name(site[[1L]]), tags = if (length(site) > 1L) site[-1L] else NULL)
  })
}

# "visible", "invisible" or "dynamic"; a unit that does not say is visible.
unit_visibility <- function(unit) {
  v <- attr(unit, "visibility")
  if (is.null(v)) return("visible")
  if (!is.character(v) || length(v) != 1L || !v %in% VISIBILITIES)
    kiln_abort("kiln: the unit's visibility is not one of visible, invisible, dynamic",
               "kiln_internal_error")
  v
}
VISIBILITIES <- c("visible", "invisible", "dynamic")

# The whole source: the runtime's include (its kiln_setup renamed), the
# site macros, the rest of the unit and the trampolines.
unit_source <- function(unit, name) {
  text <- as.vector(unit)
  cut <- regexpr("\n", text, fixed = TRUE)
  if (cut < 0L) kiln_abort("kiln: the translation unit has no include line", "kiln_internal_error")
  head <- substr(text, 1L, cut)
  rest <- substr(text, cut + 1L, nchar(text))
  macros <- paste(site_macros(attr(unit, "calls")), collapse = "")
  # The second C file of a long body (see unit_files) includes the runtime
  # itself; the call-site macros follow it there as here.
  rest <- sub(SECOND_UNIT_RUNTIME, paste0(SECOND_UNIT_RUNTIME, macros), rest, fixed = TRUE)
  paste0(RUNTIME_SETUP_RENAMED, head, RUNTIME_SETUP_RESTORED, macros, rest,
         setup_trampoline(length(attr(unit, "constants"))),
         entry_trampoline(name),
         if (unit_visibility(unit) == "dynamic") visible_trampoline(),
         unload_trampoline(name))
}
