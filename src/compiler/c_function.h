// The C functions a unit's body is written into: the main function and, for
// a long body, the parts it is split into, each with its own hoisted locals.
#pragma once
#include "core/compile_state.h"

// Statements a C function takes before the rest of the block being
// compiled goes into a part of its own: gcc's time on one function grows
// faster than its length, so a long body is built as many short functions.
constexpr int PART_STATEMENTS = 200;

// Status a part returns to its caller: go on, or a jump it must take.
constexpr int PART_GO_ON  = 0;
constexpr int PART_RETURN = 1; // return(): the value is in _rv
constexpr int PART_BREAK  = 2; // break of the innermost loop
constexpr int PART_NEXT   = 3; // next of the innermost loop

struct fn_node {
  text_chunk* body;   // its statements (a document of its own for a part)
  text_chunk* locals; // its hoisted declarations
  int part;           // 0 for the main function, else the part's number
  int lines;          // statements written into it before it was last left
  int base;           // the state's line count when it was last entered
  fn_node* outer;     // the function that calls it, or none
  fn_node* next;      // the part made after it (parts in order), or none
  int status;         // bits (1 << PART_*) of the jumps it passes to its caller
  int has_loop;       // a loop is written in it: its entries stay inlined
};

// The main function's record; its body is the state's document.
void fn_init_main(compile_state* state);

// The prefix to write before a new C local `name` of C type `type`: in the
// legacy layout "SEXP " (declared where it is set); in the structured
// layout "" after hoisting the declaration to the top of its C function
// (or into the frame shared by all parts, for R variables and _rv).
const char* local_decl(compile_state* state, const char* type, const char* name);

// Opens a new part, called from the current function, and makes it current.
// Returns it; the caller writes the status check after part_close.
fn_node* part_open(compile_state* state);

// Ends the current part and returns to the function that calls it, where
// the call and the handling of its status are written.
void part_close(compile_state* state, fn_node* part, const char* fn_name);

// Whether the current function is full enough that a block's remaining
// statements should go into a part.
bool fn_is_full(const compile_state* state);

// The jump for a status in the current function: a goto to a label of
// this function, or passing the status on to the caller.
const char* fn_jump(compile_state* state, int status, const char* label);

// Assembly: the frame struct and prototypes before the main function, the
// main function's hoisted locals, and the parts after it.
void fn_write_frame(compile_state* state, text_chunk** before_main, const char* fn_name,
                    SEXP param_c_names);
void fn_write_main_locals(compile_state* state, text_chunk* locals_head, const char* fn_name,
                          SEXP param_c_names);
// shared_head: what the second C file of a long body reads first, or
// nullptr to keep the unit one file.
void fn_append_parts(compile_state* state, const char* fn_name, SEXP param_c_names,
                     const char* shared_head);

// The lines the driver splits a unit's text at (each a line of its own).
#define SECOND_UNIT_BEGIN "/* kiln: second unit */"
#define SECOND_UNIT_END "/* kiln: end of second unit */"
bool fn_has_parts(const compile_state* state);
