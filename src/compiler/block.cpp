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
  state_printf(state, "%s = %s;\n", out, held_again(state, out, value, R_NilValue));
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

// A block this long drops what each statement but the last kept on the
// protect stack once the statement is done: a long straight-line body
// would otherwise fill the stack with the values of its temporaries. A
// shorter block keeps at most its few statements' values until the
// statement around it, or its loop's pass, ends.
constexpr int UNWIND_BLOCK_MIN = 16;

static bool unwinds_statements(SEXP statements, compile_state* state) {
  return state->driver && state->layout == LAYOUT_STRUCTURED &&
         Rf_length(statements) >= UNWIND_BLOCK_MIN;
}

// Before a statement: the protect stack's height, in the C function the
// statement is written in (parts split a block between statements).
//   _pm = RC__top();
static void write_statement_mark(compile_state* state) {
  local_decl(state, "int", "_pm");
  state_printf(state, "_pm = RC__top();\n");
}

// After it: back to that height, then the locals the statement may have
// assigned (held in C variables) are kept again, as a loop's pass end does.
//   RC__unwind(_pm);
//   RC__keep(_sym_x);
static void write_statement_unwind(SEXP statement, compile_state* state) {
  SEXP binders = PROTECT(loop_binders(statement, state));
  state_printf(state, "RC__unwind(_pm);\n");
  for (SEXP cell = binders; cell != R_NilValue; cell = CDR(cell)) {
    SEXP record = scope_lookup(state, CAR(cell));
    if (record == R_NilValue || lives_in_frame(record)) continue;
    state_printf(state, "RC__keep(%s);\n", symbol_text(CAR(cell), state));
  }
  UNPROTECT(1);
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
  for (SEXP cell = statements; cell != R_NilValue; cell = CDR(cell)) {
    bool last = CDR(cell) == R_NilValue;
    if (!splitting && !last && fn_is_full(state)) splitting = true;
    if (splitting && !part) part = part_open(state);
    state->tail = last ? frame->tail : 0;
    if (unwinding && !last) write_statement_mark(state);
    int lines = state->lines;
    c_fn(CAR(cell), frame->counter, last ? frame->result_text : nullptr,
         last ? frame->result_record : nullptr, state, 0);
    state->tail = 0;
    if (!last && state->lines == lines) keep_reads(CAR(cell), frame->counter, state);
    bool wrote = state->lines != lines;
    if (unwinding && !last && wrote) write_statement_unwind(CAR(cell), state);
    frame_statement_end(state, wrote);
    if (part && last && frame->result_text)
      *frame->result_text = value_out_of_part(*frame->result_text, frame->counter, state);
    if (part && (last || fn_is_full(state))) {
      part_close(state, part, state->unit_name);
      part = nullptr;
    }
  }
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
  if (!frame->result_text) return;
  *frame->result_text = frame->arg_text[0];
  if (frame->result_record) *frame->result_record = frame->slot[0];
}
