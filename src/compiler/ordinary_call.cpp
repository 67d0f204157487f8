// Writing a call that is not folded: "SEXP _l%d = RC_callee(args);".
#include "compiler/call_frame.h"
#include "compiler/replacement.h"
#include "compiler/op_table.h"
#include "compiler/call_sites.h"
#include "compiler/control_forms.h"
#include "compiler/c_function.h"
#include "compiler/control_flow.h"
#include "core/c_name.h"
#include "core/report.h"
#include "core/text_format.h"
#include "core/value_record.h"
#include "symbols/describe_constant.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

struct arith_op {
  const char* name;     // the R operator
  const char* constant; // its operator constant in the runtime
  bool unary_form;      // with one operand it calls RC__ar1
};

static const arith_op ARITH_OPS[] = {
    {"+", "PLUSOP", true}, {"-", "MINUSOP", true}, {"*", "TIMESOP", false},
    {"/", "DIVOP", false}, {"^", "POWOP", false},  {"%%", "MODOP", false},
};

static const arith_op* arith_lookup(const char* name) {
  for (const arith_op& op : ARITH_OPS)
    if (strcmp(op.name, name) == 0) return &op;
  return nullptr;
}

// R accepts one operand only for + and -, and never more than two.
static void check_operands(const call_frame* frame, const arith_op* op) {
  int n = frame->nargs;
  if (n == 2 || (n == 1 && op->unary_form)) return;
  Rf_error("operator %s called with %d arguments: it takes %s", frame->name, n,
           op->unary_form ? "one or two" : "two");
}

// Whether the frame is `[<-`(x, i, value = v) or `[[<-`(...) with one or
// two indices, every argument but the value untagged.
static bool is_element_assignment(const call_frame* frame) {
  if (strcmp(frame->name, "[<-") != 0 && strcmp(frame->name, "[[<-") != 0) return false;
  if (frame->nargs != 3 && frame->nargs != 4) return false;
  SEXP value_tag = frame->tag[frame->nargs - 1];
  if (value_tag == R_NilValue || strcmp(CHAR(PRINTNAME(value_tag)), "value") != 0) return false;
  for (int j = 0; j < frame->nargs - 1; j++)
    if (frame->tag[j] != R_NilValue) return false;
  return true;
}

// In the structured layout an element assignment sets the element in place
// (RC__setelt) when its object is the variable being assigned or a value
// no variable holds; `[<-`(y, ...) of another variable must leave y as it is.
static bool in_place_element(const call_frame* frame, compile_state* state) {
  if (state->layout != LAYOUT_STRUCTURED || !is_element_assignment(frame)) return false;
  const char* object = frame->arg_text[0];
  if (strncmp(object, "_sym_", 5) != 0) return true;
  return state->replace_target && strcmp(object, symbol_text(state->replace_target, state)) == 0;
}

// The callee after "RC_" and the operator constant, if any.
// A variable that lives in the call's environment is read for its own
// element assignment as RC__envelt(_rho, _const_k), which lets the runtime
// change it in place when that binding is all R counts.
static void read_own_binding(call_frame* frame, compile_state* state) {
  const char* object = frame->arg_text[0];
  if (frame->arg[0] != state->replace_target || strncmp(object, "RC__get(", 8) != 0) return;
  frame->arg_text[0] = text_printf("RC__envelt(%s", object + 8);
}

static const char* choose_callee(call_frame* frame, compile_state* state, const char** constant) {
  *constant = nullptr;
  if (in_place_element(frame, state)) {
    read_own_binding(frame, state);
    return frame->name[1] == '[' ? "_setelt2" : "_setelt";
  }
  if (frame->kind == OP_ARITH) {
    const arith_op* op = arith_lookup(frame->name);
    check_operands(frame, op);
    *constant = op->constant;
    return frame->nargs < 2 ? "_ar1" : "_ar2";
  }
  if (frame->kind == OP_MATH1) return frame->name;
  return call_site_callee(frame, state);
}

// Calls whose warnings and errors name the call: all but the replacement
// functions (`[<-`, `names<-`), which run for an assignment the translator
// rewrote and whose call R shows as the assignment itself.
static bool names_its_conditions(const call_frame* frame) {
  size_t n = strlen(frame->name);
  return !(n > 2 && strcmp(frame->name + n - 2, "<-") == 0);
}

SEXP source_call(SEXP expr) {
  SEXP source = Rf_getAttrib(expr, Rf_install("kiln.source"));
  return source != R_NilValue ? source : expr;
}

//   RC__AT(_const_5);                   the call, for the runtime's warnings
// The constant is named by its index: only the runtime reads it, when it
// warns.
void write_call_of_conditions(call_frame* frame, compile_state* state) {
  const char* text;
  SEXP record;
  add_named_constant(state, source_call(frame->expr), F_NAMED | F_CONST | KIND_OTHER, &text,
                     &record);
  record_or(record, F_REFERENCED | F_INDEX);
  state_printf(state, "RC__AT(%s);\n", text);
}

