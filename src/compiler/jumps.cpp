// break, next and return(): jumps to a label of the C function, or, from a
// part, a status its caller acts on.
#include "compiler/control_forms.h"
#include "compiler/c_function.h"

static void no_value(call_frame* frame) {
  if (frame->result_text) *frame->result_text = "R_NilValue";
  if (frame->result_record) *frame->result_record = R_NilValue;
}

// break and next of the innermost loop:
//   goto _bk3;      (or _nx3; from a part: return 2; or return 3;)
// Outside any loop they are R's error when they are reached.
void compile_jump(call_frame* frame, int form, compile_state* state) {
  if (CDR(frame->expr) != R_NilValue) Rf_error("invalid %s: it takes no arguments", frame->name);
  if (!state->loops) {
    state_printf(state, "Rf_error(\"no loop for break/next, jumping to top level\");\n");
  } else if (form == FORM_BREAK) {
    state_printf(state, "%s\n", fn_jump(state, PART_BREAK, loop_label(state->loops, "_bk")));
  } else {
    state_printf(state, "%s\n", fn_jump(state, PART_NEXT, loop_label(state->loops, "_nx")));
  }
  no_value(frame);
}

// return(e) anywhere:
//   _rv = <e>;       e's visibility is the function's
//   goto _ret;       (from a part: return 1;)
// The entry trampoline unwinds what the loops left on the protect stack.
void compile_return(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (Rf_length(args) > 1) Rf_error("multi-argument returns are not permitted");
  SEXP record;
  const char* value =
      compile_value(args == R_NilValue ? R_NilValue : CAR(args), 1, frame->counter, &record, state);
  local_decl(state, "SEXP", "_rv");
  state_printf(state, "_rv = %s;\n", value);
  state_printf(state, "%s\n", fn_jump(state, PART_RETURN, "_ret"));
  no_value(frame);
}
