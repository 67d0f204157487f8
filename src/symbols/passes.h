// The entry point's passes over the globals and constants tables.
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"

// Where the passes append: the chunk at which each section last ended.
struct unit_sections {
  text_chunk* constants;   // "/* global constants */"
  text_chunk* initializer; // the body of R_init_<name>
  text_chunk* declaration; // the parameter list
  text_chunk* frame;       // before the function: the frame its parts share
  text_chunk* locals;      // the function's hoisted locals
  text_chunk* shared;      // driver mode: the constants as a second C file declares them
};

// Parameters in the order of the declaration: C names and R names.
struct parameter_names {
  SEXP c_names; // STRSXP, protected by the caller
  SEXP r_names; // STRSXP, protected by the caller
};

// Writes constant globals, their initializers and the parameter list; the
// caller protects the two vectors it returns (2 protections).
parameter_names global_symbol_pass(compile_state* state, unit_sections* sections);

// Writes the referenced named constants, registers their values with R and
// returns them as a list named by C name (unprotected).
SEXP named_constant_pass(compile_state* state, unit_sections* sections);
