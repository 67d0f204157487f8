// The names a typed version holds in C variables: formals from the
// signature, locals from the body's assignments and loops, and what kind
// each has.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include "typed/typed_walk.h"
#include <cstring>

int typed_find(typed_state* st, SEXP sym) {
  for (int i = 0; i < st->n_names; i++)
    if (st->names[i].sym == sym) return i;
  return -1;
}

int typed_add(typed_state* st, SEXP sym) {
  int found = typed_find(st, sym);
  if (found >= 0) return found;
  if (st->n_names == TYPED_MAX_NAMES) {
    typed_give_up(st);
    return -1;
  }
  typed_name* n   = &st->names[st->n_names];
  n->sym          = sym;
  n->kind         = TK_NONE;
  n->vec          = false;
  n->formal       = false;
  n->seq_only     = false;
  n->slice_walked = false;
  n->written      = false;
  n->mat          = false;
  n->mixed        = false;
  return st->n_names++;
}

static bool is_assignment(SEXP e) {
  if (TYPEOF(e) != LANGSXP || TYPEOF(CAR(e)) != SYMSXP) return false;
  const char* f = CHAR(PRINTNAME(CAR(e)));
  return (!strcmp(f, "<-") || !strcmp(f, "=")) && Rf_length(e) == 3;
}

// The name an assignment (x <- v, x[i] <- v, x[[i]] <- v) changes, or NULL.
static SEXP assigned_name(SEXP e) {
  SEXP target = CADR(e);
  if (TYPEOF(target) == SYMSXP) return target;
  if (TYPEOF(target) == LANGSXP && (typed_is_call(target, "[") || typed_is_call(target, "[[")) &&
      TYPEOF(CADR(target)) == SYMSXP)
    return CADR(target);
  return nullptr;
}

bool typed_is_literal_assignment(SEXP e) {
  if (!is_assignment(e) || TYPEOF(CADR(e)) != SYMSXP) return false;
  SEXP rhs = CADDR(e);
  if (!typed_is_call_n(rhs, ".kiln_r", 1)) return false;
  SEXP lit = CADR(rhs);
  return TYPEOF(lit) == LANGSXP && CAR(lit) == Rf_install("function") && Rf_length(lit) >= 3 &&
         TYPEOF(CADDR(lit)) == BCODESXP;
}

// Every assigned name and loop variable becomes a name of the table (a name
// a compiled literal is assigned to lives in rho only); an explicit stack
// keeps deep bodies off the C stack.
void typed_collect_locals(typed_state* st, SEXP body) {
  typed_walk w;
  typed_walk_start(&w, body, 1024);
  int nodes = 0;
  while (w.top > 0 && !st->fail) {
    SEXP e = typed_walk_pop(&w);
    if (++nodes > TYPED_MAX_NODES) typed_give_up(st);
    if (TYPEOF(e) != LANGSXP) continue;
    if (is_assignment(e) && !typed_is_literal_assignment(e)) {
      SEXP name = assigned_name(e);
      int k     = name != nullptr ? typed_add(st, name) : -1;
      if (k >= 0) st->names[k].written = true;
    }
    if (typed_is_call(e, "for") && TYPEOF(CADR(e)) == SYMSXP) typed_add(st, CADR(e));
    typed_walk_push_parts(&w, e);
  }
}

// What an assignment teaches: the first kind a name gets is its kind for
// the whole body. A scalar given another scalar kind later becomes mixed
// (a double and a flag); a vector given another kind means the body is
// not typed.
void typed_learn(typed_state* st, int name, int kind, bool vec, bool mat) {
  if (name < 0 || kind == TK_NONE) return;
  typed_name* n = &st->names[name];
  // A formal given as a list stays R's: its assignments run through R.
  if (n->formal && n->formal_kind == TK_NONE) return typed_refuse(st);
  if (n->kind == TK_NONE) {
    n->kind     = kind;
    n->vec      = vec;
    n->mat      = mat;
    st->changed = true;
    return;
  }
  // Strings and numbers share no C representation: such a local is not typed.
  bool string_and_number = n->kind != kind && (n->kind == TK_STR || kind == TK_STR);
  if (n->vec != vec || n->mat != mat || (vec && n->kind != kind) || string_and_number) {
    // A local keeps its first kind: the statement giving it another runs
    // through R, and its read-back hands the rest to R when it does.
    if (!n->formal) return typed_refuse(st);
    typed_why(st, text_printf("the local `%s` is given values of two kinds or shapes",
                              CHAR(PRINTNAME(n->sym))));
    return typed_give_up(st);
  }
  if (n->kind == kind || n->mixed) return;
  typed_learn_mixed(st, name);
}

void typed_learn_mixed(typed_state* st, int name) {
  if (name < 0) return;
  typed_name* n = &st->names[name];
  if ((n->vec || n->kind == TK_STR) && !n->formal) return typed_refuse(st);
  if (n->formal && n->formal_kind == TK_NONE) return typed_refuse(st);
  if (n->vec || n->kind == TK_STR) return typed_give_up(st);
  if (n->mixed) return;
  n->kind     = TK_DBL;
  n->mixed    = true;
  st->changed = true;
}

const char* typed_c_type(int kind) {
  return kind == TK_DBL ? "double" : kind == TK_STR ? "SEXP" : "int";
}
