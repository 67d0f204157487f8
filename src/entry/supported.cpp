// What the translator compiles itself: its operator table as R data, and
// the C names it gives calls, so that the driver can list the runtime's
// native entries by R name. Read by kiln::supported().
#include "compiler/op_table.h"
#include "core/c_name.h"
#include <Rinternals.h>

// What a row of the operator table does, in words.
static const char* kind_label(int kind) {
  switch (kind) {
  case OP_MATH1: return "math function";
  case OP_ARITH: return "arithmetic";
  case OP_BLOCK: return "block";
  case OP_FOR: return "loop";
  case OP_RANGE: return "sequence";
  case OP_GROUP: return "parentheses";
  case OP_ASSIGN: return "assignment";
  case OP_EFFECT: return "side effect, never folded";
  default: return "other";
  }
}

// list(name = <row names>, kind = <labels>), in table order.
extern "C" SEXP kiln_op_table() {
  SEXP names = PROTECT(Rf_allocVector(STRSXP, OP_ROWS));
  SEXP kinds = PROTECT(Rf_allocVector(STRSXP, OP_ROWS));
  for (int row = 0; row < OP_ROWS; row++) {
    SET_STRING_ELT(names, row, Rf_mkChar(op_table[row].name));
    SET_STRING_ELT(kinds, row, Rf_mkChar(kind_label(op_table[row].kind)));
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, names);
  SET_VECTOR_ELT(out, 1, kinds);
  SEXP labels = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(labels, 0, Rf_mkChar("name"));
  SET_STRING_ELT(labels, 1, Rf_mkChar("kind"));
  Rf_setAttrib(out, R_NamesSymbol, labels);
  UNPROTECT(4);
  return out;
}

// The C callee (after "RC_") the translator writes for a call of each name.
extern "C" SEXP kiln_callee_names(SEXP names) {
  if (TYPEOF(names) != STRSXP) Rf_error("kiln: names must be a character vector");
  R_xlen_t n = XLENGTH(names);
  SEXP out   = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; i++) {
    SEXP name = STRING_ELT(names, i);
    if (name == NA_STRING || CHAR(name)[0] == '\0') {
      SET_STRING_ELT(out, i, NA_STRING);
      continue;
    }
    SET_STRING_ELT(out, i, Rf_mkChar(encode_name(Rf_translateCharUTF8(name))));
  }
  UNPROTECT(1);
  return out;
}
