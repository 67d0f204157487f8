// The names a loop body binds, found before the body is compiled.
#pragma once
#include "compiler/call_frame.h"

// Pairlist of the distinct symbols that expr assigns or loops over anywhere
// inside it (the object of a replacement assignment included).
SEXP loop_binders(SEXP expr, compile_state* state);

// Makes sure each binder has a local visible after the loop: declared here,
// outside the C loop, and starting from the value the name had before.
void declare_loop_binders(SEXP binders, int* counter, compile_state* state);

// Forgets what is known of each binder's value: the loop may run any number
// of times, so no assignment in its body gives a constant past its back edge.
void forget_binder_values(SEXP binders, compile_state* state);
