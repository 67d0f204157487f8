// if (c) a else b, as a statement and as a value.
#include "compiler/control_forms.h"
#include "symbols/frame_names.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"

// if (c) a else b, its value used, writes:
//
//   if (RC__cond(<c>, _const_1)) {      R's truth of c; _const_1 is the call,
//     ...a...                          for "Error in if (c) a else b : ..."
//     _l3 = <a>;
//   } else {
//     ...b...
//     _l3 = <b>;                       without else: R_NilValue, invisible
//   }
//
// Locals either branch assigns are made before the if, so that both
// branches and the code after see one C variable.
static void compile_branch(SEXP branch, const char* into, call_frame* frame, compile_state* state) {
  known_mark mark = frame_region_begin(state);
  if (!into) {
    compile_statement(branch, frame->counter, state);
  } else {
    SEXP record;
    const char* value = compile_value(branch, frame->tail, frame->counter, &record, state);
    // The value local of an earlier pass may be gone (a pass drops what it
    // made) or held by the name it was assigned to: it is never reused.
    state_printf(state, "%s = %s;\n", into, held_again(state, "R_NilValue", value, record));
  }
  frame_region_end(state, mark);
}

void compile_if(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  int n     = Rf_length(args);
  if (n < 2 || n > 3) Rf_error("invalid if: expected if (condition) value, with at most one else");
  SEXP record;
  const char* cond = compile_value(CAR(args), 0, frame->counter, &record, state);
  PROTECT(record);
  const char* call = call_constant(frame->expr, state);
  SEXP binders     = PROTECT(prepare_binders(CDR(args), frame->counter, state));
  const char* into = frame->result_text ? new_value_local(frame->counter, state) : nullptr;
  state_printf(state, "if (RC__cond(%s, %s)) {\n", cond, call);
  compile_branch(CADR(args), into, frame, state);
  forget_binder_values(binders, state);
  if (n == 3 || into) {
    state_printf(state, "} else {\n");
    if (n == 3) {
      compile_branch(CADDR(args), into, frame, state);
      forget_binder_values(binders, state);
    } else {
      state_printf(state, "%s = R_NilValue;\n", into);
      note_visibility(state, frame->tail, VIS_INVISIBLE);
    }
  }
  state_printf(state, "}\n");
  if (into) *frame->result_text = into;
  if (frame->result_record) *frame->result_record = R_NilValue;
  UNPROTECT(2);
}
