// Loops in the structured layout: for over any sequence (long ones too),
// while and repeat, each checking for interrupts and reclaiming what a pass
// allocated.
#include "compiler/control_forms.h"
#include "compiler/c_function.h"
#include "compiler/loop_binders.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "core/scope.h"
#include "symbols/frame_names.h"
#include "symbols/resolve_symbol.h"

static loop_node* loop_enter(int h, compile_state* state) {
  loop_node* loop  = (loop_node*)R_alloc(1, sizeof(loop_node));
  loop->number     = h;
  loop->fn         = state->fn;
  loop->used_break = 0;
  loop->used_next  = 0;
  loop->outer      = state->loops;
  loop->kept       = nullptr;
  state->loops     = loop;
  for (fn_node* fn = state->fn; fn; fn = fn->outer) fn->has_loop = 1;
  return loop;
}

// The end of a pass: what next jumps to, then the pass's values dropped
// but for those that live on (the loop variable and the locals assigned).
// A name that lives in the call's environment is kept alive by it.
static void write_pass_end(loop_node* loop, const char* variable, SEXP binders,
                           compile_state* state) {
  int h = loop->number;
  if (loop->used_next) state_printf(state, "_nx%d:;\n", h);
  state_printf(state, "RC__unwind(_ip%d);\n", h);
  if (variable) state_printf(state, "RC__keep(%s);\n", variable);
  for (kept_local* k = loop->kept; k; k = k->next) state_printf(state, "RC__keep(%s);\n", k->text);
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell)) {
    if (state->driver && lives_in_frame(scope_lookup(state, CAR(cell)))) continue;
    state_printf(state, "RC__keep(%s);\n", symbol_text(CAR(cell), state));
  }
}

void loops_keep(compile_state* state, const char* text) {
  for (loop_node* loop = state->loops; loop; loop = loop->outer) {
    kept_local* k = (kept_local*)R_alloc(1, sizeof(kept_local));
    k->text       = text;
    k->next       = loop->kept;
    loop->kept    = k;
  }
}

// After the loop: what break jumps to; the loop's value is an invisible NULL.
static void loop_leave(call_frame* frame, loop_node* loop, compile_state* state) {
  state_printf(state, "}\n");
  if (loop->used_break) state_printf(state, "_bk%d:;\n", loop->number);
  state->loops = loop->outer;
  if (frame->result_text) *frame->result_text = "R_NilValue";
  if (frame->result_record) *frame->result_record = R_NilValue;
  note_visibility(state, frame->tail, VIS_INVISIBLE);
}

static void write_mark(int h, compile_state* state) {
  local_decl(state, "int", text_printf("_ip%d", h));
  state_printf(state, "_ip%d = RC__top();\n", h);
}

