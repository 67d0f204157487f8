// The table of control-flow forms, the visibility of the function's value,
// second holders of a value, and the scan that picks the layout.
#include "compiler/control_flow.h"
#include "compiler/control_forms.h"
#include "core/text_format.h"
#include "symbols/resolve_symbol.h"
#include <cstring>

struct control_entry {
  const char* name;
  int form;
};

// Forms the structured layout writes as C control flow.
static const control_entry CONTROL_FORMS[] = {
    {"if", FORM_IF},         // if (c) a else b
    {"while", FORM_WHILE},   // while (c) body
    {"repeat", FORM_REPEAT}, // repeat body
    {"break", FORM_BREAK},   // leaves the innermost loop
    {"next", FORM_NEXT},     // ends the innermost loop's pass
    {"return", FORM_RETURN}, // ends the function
    {"&&", FORM_AND},        // lazy and
    {"||", FORM_OR},         // lazy or
    {"switch", FORM_SWITCH}, // one alternative of many
    {"invisible", FORM_INVISIBLE},
};

const char* control_form_name(int i) {
  int n = (int)(sizeof(CONTROL_FORMS) / sizeof(CONTROL_FORMS[0]));
  return i >= 0 && i < n ? CONTROL_FORMS[i].name : nullptr;
}

int control_form(const char* name) {
  for (const control_entry& e : CONTROL_FORMS)
    if (strcmp(e.name, name) == 0) return e.form;
  return -1;
}

const char* loop_label(const loop_node* loop, const char* prefix) {
  return text_printf("%s%d", prefix, loop ? loop->number : 0);
}

void note_visibility(compile_state* state, int tail, int visibility) {
  if (!tail) return;
  state->visibility_seen |= visibility;
  if (state->layout != LAYOUT_STRUCTURED) return;
  const char* value = visibility == VIS_VISIBLE     ? "1"
                      : visibility == VIS_INVISIBLE ? "0"
                                                    : "rc_r_visible";
  state_printf(state, "rc_visible = %s;\n", value);
}

void note_dynamic_call_start(compile_state* state, int tail) {
  if (tail && state->layout == LAYOUT_STRUCTURED) state_printf(state, "rc_r_visible = 1;\n");
}

const char* held_again(compile_state* state, const char* target, const char* value, SEXP record) {
  (void)record;
  if (state->layout != LAYOUT_STRUCTURED) return value;
  // A local read in driver mode is RC__local(_sym_x, ...), a formal
  // RC__formal(...), a name of the call's environment RC__get(...): C holds
  // the value as well. A formal is no exception: once assigned (in a loop,
  // maybe after this read) its value is the function's own.
  if (strncmp(value, "_sym_", 5) == 0 || strncmp(value, "_bv", 3) == 0 ||
      strncmp(value, "RC__local(", 10) == 0 || strncmp(value, "RC__get(", 8) == 0 ||
      strncmp(value, "RC__formal(", 11) == 0)
    return text_printf("RC__hold(%s, %s)", target, value);
  return value;
}

// Walks the body with an explicit stack of cells (the body may be deep).
bool uses_structured_forms(SEXP body) {
  if (TYPEOF(body) != LANGSXP) return false;
  SEXP stack = R_NilValue;
  PROTECT_INDEX index;
  PROTECT_WITH_INDEX(stack = Rf_cons(body, R_NilValue), &index);
  bool found = false;
  while (stack != R_NilValue && !found) {
    SEXP expr = CAR(stack);
    REPROTECT(stack = CDR(stack), index);
    SEXP fun = CAR(expr);
    if (TYPEOF(fun) == SYMSXP && control_form(CHAR(PRINTNAME(fun))) >= 0) found = true;
    for (SEXP cell = CDR(expr); !found && TYPEOF(cell) == LISTSXP; cell = CDR(cell))
      if (TYPEOF(CAR(cell)) == LANGSXP) REPROTECT(stack = Rf_cons(CAR(cell), stack), index);
  }
  UNPROTECT(1);
  return found;
}

void compile_control(call_frame* frame, int form, compile_state* state) {
  switch (form) {
  case FORM_IF: compile_if(frame, state); return;
  case FORM_WHILE: compile_while(frame, state); return;
  case FORM_REPEAT: compile_repeat(frame, state); return;
  case FORM_BREAK:
  case FORM_NEXT: compile_jump(frame, form, state); return;
  case FORM_RETURN: compile_return(frame, state); return;
  case FORM_AND:
  case FORM_OR: compile_and_or(frame, form == FORM_AND, state); return;
  case FORM_SWITCH: compile_switch(frame, state); return;
  case FORM_INVISIBLE: compile_invisible(frame, state); return;
  default: Rf_error("internal error: unknown control form %d (%s:%d)", form, __FILE__, __LINE__);
  }
}
