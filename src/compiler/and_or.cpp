// x && y and x || y: the right operand is evaluated only when the left one
// does not decide, with R's three-valued logic and its type errors.
#include "compiler/control_forms.h"
#include "symbols/frame_names.h"
#include "compiler/c_function.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"

// x && y, with b the truth so far and _const_1 the call, writes:
//
//   _b4 = RC__andor_operand(<x>, _const_1, 1, "x");
//   if (RC__andor_needs_y(1, _b4)) {
//     ...y...
//     _b4 = RC__andor_result(1, _b4, RC__andor_operand(<y>, _const_1, 1, "y"));
//   }
//   _l5 = ScalarLogical(_b4);
void compile_and_or(call_frame* frame, bool is_and, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (Rf_length(args) != 2) Rf_error("'%s' operator requires 2 arguments", is_and ? "&&" : "||");
  int which        = is_and ? 1 : 0;
  const char* call = call_constant(frame->expr, state);
  SEXP record;
  const char* x = compile_value(CAR(args), 0, frame->counter, &record, state);
  PROTECT(record);
  const char* b = text_printf("_b%d", ++*frame->counter);
  local_decl(state, "int", b);
  state_printf(state, "%s = RC__andor_operand(%s, %s, %d, \"x\");\n", b, x, call, which);
  SEXP binders = PROTECT(prepare_binders(CDR(args), frame->counter, state));
  state_printf(state, "if (RC__andor_needs_y(%d, %s)) {\n", which, b);
  SEXP yrecord;
  known_mark mark = frame_region_begin(state);
  const char* y   = compile_value(CADR(args), 0, frame->counter, &yrecord, state);
  PROTECT(yrecord);
  frame_region_end(state, mark);
  state_printf(state, "%s = RC__andor_result(%d, %s, RC__andor_operand(%s, %s, %d, \"y\"));\n", b,
               which, b, y, call, which);
  state_printf(state, "}\n");
  forget_binder_values(binders, state);
  if (frame->result_text) {
    const char* value = new_value_local(frame->counter, state);
    state_printf(state, "%s = ScalarLogical(%s);\n", value, b);
    *frame->result_text = value;
    note_visibility(state, frame->tail, VIS_VISIBLE);
  }
  if (frame->result_record) *frame->result_record = R_NilValue;
  UNPROTECT(3);
}