// for (i in x) body writes:
//
//   _is1 = RC__forseq(_sym_x);              the sequence, as R's for takes it
//   _sym_i = R_NilValue;                     NULL when the loop never runs
//   _il1 = XLENGTH(_is1);                    R_xlen_t: long vectors run too
//   _ip1 = RC__top();                        protection mark of one pass
//   for (_ii1 = 0; _ii1 < _il1; _ii1++) {
//   RC__tick();                              an interrupt check every 2^k passes
//   _sym_i = RC__seqelt_into(_is1, _ii1, _sym_i);   the element, in last
//                                            pass's scalar when nothing holds it
//   ...body...
//   _nx1:;                                   next jumps here
//   RC__unwind(_ip1);                        drops what the pass allocated,
//   RC__keep(_sym_i);                        except the values that live on
//   }
//   _bk1:;                                   break jumps here
void compile_for_structured(call_frame* frame, compile_state* state) {
  int h         = ++*frame->counter;
  const char* v = frame->arg_text[0];
  if (frame->slot[1] != R_NilValue) record_or(frame->slot[1], F_REFERENCED);
  local_decl(state, "SEXP", text_printf("_is%d", h));
  if (state->driver) write_call_of_conditions(frame, state);
  state_printf(state, "_is%d = RC__forseq(%s);\n", h, frame->arg_text[1]);
  record_and(frame->slot[0], ~FLAGS_MASK); // the loop variable changes every pass
  bool in_frame   = lives_in_frame(frame->slot[0]);
  const char* sym = in_frame ? symbol_constant(frame->arg[0], state) : nullptr;
  if (frame->declare) local_decl(state, "SEXP", v);
  // R sets the variable to NULL first: a loop that never runs leaves it so.
  if (in_frame)
    state_printf(state, "RC__envset(_rho, %s, R_NilValue);\n", sym);
  else
    state_printf(state, "%s = R_NilValue;\n", v);
  frame_note_assigned(frame->slot[0], state);
  SEXP binders = PROTECT(prepare_binders(frame->arg[2], frame->counter, state));
  local_decl(state, "R_xlen_t", text_printf("_ii%d", h));
  local_decl(state, "R_xlen_t", text_printf("_il%d", h));
  state_printf(state, "_il%d = XLENGTH(_is%d);\n", h, h);
  write_mark(h, state);
  state_printf(state, "for (_ii%d = 0; _ii%d < _il%d; _ii%d++) {\n", h, h, h, h);
  state_printf(state, "RC__tick();\n");
  if (in_frame)
    state_printf(state, "RC__envset(_rho, %s, RC__seqelt(_is%d, _ii%d));\n", sym, h, h);
  else
    state_printf(state, "%s = RC__seqelt_into(_is%d, _ii%d, %s);\n", v, h, h, v);
  loop_node* loop = loop_enter(h, state);
  known_mark mark = frame_region_begin(state);
  compile_statement(frame->arg[2], frame->counter, state);
  frame_region_end(state, mark);
  write_pass_end(loop, in_frame ? nullptr : v, binders, state);
  loop_leave(frame, loop, state);
  forget_binder_values(binders, state);
  UNPROTECT(1);
}

// while (c) body writes:
//
//   _ip2 = RC__top();
//   for (;;) {
//   RC__tick();
//   ...c...
//   if (!RC__cond(<c>, _const_1)) break;     _const_1: the while call, for errors
//   ...body...
//   _nx2:;
//   RC__unwind(_ip2);
//   RC__keep(<each local the loop assigns>);
//   }
//   _bk2:;
//
// repeat body is the same loop without the condition.
static void compile_loop(call_frame* frame, SEXP cond, SEXP body, bool has_cond,
                         compile_state* state) {
  int h            = ++*frame->counter;
  SEXP parts       = PROTECT(has_cond ? Rf_list2(cond, body) : Rf_list1(body));
  SEXP binders     = PROTECT(prepare_binders(parts, frame->counter, state));
  const char* call = has_cond ? call_constant(frame->expr, state) : nullptr;
  write_mark(h, state);
  state_printf(state, "for (;;) {\n");
  state_printf(state, "RC__tick();\n");
  loop_node* loop = loop_enter(h, state);
  known_mark mark = frame_region_begin(state);
  if (has_cond) {
    SEXP record;
    const char* c = compile_value(cond, 0, frame->counter, &record, state);
    PROTECT(record);
    state_printf(state, "if (!RC__cond(%s, %s)) break;\n", c, call);
    UNPROTECT(1);
  }
  compile_statement(body, frame->counter, state);
  frame_region_end(state, mark);
  write_pass_end(loop, nullptr, binders, state);
  loop_leave(frame, loop, state);
  forget_binder_values(binders, state);
  UNPROTECT(2);
}

void compile_while(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (Rf_length(args) != 2) Rf_error("invalid while loop: expected while (condition) body");
  compile_loop(frame, CAR(args), CADR(args), true, state);
}

void compile_repeat(call_frame* frame, compile_state* state) {
  SEXP args = CDR(frame->expr);
  if (Rf_length(args) != 1) Rf_error("invalid repeat loop: expected repeat body");
  compile_loop(frame, R_NilValue, CAR(args), false, state);
}
