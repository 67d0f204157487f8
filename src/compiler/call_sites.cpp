// Recording the calls that go through R.
#include "compiler/call_sites.h"
#include "core/c_name.h"
#include "core/text_format.h"

// Site descriptor: c(C callee, R name, tags...), tags only for named calls.
static SEXP site_descriptor(const call_frame* frame, const char* callee, bool named) {
  int n     = named ? frame->nargs + 2 : 2;
  SEXP site = PROTECT(Rf_allocVector(STRSXP, n));
  SET_STRING_ELT(site, 0, Rf_mkChar(text_printf("RC_%s", callee)));
  SET_STRING_ELT(site, 1, PRINTNAME(frame->fun));
  for (int j = 0; named && j < frame->nargs; j++)
    SET_STRING_ELT(site, j + 2,
                   frame->tag[j] == R_NilValue ? R_BlankString : PRINTNAME(frame->tag[j]));
  UNPROTECT(1);
  return site;
}

static void record_site(compile_state* state, SEXP site) {
  PROTECT(site);
  SET_VECTOR_ELT(state->root, ROOT_SITES, Rf_cons(site, VECTOR_ELT(state->root, ROOT_SITES)));
  UNPROTECT(1);
}

const char* call_site_callee(call_frame* frame, compile_state* state) {
  if (frame_has_tags(frame)) {
    const char* callee = text_printf("_named%d", ++state->named_sites);
    record_site(state, site_descriptor(frame, callee, true));
    return callee;
  }
  const char* callee = encode_name(frame->name);
  // Each plain callee is recorded once, keyed in the C-name environment.
  SEXP names = VECTOR_ELT(state->root, ROOT_CNAMES);
  SEXP key   = Rf_install(text_printf("RC_%s", callee));
  if (Rf_findVarInFrame3(names, key, FALSE) == R_UnboundValue) {
    Rf_defineVar(key, frame->fun, names);
    record_site(state, site_descriptor(frame, callee, false));
  }
  return callee;
}

SEXP call_sites_list(compile_state* state) {
  SEXP sites = VECTOR_ELT(state->root, ROOT_SITES);
  int n      = Rf_length(sites);
  SEXP list  = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  // The pairlist is newest first; the list keeps the order of the source.
  int i = n - 1;
  for (SEXP cell = sites; cell != R_NilValue; cell = CDR(cell), i--) {
    SEXP site = CAR(cell);
    SET_STRING_ELT(names, i, STRING_ELT(site, 0));
    SEXP rest = Rf_allocVector(STRSXP, XLENGTH(site) - 1);
    SET_VECTOR_ELT(list, i, rest);
    for (R_xlen_t k = 1; k < XLENGTH(site); k++) SET_STRING_ELT(rest, k - 1, STRING_ELT(site, k));
  }
  Rf_setAttrib(list, R_NamesSymbol, names);
  UNPROTECT(2);
  return list;
}
