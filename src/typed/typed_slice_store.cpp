// x[a:b] <- v on a typed vector (`perm[1:k] <- rev(perm[1:k])`): v a
// scalar, a vector name or an element-wise vector expression of x's kind
// or below, made whole before the store as R makes it (so what it reads of
// x is x before the store); the positions a:b all within x (else R's
// growth or error) and v's length dividing their count (else R's warning);
// x copied at its first write when it is not its name's own:
//   { <v>; R_xlen_t _b = 0, _sp = 1, _ns = RC__tslice(a, b, _n3, &_b, &_sp, &_bad);
//     if (!RC__trecycles(_ns, _ny)) _bad = 1; if (_bad) <fallback>
//     if (!_o3) { <copy> } for (_q ...) _p3[_b + _q * _sp] = <element>; }
#include "core/text_format.h"
#include "typed/typed_fused.h"
#include "typed/typed_state.h"

bool typed_slice_store_form(SEXP target) {
  if (!typed_is_call_n(target, "[", 2) || TYPEOF(CADR(target)) != SYMSXP) return false;
  for (SEXP a = CDR(target); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  SEXP index = CADDR(target);
  return typed_is_call_n(index, ":", 2) && TAG(CDR(index)) == R_NilValue &&
         TAG(CDDR(index)) == R_NilValue;
}

// A bound of the positions: an integer or a double scalar.
static typed_value bound(typed_state* st, SEXP e, bool* ok) {
  typed_value v = typed_expr(st, e);
  typed_site_hint(st, v, TK_INT, TK_DBL);
  v   = typed_not_logical(st, v);
  *ok = !(v.vec || v.kind == TK_LGL || v.kind == TK_STR);
  if (!*ok) typed_refuse(st);
  return v;
}

void typed_slice_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  int i = typed_find(st, CADR(target));
  if (i < 0 || tail) return typed_refuse(st);
  typed_name* n = &st->names[i];
  st->store_rhs = rhs;
  typed_value v = typed_expr(st, rhs);
  st->store_rhs = nullptr;
  typed_read_name(st, i);
  const char* mark = st->pre;
  SEXP index       = CADDR(target);
  bool ok_a, ok_b;
  typed_value a     = bound(st, CADR(index), &ok_a);
  const char* inner = st->pre;
  typed_value b     = bound(st, CADDR(index), &ok_b);
  a                 = typed_hoist_before(st, a, inner);
  v                 = typed_hoist_before(st, v, mark);
  if (n->vec) typed_site_hint(st, v, TK_LGL, n->kind);
  if (st->fail || !ok_a || !ok_b) return;
  if (n->kind == TK_NONE || a.kind == TK_NONE || b.kind == TK_NONE || v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (!n->vec || n->mat || n->seq_only || n->kind == TK_STR || v.kind == TK_STR ||
      v.flag != nullptr || (v.fused != nullptr && v.fused->filter != nullptr) ||
      (v.vec && v.name < 0 && v.fused == nullptr))
    return typed_refuse(st);
  if (!st->emitting) return;
  if (v.kind > n->kind) {
    // The vector would change type: always R's.
    typed_emit(st, "%s\n", typed_fallback(point));
    return;
  }
  const char* unkeep = "";
  const char* made   = typed_store_made(st, v, point, &unkeep);
  typed_emit(st, "{ ");
  const char* elem = typed_store_source(st, v, made, n->kind);
  typed_emit(
      st,
      "if (!(_s%d & 1)) _bad = 1;\nR_xlen_t _b = 0, _sp = 1, _ns = _bad ? 0 : RC__tslice(%s, "
      "%s, _n%d, &_b, &_sp, &_bad);\n",
      i, typed_convert(a, TK_DBL), typed_convert(b, TK_DBL), i);
  typed_store_strided(st, i, n->kind, elem, unkeep, point);
  typed_emit(st, "}\n%s", made != nullptr ? "}\n" : "");
}
