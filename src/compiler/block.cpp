// Braced blocks and parentheses: the two forms that write no call of their own.
#include "compiler/call_frame.h"
#include "symbols/frame_names.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "compiler/control_forms.h"
#include "compiler/loop_binders.h"
#include "core/scope.h"
#include "core/text_format.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

// The block's value leaves a part through the frame:
//   _bv7 = <value>;           in the part; the caller reads _bv7
static const char* value_out_of_part(const char* value, int* counter, compile_state* state) {
  if (!value || value[0] == '\0') return value;
  const char* out = text_printf("_bv%d", ++*counter);
  local_decl(state, "SEXP", out);
  state_printf(state, "%s = %s;\n", out, held_again(state, "R_NilValue", value, R_NilValue));
  return out;
}

// A statement whose value is unused and that wrote no code (a bare name, a
// pure call of names) still reads its names, as R does: a formal's promise
// is forced, a name that is not found is R's error.
//   (void) RC__formal(_sym_x, _rho, _const_2);
static void keep_reads(SEXP statement, int* counter, compile_state* state) {
  if (!state->driver || (TYPEOF(statement) != SYMSXP && TYPEOF(statement) != LANGSXP)) return;
  SEXP record;
  const char* text = compile_value(statement, 0, counter, &record, state);
  if (strstr(text, "RC__formal(") || strstr(text, "RC__local(") || strstr(text, "RC__get("))
    state_printf(state, "(void) %s;\n", text);
}

// A block this long drops what its statements kept on the protect stack,
// a window of statements at a time: a long straight-line body would
// otherwise fill the stack with the values of its temporaries and of every
// assignment. A shorter block keeps at most its few statements' values
// until the statement around it, or its loop's pass, ends.
constexpr int UNWIND_BLOCK_MIN = 16;

// Statements of one window: its end keeps each local they assign once.
constexpr int UNWIND_WINDOW = 16;

static bool unwinds_statements(SEXP statements, compile_state* state) {
  return state->driver && state->layout == LAYOUT_STRUCTURED &&
         Rf_length(statements) >= UNWIND_BLOCK_MIN;
}

// A window of statements, all in one C function (parts split a block
// between statements, and a window closes before a part opens or closes).
struct unwind_window {
  const char* mark; // the C variable holding the stack's height at its start
  bool open;
  int statements;
  SEXP binders; // the distinct names its statements assign
  PROTECT_INDEX index;
};

// Its start: the protect stack's height.
//   _pm3 = RC__top();
static void window_open(unwind_window* w, compile_state* state) {
  local_decl(state, "int", w->mark);
  state_printf(state, "%s = RC__top();\n", w->mark);
  w->open       = true;
  w->statements = 0;
  w->binders    = R_NilValue;
  REPROTECT(w->binders, w->index);
}

static bool has_symbol(SEXP list, SEXP symbol) {
  for (SEXP cell = list; cell != R_NilValue; cell = CDR(cell))
    if (CAR(cell) == symbol) return true;
  return false;
}

static void window_add(unwind_window* w, SEXP statement, compile_state* state) {
  w->statements++;
  SEXP binders = PROTECT(loop_binders(statement, state));
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell)) {
    if (has_symbol(w->binders, CAR(cell))) continue;
    w->binders = Rf_cons(CAR(cell), w->binders);
    REPROTECT(w->binders, w->index);
  }
  UNPROTECT(1);
}

// Its end: back to that height, then the locals its statements may have
// assigned (held in C variables) are kept again, as a loop's pass end does.
//   RC__unwind(_pm3);
//   RC__keep(_sym_x);
static void window_close(unwind_window* w, compile_state* state) {
  if (!w->open) return;
  w->open = false;
  state_printf(state, "RC__unwind(%s);\n", w->mark);
  for (SEXP cell = w->binders; cell != R_NilValue; cell = CDR(cell)) {
    SEXP record = scope_lookup(state, CAR(cell));
    if (record == R_NilValue || lives_in_frame(record)) continue;
    state_printf(state, "RC__keep(%s);\n", symbol_text(CAR(cell), state));
  }
  w->binders = R_NilValue;
  REPROTECT(w->binders, w->index);
}

