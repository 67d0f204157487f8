// Names in driver mode: a formal or local of the compiled function lives
// either in a C variable or in the call's environment `_rho`; any other
// name is read from `_rho`'s enclosures when the code runs.
#pragma once
#include <Rinternals.h>
#include "compiler/call_frame.h"

// Declares the function's formals and locals at its top, in the function
// scope: "SEXP _sym_x = R_UnboundValue;" for each one held in C.
void declare_frame_names(compile_state* state);

// Resolves argument j (a symbol) of the frame in driver mode.
void resolve_frame_name(call_frame* frame, int j, compile_state* state);

// The C text of the named constant that holds symbol (one per symbol).
const char* symbol_constant(SEXP symbol, compile_state* state);

// Whether a read of symbol, as resolve_frame_name would write it now, is
// a C variable holding its value (no promise to force, no lookup in rho).
bool frame_read_is_plain(SEXP symbol, compile_state* state);

// Whether a record is a name that lives in the call's environment.
bool lives_in_frame(SEXP record);

// The C variable that holds a formal or local in driver mode, or nullptr
// (a name of the call's environment, any other mode).
const char* frame_c_variable(SEXP symbol, compile_state* state);

// Which formals and locals are set on every path to the code being
// written, so that a read needs no check: a region is code that may not run
// (a branch, a loop body, the right side of && and ||); what becomes known
// inside it is forgotten at its end. A formal a statement reads is forced
// once that statement has run, if it wrote code.
struct known_mark {
  SEXP known;   // the known list when the region began
  SEXP pending; // the pending list when the region began
};
known_mark frame_region_begin(compile_state* state);
void frame_region_end(compile_state* state, known_mark mark);
void frame_statement_end(compile_state* state, bool wrote_code);
void frame_note_assigned(SEXP record, compile_state* state);
