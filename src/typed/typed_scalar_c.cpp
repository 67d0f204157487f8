// The function's value made by c() of typed scalars (`return(c(s, n))`,
// `c(mean, sd)` as the last expression): a vector of the widest kind, as
// base's c() makes it, built by typed code instead of a way back to R at
// the end of every call. The call's site stays in the table for the passes
// that learn kinds; only the emitted value takes this path, when every
// argument is a typed local or a number of a numeric or logical kind.
//   { double _c0 = <a>; double _c1 = <b>; if (_bad) <fallback>;
//     _ret = Rf_allocVector(REALSXP, 2); REAL(_ret)[0] = _c0; ...; goto _done; }
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Beyond this many values R's c() is called as before.
constexpr int SCALAR_C_MAX = 16;

static SEXP base_c(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1)) {
    if (Rf_getAttrib(e, Rf_install("kiln.base")) == R_NilValue) return R_NilValue;
    e = CADR(e);
  }
  return typed_is_call(e, "c") ? e : R_NilValue;
}

static bool plain_number(SEXP a) {
  return (TYPEOF(a) == REALSXP || TYPEOF(a) == INTSXP || TYPEOF(a) == LGLSXP) && XLENGTH(a) == 1 &&
         ATTRIB(a) == R_NilValue;
}

// The kind of argument a, or TK_NONE when it is not a typed scalar of a
// numeric or logical kind.
static int argument_kind(typed_state* st, SEXP a) {
  if (plain_number(a)) return TYPEOF(a) == REALSXP ? TK_DBL : TYPEOF(a) == INTSXP ? TK_INT : TK_LGL;
  if (TYPEOF(a) != SYMSXP) return TK_NONE;
  int i = typed_find(st, a);
  if (i < 0) return TK_NONE;
  const typed_name* n = &st->names[i];
  if (n->vec || n->mixed || n->kind < TK_LGL || n->kind > TK_DBL) return TK_NONE;
  return n->kind;
}

bool typed_scalar_c_form(typed_state* st, SEXP e) {
  SEXP c = base_c(e);
  if (c == R_NilValue || !st->emitting) return false;
  int n = 0;
  for (SEXP a = CDR(c); a != R_NilValue; a = CDR(a), n++)
    if (TAG(a) != R_NilValue || n >= SCALAR_C_MAX || argument_kind(st, CAR(a)) == TK_NONE)
      return false;
  return n > 0;
}

void typed_scalar_c_return(typed_state* st, SEXP e, int point) {
  SEXP c   = base_c(e);
  int kind = TK_LGL;
  int n    = 0;
  for (SEXP a = CDR(c); a != R_NilValue; a = CDR(a)) {
    int k = argument_kind(st, CAR(a));
    if (k > kind) kind = k;
  }
  const char* values = "";
  const char* stores = "";
  const char* data   = kind == TK_DBL ? "REAL" : kind == TK_INT ? "INTEGER" : "LOGICAL";
  for (SEXP a = CDR(c); a != R_NilValue; a = CDR(a), n++) {
    typed_value v = typed_expr(st, CAR(a));
    if (st->fail) return;
    values = text_printf("%s%s _c%d = %s; ", values, typed_c_type(kind), n, typed_convert(v, kind));
    stores = text_printf("%s%s(_ret)[%d] = _c%d; ", stores, data, n, n);
  }
  typed_emit(st, "{ %sif (_bad) %s\n_ret = Rf_allocVector(%s, %d); %s_vis = 1; goto _done; }\n",
             values, typed_fallback(point), typed_constructor_type(kind), n, stores);
}
