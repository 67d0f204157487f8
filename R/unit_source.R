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
site_macros <- function(calls) {
  callees <- vapply(names(calls), check_c_identifier, "")
  k <- seq_along(callees) - 1L
  sprintf("#ifndef %s\n#define %s(...) RC__callr(%d, ##__VA_ARGS__)\n#endif\n", callees, callees, k)
}

#   SEXP kiln_entry(SEXP a1, SEXP a2) {
#     int mark = RC__top(); SEXP r = NAME(a1, a2); RC__unwind(mark); return r; }
# releases everything the call left on R's protect stack. kiln_visible
# tells whether the value it last returned is visible (kiln_visible_value
# is the same for .Call).
entry_trampoline <- function(name, n_params) {
  args <- if (n_params) paste0("a", seq_len(n_params)) else character()
  formals <- if (n_params) paste("SEXP", args, collapse = ", ") else "void"
  paste0(sprintf("\nSEXP kiln_entry(%s) { int mark = RC__top(); SEXP r = %s(%s); RC__unwind(mark); return r; }\n",
                 formals, check_c_identifier(name), paste(args, collapse = ", ")),
         "int kiln_visible(void) { return rc_visible; }\n",
         "SEXP kiln_visible_value(void) { return Rf_ScalarLogical(rc_visible); }\n")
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
unit_source <- function(unit, name) {
  text <- as.vector(unit)
  cut <- regexpr("\n", text, fixed = TRUE)
  if (cut < 0L) kiln_stop("kiln: the translation unit has no include line")
  head <- substr(text, 1L, cut)
  rest <- substr(text, cut + 1L, nchar(text))
  paste0(head, paste(site_macros(attr(unit, "calls")), collapse = ""), rest,
         entry_trampoline(name, length(attr(unit, "argnames"))))
}
