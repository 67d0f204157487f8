// What a symbol argument stands for: a local, a constant global or a parameter.
#pragma once
#include <Rinternals.h>
#include "compiler/call_frame.h"

// Resolves argument j (a symbol) of the frame: sets its text and its slot.
void resolve_symbol(call_frame* frame, int j, compile_state* state);

// The record a use of symbol reads: the newest local, else the global entry,
// else a new entry made from R's global binding (or a new parameter).
SEXP resolve_use(SEXP symbol, compile_state* state);

// The same, but a name that R does not bind and that is not declared a
// parameter stays unresolved: R_NilValue, and nothing is added.
SEXP resolve_earlier(SEXP symbol, compile_state* state);

// A new local for symbol in the innermost scope, reported on the console.
SEXP add_local(SEXP symbol, compile_state* state);

// Whether the symbol's record is a parameter (an unbound free symbol).
bool is_parameter_record(SEXP record);

// Whether the entry point was told that symbol is always a parameter.
bool is_declared_parameter(SEXP symbol, compile_state* state);

// The C name of a constant global: "_sym_" and its C name in the legacy
// layout, "_gbl_" and its C name in the structured one.
const char* global_text(SEXP symbol, compile_state* state);

// "_sym_" and the symbol's C name; refuses two R names that would share one.
const char* symbol_text(SEXP symbol, compile_state* state);
