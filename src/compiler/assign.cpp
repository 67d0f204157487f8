// Assignment to a local: declared on first assignment, reassigned later,
// with a known right side's value carried into the local's record.
#include "compiler/call_frame.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "symbols/resolve_symbol.h"
#include "core/report.h"
#include "core/value_record.h"
#include "symbols/frame_names.h"
#include <cstring>

// Bits 8 to 15 of a record's flag word say what is known of its value.
constexpr int KEEP_KIND = ~FLAGS_MASK;

// Carries what is known of the right side into the left side's record.
static void propagate(call_frame* frame, compile_state* state) {
  SEXP left  = frame->slot[0];
  SEXP right = frame->slot[1];
  if (right != R_NilValue) {
    int r = record_flags(right);
    report_printf(state, "/* %s = <%x,%x> */", frame->arg_text[0], r & FLAGS_MASK, r & KIND_MASK);
    record_or(right, F_REFERENCED);
    if (left == R_NilValue) return;
    if (r & F_CONST) {
      record_or(left, F_CONST);
      SETCAR(left, Rf_duplicate(record_value(right)));
    } else {
      record_and(left, KEEP_KIND);
    }
    return;
  }
  report_printf(state, "/* %s = *type-unknown* %s */", frame->arg_text[0], frame->arg_text[1]);
  if (left != R_NilValue) record_and(left, KEEP_KIND);
}

void write_hiding_declaration(const char* local, const char* value, int* counter,
                              compile_state* state) {
  int number = ++*counter;
  state_printf(state, "SEXP _l%d = %s;\n", number, value);
  state_printf(state, "SEXP %s = _l%d;\n", local, number);
}

//   RC__envset(_rho, _const_4, _l3);     a name that lives in the call's environment
// R code may change such a name at any time, so nothing is known of its value.
// A C variable's value bound there stays that variable's as well: R counts
// the binding only, and would change it in place through the name.
static void assign_in_frame(call_frame* frame, compile_state* state) {
  if (frame->slot[1] != R_NilValue) record_or(frame->slot[1], F_REFERENCED);
  const char* sym   = symbol_constant(frame->arg[0], state);
  const char* value = held_again(state, "R_NilValue", frame->arg_text[1], frame->slot[1]);
  state_printf(state, "RC__envset(_rho, %s, %s);\n", sym, value);
  if (!frame->result_text) return;
  *frame->result_text = frame->arg_text[1];
}

// In the structured layout the local is declared at the top of its C
// function; a variable's value taken by another variable is copied if it
// is a plain number, else gets a second holder (RC__hold); a parameter's
// is counted by R already.
static void write_structured_assign(call_frame* frame, compile_state* state) {
  const char* left  = frame->arg_text[0];
  const char* right = frame->arg_text[1];
  if (frame->declare) local_decl(state, "SEXP", left);
  if (strcmp(left, right) == 0) return;
  write_presence_check(frame, 1, state);
  right = held_again(state, left, right, frame->slot[1]);
  state_printf(state, "%s = %s;\n", left, right);
}

void compile_assign(call_frame* frame, compile_state* state) {
  if (state->driver && lives_in_frame(frame->slot[0])) {
    note_visibility(state, frame->tail, VIS_INVISIBLE);
    assign_in_frame(frame, state);
    return;
  }
  propagate(frame, state);
  const char* left  = frame->arg_text[0];
  const char* right = frame->arg_text[1];
  note_visibility(state, frame->tail, VIS_INVISIBLE);
  if (state->layout == LAYOUT_STRUCTURED) {
    write_structured_assign(frame, state);
    frame_note_assigned(frame->slot[0], state);
    if (frame->result_text) *frame->result_text = left;
    if (frame->result_text && frame->result_record) *frame->result_record = frame->slot[0];
    return;
  }
  // A local that hides a global of the same C name cannot be initialised
  // from that global by name: its own declaration would shadow it.
  if (frame->declare_shadows && strcmp(left, right) == 0) {
    write_hiding_declaration(left, right, frame->counter, state);
  } else {
    state_printf(state, "%s%s = %s;\n", frame->declare ? "SEXP " : "", left, right);
  }
  if (!frame->result_text) return;
  *frame->result_text = left;
  if (frame->result_record) *frame->result_record = frame->slot[0];
}
