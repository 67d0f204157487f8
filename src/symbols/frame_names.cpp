// Driver-mode names: where each formal and local lives, and the C text of
// a read of each name.
#include "symbols/frame_names.h"
#include "compiler/c_function.h"
#include "compiler/op_table.h"
#include "core/scope.h"
#include "core/symbol_table.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

static bool name_in(SEXP names, SEXP symbol) {
  const char* name = CHAR(PRINTNAME(symbol));
  for (R_xlen_t i = 0; names != R_NilValue && i < XLENGTH(names); i++)
    if (strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return true;
  return false;
}

bool lives_in_frame(SEXP record) {
  return record != R_NilValue && (record_flags(record) & F_FRAME);
}

const char* symbol_constant(SEXP symbol, compile_state* state) {
  SEXP numbers = VECTOR_ELT(state->root, ROOT_SYMBOLS);
  SEXP known   = Rf_findVarInFrame3(numbers, symbol, FALSE);
  if (known != R_UnboundValue) return text_printf("_const_%d", INTEGER(known)[0]);
  const char* text;
  SEXP record;
  add_named_constant(state, symbol, F_NAMED | F_CONST | KIND_OTHER, &text, &record);
  record_or(record, F_REFERENCED);
  SEXP number = PROTECT(Rf_ScalarInteger(state->const_count));
  Rf_defineVar(symbol, number, numbers);
  UNPROTECT(1);
  return text;
}

//   _sym_s = R_UnboundValue;     a local or formal held in C, declared at
//                                the top of the function
// A name that lives in the call's environment has no C variable.
// A name met as a binder that was not declared (a temporary of the
// translator's own, or a body given to translate() directly, without the
// lowering's list of locals) is declared where it is met: it is assigned
// before any later use reads it.
static SEXP declare_name(SEXP symbol, int flags, bool at_top, compile_state* state) {
  SEXP known = table_lookup(state->scopes->table, symbol);
  if (known != R_NilValue) return known;
  if (name_in(state->frame_names, symbol)) flags |= F_FRAME;
  SEXP record =
      table_add(state->scopes->table, symbol, make_record(R_NilValue, KIND_LOCAL | flags));
  if (flags & F_FRAME) return record;
  const char* var  = symbol_text(symbol, state);
  const char* decl = local_decl(state, "SEXP", var);
  if (!at_top) return record;
  if (state->layout == LAYOUT_STRUCTURED) {
    // The structured layout sets them all at the top of the main function.
    SEXP cell = PROTECT(Rf_cons(Rf_mkChar(var), VECTOR_ELT(state->root, ROOT_UNBOUND)));
    SET_VECTOR_ELT(state->root, ROOT_UNBOUND, cell);
    UNPROTECT(1);
  } else {
    state_printf(state, "%s%s = R_UnboundValue;\n", decl, var);
  }
  return record;
}

static void declare_all(SEXP names, int flags, compile_state* state) {
  for (R_xlen_t i = 0; names != R_NilValue && i < XLENGTH(names); i++)
    declare_name(Rf_installChar(STRING_ELT(names, i)), flags, true, state);
}

void declare_frame_names(compile_state* state) {
  declare_all(state->params, F_FORMAL, state);
  declare_all(state->local_names, F_UNSET, state);
}

static void push_record(int slot, SEXP record, compile_state* state) {
  SET_VECTOR_ELT(state->root, slot, Rf_cons(record, VECTOR_ELT(state->root, slot)));
}

void frame_note_assigned(SEXP record, compile_state* state) {
  if (!state->driver || record == R_NilValue) return;
  int flags = record_flags(record);
  if (!(flags & (F_UNSET | F_FORMAL)) || (flags & F_KNOWN)) return;
  record_or(record, F_KNOWN);
  push_record(ROOT_KNOWN, record, state);
}

known_mark frame_region_begin(compile_state* state) {
  return {VECTOR_ELT(state->root, ROOT_KNOWN), VECTOR_ELT(state->root, ROOT_PENDING)};
}

void frame_region_end(compile_state* state, known_mark mark) {
  SEXP known = VECTOR_ELT(state->root, ROOT_KNOWN);
  for (SEXP cell = known; cell != mark.known; cell = CDR(cell)) record_and(CAR(cell), ~F_KNOWN);
  SET_VECTOR_ELT(state->root, ROOT_KNOWN, mark.known);
  SET_VECTOR_ELT(state->root, ROOT_PENDING, mark.pending);
}

void frame_statement_end(compile_state* state, bool wrote_code) {
  // A statement that wrote no code (a pure call whose value is unused,
  // a bare name) forced nothing, whatever it read.
  if (wrote_code)
    for (SEXP cell = VECTOR_ELT(state->root, ROOT_PENDING); cell != R_NilValue; cell = CDR(cell))
      frame_note_assigned(CAR(cell), state);
  SET_VECTOR_ELT(state->root, ROOT_PENDING, R_NilValue);
}

// The text a use of a declared name reads it with.
static const char* read_text(SEXP symbol, SEXP record, compile_state* state) {
  int flags = record_flags(record);
  if (flags & F_FRAME) return text_printf("RC__get(_rho, %s)", symbol_constant(symbol, state));
  const char* var = symbol_text(symbol, state);
  if (flags & F_KNOWN) return var;
  if (flags & F_FORMAL) {
    push_record(ROOT_PENDING, record, state);
    return text_printf("RC__formal(%s, _rho, %s)", var, symbol_constant(symbol, state));
  }
  if (flags & F_UNSET)
    return text_printf("RC__local(%s, _rho, %s)", var, symbol_constant(symbol, state));
  return var;
}

bool frame_read_is_plain(SEXP symbol, compile_state* state) {
  SEXP record = scope_lookup(state, symbol);
  if (record == R_NilValue) return false;
  int flags = record_flags(record);
  if (flags & F_FRAME) return false;
  if (flags & F_KNOWN) return true;
  return !(flags & (F_FORMAL | F_UNSET));
}

void resolve_frame_name(call_frame* frame, int j, compile_state* state) {
  SEXP symbol = frame->arg[j];
  bool binder = j == 0 && (frame->kind == OP_ASSIGN || frame->kind == OP_FOR);
  SEXP record = scope_lookup(state, symbol);
  if (record == R_NilValue && binder) record = declare_name(symbol, 0, false, state);
  if (record == R_NilValue) {
    // A free name: read when the code runs, never known at compile time.
    frame->slot[j]     = make_record(R_NilValue, KIND_OTHER);
    frame->arg_text[j] = text_printf("RC__get(_rho, %s)", symbol_constant(symbol, state));
    return;
  }
  frame->slot[j]     = record;
  frame->declare     = 0;
  frame->arg_text[j] = binder ? symbol_text(symbol, state) : read_text(symbol, record, state);
}

const char* frame_c_variable(SEXP symbol, compile_state* state) {
  if (!state->driver || state->layout != LAYOUT_STRUCTURED || TYPEOF(symbol) != SYMSXP) return nullptr;
  SEXP record = state->scopes ? table_lookup(state->scopes->table, symbol) : R_NilValue;
  if (record == R_NilValue) return nullptr;
  int flags = record_flags(record);
  if ((flags & F_FRAME) || !(flags & (F_FORMAL | F_UNSET))) return nullptr;
  return symbol_text(symbol, state);
}
