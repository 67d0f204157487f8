// c_fn: takes one R call apart, compiles its arguments and hands it to the
// form its operator-table row names.
#include "compiler/call_frame.h"
#include <R_ext/Utils.h>
#include "compiler/control_flow.h"
#include "compiler/op_table.h"
#include "compiler/replacement.h"
#include "compiler/c_function.h"
#include "compiler/control_forms.h"
#include "core/text_format.h"
#include "symbols/resolve_symbol.h"
#include "core/scope.h"
#include "entry/export.h"
#include "symbols/frame_names.h"

// Fills the frame's name, row, kind and argument list; refuses what no
// form can take.
static void frame_open(call_frame* frame, SEXP expr, compile_state* state) {
  frame->expr = expr;
  frame->fun  = CAR(expr);
  frame->name = CHAR(PRINTNAME(frame->fun));
  frame->row  = op_find(frame->name);
  frame->kind = frame->row < 0 ? OP_NONE : op_table[frame->row].kind;
  if (frame->row >= 0) state->used_ops[frame->row] = 1;
  frame->nargs           = 0;
  frame->declare         = 0;
  frame->declare_shadows = 0;
  frame->control         = state->layout == LAYOUT_STRUCTURED ? control_form(frame->name) : -1;
  SEXP args              = CDR(expr);
  // A block's statements are compiled one by one, never held as arguments;
  // a control form reads its call itself (a switch may have many).
  if (frame->kind == OP_BLOCK || frame->control >= 0 || TYPEOF(args) != LISTSXP) return;
  for (SEXP cell = args; cell != R_NilValue; cell = CDR(cell)) {
    if (frame->nargs == MAX_ARGS)
      Rf_error("too many arguments in call to %s: %d, at most %d are supported", frame->name,
               Rf_length(args), MAX_ARGS);
    frame->arg[frame->nargs]      = CAR(cell);
    frame->tag[frame->nargs]      = TAG(cell);
    frame->arg_text[frame->nargs] = "";
    frame->slot[frame->nargs]     = R_NilValue;
    frame->nargs++;
  }
}

// A binder (the assigned name, the loop variable) is bound after its value
// is computed, as in R: so argument 1 is compiled before argument 0.
static int argument_at(const call_frame* frame, int step) {
  bool binds = frame->kind == OP_ASSIGN || frame->kind == OP_FOR;
  if (binds && frame->nargs >= 2 && step < 2) return 1 - step;
  return step;
}

// Compiles the arguments in order and protects their records; returns how
// many it protected. A loop body is written by the loop, which completes
// the call (*looped).
static int compile_arguments(call_frame* frame, compile_state* state, bool* looped) {
  int protected_count = 0;
  *looped             = false;
  for (int step = 0; step < frame->nargs; step++) {
    int j = argument_at(frame, step);
    if (j == 2 && frame->kind == OP_FOR) {
      if (state->layout == LAYOUT_STRUCTURED)
        compile_for_structured(frame, state);
      else
        compile_for(frame, state);
      *looped = true;
      break;
    }
    if (j == 1 && frame->kind == OP_ASSIGN) state->into = frame_c_variable(frame->arg[0], state);
    compile_argument(frame, j, state);
    state->into = nullptr;
    sequence_operand(frame, j, state);
    if (frame->slot[j] != R_NilValue) {
      PROTECT(frame->slot[j]);
      protected_count++;
    }
  }
  return protected_count;
}

// An assignment takes a name (or a string naming one) or a replacement call.
static void check_assignment(call_frame* frame) {
  if (frame->nargs != 2)
    Rf_error("invalid assignment: %s takes 2 arguments, got %d", frame->name, frame->nargs);
  SEXP target = frame->arg[0];
  if (TYPEOF(target) == STRSXP && XLENGTH(target) == 1 && STRING_ELT(target, 0) != NA_STRING)
    frame->arg[0] = Rf_installChar(STRING_ELT(target, 0));
  else if (TYPEOF(target) != LANGSXP && (TYPEOF(target) != SYMSXP || target == R_MissingArg))
    Rf_error("invalid assignment target: expected a name or a replacement call");
}

// The symbol a replacement assignment finally modifies: x in names(x)[2] <- v.
static SEXP replaced_symbol(SEXP target) {
  while (TYPEOF(target) == LANGSXP && CDR(target) != R_NilValue) target = CADR(target);
  return TYPEOF(target) == SYMSXP ? target : nullptr;
}

