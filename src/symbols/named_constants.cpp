// The named-constant pass: globals of the generated code that point straight
// at R objects of this process, or, in driver mode, statics bound at setup.
#include "symbols/passes.h"
#include "core/report.h"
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
static void write_address_constant(unit_sections* sections, const char* name, SEXP value) {
  // The generated code holds the address: the value must outlive this
  // call, and nothing may modify it in place.
  R_PreserveObject(value);
  sections->constants = chunk_append(
      sections->constants,
      text_printf("SEXP %s = (SEXP) (uintptr_t) 0x%" PRIxPTR ";\n", name, (uintptr_t)value));
}

// In driver mode the text holds no address: the constants are a table that
// kiln_setup fills from the list it is given, in the order of the unit's
// `constants` attribute (whoever calls setup keeps that list alive), and
// each constant's name reads its slot:
//   RC__HIDDEN SEXP kiln_consts[3];
//   #define _const_1 (kiln_consts[0])
//   ...
//   static void kiln_bind_constants(SEXP constants) {
//     for (R_xlen_t k = 0; k < XLENGTH(constants); k++) kiln_consts[k] = VECTOR_ELT(constants, k);
//   }
// One loop binds them all: a statement per constant costs the C compiler
// more than the rest of a long straight-line body. A constant only the
// runtime reads (the call of a warning) is its index in that list instead:
//   #define _const_2 5
// The second C file of a long body declares the same table and names:
//   extern SEXP kiln_consts[3];
//   #define _const_1 (kiln_consts[0])
static void write_constant_binder(unit_sections* sections, SEXP names, SEXP indexed) {
  int n               = (int)XLENGTH(names);
  sections->constants = chunk_append(
      sections->constants, text_printf("RC__HIDDEN SEXP kiln_consts[%d];\n", n > 0 ? n : 1));
  sections->shared =
      chunk_append(sections->shared, text_printf("extern SEXP kiln_consts[%d];\n", n > 0 ? n : 1));
  for (int i = 0; i < n; i++) {
    const char* name    = CHAR(STRING_ELT(names, i));
    const char* define  = LOGICAL(indexed)[i]
                              ? text_printf("#define %s %d\n", name, i)
                              : text_printf("#define %s (kiln_consts[%d])\n", name, i);
    sections->constants = chunk_append(sections->constants, define);
    sections->shared    = chunk_append(sections->shared, define);
  }
  sections->constants =
      chunk_append(sections->constants, "\n/* the constants kiln_setup is given, in order */\n"
                                        "static void kiln_bind_constants(SEXP constants) {\n"
                                        "  for (R_xlen_t k = 0; k < XLENGTH(constants); k++) "
                                        "kiln_consts[k] = VECTOR_ELT(constants, k);\n"
                                        "}\n");
}

SEXP named_constant_pass(compile_state* state, unit_sections* sections) {
  int n        = count_referenced(state->constants);
  SEXP values  = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names   = PROTECT(Rf_allocVector(STRSXP, n));
  SEXP indexed = PROTECT(Rf_allocVector(LGLSXP, n));
  int i        = 0;
  for (SEXP cell = CAR(state->constants); cell != R_NilValue; cell = CDR(cell)) {
    SEXP record = CAR(cell);
    if (!(record_flags(record) & F_REFERENCED)) continue;
    SEXP value       = record_value(record);
    const char* name = CHAR(PRINTNAME(TAG(cell)));
    MARK_NOT_MUTABLE(value);
    report_printf(state, "%s = %p (%d)\n", name, (void*)value, TYPEOF(value));
    if (!state->driver) write_address_constant(sections, name, value);
    SET_VECTOR_ELT(values, i, value);
    SET_STRING_ELT(names, i, PRINTNAME(TAG(cell)));
    LOGICAL(indexed)[i] = state->driver && (record_flags(record) & F_INDEX);
    i++;
  }
  if (state->driver) write_constant_binder(sections, names, indexed);
  Rf_setAttrib(values, R_NamesSymbol, names);
  UNPROTECT(3);
  return values;
}
