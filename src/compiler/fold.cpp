// The argument report, and folding calls whose arguments are all known.
#include "compiler/call_frame.h"
#include "compiler/op_table.h"
#include "compiler/pure_fns.h"
#include "core/report.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"

// Prints the report up to the first argument that is not constant; returns
// whether every argument was constant.
static bool report_arguments(const call_frame* frame, compile_state* state) {
  report_printf(state, "/* %s: ", frame->name);
  for (int j = 0; j < frame->nargs; j++) {
    SEXP slot = frame->slot[j];
    if (slot == R_NilValue) {
      report_printf(state, "<null> ");
    } else {
      int flags = record_flags(slot);
      report_printf(state, "(%x,%x) ", flags & FLAGS_MASK, flags & KIND_MASK);
    }
    if (slot == R_NilValue || !(record_flags(slot) & F_CONST)) {
      report_printf(state, " */\n");
      return false;
    }
  }
  report_printf(state, " */\n");
  return true;
}

// The call with each argument replaced by its known value; names are kept,
// since R matches arguments by them.
static SEXP folding_call(const call_frame* frame) {
  SEXP call = PROTECT(Rf_lcons(frame->fun, R_NilValue));
  SEXP last = call;
  for (int j = 0; j < frame->nargs; j++) {
    SEXP cell = Rf_cons(record_value(frame->slot[j]), R_NilValue);
    SETCDR(last, cell);
    SET_TAG(cell, frame->tag[j]);
    last = cell;
  }
  UNPROTECT(1);
  return call;
}

// Language objects and symbols among the values would be evaluated again by
// R; they are quoted so that the function sees the values themselves.
static SEXP quote_values(SEXP call) {
  for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell)) {
    SEXP v = CAR(cell);
    if (TYPEOF(v) == SYMSXP || TYPEOF(v) == LANGSXP || TYPEOF(v) == PROMSXP)
      SETCAR(cell, Rf_lang2(Rf_install("quote"), v));
  }
  return call;
}

// The call's value, or R_UnboundValue when evaluating it signals any
// condition: a warning or an error belongs to the run, not to compile().
// kiln:::fold_quietly() evaluates it inside R's own tryCatch().
static SEXP quiet_value(SEXP call, compile_state* state) {
  SEXP name   = PROTECT(Rf_mkString("kiln"));
  SEXP ns     = PROTECT(R_FindNamespace(name));
  SEXP helper = PROTECT(Rf_eval(Rf_install("fold_quietly"), ns));
  SEXP env    = state->driver ? R_BaseNamespace : R_GlobalEnv;
  SEXP quoted = PROTECT(Rf_lang2(R_QuoteSymbol, call));
  SEXP fold   = PROTECT(Rf_lang3(helper, quoted, env));
  SEXP value  = Rf_eval(fold, R_GlobalEnv);
  UNPROTECT(5);
  return value == R_NilValue ? R_UnboundValue : VECTOR_ELT(value, 0);
}

// A call is folded only when its function is pure and deterministic and
// evaluating it is quiet; a statement of that kind, whose value no one
// uses, is dropped. Any other call is written and runs every time.
bool report_and_fold(call_frame* frame, compile_state* state) {
  if (!report_arguments(frame, state)) return false;
  if (frame->kind & OP_EFFECT) return false;
  if (!is_pure_function(frame->name)) return false;
  SEXP call  = PROTECT(quote_values(folding_call(frame)));
  SEXP value = PROTECT(quiet_value(call, state));
  if (value == R_UnboundValue) {
    UNPROTECT(2);
    return false;
  }
  if (!frame->result_text) {
    UNPROTECT(2);
    return true;
  }
  SEXP record;
  describe_constant(state, value, frame->result_text, &record);
  if (frame->result_record) *frame->result_record = record;
  UNPROTECT(2);
  return true;
}
