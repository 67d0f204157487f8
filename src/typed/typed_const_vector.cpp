// x <- c(k1, k2, ...) of constants written in the body (c("push", "pop"),
// c(3, 4, 0.5)): typed code makes the vector itself, the local's own, with
// c()'s type (logical < integer < double, or all strings); the elements
// are written into the C text exactly (doubles in hexadecimal, NA, NaN
// and infinities by name). Names (c(a = 1)) and strings mixed with numbers
// stay R's.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cmath>

// Most constants a typed c() takes.
constexpr int TYPED_MAX_CONST_VECTOR = 64;

static SEXP base_call(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1) && Rf_getAttrib(e, Rf_install("kiln.base")) != R_NilValue)
    return CADR(e);
  return e;
}

static int constant_kind(SEXP k) {
  if (!Rf_isVectorAtomic(k) || XLENGTH(k) != 1 || ATTRIB(k) != R_NilValue) return TK_NONE;
  switch (TYPEOF(k)) {
  case LGLSXP: return TK_LGL;
  case INTSXP: return TK_INT;
  case REALSXP: return TK_DBL;
  case STRSXP: return TK_STR;
  default: return TK_NONE;
  }
}

bool typed_const_vector_form(typed_state* st, SEXP rhs) {
  SEXP e = base_call(rhs);
  if (e == rhs) e = typed_base_c(st, rhs);
  if (e == nullptr || TYPEOF(e) != LANGSXP || CAR(e) != Rf_install("c")) return false;
  int n = Rf_length(e) - 1;
  if (n < 2 || n > TYPED_MAX_CONST_VECTOR) return false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue || constant_kind(CAR(a)) == TK_NONE) return false;
  return true;
}

static const char* const_double_text(double x) {
  if (R_IsNA(x)) return "NA_REAL";
  if (std::isnan(x)) return "R_NaN";
  if (std::isinf(x)) return x > 0 ? "R_PosInf" : "R_NegInf";
  return text_printf("%a", x);
}

// The constant k as an element of a vector of kind.
static const char* element_text(SEXP k, int kind) {
  if (TYPEOF(k) == REALSXP) return const_double_text(REAL(k)[0]);
  int v = TYPEOF(k) == INTSXP ? INTEGER(k)[0] : LOGICAL(k)[0];
  if (v == NA_INTEGER) return kind == TK_DBL ? "NA_REAL" : "NA_INTEGER";
  return kind == TK_DBL ? text_printf("%d.0", v) : text_printf("%d", v);
}

typed_value typed_const_vector(typed_state* st, SEXP rhs) {
  SEXP e = base_call(rhs);
  if (e == rhs) e = typed_base_c(st, rhs);
  int n     = Rf_length(e) - 1;
  int kind  = TK_LGL;
  bool strs = false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a)) {
    int k = constant_kind(CAR(a));
    strs  = strs || k == TK_STR;
    if (k > kind) kind = k;
  }
  typed_value none{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  const char* fill = "";
  int j            = 0;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), j++) {
    SEXP k = CAR(a);
    if (strs != (TYPEOF(k) == STRSXP)) {
      typed_refuse(st);
      return none;
    }
    if (strs) {
      typed_value s = typed_expr(st, k);
      if (st->fail || s.kind != TK_STR) return none;
      fill = text_printf("%sSET_STRING_ELT(_cv, %d, %s); ", fill, j, s.text);
    } else {
      fill = text_printf("%s_cp[%d] = %s; ", fill, j, element_text(k, kind));
    }
  }
  const char* text =
      strs ? text_printf("({ SEXP _cv = Rf_allocVector(STRSXP, %d); %s_cv; })", n, fill)
           : text_printf("({ SEXP _cv = RC__alloc_result(%s, %d); %s* _cp = %s(_cv); %s_cv; })",
                         typed_constructor_type(kind), n, typed_c_type(kind),
                         kind == TK_DBL   ? "REAL"
                         : kind == TK_INT ? "INTEGER"
                                          : "LOGICAL",
                         fill);
  typed_value v{kind, true, -1, text, false, nullptr, TYPED_RANGE};
  return v;
}
