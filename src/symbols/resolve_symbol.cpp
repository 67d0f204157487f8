// Symbol resolution: locals first, then the globals table, then R itself.
#include "symbols/resolve_symbol.h"
#include "compiler/op_table.h"
#include "core/c_name.h"
#include "core/scope.h"
#include "core/symbol_table.h"
#include "core/report.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/frame_names.h"
#include <cstdint>
#include <cstring>

static unsigned low_bits(SEXP object) { return (unsigned)(uintptr_t)object; }

const char* symbol_text(SEXP symbol, compile_state* state) {
  const char* text = text_printf("_sym_%s", symbol_c_name(CHAR(PRINTNAME(symbol))));
  SEXP names       = VECTOR_ELT(state->root, ROOT_CNAMES);
  SEXP key         = Rf_install(text);
  SEXP owner       = Rf_findVarInFrame3(names, key, FALSE);
  if (owner == R_UnboundValue)
    Rf_defineVar(key, symbol, names);
  else if (owner != symbol)
    Rf_error("the names `%s` and `%s` would share the C name %s; rename one of them",
             CHAR(PRINTNAME(owner)), CHAR(PRINTNAME(symbol)), text);
  return text;
}

bool is_parameter_record(SEXP record) {
  return record != R_NilValue && (record_flags(record) & F_UNBOUND);
}

bool is_declared_parameter(SEXP symbol, compile_state* state) {
  SEXP params      = state->params;
  const char* name = CHAR(PRINTNAME(symbol));
  for (R_xlen_t i = 0; params != R_NilValue && i < XLENGTH(params); i++)
    if (strcmp(CHAR(STRING_ELT(params, i)), name) == 0) return true;
  return false;
}

static SEXP add_parameter(SEXP symbol, compile_state* state) {
  report_printf(state, "unbound symbol: %s <%x>, cannot optimize!\n", CHAR(PRINTNAME(symbol)),
                low_bits(symbol));
  return table_add(state->globals, symbol, make_record(R_UnboundValue, F_UNBOUND));
}

// Flag word of a global's value: logical vectors count as "other" here.
static int global_flags(SEXP value) {
  int a       = ATTRIB(value) != R_NilValue ? F_ATTR : 0;
  bool scalar = TYPEOF(value) != SYMSXP && Rf_length(value) == 1;
  switch (TYPEOF(value)) {
  case REALSXP: return a | (scalar ? F_SCALAR : 0) | KIND_REAL;
  case STRSXP: return a | (scalar ? F_SCALAR : 0) | KIND_STR;
  case INTSXP: return a | (scalar ? F_SCALAR : 0) | KIND_INT;
  default: return a | KIND_OTHER;
  }
}

static SEXP add_global(SEXP symbol, SEXP value, compile_state* state) {
  const char* name = CHAR(PRINTNAME(symbol));
  PROTECT(value);
  if (TYPEOF(value) == PROMSXP) {
    report_printf(state, "%s is a promise, evaluating\n", name);
    value = Rf_eval(value, R_GlobalEnv);
    UNPROTECT(1);
    PROTECT(value);
  }
  int flags   = global_flags(value) | F_CONST;
  SEXP record = table_add(state->globals, symbol, make_record(value, flags));
  report_printf(state, "global symbol %s [%d, %x] is assumed to be constant\n", name, TYPEOF(value),
                flags);
  UNPROTECT(1);
  return record;
}

SEXP resolve_earlier(SEXP symbol, compile_state* state) {
  SEXP record = scope_lookup(state, symbol);
  if (record != R_NilValue) return record;
  record = table_lookup(state->globals, symbol);
  if (record != R_NilValue) return record;
  if (is_declared_parameter(symbol, state)) return add_parameter(symbol, state);
  SEXP value = Rf_findVar(symbol, R_GlobalEnv);
  return value == R_UnboundValue ? R_NilValue : add_global(symbol, value, state);
}

SEXP resolve_use(SEXP symbol, compile_state* state) {
  SEXP record = resolve_earlier(symbol, state);
  return record != R_NilValue ? record : add_parameter(symbol, state);
}

SEXP add_local(SEXP symbol, compile_state* state) {
  report_printf(state, "new local symbol %s <%x>\n", CHAR(PRINTNAME(symbol)), low_bits(symbol));
  return table_add(state->scopes->table, symbol, make_record(R_NilValue, KIND_LOCAL));
}

// A binder creates a local in the innermost scope unless one is there. A
// local for a parameter's name is the parameter's own C variable; one for a
// constant global's name is declared and hides the global's C name.
static SEXP resolve_binder(call_frame* frame, SEXP symbol, compile_state* state) {
  SEXP record = table_lookup(state->scopes->table, symbol);
  if (record != R_NilValue) return record;
  SEXP global            = table_lookup(state->globals, symbol);
  frame->declare         = !is_parameter_record(global);
  frame->declare_shadows = global != R_NilValue && !is_parameter_record(global);
  return add_local(symbol, state);
}

const char* global_text(SEXP symbol, compile_state* state) {
  const char* text = symbol_text(symbol, state);
  if (state->layout == LAYOUT_LEGACY) return text;
  return text_printf("_gbl_%s", text + 5);
}

// A use of a name: the local's variable, a parameter's, or in the
// structured layout a constant global's own C name (a local of the same
// name, declared at the top of the function, must not hide it).
static const char* use_text(SEXP symbol, SEXP record, compile_state* state) {
  if (state->layout == LAYOUT_LEGACY || is_parameter_record(record) ||
      scope_lookup(state, symbol) == record)
    return symbol_text(symbol, state);
  return global_text(symbol, state);
}

void resolve_symbol(call_frame* frame, int j, compile_state* state) {
  if (state->driver) {
    resolve_frame_name(frame, j, state);
    return;
  }
  SEXP symbol    = frame->arg[j];
  bool binder    = j == 0 && (frame->kind == OP_ASSIGN || frame->kind == OP_FOR);
  frame->slot[j] = binder ? resolve_binder(frame, symbol, state) : resolve_use(symbol, state);
  frame->arg_text[j] =
      binder ? symbol_text(symbol, state) : use_text(symbol, frame->slot[j], state);
}
