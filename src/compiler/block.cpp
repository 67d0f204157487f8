// Braced blocks and parentheses: the two forms that write no call of their own.
#include "compiler/call_frame.h"

// Every statement but the last is compiled without a value field; the last
// one's value is the block's.
void compile_block(call_frame* frame, compile_state* state) {
  SEXP statements = CDR(frame->expr);
  if (TYPEOF(statements) != LISTSXP) Rf_error("no parameters (%s)", frame->name);
  for (SEXP cell = statements; cell != R_NilValue; cell = CDR(cell)) {
    bool last = CDR(cell) == R_NilValue;
    c_fn(CAR(cell), frame->counter, last ? frame->result_text : nullptr,
         last ? frame->result_record : nullptr, state, 0);
  }
}

void compile_group(call_frame* frame) {
  if (frame->nargs != 1) Rf_error("invalid number of ops (%d) to `(`, should be one", frame->nargs);
  if (!frame->result_text) return;
  *frame->result_text = frame->arg_text[0];
  if (frame->result_record) *frame->result_record = frame->slot[0];
}
