// The stack of local scopes; the function body has one.
#pragma once
#include <Rinternals.h>

struct compile_state;

struct scope_node {
  SEXP table;       // symbol_table of this scope's locals
  scope_node* next; // the scope below, or none
};

void scope_push(compile_state* state);
void scope_pop(compile_state* state);

// The local record of symbol in the innermost scope that has one, or R_NilValue.
SEXP scope_lookup(compile_state* state, SEXP symbol);
