# The C source the driver builds: the translator's unit with a call-site
# macro for every call through R, and the entry trampoline at the end.

c_identifier_pattern <- "^[A-Za-z_][A-Za-z0-9_]*$"

# Every C name the driver writes must be an identifier: no R text reaches C.
check_c_identifier <- function(name) {
  if (!grepl(c_identifier_pattern, name))
    kiln_stop(sprintf("kiln: `%s` is no C identifier", name))
  name
}

# For the call through R numbered k (from 0):
#   #ifndef RC_sum
#   #define RC_sum(...) RC__callr(0, ##__VA_ARGS__)
#   #endif
# A runtime that has a native entry for the name defines the macro first.
site_macros <- function(calls, driver = FALSE) {
  callees <- vapply(names(calls), check_c_identifier, "")
  k <- seq_along(callees) - 1L
  callr <- if (driver) "RC__callr_rho" else "RC__callr"
  sprintf("#ifndef %s\n#define %s(...) %s(%d, ##__VA_ARGS__)\n#endif\n", callees, callees, callr, k)
}

#   SEXP kiln_entry(SEXP a1, SEXP a2) {
#     int mark = RC__top(); SEXP r = NAME(a1, a2); RC__unwind(mark); return r; }
# releases everything the call left on R's protect stack.
entry_trampoline <- function(name, n_params) {
  args <- if (n_params) paste0("a", seq_len(n_params)) else character()
  formals <- if (n_params) paste("SEXP", args, collapse = ", ") else "void"
  sprintf("\nSEXP kiln_entry(%s) { int mark = RC__top(); SEXP r = %s(%s); RC__unwind(mark); return r; }\n",
          formals, check_c_identifier(name), paste(args, collapse = ", "))
}

# The site list kiln_setup() takes: the function and, for a call with
# named arguments, the tags.
site_table <- function(calls) {
  lapply(unname(calls), function(site) {
    list(fun = as.name(site[[1L]]), tags = if (length(site) > 1L) site[-1L] else NULL)
  })
}

# The whole source: the unit's first line (the runtime's include), the site
# macros, the rest of the unit and the trampoline.
unit_source <- function(unit, name, driver = FALSE) {
  text <- as.vector(unit)
  cut <- regexpr("\n", text, fixed = TRUE)
  if (cut < 0L) kiln_stop("kiln: the translation unit has no include line")
  head <- substr(text, 1L, cut)
  rest <- substr(text, cut + 1L, nchar(text))
  tramp <- if (driver) frame_trampoline(name) else entry_trampoline(name, length(attr(unit, "argnames")))
  paste0(head, paste(site_macros(attr(unit, "calls"), driver), collapse = ""), rest, tramp)
}

#   SEXP kiln_entry(SEXP call, SEXP op, SEXP args, SEXP rho) { ... NAME(rho) ... }
# called through .External2, which hands it the call's environment.
frame_trampoline <- function(name) {
  sprintf(paste0("\nSEXP kiln_entry(SEXP call, SEXP op, SEXP args, SEXP rho) {",
                 " int mark = RC__top(); SEXP r = %s(rho); RC__unwind(mark); return r; }\n"),
          check_c_identifier(name))
}
