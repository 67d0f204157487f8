// For loops: R's for over any vector, written as a C while loop.
#include "compiler/call_frame.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/resolve_symbol.h"

// for (i in x) body, with the loop number h, writes:
//
//   SEXP _is1 = RC__forseq(_sym_x);        the sequence, as R's for takes it
//   SEXP _iv1 = R_NilValue;                the loop's value, when it is used
//   SEXP _sym_i = R_NilValue;              NULL when the loop never runs
//   int _ii1 = 0, _il1 = LENGTH(_is1);     index and length
//   int _ip1 = RC__top();                  protection mark of one pass
//   while (_ii1 < _il1) {
//     _sym_i = RC__seqelt(_is1, _ii1);     a fresh element every pass
//     ...body...
//     _iv1 = <body value>;
//     RC__unwind(_ip1);                    drops what the pass allocated,
//     RC__keep(_sym_i);                    except the values that live on
//     _ii1++;
//   }

// The length: a known sequence's own, else read at run time.
static const char* length_text(SEXP seq_record, int h) {
  if (seq_record != R_NilValue && (record_flags(seq_record) & F_CONST))
    return text_printf("%d", Rf_length(record_value(seq_record)));
  return text_printf("LENGTH(_is%d)", h);
}

// Values that outlive one pass: the loop variable, every local the body
// assigns, and the loop's value.
static void write_reclaim(call_frame* frame, SEXP binders, int h, compile_state* state) {
  state_printf(state, "  RC__unwind(_ip%d);\n", h);
  state_printf(state, "  RC__keep(%s);\n", frame->arg_text[0]);
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell))
    state_printf(state, "  RC__keep(%s);\n", symbol_text(CAR(cell), state));
  if (frame->result_text) state_printf(state, "  RC__keep(_iv%d);\n", h);
}

// The body: a call is compiled in place; any other body (a name, a literal)
// is the value of every pass and writes nothing. Its record stays protected
// until the loop is written (1 protection).
static void compile_body(call_frame* frame, compile_state* state) {
  SEXP body = frame->arg[2];
  if (TYPEOF(body) == LANGSXP || body == R_NilValue) {
    c_fn(body, frame->counter, frame->result_text, frame->result_record, state, 0);
    PROTECT(frame->result_record ? *frame->result_record : R_NilValue);
    return;
  }
  compile_argument(frame, 2, state);
  PROTECT(frame->slot[2]);
  if (!frame->result_text) return;
  *frame->result_text = frame->arg_text[2];
  if (frame->result_record) *frame->result_record = frame->slot[2];
}

void check_loop(const call_frame* frame) {
  if (frame->nargs != 3 || TYPEOF(frame->arg[0]) != SYMSXP || frame->arg[0] == R_MissingArg)
    Rf_error("invalid for loop: expected for (name in sequence) body");
}

void compile_for(call_frame* frame, compile_state* state) {
  int h    = ++*frame->counter;
  SEXP seq = frame->slot[1];
  state_printf(state, "SEXP _is%d = RC__forseq(%s);\n", h, frame->arg_text[1]);
  if (seq != R_NilValue) record_or(seq, F_REFERENCED);
  if (frame->result_text) state_printf(state, "SEXP _iv%d = R_NilValue;\n", h);
  record_and(frame->slot[0], ~FLAGS_MASK); // the loop variable changes every pass
  state_printf(state, "%s%s = R_NilValue;\n", frame->declare ? "SEXP " : "", frame->arg_text[0]);
  SEXP binders = PROTECT(loop_binders(frame->arg[2], state));
  declare_loop_binders(binders, frame->counter, state);
  forget_binder_values(binders, state);
  state_printf(state, "int _ii%d = 0, _il%d = %s;\n", h, h, length_text(seq, h));
  state_printf(state, "int _ip%d = RC__top();\n", h);
  state_printf(state, "while (_ii%d < _il%d) {\n", h, h);
  state_printf(state, "  %s = RC__seqelt(_is%d, _ii%d);\n", frame->arg_text[0], h, h);
  state_printf(state, "  ");
  compile_body(frame, state);
  if (frame->result_text) {
    const char* value = (*frame->result_text)[0] ? *frame->result_text : "R_NilValue";
    state_printf(state, "  _iv%d = %s;\n", h, value);
    if (frame->result_record && *frame->result_record != R_NilValue)
      record_or(*frame->result_record, F_REFERENCED);
  }
  write_reclaim(frame, binders, h, state);
  state_printf(state, "  _ii%d++;\n}\n", h);
  forget_binder_values(binders, state);
  if (frame->result_text) *frame->result_text = text_printf("_iv%d", h);
  UNPROTECT(2);
}
