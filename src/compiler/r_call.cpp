// Code R evaluates: the lowering wraps a call whose meaning only R can give
// (promises, substitute(), handlers, `...`) as `.kiln_r(call)`; the call
// itself becomes a named constant, evaluated in the call's environment.
#include "compiler/call_frame.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"
#include <cstring>

bool is_r_call(const call_frame* frame, const compile_state* state) {
  return state->driver && strcmp(frame->name, ".kiln_r") == 0;
}

//   SEXP _l3 = RC__reval(_const_2, _rho);     its value used
//   RC__reval(_const_2, _rho);                a statement
void compile_r_call(call_frame* frame, compile_state* state) {
  if (frame->nargs != 1) Rf_error("internal error: .kiln_r takes one call (%s:%d)", __FILE__, __LINE__);
  const char* code;
  SEXP record;
  add_named_constant(state, frame->arg[0], F_NAMED | F_CONST | KIND_OTHER, &code, &record);
  record_or(record, F_REFERENCED);
  if (!frame->result_text) {
    state_printf(state, "RC__reval(%s, _rho);\n", code);
    return;
  }
  int number = ++*frame->counter;
  state_printf(state, "SEXP _l%d = RC__reval(%s, _rho);\n", number, code);
  *frame->result_text = text_printf("_l%d", number);
}
