// Known values as C text: inline constructors and named constants.
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"

// The inline constructor of a scalar of a basic type without attributes
// ("ScalarReal(2.000000)"), or none for any other value.
const char* scalar_constructor_text(SEXP value);

// Writes the C text that yields value and a new record describing it. Every
// value gets a text: NULL is "R_NilValue", scalars are inline, anything else
// is reached through a named constant.
void describe_constant(compile_state* state, SEXP value, const char** text, SEXP* record_out);

// Issues the next named constant for value, with the given flag word.
void add_named_constant(compile_state* state, SEXP value, int flags, const char** text,
                        SEXP* record_out);
