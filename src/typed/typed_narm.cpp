// The reductions typed code runs with na.rm: sum, prod, mean, min and max
// of one vector (or scalar) operand, and min and max of scalars, called
// with `na.rm = <a logical>` after their operands. The value of na.rm is
// read at run time; NA (which sum and max take as TRUE and mean as
// neither) sends the statement to R.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

constexpr int NARM_MAX_ARGS = 16;

static const char* const NARM_HEADS[] = {"sum", "prod", "mean", "min", "max"};

// The data operands untagged, then na.rm named in full as the last
// argument (sum and max match it only so; mean would take a partial name
// through its `...`, which stays R's).
bool typed_is_narm_call(SEXP e) {
  if (TYPEOF(e) != LANGSXP || TYPEOF(CAR(e)) != SYMSXP) return false;
  bool head = false;
  for (const char* f : NARM_HEADS)
    if (!strcmp(CHAR(PRINTNAME(CAR(e))), f)) head = true;
  int n = Rf_length(e) - 1;
  if (!head || n < 2 || n > NARM_MAX_ARGS) return false;
  int k = 0;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), k++) {
    if (CAR(a) == R_MissingArg) return false;
    bool last = CDR(a) == R_NilValue;
    if (!last && TAG(a) != R_NilValue) return false;
    if (last && (TAG(a) == R_NilValue || strcmp(CHAR(PRINTNAME(TAG(a))), "na.rm"))) return false;
  }
  // mean takes one operand (a second would be trim).
  return n == 2 || typed_is_call(e, "min") || typed_is_call(e, "max");
}

static typed_value narm_unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

// min or max of scalars: without na.rm R's order of NA and NaN
// (RC__textd), with it the values that are not NA folded, and none left
// (R's warning, -Inf) R's.
static typed_value narm_extreme(typed_state* st, const typed_value* args, int n, bool is_max,
                                const char* nr) {
  int kind = TK_INT;
  for (int k = 0; k < n; k++) {
    if (args[k].vec || args[k].kind == TK_STR || args[k].flag != nullptr) {
      typed_refuse(st);
      return narm_unknown();
    }
    if (args[k].kind == TK_DBL) kind = TK_DBL;
  }
  const char* d     = kind == TK_DBL ? "d" : "i";
  const char* plain = typed_convert(args[0], kind);
  const char* fold  = "";
  for (int k = 0; k < n; k++) {
    if (k > 0)
      plain = text_printf("RC__text%s(%s, %s, %d)", d, plain, typed_convert(args[k], kind),
                          is_max ? 1 : 0);
    fold = text_printf("%s_m = RC__tnext%s(_m, &_hv, %s, %d); ", fold, d,
                       typed_convert(args[k], kind), is_max ? 1 : 0);
  }
  const char* zero = kind == TK_DBL ? "0.0" : "0";
  typed_value v{kind, false, -1, "", false, nullptr, nullptr};
  v.text = text_printf("(%s ? ({ %s _m = %s; int _hv = 0; %s_hv ? _m : (_bad = 1, %s); }) : %s)",
                       nr, typed_c_type(kind), zero, fold, zero, plain);
  return v;
}

typed_value typed_narm_call(typed_state* st, SEXP e) {
  typed_value args[NARM_MAX_ARGS];
  int n            = Rf_length(e) - 2;
  const char* mark = nullptr;
  SEXP a           = CDR(e);
  for (int k = 0; k < n; k++, a = CDR(a)) {
    mark    = st->pre;
    args[k] = typed_expr(st, CAR(a));
    for (int l = 0; l < k && st->emitting; l++) args[l] = typed_hoist_before(st, args[l], mark);
  }
  mark          = st->pre;
  typed_value r = typed_expr(st, CAR(a));
  if (st->fail) return narm_unknown();
  for (int l = 0; l < n && st->emitting; l++) args[l] = typed_hoist_before(st, args[l], mark);
  for (int k = 0; k < n; k++)
    if (args[k].kind == TK_NONE) return narm_unknown();
  if (r.kind == TK_NONE) return narm_unknown();
  if (r.vec || r.kind != TK_LGL || r.flag != nullptr) {
    typed_refuse(st);
    return narm_unknown();
  }
  const char* nr = text_printf("(%s == NA_LOGICAL ? (_bad = 1, 0) : %s)", r.text, r.text);
  bool extreme   = typed_is_call(e, "min") || typed_is_call(e, "max");
  if (n == 1 && (args[0].vec || args[0].fused != nullptr || !extreme))
    return typed_vector_reduce_narm(st, e, args[0], nr);
  return narm_extreme(st, args, n, typed_is_call(e, "max"), nr);
}
