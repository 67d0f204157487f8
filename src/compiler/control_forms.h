// The emitters of the control-flow forms, and the helpers they share for
// compiling a sub-expression as a value or as a statement.
#pragma once
#include "compiler/control_flow.h"

enum control_form_kind {
  FORM_IF,
  FORM_WHILE,
  FORM_REPEAT,
  FORM_BREAK,
  FORM_NEXT,
  FORM_RETURN,
  FORM_AND,
  FORM_OR,
  FORM_SWITCH,
  FORM_INVISIBLE
};

void compile_if(call_frame* frame, compile_state* state);
void compile_while(call_frame* frame, compile_state* state);
void compile_repeat(call_frame* frame, compile_state* state);
void compile_jump(call_frame* frame, int form, compile_state* state);
void compile_return(call_frame* frame, compile_state* state);
void compile_and_or(call_frame* frame, bool is_and, compile_state* state);
void compile_switch(call_frame* frame, compile_state* state);
void compile_invisible(call_frame* frame, compile_state* state);

// Compiles expr for its value (in the tail position if tail): its C text,
// and its record (protected by the caller), or R_NilValue.
const char* compile_value(SEXP expr, int tail, int* counter, SEXP* record, compile_state* state);

// Compiles expr for its effects only.
void compile_statement(SEXP expr, int* counter, compile_state* state);

// A named constant for the call object: the call R shows in the errors
// and warnings the runtime raises for it.
const char* call_constant(SEXP call, compile_state* state);

// A new temporary SEXP local "_l<n>", declared; returns its name.
const char* new_value_local(int* counter, compile_state* state);

// Makes the names expr assigns locals before a branch or loop (starting
// from their earlier meaning) and forgets their known values.
SEXP prepare_binders(SEXP expr, int* counter, compile_state* state);
