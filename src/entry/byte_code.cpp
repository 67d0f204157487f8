// The constant pool of byte code: its source expression (element 1, which
// body(), deparse() and R's fallback evaluator read) and the calls its
// conditions name.
#include <Rinternals.h>

// Sets code's source expression to expr; returns code. The driver checks
// once per session that this R keeps it where this writes it.
extern "C" SEXP kiln_code_set_source(SEXP code, SEXP expr) {
  if (TYPEOF(code) != BCODESXP) Rf_error("kiln: not byte code");
  SEXP consts = CDR(code);
  if (TYPEOF(consts) != VECSXP || XLENGTH(consts) < 1)
    Rf_error("kiln: byte code without a constant pool");
  SET_VECTOR_ELT(consts, 0, expr);
  return code;
}

// Deepest byte code nested in constants (a promise's code) followed.
constexpr int MAX_CODE_NESTING = 100000;

static void swap_calls(SEXP code, SEXP changed, int depth) {
  if (depth > MAX_CODE_NESTING) Rf_error("kiln: byte code nested too deeply");
  SEXP consts = CDR(code);
  if (TYPEOF(consts) != VECSXP) Rf_error("kiln: byte code without a constant pool");
  for (R_xlen_t i = 0; i < XLENGTH(consts); i++) {
    SEXP k = VECTOR_ELT(consts, i);
    if (TYPEOF(k) == BCODESXP) {
      swap_calls(k, changed, depth + 1);
    } else if (TYPEOF(k) == LANGSXP) {
      for (R_xlen_t j = 0; j < XLENGTH(changed); j++) {
        SEXP pair = VECTOR_ELT(changed, j);
        if (R_compute_identical(k, VECTOR_ELT(pair, 0), 16)) {
          SET_VECTOR_ELT(consts, i, VECTOR_ELT(pair, 1));
          break;
        }
      }
    }
  }
}

// Swaps, in code freshly compiled (nothing else holds it), every constant
// call identical() to the first of a pair of changed (a list of list(from,
// to)) for the second, in nested code too; returns code. Conditions the
// code raises then name the calls as written.
extern "C" SEXP kiln_code_swap_calls(SEXP code, SEXP changed) {
  if (TYPEOF(code) != BCODESXP) Rf_error("kiln: not byte code");
  if (TYPEOF(changed) != VECSXP) Rf_error("kiln: the changed calls must be a list");
  for (R_xlen_t j = 0; j < XLENGTH(changed); j++) {
    SEXP pair = VECTOR_ELT(changed, j);
    if (TYPEOF(pair) != VECSXP || XLENGTH(pair) != 2)
      Rf_error("kiln: a changed call must be list(from, to)");
  }
  swap_calls(code, changed, 0);
  return code;
}

// Byte code that runs as fun's body (byte code) does, with x appended to its
// constant pool: no instruction reads it, so the code keeps what fun's does
// while x (a compiled function's handle) goes where kiln looks for it.
extern "C" SEXP kiln_code_with_constant(SEXP fun, SEXP x) {
  if (TYPEOF(fun) != CLOSXP || TYPEOF(BODY(fun)) != BCODESXP)
    Rf_error("kiln: not a byte-compiled function");
  SEXP code   = BODY(fun);
  SEXP consts = CDR(code);
  if (TYPEOF(consts) != VECSXP) Rf_error("kiln: byte code without a constant pool");
  R_xlen_t n = XLENGTH(consts);
  SEXP pool  = PROTECT(Rf_allocVector(VECSXP, n + 1));
  for (R_xlen_t i = 0; i < n; i++) SET_VECTOR_ELT(pool, i, VECTOR_ELT(consts, i));
  SET_VECTOR_ELT(pool, n, x);
  // Byte code is a cons of its encoded instructions and its pool, as R's
  // own mkCode makes it; the instructions are shared, never written.
  SEXP out = Rf_cons(CAR(code), pool);
  SET_TYPEOF(out, BCODESXP);
  UNPROTECT(1);
  return out;
}

// The byte code of a closure R's compiler made (its body), or NULL.
extern "C" SEXP kiln_closure_code(SEXP fun) {
  if (TYPEOF(fun) != CLOSXP || TYPEOF(BODY(fun)) != BCODESXP) return R_NilValue;
  return BODY(fun);
}
