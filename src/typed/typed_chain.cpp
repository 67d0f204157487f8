// Chained assignment, `a <- b <- v` and `fib[1] <- fib[2] <- 1`: R
// computes v once, assigns the innermost target first and gives each outer
// assignment the inner one's value, which is v itself. Typed code computes
// v into a temporary and assigns it to each target in that order, as one
// statement: when one of them goes back to R, R runs the whole chain again
// from v's value (its draws and call given), and assigning the inner
// targets again the same value changes nothing.
#include "typed/typed_state.h"
#include <cstring>

constexpr int CHAIN_MAX_TARGETS = 16;

static bool is_assign(SEXP s) {
  return (typed_is_call(s, "<-") || typed_is_call(s, "=")) && Rf_length(s) == 3;
}

bool typed_is_chain(SEXP s) { return is_assign(s) && is_assign(CADDR(s)); }

void typed_chain(typed_state* st, SEXP s, int point, bool tail) {
  SEXP targets[CHAIN_MAX_TARGETS];
  int n = 0;
  for (; is_assign(s); s = CADDR(s)) {
    if (n == CHAIN_MAX_TARGETS) return typed_refuse(st);
    targets[n++] = CADR(s);
  }
  typed_value v = typed_expr(st, s);
  if (st->fail) return;
  // One value for every target: a vector only as a name (both names hold
  // it, as in R); no mixed value, whose kind reads names an inner
  // assignment may change.
  if (v.fused != nullptr || v.mat || (v.vec && v.name < 0) || v.flag != nullptr)
    return typed_refuse(st);
  if (v.kind != TK_NONE && !v.vec && st->emitting) v = typed_hoist(st, v);
  size_t computed = strlen(st->pre);
  // The value's stand-in is an object of kiln's own, which no node of the
  // body can be (a name could be the user's).
  static SEXP stand_in = nullptr;
  if (stand_in == nullptr) {
    stand_in = Rf_lang1(R_NilValue);
    R_PreserveObject(stand_in);
  }
  st->chain_sym   = stand_in;
  st->chain_value = &v;
  st->chain_set   = true;
  for (int k = n - 1; k >= 0 && !st->fail; k--)
    typed_assign_target(st, targets[k], st->chain_sym, point, tail && k == 0);
  st->chain_set = false;
  // An index with an effect would run before the inner targets are assigned.
  if (strlen(st->pre) != computed) typed_refuse(st);
}
