// The order of a call's operands: R evaluates them left to right, C in no
// fixed order. An operand the compiler writes as a C expression inside the
// call (the first read of a formal, which forces its promise; a read of the
// call's environment, which may fail or find a value later R code changes)
// is made a statement of its own when an operand after it can act: a call,
// or another read of that kind.
#include "compiler/call_frame.h"
#include "compiler/c_function.h"
#include "compiler/op_table.h"
#include "compiler/pure_fns.h"
#include "core/text_format.h"
#include "symbols/frame_names.h"
#include <cstring>

// Whether the C text of an operand reads R's frame when the call runs.
static bool reads_at_call(const char* text) {
  return strncmp(text, "RC__formal(", 11) == 0 || strncmp(text, "RC__get(", 8) == 0 ||
         strncmp(text, "RC__local(", 10) == 0;
}

// A call the compiler folds: a pure base function of constants.
static bool is_constant_call(SEXP expr, int depth) {
  if (depth > 8 || TYPEOF(CAR(expr)) != SYMSXP) return false;
  const char* name = CHAR(PRINTNAME(CAR(expr)));
  int row          = op_find(name);
  if (!is_pure_function(name) || (row >= 0 && (op_table[row].kind & OP_EFFECT))) return false;
  for (SEXP cell = CDR(expr); cell != R_NilValue; cell = CDR(cell)) {
    SEXP a = CAR(cell);
    if (TYPEOF(a) == LANGSXP) {
      if (!is_constant_call(a, depth + 1)) return false;
    } else if (TYPEOF(a) == SYMSXP || TYPEOF(a) == PROMSXP) {
      return false;
    }
  }
  return true;
}

// Whether evaluating the operand may act (run R code, fail, draw, print)
// or read the frame when the call runs. A second read of the same name
// finds what the first one found.
static bool may_act(SEXP a, SEXP earlier, compile_state* state) {
  switch (TYPEOF(a)) {
  case SYMSXP: return a != R_MissingArg && a != earlier && !frame_read_is_plain(a, state);
  case LANGSXP: return !is_constant_call(a, 0);
  default: return false;
  }
}

// The object of an element assignment keeps its text: the runtime may set
// its element in place only through it.
static bool is_element_object(const call_frame* frame, int j) {
  return j == 0 && (strcmp(frame->name, "[<-") == 0 || strcmp(frame->name, "[[<-") == 0);
}

//   (void) RC__formal(_sym_x, _rho, _const_1);    the promise forced; x is
//                                                 then read from _sym_x
//   _l4 = RC__get(_rho, _const_2);                the value read now
// An assignment and a loop evaluate one operand; the binder is not read.
void sequence_operand(call_frame* frame, int j, compile_state* state) {
  if (!state->driver || frame->kind == OP_ASSIGN || frame->kind == OP_FOR) return;
  const char* text = frame->arg_text[j];
  if (text == nullptr || !reads_at_call(text)) return;
  SEXP earlier = TYPEOF(frame->arg[j]) == SYMSXP ? frame->arg[j] : R_NilValue;
  bool later   = false;
  for (int k = j + 1; k < frame->nargs && !later; k++)
    later = may_act(frame->arg[k], earlier, state);
  if (!later) return;
  if (strncmp(text, "RC__formal(", 11) == 0 || is_element_object(frame, j)) {
    state_printf(state, "(void) %s;\n", text);
    return;
  }
  const char* name = text_printf("_l%d", ++*frame->counter);
  state_printf(state, "%s%s = %s;\n", local_decl(state, "SEXP", name), name, text);
  frame->arg_text[j] = name;
}
