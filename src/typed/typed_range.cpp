// Integer ranges as values of a local: `a <- seq_len(n)`, `a <- seq_along(x)`
// and `a <- from:to`. R makes a compact sequence there; typed code makes the
// integer vector itself (RC__trange in inst/include/typed/rc_trange.h), the
// local's own, so the loops that read and write it afterwards stay typed.
// What R would answer with an error, a double sequence or a sequence too
// long to write out goes back to R at the assignment, before anything ran.
#include "core/text_format.h"
#include "typed/typed_state.h"

const char TYPED_RANGE[] = "range";

static typed_value unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

static typed_value refused(typed_state* st) {
  typed_refuse(st);
  return unknown();
}

static bool untagged_call(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  return true;
}

bool typed_range_value_form(SEXP e) {
  return (typed_is_call_n(e, "seq_len", 1) || typed_is_call_n(e, "seq_along", 1) ||
          typed_is_call_n(e, ":", 2)) &&
         untagged_call(e);
}

// A number that may bound a range: a scalar that is not a logical (R's `:`
// takes TRUE as 1, which typed code leaves to R) nor a string.
static bool range_bound(typed_state* st, const typed_value& v) {
  if (v.kind == TK_NONE) return false;
  if (v.vec || v.kind == TK_LGL || v.kind == TK_STR) {
    typed_refuse(st);
    return false;
  }
  return true;
}

static typed_value range(const char* text) {
  typed_value v{TK_INT, true, -1, text, false, nullptr, TYPED_RANGE};
  return v;
}

// The value's text makes the vector (a new INTSXP, or R_NilValue with _bad
// set); its fill marks it as this value.
typed_value typed_range_value(typed_state* st, SEXP e) {
  if (typed_is_call(e, "seq_along")) {
    if (TYPEOF(CADR(e)) != SYMSXP) return refused(st);
    typed_value x = typed_expr(st, CADR(e));
    if (x.kind == TK_NONE) return unknown();
    int i = typed_find(st, CADR(e));
    return range(x.vec ? text_printf("RC__trange_len((_s%d & 1) ? _n%d : -1, &_bad)", i, i)
                       : text_printf("RC__trange_len((_s%d & 1) ? 1 : -1, &_bad)", i));
  }
  if (typed_is_call(e, "seq_len")) {
    typed_value n = typed_not_logical(st, typed_expr(st, CADR(e)));
    if (!range_bound(st, n)) return unknown();
    return range(text_printf("RC__trange_len(%s(%s, &_bad), &_bad)",
                             n.kind == TK_DBL ? "RC__tlend" : "RC__tleni",
                             typed_convert(n, n.kind)));
  }
  typed_value a    = typed_not_logical(st, typed_expr(st, CADR(e)));
  const char* mark = st->pre;
  typed_value b    = typed_not_logical(st, typed_expr(st, CADDR(e)));
  a                = typed_hoist_before(st, a, mark);
  if (!range_bound(st, a) || !range_bound(st, b)) return unknown();
  return range(
      text_printf("RC__trange(%s, %s, &_bad)", typed_convert(a, TK_DBL), typed_convert(b, TK_DBL)));
}
