// What c_fn keeps per call it compiles, and the entry points of its forms.
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"
#include "core/limits.h"

struct call_frame {
  SEXP expr;                      // the call
  SEXP fun;                       // its function symbol
  const char* name;               // the function symbol's print name
  int row;                        // operator-table row, or -1
  int kind;                       // that row's kind, or OP_NONE
  int nargs;                      // arguments of the call
  SEXP arg[MAX_ARGS];             // the argument expressions
  SEXP tag[MAX_ARGS];             // their tags (R_NilValue when untagged)
  const char* arg_text[MAX_ARGS]; // C expression of each argument
  SEXP slot[MAX_ARGS];            // value record of each argument, or R_NilValue
  int declare;                    // the binder argument created a new local
  int declare_shadows;            // that local hides a constant global's C name
  int control;                    // control form of a structured unit, or -1
  int tail;                       // the call gives the function's value
  int* counter;                   // the compilation's temporary counter
  const char** result_text;       // receives the value's C text, or none
  SEXP* result_record;            // receives the value's record, or none
  const char* into;               // the C variable this call's value is assigned to, or none
};

extern "C" void c_fn(SEXP expr, int* counter, const char** result_text, SEXP* result_record,
                     compile_state* state, int top_level);

// Compiles argument j of the frame into its text and slot.
void compile_argument(call_frame* frame, int j, compile_state* state);

// Where argument j, a local held in C, is read as a value (the value of
// `(x)`, of y <- x): the check that it does not hold the empty symbol.
void write_presence_check(call_frame* frame, int j, compile_state* state);

// Makes argument j, just compiled, a statement of its own when it reads
// the frame inline and a later argument may act (R's left-to-right order).
void sequence_operand(call_frame* frame, int j, compile_state* state);

// The forms; each completes the call it is given.
void compile_block(call_frame* frame, compile_state* state);
void compile_group(call_frame* frame, compile_state* state);
void compile_assign(call_frame* frame, compile_state* state);
void compile_for(call_frame* frame, compile_state* state);
void compile_for_structured(call_frame* frame, compile_state* state);

// Refuses a for call that is not for (name in sequence) body.
void check_loop(const call_frame* frame);
void write_ordinary_call(call_frame* frame, compile_state* state);

// Declares local, whose C name hides a global's, from value through a
// temporary: "SEXP _sym_k = _sym_k;" would read the new, unset local.
void write_hiding_declaration(const char* local, const char* value, int* counter,
                              compile_state* state);

// Prints the argument report and folds a call whose arguments are all known;
// returns whether the call is complete.
bool report_and_fold(call_frame* frame, compile_state* state);

// Code R evaluates in the call's environment (driver mode): `.kiln_r(call)`.
bool is_r_call(const call_frame* frame, const compile_state* state);
void compile_r_call(call_frame* frame, compile_state* state);

// The call as the source wrote it, for conditions: the lowering marks a call
// it changed with the original ("kiln.source").
SEXP source_call(SEXP expr);

// Driver mode: hands the runtime the frame's call for the warnings and
// errors of the operation written next.
void write_call_of_conditions(call_frame* frame, compile_state* state);

// Whether some argument of the frame carries a name.
bool frame_has_tags(const call_frame* frame);