// Every statement but the last is compiled without a value field; the last
// one's value is the block's. In a long body, once the C function holds
// enough statements, the rest of the block goes into parts of its own,
// each called in turn.
void compile_block(call_frame* frame, compile_state* state) {
  SEXP statements = CDR(frame->expr);
  if (TYPEOF(statements) != LISTSXP) Rf_error("no parameters (%s)", frame->name);
  bool splitting = false;
  bool unwinding = unwinds_statements(statements, state);
  fn_node* part  = nullptr;
  unwind_window window;
  window.mark    = unwinding ? text_printf("_pm%d", ++*frame->counter) : "";
  window.open    = false;
  window.binders = R_NilValue;
  PROTECT_WITH_INDEX(window.binders, &window.index);
  for (SEXP cell = statements; cell != R_NilValue; cell = CDR(cell)) {
    bool last = CDR(cell) == R_NilValue;
    if (!splitting && !last && fn_is_full(state)) splitting = true;
    if (splitting && !part) {
      window_close(&window, state);
      part = part_open(state);
    }
    state->tail = last ? frame->tail : 0;
    // The last statement's value is the block's: it is kept.
    if (unwinding && !last && !window.open) window_open(&window, state);
    if (last) window_close(&window, state);
    int lines = state->lines;
    c_fn(CAR(cell), frame->counter, last ? frame->result_text : nullptr,
         last ? frame->result_record : nullptr, state, 0);
    state->tail = 0;
    if (!last && state->lines == lines) keep_reads(CAR(cell), frame->counter, state);
    bool wrote = state->lines != lines;
    if (window.open) window_add(&window, CAR(cell), state);
    if (window.open && window.statements >= UNWIND_WINDOW) window_close(&window, state);
    frame_statement_end(state, wrote);
    if (part && last && frame->result_text)
      *frame->result_text = value_out_of_part(*frame->result_text, frame->counter, state);
    if (part && (last || fn_is_full(state))) {
      window_close(&window, state);
      part_close(state, part, state->unit_name);
      part = nullptr;
    }
  }
  UNPROTECT(1);
}

// Whether a group is the lowering's for a bare name in a value's place
// (it carries the name as written), not a `(x)` of the body.
static bool is_bare_name(SEXP expr) {
  return TYPEOF(expr) == LANGSXP && TYPEOF(Rf_getAttrib(expr, Rf_install("kiln.source"))) == SYMSXP;
}

// A read that may evaluate in R: a promise it forces leaves R's visibility.
static bool reads_through_r(const char* text) {
  return strncmp(text, "RC__formal(", 11) == 0 || strncmp(text, "RC__local(", 10) == 0 ||
         strncmp(text, "RC__get(", 8) == 0;
}

// A bare name as the function's value has the visibility R's evaluation of
// the name leaves: a promise forced by this read shows as its code left it
// (`function(x) x` called with invisible(v) is invisible), any other value
// is visible.
//   R_Visible = TRUE;
//   _l4 = RC__formal(_sym_x, _rho, _const_1);
//   rc_visible = R_Visible;
static bool compile_bare_value(call_frame* frame, compile_state* state) {
  if (!frame->tail || !frame->result_text || !state->driver || state->layout != LAYOUT_STRUCTURED ||
      !is_bare_name(frame->expr) || !reads_through_r(frame->arg_text[0]))
    return false;
  const char* value = new_value_local(frame->counter, state);
  state_printf(state, "R_Visible = TRUE;\n%s = %s;\nrc_visible = R_Visible;\n", value,
               frame->arg_text[0]);
  state->visibility_seen |= VIS_DYNAMIC;
  *frame->result_text = value;
  if (frame->result_record) *frame->result_record = R_NilValue;
  return true;
}

void compile_group(call_frame* frame, compile_state* state) {
  if (frame->nargs != 1) Rf_error("invalid number of ops (%d) to `(`, should be one", frame->nargs);
  if (compile_bare_value(frame, state)) return;
  note_visibility(state, frame->tail, VIS_VISIBLE);
  write_presence_check(frame, 0, state);
  if (!frame->result_text) return;
  *frame->result_text = frame->arg_text[0];
  if (frame->result_record) *frame->result_record = frame->slot[0];
}
