// Function literals kiln compiled, in byte code R's compiler made of the
// same source: each closure R's code would make from such a literal gets
// kiln's compiled body instead of R's, so that every closure the literal
// makes, whichever code of the function runs, shares the one build.
#include <Rinternals.h>

// Deepest byte code nested in constants (a promise's code) followed.
constexpr int MAX_UNIT_NESTING = 100000;

// Flags of R's identical() as the calls are compared elsewhere: srcrefs
// and byte code aside.
constexpr int UNIT_IDENTICAL_FLAGS = 16;

// Whether k is the constant of R's MAKECLOSURE, list(formals, body code,
// srcref), of the literal unit (list(formals, body as written, code)).
static bool makes_unit(SEXP k, SEXP unit) {
  if (TYPEOF(k) != VECSXP || XLENGTH(k) < 2 || TYPEOF(VECTOR_ELT(k, 1)) != BCODESXP) return false;
  SEXP pool = CDR(VECTOR_ELT(k, 1));
  if (TYPEOF(pool) != VECSXP || XLENGTH(pool) < 1) return false;
  return R_compute_identical(VECTOR_ELT(k, 0), VECTOR_ELT(unit, 0), UNIT_IDENTICAL_FLAGS) &&
         R_compute_identical(VECTOR_ELT(pool, 0), VECTOR_ELT(unit, 1), UNIT_IDENTICAL_FLAGS);
}

// The code's own literals and those of its promises; a literal's body is
// not entered: literals inside it are its own unit's to compile.
static void swap_units(SEXP code, SEXP units, int depth) {
  if (depth > MAX_UNIT_NESTING) Rf_error("kiln: byte code nested too deeply");
  SEXP consts = CDR(code);
  if (TYPEOF(consts) != VECSXP) Rf_error("kiln: byte code without a constant pool");
  for (R_xlen_t i = 0; i < XLENGTH(consts); i++) {
    SEXP k = VECTOR_ELT(consts, i);
    if (TYPEOF(k) == BCODESXP) {
      swap_units(k, units, depth + 1);
      continue;
    }
    for (R_xlen_t j = 0; j < XLENGTH(units); j++) {
      SEXP unit = VECTOR_ELT(units, j);
      if (makes_unit(k, unit)) {
        SET_VECTOR_ELT(k, 1, VECTOR_ELT(unit, 2));
        break;
      }
    }
  }
}

// In code freshly compiled (nothing else holds it), the body of every
// closure made from one of units (a list of list(formals, body as
// written, kiln's code)) becomes kiln's code; returns code.
extern "C" SEXP kiln_code_swap_literals(SEXP code, SEXP units) {
  if (TYPEOF(code) != BCODESXP) Rf_error("kiln: not byte code");
  if (TYPEOF(units) != VECSXP) Rf_error("kiln: the literal units must be a list");
  for (R_xlen_t j = 0; j < XLENGTH(units); j++) {
    SEXP unit = VECTOR_ELT(units, j);
    if (TYPEOF(unit) != VECSXP || XLENGTH(unit) != 3 || TYPEOF(VECTOR_ELT(unit, 2)) != BCODESXP)
      Rf_error("kiln: a literal unit must be list(formals, body, code)");
  }
  swap_units(code, units, 0);
  return code;
}
