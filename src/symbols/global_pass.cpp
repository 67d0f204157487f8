// The global-symbol pass: constant globals become initialised C globals,
// unbound symbols become the parameters of the generated function.
#include "symbols/passes.h"
#include "core/c_name.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"

// Two walks over the globals table do the work: the first counts the entries without F_CONST to
// size the name vectors, the second writes each entry's C text. Both walks must apply the same
// test, or the vectors would overflow or keep blank names. Each append stores the returned chunk
// back in its section, so later text lands after it.
static int count_parameters(SEXP globals) {
  int n = 0;
  for (SEXP cell = CAR(globals); cell != R_NilValue; cell = CDR(cell))
    if (!(record_flags(CAR(cell)) & F_CONST)) n++;
  return n;
}

//   SEXP _sym_k; /* 2300, 03 */                  in the constants section
//     _sym_k = ScalarReal(3.000000); /* 2300, 03 */   in R_init_<name>
//     R_PreserveObject(_sym_k);                  a value made at load time
static void write_constant_global(compile_state* state, unit_sections* sections, SEXP record, int d,
                                  const char* c_name) {
  SEXP value = record_value(record);
  const char* init;
  SEXP out;
  describe_constant(state, value, &init, &out);
  // A value without inline text has just become a named constant, and named_constant_pass skips
  // unreferenced ones, so this mark must be set before that pass runs.
  record_or(out, F_REFERENCED);
  int flags = d & FLAGS_MASK, kind = d & KIND_MASK;
  // Must agree with global_text, which spells the uses of the same global.
  const char* prefix = state->layout == LAYOUT_LEGACY ? "_sym_" : "_gbl_";
  sections->constants =
      chunk_append(sections->constants,
                   text_printf("SEXP %s%s; /* %02x, %02x */\n", prefix, c_name, flags, kind));
  sections->initializer =
      chunk_append(sections->initializer, text_printf("  %s%s = %s; /* %02x, %02x */\n", prefix,
                                                      c_name, init, flags, kind));
  // A C global does not keep its object from the garbage collector, and an inline constructor's
  // result has no other owner.
  if (scalar_constructor_text(value))
    sections->initializer = chunk_append(
        sections->initializer, text_printf("  R_PreserveObject(%s%s);\n", prefix, c_name));
}

parameter_names global_symbol_pass(compile_state* state, unit_sections* sections) {
  int n = count_parameters(state->globals);
  parameter_names params;
  params.c_names = PROTECT(Rf_allocVector(STRSXP, n));
  params.r_names = PROTECT(Rf_allocVector(STRSXP, n));
  int i          = 0;
  for (SEXP cell = CAR(state->globals); cell != R_NilValue; cell = CDR(cell)) {
    SEXP record        = CAR(cell);
    int d              = record_flags(record);
    const char* c_name = symbol_c_name(CHAR(PRINTNAME(TAG(cell))));
    if (d & F_CONST) {
      write_constant_global(state, sections, record, d, c_name);
      continue;
    }
    // i counts parameters only, so constants between them add no comma: x, constant k, y gives
    // "SEXP _sym_x, SEXP _sym_y".
    sections->declaration = chunk_append(sections->declaration,
                                         text_printf("%sSEXP _sym_%s", i == 0 ? "" : ", ", c_name));
    SET_STRING_ELT(params.c_names, i, Rf_mkChar(c_name));
    SET_STRING_ELT(params.r_names, i, PRINTNAME(TAG(cell)));
    i++;
  }
  return params;
}
