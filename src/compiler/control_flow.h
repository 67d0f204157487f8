// Control flow in the structured layout: the loops break and next leave,
// the visibility of the function's value, and the forms that write C
// control flow (if, while, repeat, break, next, return, &&, ||, switch,
// invisible).
#pragma once
#include "compiler/call_frame.h"

struct fn_node;

// A C local the end of a loop's pass keeps besides the names it assigns.
struct kept_local {
  const char* text;
  kept_local* next;
};

struct loop_node {
  int number;       // the loop's number h: labels _bk<h> and _nx<h>
  fn_node* fn;      // the C function the loop is written in
  int used_break;   // a break jumps to _bk<h>
  int used_next;    // a next jumps to _nx<h>
  loop_node* outer; // the loop around it, or none
  kept_local* kept; // locals of the compiler's own that live on, or none
};

// A local of the compiler's own (the value of x[i] <- v) that later passes
// write into: every enclosing loop keeps it at the end of its passes, so
// that its value is never one a pass dropped.
void loops_keep(compile_state* state, const char* text);

// "_bk3" for loop 3 and prefix "_bk".
const char* loop_label(const loop_node* loop, const char* prefix);

// Visibility of a value the function may return.
constexpr int VIS_VISIBLE   = 1; // shown at the console
constexpr int VIS_INVISIBLE = 2; // an assignment, a loop, invisible(), if without else
constexpr int VIS_DYNAMIC   = 4; // as R left it after a call through R

// In the tail position (the function's value), writes the visibility of the
// value just computed and notes it for the unit's attribute.
void note_visibility(compile_state* state, int tail, int visibility);

// Before a call whose visibility R decides: resets the runtime's record of it.
void note_dynamic_call_start(compile_state* state, int tail);

// The form a control-flow name compiles to, or none (-1).
int control_form(const char* name);
// The name of the i-th control form (from 0), or nullptr past the last.
const char* control_form_name(int i);

// Compiles a call of a control-flow form (the frame's args are not taken
// apart: each form reads the call itself).
void compile_control(call_frame* frame, int form, compile_state* state);

// The text to store a variable's value into a second C variable, target:
// R cannot count that holder, so a plain number is copied and anything
// else marked not mutable, RC__hold(target, value).
const char* held_again(compile_state* state, const char* target, const char* value, SEXP record);

// Whether the body uses a form only the structured layout writes.
bool uses_structured_forms(SEXP body);