// In the structured layout the value of x[i] <- v is computed first, as R
// does, into a local of its own, which is also the assignment's value:
//   _sym__2arhs4_2a = <v>;
//   _l5 = RC__setelt(_sym_x, _sym_i, _sym__2arhs4_2a);
// Returns the symbol that stands for the value in the rewritten call.
static SEXP value_first(call_frame* frame, compile_state* state) {
  SEXP symbol      = Rf_install(text_printf("*rhs%d*", ++*frame->counter));
  const char* text = symbol_text(symbol, state);
  SEXP record;
  // The value may be computed into the local's own scalar of the pass
  // before, which the loops around keep for that.
  loops_keep(state, text);
  state->into       = text;
  const char* value = compile_value(frame->arg[1], 0, frame->counter, &record, state);
  state->into       = nullptr;
  PROTECT(record);
  add_local(symbol, state);
  local_decl(state, "SEXP", text);
  state_printf(state, "%s = %s;\n", text, value);
  UNPROTECT(1);
  return symbol;
}

// x[i] <- v and the like: the plain assignment it means, with the object it
// modifies known, so that the element can be set in place.
static void compile_replacement(call_frame* frame, compile_state* state) {
  SEXP value = frame->arg[1];
  if (state->layout == LAYOUT_STRUCTURED) value = value_first(frame, state);
  SEXP plain = PROTECT(replacement_rewrite(frame->expr, frame->arg[0], value));
  // names(x)[2] <- v is rewritten twice; both updates run for the assignment
  // as written.
  SEXP shown = replacement_shown(frame->expr);
  if (shown == R_NilValue) shown = source_call(frame->expr);
  replacement_mark(plain, shown);
  replacement_mark(CADDR(plain), shown);
  SEXP saved            = state->replace_target;
  state->replace_target = replaced_symbol(frame->arg[0]);
  int tail              = state->tail;
  state->tail           = frame->tail;
  c_fn(plain, frame->counter, frame->result_text, frame->result_record, state, 0);
  state->tail           = tail;
  state->replace_target = saved;
  // The assignment's value is the value assigned, not the object changed.
  if (value != frame->arg[1] && frame->result_text) {
    *frame->result_text = symbol_text(value, state);
    if (frame->result_record) *frame->result_record = R_NilValue;
  }
  UNPROTECT(1);
}

static void compile_call(call_frame* frame, compile_state* state) {
  if (frame->control >= 0) {
    compile_control(frame, frame->control, state);
    return;
  }
  if (frame->kind == OP_BLOCK) {
    compile_block(frame, state);
    return;
  }
  if (is_r_call(frame, state)) {
    compile_r_call(frame, state);
    return;
  }
  if (frame->kind == OP_ASSIGN) check_assignment(frame);
  if (frame->kind == OP_FOR) check_loop(frame);
  if (frame->kind == OP_ASSIGN && TYPEOF(frame->arg[0]) == LANGSXP) {
    compile_replacement(frame, state);
    return;
  }
  bool looped;
  int protected_count = compile_arguments(frame, state, &looped);
  if (!looped) {
    if (frame->kind == OP_ASSIGN)
      compile_assign(frame, state);
    else if (!report_and_fold(frame, state)) {
      if (frame->kind == OP_GROUP)
        compile_group(frame, state);
      else
        write_ordinary_call(frame, state);
    } else {
      note_visibility(state, frame->tail, VIS_VISIBLE);
    }
  }
  UNPROTECT(protected_count);
}

KILN_EXPORT void c_fn(SEXP expr, int* counter, const char** result_text, SEXP* result_record,
                      compile_state* state, int top_level) {
  if (expr == R_NilValue) return;
  if (TYPEOF(expr) != LANGSXP) Rf_error("expecting LANGSXP, found %d", TYPEOF(expr));
  if (TYPEOF(CAR(expr)) != SYMSXP) Rf_error("expecting symbol as function");
  if (++state->depth > MAX_DEPTH)
    Rf_error("expression nested too deeply: more than %d levels of calls", MAX_DEPTH);
  R_CheckStack();
  // A long translation can be interrupted; everything it made is released
  // like on any other R error.
  R_CheckUserInterrupt();
  if (top_level) {
    scope_push(state);
    if (state->driver) declare_frame_names(state);
  }
  call_frame frame;
  frame.counter       = counter;
  frame.result_text   = result_text;
  frame.result_record = result_record;
  // Only the call whose value is assigned writes into the variable; the
  // calls of its arguments do not.
  frame.into  = state->into;
  state->into = nullptr;
  // Only the forms that pass their value on give the tail to a part.
  frame.tail  = state->tail;
  state->tail = 0;
  frame_open(&frame, expr, state);
  compile_call(&frame, state);
  state->tail = frame.tail;
  if (top_level) scope_pop(state);
  state->depth--;
}
