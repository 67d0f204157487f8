// The named-constant pass: globals of the generated code that point straight
// at R objects of this process.
#include "symbols/passes.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include <cinttypes>
#include <cstdint>

static int count_referenced(SEXP constants) {
  int n = 0;
  for (SEXP cell = CAR(constants); cell != R_NilValue; cell = CDR(cell))
    if (record_flags(CAR(cell)) & F_REFERENCED) n++;
  return n;
}

//   SEXP _const_1 = (SEXP) (uintptr_t) 0x55d0c3a2b8c8;
// A hexadecimal integer constant reads back as the same pointer wherever
// uintptr_t holds one, unlike the C library's own "%p" form.
SEXP named_constant_pass(compile_state* state, unit_sections* sections) {
  int n       = count_referenced(state->constants);
  SEXP values = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names  = PROTECT(Rf_allocVector(STRSXP, n));
  int i       = 0;
  for (SEXP cell = CAR(state->constants); cell != R_NilValue; cell = CDR(cell)) {
    SEXP record = CAR(cell);
    if (!(record_flags(record) & F_REFERENCED)) continue;
    SEXP value       = record_value(record);
    const char* name = CHAR(PRINTNAME(TAG(cell)));
    // The generated code holds the address: the value must outlive this
    // call, and nothing may modify it in place.
    R_PreserveObject(value);
    MARK_NOT_MUTABLE(value);
    Rprintf("%s = %p (%d)\n", name, (void*)value, TYPEOF(value));
    sections->constants = chunk_append(
        sections->constants,
        text_printf("SEXP %s = (SEXP) (uintptr_t) 0x%" PRIxPTR ";\n", name, (uintptr_t)value));
    SET_VECTOR_ELT(values, i, value);
    SET_STRING_ELT(names, i, PRINTNAME(TAG(cell)));
    i++;
  }
  Rf_setAttrib(values, R_NamesSymbol, names);
  UNPROTECT(2);
  return values;
}
