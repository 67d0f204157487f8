// Reads of the enclosing function's names from a literal compiled by kiln
// (`n` in `times_u <- function(u) { v <- numeric(n); ... }`): the lowering
// writes them `.kiln_r((n))`, marked kiln.free (R/lower_literal_units.R).
// Typed code reads the binding R's lookup finds from rho (RC__tfree): a
// number of any kind, which a flag tells, as a value R holds is read
// (typed_boxed.cpp); a binding R would have to run code for (a promise not
// forced, an active binding), none, or another value sends the statement
// back to R, which reads the name itself.
#include "core/text_format.h"
#include "typed/typed_state.h"

bool typed_free_form(SEXP e) {
  return typed_is_call_n(e, ".kiln_r", 1) && Rf_getAttrib(e, Rf_install("kiln.free")) != R_NilValue;
}

//   ({ double _rv = 0; if (!_bad) { SEXP _r = RC__tfree(_site[2], _rho, &_bad);
//      if (!_bad) _rv = RC__tcallm(_r, &_sf[2], &_bad); } _rv; })
typed_value typed_free_read(typed_state* st, SEXP e) {
  int k = typed_site_index(st, e);
  if (k < 0) {
    typed_refuse(st);
    return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  }
  typed_site* s = &st->sites[k];
  if (s->whole) return typed_r_call(st, e);
  s->mixed = true;
  s->lo    = TK_LGL;
  s->hi    = TK_DBL;
  typed_value v{TK_DBL, false, -1, "0", false, nullptr, nullptr};
  v.site = k;
  v.text =
      text_printf("({ double _rv = 0; if (!_bad) { SEXP _r = RC__tfree(_site[%d], _rho, &_bad); "
                  "if (!_bad) _rv = RC__tcallm(_r, &_sf[%d], &_bad); } _rv; })",
                  k, k);
  typed_value h = typed_hoist(st, v);
  h.flag        = text_printf("_sf[%d]", k);
  return h;
}
