// Compiling one argument of a call into its C text and value record.
#include "compiler/call_frame.h"
#include "compiler/op_table.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"
#include "symbols/frame_names.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

// Flag words of literal arguments: logical literals share the integer kind.
static int literal_flags(SEXP value) {
  switch (TYPEOF(value)) {
  case REALSXP: return F_CONST | F_SCALAR | KIND_REAL;
  case STRSXP: return F_CONST | F_SCALAR | KIND_STR;
  default: return F_CONST | F_SCALAR | KIND_INT;
  }
}

// A literal of one of the four basic types. Scalars without attributes are
// spelled inline; anything else (built by R code, not parsed) is reached
// through a named constant so that no element or attribute is lost.
// In driver mode a scalar is a constant bound at setup instead: spelled
// inline, ScalarReal(2.000000) would allocate each time it runs.
static const char* scalar_constant(SEXP value, compile_state* state) {
  const char* text;
  SEXP record;
  add_named_constant(state, value, F_NAMED | F_CONST | KIND_OTHER, &text, &record);
  record_or(record, F_REFERENCED);
  return text;
}

static void compile_literal(call_frame* frame, int j, compile_state* state) {
  SEXP value              = frame->arg[j];
  const char* inline_text = scalar_constructor_text(value);
  if (inline_text) {
    frame->arg_text[j] = state->driver ? scalar_constant(value, state) : inline_text;
    frame->slot[j]     = make_record(value, literal_flags(value));
  } else {
    describe_constant(state, value, &frame->arg_text[j], &frame->slot[j]);
  }
}

void compile_argument(call_frame* frame, int j, compile_state* state) {
  SEXP a = frame->arg[j];
  if (a == R_NilValue) {
    frame->arg_text[j] = "R_NilValue";
    frame->slot[j]     = make_record(R_NilValue, KIND_OTHER | F_CONST);
    return;
  }
  switch (TYPEOF(a)) {
  case REALSXP:
  case INTSXP:
  case STRSXP:
  case LGLSXP: compile_literal(frame, j, state); return;
  case SYMSXP:
    if (a == R_MissingArg) {
      // An empty argument (x[, 1]) reaches R as one in the driver's units.
      if (!state->driver)
        Rf_error("missing argument at %d in call to %s is not supported", j, frame->name);
      frame->arg_text[j] = "R_MissingArg";
      return;
    }
    resolve_symbol(frame, j, state);
    return;
  case LANGSXP:
    c_fn(a, frame->counter, &frame->arg_text[j], &frame->slot[j], state, 0);
    // A value with no C text (a block ending in NULL) is NULL itself.
    if (frame->arg_text[j][0] == '\0') frame->arg_text[j] = "R_NilValue";
    return;
  default:
    // In driver mode any other constant (a complex number, a raw vector, a
    // value R code put into the body) is reached through a named constant.
    if (state->driver) {
      describe_constant(state, a, &frame->arg_text[j], &frame->slot[j]);
      return;
    }
    Rf_error("invalid parameter type (%s at %d is %d)", frame->name, j, TYPEOF(a));
  }
}

bool frame_has_tags(const call_frame* frame) {
  for (int j = 0; j < frame->nargs; j++)
    if (frame->tag[j] != R_NilValue) return true;
  return false;
}

//   RC__present(_sym_x, _const_3, _rho);
// A local held in C may hold the empty symbol (x <- quote(f(, 1))[[2]]):
// R reports the name missing where it is read as a value.
void write_presence_check(call_frame* frame, int j, compile_state* state) {
  if (!state->driver || TYPEOF(frame->arg[j]) != SYMSXP || frame->arg[j] == R_MissingArg) return;
  const char* text = frame->arg_text[j];
  if (text == nullptr || strncmp(text, "_sym_", 5) != 0) return;
  state_printf(state, "RC__present(%s, %s, _rho);\n", text, symbol_constant(frame->arg[j], state));
}
