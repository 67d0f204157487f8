// What the control-flow forms share: a sub-expression compiled as a value
// or a statement, call constants, temporaries and the names a branch binds.
#include "compiler/control_forms.h"
#include "compiler/c_function.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"

// A frame for one argument outside any call, so that atoms are compiled
// exactly as call arguments are.
static void atom_frame(call_frame* frame, SEXP expr, int* counter) {
  frame->expr        = R_NilValue;
  frame->fun         = R_NilValue;
  frame->name        = "value";
  frame->row         = -1;
  frame->kind        = 0;
  frame->nargs       = 1;
  frame->arg[0]      = expr;
  frame->tag[0]      = R_NilValue;
  frame->arg_text[0] = "";
  frame->slot[0]     = R_NilValue;
  frame->counter     = counter;
  frame->tail        = 0;
}

// An atom's value: its own frame, kept out of the recursion's frames so
// that nesting costs no more C stack than a call does.
static __attribute__((noinline)) const char* atom_value(SEXP expr, int* counter, SEXP* record,
                                                        compile_state* state) {
  call_frame frame;
  atom_frame(&frame, expr, counter);
  compile_argument(&frame, 0, state);
  *record = frame.slot[0];
  if (*record != R_NilValue) record_or(*record, F_REFERENCED);
  return frame.arg_text[0];
}

const char* compile_value(SEXP expr, int tail, int* counter, SEXP* record, compile_state* state) {
  *record = R_NilValue;
  if (expr == R_NilValue || TYPEOF(expr) == LANGSXP) {
    const char* text = "";
    int saved        = state->tail;
    state->tail      = tail;
    c_fn(expr, counter, &text, record, state, 0);
    state->tail = saved;
    // The caller writes the text: a named constant behind it is then used.
    if (*record != R_NilValue) record_or(*record, F_REFERENCED);
    if (expr == R_NilValue) note_visibility(state, tail, VIS_VISIBLE);
    return text[0] ? text : "R_NilValue";
  }
  const char* text = atom_value(expr, counter, record, state);
  note_visibility(state, tail, VIS_VISIBLE);
  return text;
}

void compile_statement(SEXP expr, int* counter, compile_state* state) {
  if (expr == R_NilValue || TYPEOF(expr) == LANGSXP) {
    int saved   = state->tail;
    state->tail = 0;
    c_fn(expr, counter, nullptr, nullptr, state, 0);
    state->tail = saved;
    return;
  }
  // A name is still resolved (R would look it up); a constant is nothing.
  if (TYPEOF(expr) == SYMSXP && expr != R_MissingArg) {
    SEXP record;
    atom_value(expr, counter, &record, state);
  }
}

const char* call_constant(SEXP call, compile_state* state) {
  const char* text;
  SEXP record;
  add_named_constant(state, source_call(call), F_NAMED | F_CONST | KIND_OTHER, &text, &record);
  record_or(record, F_REFERENCED);
  return text;
}

const char* new_value_local(int* counter, compile_state* state) {
  const char* name = text_printf("_l%d", ++*counter);
  local_decl(state, "SEXP", name);
  return name;
}

SEXP prepare_binders(SEXP expr, int* counter, compile_state* state) {
  // A list of branches is walked as the block of them.
  if (TYPEOF(expr) == LISTSXP) expr = Rf_lcons(R_BraceSymbol, expr);
  PROTECT(expr);
  SEXP binders = loop_binders(expr, state);
  UNPROTECT(1);
  PROTECT(binders);
  declare_loop_binders(binders, counter, state);
  forget_binder_values(binders, state);
  UNPROTECT(1);
  return binders;
}
