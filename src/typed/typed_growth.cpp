// Growth of typed vectors: x[i] <- v and x[[i]] <- v past the end
// (typed_stmt.cpp asks for the text here), and x <- c(x, v, ...) of
// scalars. Both enlarge the vector as R enlarges one assigned past its
// end (RC__tgrow): amortised, in place while the vector is the code's own
// and has room. c() makes a new vector in R, but the old value of x is no
// longer reachable once x is assigned, unless something else holds it,
// and then typed code makes a new vector too; the values, the length and
// the absence of attributes are R's.
#include "core/text_format.h"
#include "typed/typed_state.h"

constexpr int GROWTH_MAX_VALUES = 16;

static const char* data_of(int kind) {
  return kind == TK_DBL ? "REAL" : kind == TK_INT ? "INTEGER" : "LOGICAL";
}

// A vector not set (NULL) is R's:
//   if (!(_s2 & 1)) <fallback>
//   _x2 = RC__tgrow(_x2, _pi2, <newlen>, _o2); _p2 = REAL(_x2); _n2 = <newlen>; _o2 = 1; _s2 = 1;
const char* typed_grow_text(typed_state* st, int i, const char* newlen, int point) {
  return text_printf("if (!(_s%d & 1)) %s\n_x%d = RC__tgrow(_x%d, _pi%d, %s, _o%d); _p%d = "
                     "%s(_x%d); _n%d = %s; _o%d = 1; _s%d = 1; ",
                     i, typed_fallback(point), i, i, i, newlen, i, i, data_of(st->names[i].kind), i,
                     i, newlen, i, i);
}

bool typed_is_growth(SEXP s) {
  SEXP target = CADR(s), rhs = CADDR(s);
  if (TYPEOF(target) != SYMSXP || !typed_is_call(rhs, "c") || Rf_length(rhs) < 3 ||
      Rf_length(rhs) > GROWTH_MAX_VALUES + 2 || CADR(rhs) != target)
    return false;
  for (SEXP a = CDR(rhs); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue || CAR(a) == R_MissingArg) return false;
  return true;
}

//   { double _g1 = a; ...; if (_bad) <fallback>; if (!(_s2 & 1) || _n2 > INT_MAX - 2) <fallback>;
//     R_xlen_t _len = _n2; <grow to _len + 2>; _p2[_len] = _g1; _p2[_len + 1] = _g2; }
void typed_growth(typed_state* st, SEXP s, int point, bool tail) {
  int i = typed_find(st, CADR(s));
  if (i < 0) return typed_refuse(st);
  typed_name* n = &st->names[i];
  // c() evaluates x, then the values, in order.
  typed_read_name(st, i);
  typed_value vals[GROWTH_MAX_VALUES];
  int k = 0;
  for (SEXP a = CDDR(CADDR(s)); a != R_NilValue; a = CDR(a), k++) {
    const char* mark = st->pre;
    vals[k]          = typed_expr(st, CAR(a));
    for (int l = 0; l < k && st->emitting; l++) vals[l] = typed_hoist_before(st, vals[l], mark);
    if (n->vec) typed_site_hint(st, vals[k], TK_LGL, n->kind);
  }
  if (st->fail) return;
  if (n->kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (!n->vec || n->mat || n->seq_only || n->kind == TK_STR) return typed_refuse(st);
  bool promotes = false;
  for (int l = 0; l < k; l++) {
    if (vals[l].kind == TK_NONE) {
      if (st->emitting) typed_refuse(st);
      return;
    }
    if (vals[l].vec || vals[l].fused != nullptr || vals[l].kind == TK_STR ||
        vals[l].flag != nullptr)
      return typed_refuse(st);
    if (vals[l].kind > n->kind) promotes = true;
  }
  if (!st->emitting) return;
  st->assigned[i] = true;
  // The vector would change type: always R's.
  if (promotes) return typed_emit(st, "%s\n", typed_fallback(point));
  const char* c_type = typed_c_type(n->kind);
  typed_emit(st, "{ ");
  for (int l = 0; l < k; l++)
    typed_emit(st, "%s _g%d = %s; ", c_type, l, typed_convert(vals[l], n->kind));
  typed_emit(st, "if (_bad || !(_s%d & 1) || _n%d > INT_MAX - %d) %s\n", i, i, k,
             typed_fallback(point));
  typed_emit(st, "R_xlen_t _len = _n%d; %s\n", i,
             typed_grow_text(st, i, text_printf("_len + %d", k), point));
  for (int l = 0; l < k; l++) typed_emit(st, "_p%d[_len + %d] = _g%d; ", i, l, l);
  typed_emit(st, "\n");
  if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
  typed_emit(st, "}\n");
}
