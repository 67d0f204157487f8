// switch(EXPR, ...): the runtime picks the alternative as R's switch does
// (names, fall-through over empty ones, a default, numeric selection), and
// each alternative is a case of a C switch.
#include "compiler/control_forms.h"
#include "symbols/frame_names.h"
#include "compiler/c_function.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"
#include <cstring>

// switch(x, a = 1, b = , c = 3, 4), its value used, writes:
//
//   _b2 = RC__switch(<x>, _const_1);       the alternative's number, or -1;
//   switch (_b2) {                          _const_1 is the call: RC__switch
//   case 0:                                 reads the names and the empty
//   _l3 = ScalarReal(1);                   alternatives from it
//   break;
//   case 2: ...
//   default:                               no alternative: an invisible NULL
//   _l3 = R_NilValue;
//   }
void compile_switch(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (args == R_NilValue) Rf_error("'EXPR' is missing");
  const char* call = call_constant(frame->expr, state);
  SEXP record;
  const char* x = compile_value(CAR(args), 0, frame->counter, &record, state);
  PROTECT(record);
  const char* pick = text_printf("_b%d", ++*frame->counter);
  local_decl(state, "int", pick);
  SEXP binders     = PROTECT(prepare_binders(CDR(args), frame->counter, state));
  const char* into = frame->result_text ? new_value_local(frame->counter, state) : nullptr;
  state_printf(state, "%s = RC__switch(%s, %s);\n", pick, x, call);
  state_printf(state, "switch (%s) {\n", pick);
  int k = 0;
  for (SEXP cell = CDR(args); cell != R_NilValue; cell = CDR(cell), k++) {
    SEXP alt = CAR(cell);
    if (alt == R_MissingArg) continue;
    state_printf(state, "case %d:\n", k);
    known_mark mark = frame_region_begin(state);
    if (into) {
      SEXP r;
      const char* value = compile_value(alt, frame->tail, frame->counter, &r, state);
      // As an if's value local: never written into (compile_branch).
      state_printf(state, "%s = %s;\n", into, held_again(state, "R_NilValue", value, r));
    } else {
      compile_statement(alt, frame->counter, state);
    }
    frame_region_end(state, mark);
    state_printf(state, "break;\n");
    forget_binder_values(binders, state);
  }
  state_printf(state, "default:\n");
  if (into) state_printf(state, "%s = R_NilValue;\n", into);
  note_visibility(state, frame->tail, VIS_INVISIBLE);
  state_printf(state, "break;\n}\n");
  if (into) *frame->result_text = into;
  if (frame->result_record) *frame->result_record = R_NilValue;
  UNPROTECT(2);
}

// invisible(x): x itself, and the function's value is not shown.
//   ...x...            (invisible() is NULL)
//   rc_visible = 0;    in the tail position
void compile_invisible(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (Rf_length(args) > 1 || (args != R_NilValue && TAG(args) != R_NilValue &&
                              strcmp(CHAR(PRINTNAME(TAG(args))), "x") != 0))
    Rf_error("%d arguments passed to 'invisible' which requires 1", Rf_length(args));
  SEXP record;
  const char* value =
      compile_value(args == R_NilValue ? R_NilValue : CAR(args), 0, frame->counter, &record, state);
  note_visibility(state, frame->tail, VIS_INVISIBLE);
  if (frame->result_text) *frame->result_text = value;
  if (frame->result_record) *frame->result_record = record;
}
