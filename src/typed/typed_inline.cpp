// Calls of a local function made from a literal whose body is a scalar
// expression of its arguments (`eval_A(i, j)` of `eval_A <- function(i, j)
// 1 / ((i + j) * (i + j + 1) / 2 + i + 1)`), computed by typed code as the
// body with the arguments in place of the formals, which the lowering
// wrote (R/lower_literal_inline.R: attribute kiln.inline of the call).
// The arguments read nothing but locals and constants, each where R's
// body forces it, so computing them in place is what R's promises do. The
// statement first checks that the name still finds the closure the
// literal made (RC__tinline_ok, asked again only once R code may have run:
// RC__tinline_held); if not, it goes back to R before anything of the call
// ran, and R calls what the name finds. A call the typed code
// cannot compute so (an operand of another kind) is a call of R code as
// before.
#include "core/text_format.h"
#include "typed/typed_state.h"

static SEXP inline_info(SEXP e) {
  if (!typed_is_call_n(e, ".kiln_r", 1)) return R_NilValue;
  SEXP info = Rf_getAttrib(e, Rf_install("kiln.inline"));
  if (TYPEOF(info) != VECSXP || XLENGTH(info) != 5 || TYPEOF(VECTOR_ELT(info, 0)) != SYMSXP ||
      TYPEOF(VECTOR_ELT(info, 3)) != INTSXP || XLENGTH(VECTOR_ELT(info, 3)) != 1)
    return R_NilValue;
  return info;
}

bool typed_inline_form(SEXP e) { return inline_info(e) != R_NilValue; }

// The slot of info in the unit's _lit (beside the literal statements), or
// -1 when the table is full.
static int inline_slot(typed_state* st, SEXP info) {
  for (int k = 0; k < st->n_literals; k++)
    if (st->literals[k] == info) return k;
  if (st->n_literals == TYPED_MAX_LITERALS) return -1;
  st->literals[st->n_literals] = info;
  return st->n_literals++;
}

int typed_inline_slots(typed_state* st) {
  int n = 0;
  for (int k = 0; k < st->n_literals; k++)
    if (TYPEOF(st->literals[k]) == VECSXP) n++;
  return n;
}

// What a failed try at the inlined body changed, put back.
struct inline_saved {
  const char* pre;
  const char* resets;
  bool why_set;
  const char* why;
  int n_reads;
};

//   pre: if (!_bad && !RC__tinline_held(_lit[2], _rho, &_ilk[2])) _bad = 1;
//   value: the body's expression over the arguments
typed_value typed_inline_call(typed_state* st, SEXP e) {
  SEXP info = inline_info(e);
  int k     = inline_slot(st, info);
  if (k < 0 || st->no_effects) return typed_r_call(st, e);
  inline_saved saved{st->pre, st->resets, st->why_set, st->why, st->n_reads};
  st->pre = text_printf("%sif (!_bad && !RC__tinline_held(_lit[%d], _rho, &_ilk[%d])) _bad = 1;\n",
                        st->pre, k, k);
  typed_value v = typed_expr(st, VECTOR_ELT(info, 4));
  bool learning = !st->emitting && v.kind == TK_NONE && !st->fail;
  if (st->hard || learning ||
      (!st->fail && !v.vec && v.flag == nullptr && v.kind != TK_NONE && v.kind != TK_STR))
    return v;
  st->fail    = false;
  st->pre     = saved.pre;
  st->resets  = saved.resets;
  st->why_set = saved.why_set;
  st->why     = saved.why;
  st->n_reads = saved.n_reads;
  return typed_r_call(st, e);
}