// Whether argument j is the value of an arithmetic or math call made for
// this call alone (its temporary _lN): the runtime may write the result
// into it. Unary + is left out: it gives its operand itself.
static bool fresh_temporary(const call_frame* frame, int j) {
  const char* text = frame->arg_text[j];
  if (text == nullptr || strncmp(text, "_l", 2) != 0 || text[2] == '\0' ||
      strspn(text + 2, "0123456789") != strlen(text + 2))
    return false;
  SEXP a = frame->arg[j];
  if (TYPEOF(a) != LANGSXP || TYPEOF(CAR(a)) != SYMSXP) return false;
  const char* name = CHAR(PRINTNAME(CAR(a)));
  int row          = op_find(name);
  if (row < 0) return false;
  if (op_table[row].kind == OP_MATH1) return true;
  return op_table[row].kind == OP_ARITH && !(strcmp(name, "+") == 0 && Rf_length(a) == 2);
}

// The flags of RC__ar2_reuse (", tx, ty"), "" for a math call's _reuse
// form, or nullptr when no operand is a temporary.
static const char* reuse_flags(const call_frame* frame, const char* callee) {
  bool arith = strcmp(callee, "_ar2") == 0 && frame->nargs == 2;
  bool math  = frame->kind == OP_MATH1 && frame->nargs == 1;
  if (math) return fresh_temporary(frame, 0) ? "" : nullptr;
  if (!arith) return nullptr;
  bool tx = fresh_temporary(frame, 0), ty = fresh_temporary(frame, 1);
  if (tx && ty && strcmp(frame->arg_text[0], frame->arg_text[1]) == 0) return nullptr;
  if (!tx && !ty) return nullptr;
  return text_printf(", %d, %d", tx ? 1 : 0, ty ? 1 : 0);
}

//   RC__AT(_const_5);                   the assignment a replacement runs for
static void write_assignment_of_conditions(call_frame* frame, compile_state* state) {
  SEXP shown = replacement_shown(frame->expr);
  if (shown == R_NilValue) return;
  const char* text;
  SEXP record;
  add_named_constant(state, shown, F_NAMED | F_CONST | KIND_OTHER, &text, &record);
  record_or(record, F_REFERENCED | F_INDEX);
  state_printf(state, "RC__AT(%s);\n", text);
}

void write_ordinary_call(call_frame* frame, compile_state* state) {
  if (state->driver && names_its_conditions(frame)) write_call_of_conditions(frame, state);
  if (state->driver && !names_its_conditions(frame)) write_assignment_of_conditions(frame, state);
  const char* constant;
  const char* callee = choose_callee(frame, state, &constant);
  int number         = 0;
  // Arithmetic and math are builtins, always visible; R decides for the rest.
  bool dynamic = frame->kind != OP_ARITH && frame->kind != OP_MATH1;
  if (dynamic) note_dynamic_call_start(state, frame->tail);
  if (frame->result_text) {
    number           = ++*frame->counter;
    const char* name = text_printf("_l%d", number);
    state_printf(state, "%s%s = ", local_decl(state, "SEXP", name), name);
  }
  // The driver hands every call the runtime has no entry for to R, so a
  // name outside the table is no gap there.
  if (!state->driver && (frame->kind & 0xff) == 0)
    report_printf(state, "Warning: native function %s unimplemented!", frame->name);
  // x op y assigned to a variable may be written into the variable's own
  // scalar (RC__ar2_into(op, x, y, _sym_s)).
  bool into = frame->into && strcmp(callee, "_ar2") == 0 && frame->nargs == 2;
  // A temporary operand may take the result (RC__ar2_reuse(op, x, y, 1, 0));
  // the translator for direct use writes its calls in their plain form.
  const char* reuse = state->driver ? reuse_flags(frame, callee) : nullptr;
  state_printf(state, "RC_%s%s%s(", callee, into ? "_into" : "", reuse ? "_reuse" : "");
  if (constant) state_printf(state, "%s, ", constant);
  for (int j = 0; j < frame->nargs; j++) {
    state_printf(state, "%s", frame->arg_text[j]);
    if (j < frame->nargs - 1) state_printf(state, ", ");
    if (frame->slot[j] != R_NilValue) record_or(frame->slot[j], F_REFERENCED);
  }
  if (into) state_printf(state, ", %s", frame->into);
  if (reuse) state_printf(state, "%s", reuse);
  state_printf(state, ");\n");
  note_visibility(state, frame->tail, dynamic ? VIS_DYNAMIC : VIS_VISIBLE);
  if (frame->result_text) *frame->result_text = text_printf("_l%d", number);
}
