// The source expression of byte code: element 1 of its constant pool, which
// body(), deparse() and R's fallback evaluator read.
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
