// c(a, b, ...) of scalars as the value stored into a row or a column of a
// typed matrix (`out[t, ] <- c(S, I, R)`): the scalars are computed left to
// right, as c() computes its arguments, into C temporaries, and the store
// reads them in turn, with R's recycling rule; the vector R's c() would
// make is never made. Names given to the values (`c(S = S)`) do not
// matter to the store. Any other use of c() stays a call of R code.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// The call of base's c() that e is: c(...) as written, or a call R would
// evaluate whose name `c` is one of the typed locals (the lowering marks it:
// R's lookup skips a number there and finds base's c()); else nullptr.
SEXP typed_base_c(typed_state* st, SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1) &&
      Rf_getAttrib(e, Rf_install("kiln.base_past_local")) != R_NilValue &&
      typed_find(st, Rf_install("c")) >= 0)
    e = CADR(e);
  return TYPEOF(e) == LANGSXP && CAR(e) == Rf_install("c") ? e : nullptr;
}

bool typed_pack_form(typed_state* st, SEXP rhs) {
  SEXP e = typed_base_c(st, rhs);
  if (e == nullptr) return false;
  int n = Rf_length(e) - 1;
  if (n < 1 || n > TYPED_MAX_PACK) return false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a)) {
    if (TAG(a) == R_NilValue) continue;
    const char* t = CHAR(PRINTNAME(TAG(a)));
    if (!strcmp(t, "recursive") || !strcmp(t, "use.names")) return false;
  }
  return true;
}

// The arguments of c(...), each a scalar number (a string, a vector or a
// logical mixed value refuses); *kind is the kind of R's c() of them.
// Their effects come before what the statement computes after them.
bool typed_pack_values(typed_state* st, SEXP rhs, typed_value* args, int* n, int* kind,
                       int store_kind) {
  SEXP e = typed_base_c(st, rhs);
  int k  = 0;
  *kind  = TK_LGL;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), k++) {
    const char* mark = st->pre;
    args[k]          = typed_expr(st, CAR(a));
    for (int l = 0; l < k; l++) args[l] = typed_hoist_before(st, args[l], mark);
    if (store_kind != TK_NONE) typed_site_hint(st, args[k], TK_LGL, store_kind);
  }
  *n = k;
  if (st->fail) return false;
  for (int l = 0; l < k; l++) {
    if (args[l].kind == TK_NONE) return false;
    if (args[l].vec || args[l].kind == TK_STR ||
        (args[l].flag != nullptr && store_kind != TK_DBL)) {
      typed_refuse(st);
      return false;
    }
    int lk = args[l].flag != nullptr ? TK_DBL : args[l].kind;
    if (lk > *kind) *kind = lk;
  }
  return true;
}

// The C declaration of the temporaries, converted to the matrix's kind:
//   double _pk4[3] = { a, b, c };
const char* typed_pack_decl(const typed_value* args, int n, int store_kind, const char* name) {
  const char* list = "";
  for (int l = 0; l < n; l++)
    list = text_printf("%s%s%s", list, l ? ", " : "", typed_convert(args[l], store_kind));
  return text_printf("%s %s[%d] = { %s };", typed_c_type(store_kind), name, n, list);
}
