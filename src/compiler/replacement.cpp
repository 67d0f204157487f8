// Rewriting replacement assignments into plain ones, as R defines them.
#include "compiler/replacement.h"
#include <cstring>

// `f<-` for the function symbol f.
static SEXP replacement_function(SEXP target) {
  SEXP fun = CAR(target);
  if (TYPEOF(fun) != SYMSXP)
    Rf_error("invalid assignment target: the function of a replacement must be a name");
  const char* name  = CHAR(PRINTNAME(fun));
  size_t n          = strlen(name);
  char* replacement = R_alloc(n + 3, 1);
  memcpy(replacement, name, n);
  memcpy(replacement + n, "<-", 3);
  return Rf_install(replacement);
}

SEXP replacement_rewrite(SEXP call, SEXP target, SEXP value) {
  SEXP object = CADR(target);
  if (CDR(target) == R_NilValue)
    Rf_error("invalid assignment target: a replacement call needs an object to modify");
  // `f<-`(object, rest..., value = value)
  SEXP value_cell = PROTECT(Rf_cons(value, R_NilValue));
  SET_TAG(value_cell, Rf_install("value"));
  SEXP args = PROTECT(Rf_shallow_duplicate(CDR(target)));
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
