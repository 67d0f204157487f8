// Assembling the translation unit around the compiled body.
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"

// Puts the constants, initializer and declaration sections in front of the
// body, fills them, closes the body with the return line and the accessor,
// and returns the unit as an R string with its attributes (unprotected).
SEXP translation_unit(compile_state* state, const char* name, const char* result_text);
