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

// Whether a record is a name that lives in the call's environment.
bool lives_in_frame(SEXP record);
