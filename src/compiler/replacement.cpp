// Rewriting replacement assignments into plain ones, as R defines them.
#include "compiler/replacement.h"
#include "core/limits.h"
#include <cstring>

// `f<-` for the function symbol f.
static SEXP replacement_function(SEXP target) {
  SEXP fun = CAR(target);
  if (TYPEOF(fun) != SYMSXP)
    Rf_error("invalid assignment target: the function of a replacement must be a name");
  const char* name  = CHAR(PRINTNAME(fun));
  size_t n          = strlen(name);
  // Two more bytes hold "<-" and one the NUL, which the three-byte copy of the literal brings
  // along.
  char* replacement = R_alloc(n + 3, 1);
  memcpy(replacement, name, n);
  memcpy(replacement + n, "<-", 3);
  return Rf_install(replacement);
}

// Whether getter is a level of a replacement target: a call of a named
// function with an object.
static bool getter_level(SEXP getter) {
  return TYPEOF(getter) == LANGSXP && TYPEOF(CAR(getter)) == SYMSXP && CDR(getter) != R_NilValue;
}

// One level of the getter, copied onto inner (the copy of the level below
// it), naming its object `*tmp*` in conditions.
static SEXP tmp_level(SEXP getter, SEXP inner) {
  SEXP kiln_source = Rf_install("kiln.source");
  SEXP copy        = PROTECT(Rf_shallow_duplicate(getter));
  SETCADR(copy, inner);
  SEXP source = Rf_getAttrib(getter, kiln_source);
  SEXP shown  = PROTECT(Rf_shallow_duplicate(source != R_NilValue ? source : getter));
  if (TYPEOF(shown) == LANGSXP && CDR(shown) != R_NilValue) {
    SET_ATTRIB(shown, R_NilValue);
    SETCADR(shown, Rf_install("*tmp*"));
    Rf_setAttrib(copy, kiln_source, shown);
  }
  UNPROTECT(2);
  return copy;
}

// The getter of a nested replacement, x[[1]] in x[[1]][2] <- v, as a copy
// whose calls (each level's) name their object `*tmp*` in conditions, as
// R's do: R gets each level from the one below it, held in `*tmp*`. Built
// from the innermost level out, without recursion; a chain deeper than
// the compiler follows is left as it is (its compilation fails by name).
static SEXP tmp_getter(SEXP getter) {
  int depth = 0;
  for (SEXP g = getter; getter_level(g) && depth <= MAX_DEPTH; g = CADR(g)) depth++;
  if (depth == 0 || depth > MAX_DEPTH) return getter;
  SEXP* levels = (SEXP*)R_alloc(depth, sizeof(SEXP));
  SEXP g       = getter;
  for (int k = 0; k < depth; k++, g = CADR(g)) levels[k] = g;
  SEXP built = g; // the innermost object, a name or a value
  PROTECT_INDEX ip;
  PROTECT_WITH_INDEX(built, &ip);
  for (int k = depth - 1; k >= 0; k--) REPROTECT(built = tmp_level(levels[k], built), ip);
  UNPROTECT(1);
  return built;
}

SEXP replacement_rewrite(SEXP call, SEXP target, SEXP value) {
  SEXP object = CADR(target);
  if (CDR(target) == R_NilValue)
    Rf_error("invalid assignment target: a replacement call needs an object to modify");
  // `f<-`(object, rest..., value = value)
  SEXP value_cell = PROTECT(Rf_cons(value, R_NilValue));
  SET_TAG(value_cell, Rf_install("value"));
  SEXP args = PROTECT(Rf_shallow_duplicate(CDR(target)));
  SETCAR(args, tmp_getter(object));
  SEXP last = args;
  while (CDR(last) != R_NilValue) last = CDR(last);
  SETCDR(last, value_cell);
  SEXP update = PROTECT(Rf_lcons(replacement_function(target), args));
  SEXP plain  = Rf_lang3(CAR(call), object, update);
  UNPROTECT(3);
  return plain;
}

static SEXP shown_symbol() {
  static SEXP sym = nullptr;
  if (sym == nullptr) sym = Rf_install("kiln.assignment");
  return sym;
}

SEXP replacement_shown(SEXP update) { return Rf_getAttrib(update, shown_symbol()); }

void replacement_mark(SEXP update, SEXP shown) {
  if (TYPEOF(update) == LANGSXP) Rf_setAttrib(update, shown_symbol(), shown);
}
