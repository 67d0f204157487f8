// The translator's report: each text is pushed onto the pairlist bound to
// `pieces` in the caller's environment at once, so what was decided before
// an error is still there for translate() to show.
#include "core/report.h"
#include "core/text_format.h"
#include <cstdarg>

void report_begin(compile_state* state, SEXP sink) {
  if (sink != R_NilValue && TYPEOF(sink) != ENVSXP)
    Rf_error("invalid name: its \"report\" attribute must be an environment");
  state->report = sink;
}

void report_printf(compile_state* state, const char* format, ...) {
  if (state->report == R_NilValue) return;
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  SEXP sym    = Rf_install("pieces");
  SEXP pieces = PROTECT(Rf_findVarInFrame(state->report, sym));
  if (pieces == R_UnboundValue) pieces = R_NilValue;
  SEXP piece = PROTECT(Rf_mkString(text));
  SEXP cell  = PROTECT(Rf_cons(piece, pieces));
  Rf_defineVar(sym, cell, state->report);
  UNPROTECT(3);
}
