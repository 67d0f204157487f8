// What the native code runs itself, as R data for kiln::supported(): the
// translator's operator table and control forms, the C names it gives
// calls (so that the driver can list the runtime's native entries by R
// name), and the calls typed code runs natively.
#include "compiler/control_flow.h"
#include "compiler/op_table.h"
#include "core/c_name.h"
#include "typed/typed_state.h"
#include <Rinternals.h>

// Calls typed code runs natively that its tables of heads and vector forms
// do not hold: rep() of a number and seq() (typed_expr.cpp, typed_stmt.cpp),
// the string functions (typed_string.cpp) and draws of one number
// (typed_call.cpp, typed_draws.cpp).
static const char* const TYPED_OTHER[] = {"rep",      "seq",        "nchar", "substr", "utf8ToInt",
                                          "strsplit", "runif",      "rnorm", "rexp",   "rbinom",
                                          "rpois",    "sample.int", "sample"};

// Forms the generic code writes natively besides its operator table and
// control forms: element assignment, in place (ordinary_call.cpp).
static const char* const GENERIC_OTHER[] = {"[<-", "[[<-"};

constexpr int MAX_NAMES = 256;

static SEXP strings(const char* const* names, int n) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
  for (int i = 0; i < n; i++) SET_STRING_ELT(out, i, Rf_mkChar(names[i]));
  UNPROTECT(1);
  return out;
}

// list(<first> = a, <second> = b); a and b are protected by the caller.
static SEXP named_pair(SEXP a, SEXP b, const char* first, const char* second) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(out, 0, a);
  SET_VECTOR_ELT(out, 1, b);
  SEXP labels = PROTECT(Rf_allocVector(STRSXP, 2));
  SET_STRING_ELT(labels, 0, Rf_mkChar(first));
  SET_STRING_ELT(labels, 1, Rf_mkChar(second));
  Rf_setAttrib(out, R_NamesSymbol, labels);
  UNPROTECT(2);
  return out;
}

// list(forms = <the control forms and element assignments the generic code
//              writes as C>,
//      typed = <the calls typed code runs natively>).
extern "C" SEXP kiln_native_names() {
  const char* names[MAX_NAMES];
  int n = 0;
  while (n < MAX_NAMES && control_form_name(n) != nullptr) {
    names[n] = control_form_name(n);
    n++;
  }
  for (const char* name : GENERIC_OTHER)
    if (n < MAX_NAMES) names[n++] = name;
  SEXP forms = PROTECT(strings(names, n));
  n          = typed_native_heads(names, MAX_NAMES);
  n += typed_vector_form_names(names + n, MAX_NAMES - n);
  for (const char* name : TYPED_OTHER)
    if (n < MAX_NAMES) names[n++] = name;
  SEXP typed = PROTECT(strings(names, n));
  SEXP out   = named_pair(forms, typed, "forms", "typed");
  UNPROTECT(2);
  return out;
}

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
  SEXP out = named_pair(names, kinds, "name", "kind");
  UNPROTECT(2);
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
