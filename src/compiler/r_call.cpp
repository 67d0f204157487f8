// Code R evaluates: the lowering wraps a call whose meaning only R can give
// (promises, substitute(), handlers, `...`) as `.kiln_r(call)`; the call
// itself becomes a named constant, evaluated in the call's environment.
#include "compiler/call_frame.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"
#include <cstring>

bool is_r_call(const call_frame* frame, const compile_state* state) {
  return state->driver && strcmp(frame->name, ".kiln_r") == 0;
}

// A function literal the lowering compiled: `function`(formals, <byte
// code>, srcref), which the native code makes a closure of itself.
static bool is_compiled_literal(SEXP e) {
  return TYPEOF(e) == LANGSXP && CAR(e) == Rf_install("function") && Rf_length(e) >= 3 &&
         TYPEOF(CADDR(e)) == BCODESXP;
}

//   _l4 = RC__closure(_const_3, _rho);   a compiled function literal
static void compile_literal(call_frame* frame, compile_state* state, const char* code) {
  if (!frame->result_text) {
    state_printf(state, "RC__closure(%s, _rho);\n", code);
  } else {
    const char* name = text_printf("_l%d", ++*frame->counter);
    state_printf(state, "%s%s = RC__closure(%s, _rho);\n", local_decl(state, "SEXP", name), name,
                 code);
    *frame->result_text = name;
  }
  note_visibility(state, frame->tail, VIS_VISIBLE);
}

//   _l3 = RC__reval(_const_2, _rho);     its value used
//   RC__reval(_const_2, _rho);           a statement
void compile_r_call(call_frame* frame, compile_state* state) {
  if (frame->nargs != 1)
    Rf_error("internal error: .kiln_r takes one call (%s:%d)", __FILE__, __LINE__);
  const char* code;
  SEXP record;
  // The lowering's byte code of the call, when it compiled one, is what R
  // evaluates.
  SEXP compiled = Rf_getAttrib(frame->expr, Rf_install("kiln.code"));
  SEXP value    = TYPEOF(compiled) == BCODESXP ? compiled : frame->arg[0];
  add_named_constant(state, value, F_NAMED | F_CONST | KIND_OTHER, &code, &record);
  record_or(record, F_REFERENCED);
  if (is_compiled_literal(frame->arg[0])) {
    compile_literal(frame, state, code);
    return;
  }
  // The value's visibility is the one R leaves.
  note_dynamic_call_start(state, frame->tail);
  if (!frame->result_text) {
    state_printf(state, "RC__reval(%s, _rho);\n", code);
  } else {
    const char* name = text_printf("_l%d", ++*frame->counter);
    state_printf(state, "%s%s = RC__reval(%s, _rho);\n", local_decl(state, "SEXP", name), name,
                 code);
    *frame->result_text = name;
  }
  note_visibility(state, frame->tail, VIS_DYNAMIC);
}
