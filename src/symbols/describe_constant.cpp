// Describing known values: which values are spelled inline, and how the
// others become named constants.
#include "symbols/describe_constant.h"
#include "core/symbol_table.h"
#include "core/text_format.h"
#include "core/value_record.h"

// Flag word of a named constant, whatever its value.
constexpr int NAMED_CONSTANT_FLAGS = F_NAMED | F_CONST | KIND_OTHER;

static const char* string_scalar_text(SEXP value) {
  SEXP element = STRING_ELT(value, 0);
  if (element == NA_STRING) return "ScalarString(NA_STRING)";
  // A string with an encoding mark would lose it in a plain C literal.
  if (Rf_getCharCE(element) != CE_NATIVE) return nullptr;
  return text_printf("mkString(%s)", c_string_literal(element));
}

static bool is_basic_vector(SEXP value) {
  SEXPTYPE type = TYPEOF(value);
  return type == INTSXP || type == LGLSXP || type == REALSXP || type == STRSXP;
}

const char* scalar_constructor_text(SEXP value) {
  if (!is_basic_vector(value) || XLENGTH(value) != 1 || ATTRIB(value) != R_NilValue) return nullptr;
  switch (TYPEOF(value)) {
  case INTSXP: return text_printf("ScalarInteger(%s)", integer_text(INTEGER(value)[0]));
  case LGLSXP: return text_printf("ScalarLogical(%s)", logical_text(LOGICAL(value)[0]));
  case REALSXP: return text_printf("ScalarReal(%s)", double_text(REAL(value)[0]));
  case STRSXP: return string_scalar_text(value);
  default: return nullptr;
  }
}

// The flag word a value's kind and length give it, before F_CONST.
static int constant_flags(SEXP value) {
  int a       = ATTRIB(value) != R_NilValue ? F_ATTR : 0;
  bool scalar = is_basic_vector(value) && XLENGTH(value) == 1;
  switch (TYPEOF(value)) {
  case INTSXP: return a | (scalar ? F_SCALAR : 0) | KIND_INT;
  case LGLSXP: return a | (scalar ? F_SCALAR : 0) | KIND_LGL;
  case REALSXP: return a | (scalar ? F_SCALAR : 0) | KIND_REAL;
  case STRSXP: return a | (scalar ? F_SCALAR : 0) | KIND_STR;
  default: return a | KIND_OTHER;
  }
}

void add_named_constant(compile_state* state, SEXP value, int flags, const char** text,
                        SEXP* record_out) {
  state->const_count++;
  *text       = text_printf("_const_%d", state->const_count);
  SEXP symbol = Rf_install(*text);
  SEXP record = make_record(value, flags);
  table_add(state->constants, symbol, record);
  *record_out = record;
}

void describe_constant(compile_state* state, SEXP value, const char** text, SEXP* record_out) {
  *record_out = R_NilValue;
  if (value == R_NilValue) {
    *text       = "R_NilValue";
    *record_out = make_record(value, KIND_OTHER | F_CONST);
    return;
  }
  int flags               = constant_flags(value) | F_CONST;
  // In driver mode a scalar is a constant bound at setup too: written
  // inline, as ScalarReal(2.0), it would be allocated each time it runs.
  const char* inline_text = state->driver ? nullptr : scalar_constructor_text(value);
  if (inline_text) {
    *text       = inline_text;
    *record_out = make_record(value, flags);
    return;
  }
  bool number_vector = is_basic_vector(value) && TYPEOF(value) != STRSXP && XLENGTH(value) != 1;
  // Vectors of numbers carry the named-constant flag word; every other value
  // that has no inline text keeps its own, so that its report stays the same.
  add_named_constant(state, value, number_vector ? NAMED_CONSTANT_FLAGS : flags, text, record_out);
}
