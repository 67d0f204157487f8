// utf8ToInt(s) assigned to a local that the body subscripts
// (`codes <- utf8ToInt(s)`, then `codes[i]`, `codes[i] <- v`): the local is
// an integer vector of s's code points, made by typed code (RC__tcodes in
// inst/include/typed/rc_tcodes.h) for an ASCII string; any other string
// (NA, other bytes) makes the assignment R's. A local never subscripted
// keeps utf8ToInt() of one character as a scalar.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include "typed/typed_walk.h"
#include <cstring>

static typed_value unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

static SEXP base_call(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1) && Rf_getAttrib(e, Rf_install("kiln.base")) != R_NilValue)
    return CADR(e);
  return e;
}

static bool subscript_call(SEXP e) {
  return (typed_is_call(e, "[") || typed_is_call(e, "[[")) && Rf_length(e) >= 2 &&
         TYPEOF(CADR(e)) == SYMSXP;
}

// Marks every local the body subscripts, read or stored, or walks with for. The walk keeps
// its own stack, so that a deep body stays off the C stack.
void typed_mark_indexed(typed_state* st, SEXP body) {
  typed_walk w;
  typed_walk_start(&w, body, 256);
  int nodes = 0;
  while (w.top > 0 && nodes++ <= TYPED_MAX_NODES) {
    SEXP e = typed_walk_pop(&w);
    if (TYPEOF(e) != LANGSXP) continue;
    if (subscript_call(e)) {
      int k = typed_find(st, CADR(e));
      if (k >= 0) st->names[k].indexed = true;
    }
    // A vector a for loop walks has its elements read as a subscript would.
    if (typed_is_call_n(e, "for", 3) && TYPEOF(CADDR(e)) == SYMSXP) {
      int k = typed_find(st, CADDR(e));
      if (k >= 0) st->names[k].indexed = true;
    }
    typed_walk_push_parts(&w, e);
  }
}

bool typed_codes_form(typed_state* st, SEXP target, SEXP rhs) {
  if (TYPEOF(target) != SYMSXP) return false;
  int k  = typed_find(st, target);
  SEXP c = base_call(rhs);
  return k >= 0 && st->names[k].indexed && typed_is_call_n(c, "utf8ToInt", 1) &&
         TAG(CDR(c)) == R_NilValue;
}

typed_value typed_codes_value(typed_state* st, SEXP rhs) {
  typed_value s = typed_expr(st, CADR(base_call(rhs)));
  if (st->fail || s.kind == TK_NONE) return unknown();
  if (s.kind != TK_STR || s.vec) {
    typed_refuse(st);
    return unknown();
  }
  typed_value v{TK_INT, true,    -1,         text_printf("RC__tcodes(%s, &_bad)", s.text),
                false,  nullptr, TYPED_RANGE};
  return v;
}
