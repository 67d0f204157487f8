/* Micro-kernels that each repeat one piece of what generated code does per
 * loop pass, n times, so that its cost per pass can be measured alone. */
#include <math.h>
#include <R.h>
#include <Rinternals.h>

/* The floor: an unboxed double accumulation, s += x * x. */
SEXP p_unboxed(SEXP n_) {
  int n = asInteger(n_);
  volatile double s = 0;
  for (int i = 0; i < n; i++) s = s + (double) i * i;
  return ScalarReal(s);
}

/* Boxing: one fresh double scalar per pass (allocation and its share of GC). */
SEXP p_box(SEXP n_) {
  int n = asInteger(n_);
  double s = 0;
  for (int i = 0; i < n; i++) {
    SEXP v = ScalarReal(i);
    s += REAL(v)[0];
  }
  return ScalarReal(s);
}

/* Protection traffic: push one value and unwind back, per pass. */
SEXP p_protect(SEXP n_) {
  int n = asInteger(n_);
  for (int i = 0; i < n; i++) {
    PROTECT_INDEX mark;
    R_ProtectWithIndex(R_NilValue, &mark);
    PROTECT(R_NilValue);
    PROTECT(R_NilValue);
    UNPROTECT(3);
  }
  return R_NilValue;
}

/* Type-generic scalar arithmetic done by hand: check both operands' type,
 * length and attributes, compute, box the result. */
SEXP p_generic_arith(SEXP n_) {
  int n = asInteger(n_);
  SEXP s = PROTECT(ScalarReal(0));
  PROTECT_INDEX ip;
  R_ProtectWithIndex(s, &ip);
  for (int i = 0; i < n; i++) {
    SEXP x = PROTECT(ScalarReal(i));
    if (TYPEOF(s) == REALSXP && TYPEOF(x) == REALSXP && XLENGTH(s) == 1 && XLENGTH(x) == 1 &&
        ATTRIB(s) == R_NilValue && ATTRIB(x) == R_NilValue)
      s = ScalarReal(REAL(s)[0] + REAL(x)[0]);
    UNPROTECT(1);
    R_Reprotect(s, ip);
  }
  UNPROTECT(2);
  return s;
}

/* Arithmetic through R's evaluator: the call `+`(s, x) evaluated per pass,
 * what a fall-back to R for an operator costs. */
SEXP p_arith_via_eval(SEXP n_) {
  int n = asInteger(n_);
  SEXP call = PROTECT(lang3(install("+"), R_NilValue, R_NilValue));
  SEXP s = ScalarReal(0);
  PROTECT_INDEX ip;
  R_ProtectWithIndex(s, &ip);
  for (int i = 0; i < n; i++) {
    SETCADR(call, s);
    SETCADDR(call, ScalarReal(i));
    s = eval(call, R_BaseEnv);
    R_Reprotect(s, ip);
  }
  UNPROTECT(2);
  return s;
}

/* A call of an R closure per pass through a call object built once. */
SEXP p_closure_call(SEXP n_, SEXP f) {
  int n = asInteger(n_);
  SEXP call = PROTECT(lang2(f, R_NilValue));
  double s = 0;
  for (int i = 0; i < n; i++) {
    SETCADR(call, ScalarReal(i));
    s += asReal(eval(call, R_GlobalEnv));
  }
  UNPROTECT(1);
  return ScalarReal(s);
}

/* A closure call built afresh per pass (a new call object and argument
 * list), as a generic call-through-R entry does. */
SEXP p_closure_call_fresh(SEXP n_, SEXP f) {
  int n = asInteger(n_);
  double s = 0;
  for (int i = 0; i < n; i++) {
    SEXP call = PROTECT(lang2(f, ScalarReal(i)));
    s += asReal(eval(call, R_GlobalEnv));
    UNPROTECT(1);
  }
  return ScalarReal(s);
}

/* Returns its argument: called through a .Call wrapper, the cost of the
 * call machinery alone. */
SEXP p_identity(SEXP x) { return x; }
