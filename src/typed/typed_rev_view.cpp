// rev() of a slice (`rev(x[a:b])`, `rev(m[i, ])`): the same view read from
// its end. Position j of the reversal reads position len - 1 - j of the
// slice, so nothing is made before a reduction, a loop or a store reads it.
// Only a value reading one view and no whole vector qualifies; anything
// else under rev() stays refused.
#include "core/text_format.h"
#include "typed/typed_fused.h"
#include "typed/typed_state.h"
#include <cstring>

bool typed_reversible_view(typed_state* st, const typed_fused* f) {
  if (f == nullptr || f->filter != nullptr || f->views == nullptr || f->views->next != nullptr ||
      strcmp(f->views->len, f->len) != 0)
    return false;
  for (int n = 0; n < st->n_names; n++)
    if (f->ops[n]) return false;
  return true;
}

//   ({ const R_xlen_t _jv4 = _vl3 - 1 - _jv7; <element at _jv4>; })
typed_value typed_reversed_view(typed_state* st, const typed_fused* f) {
  const typed_view* w = f->views;
  const char* index   = text_printf("_jv%d", ++st->n_temps);
  const char* elem =
      text_printf("({ const R_xlen_t %s = %s - 1 - %s; %s; })", w->index, w->len, index, f->elem);
  typed_fused* r = typed_fused_new(st, f->kind, elem, f->len, f->pre, f->post);
  typed_view* v  = (typed_view*)R_alloc(1, sizeof(typed_view));
  v->index       = index;
  v->len         = w->len;
  v->next        = nullptr;
  r->views       = v;
  r->named       = f->named;
  return typed_fused_value(r);
}
