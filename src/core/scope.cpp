// Pushing, popping and searching local scopes.
#include "core/scope.h"
#include "core/compile_state.h"
#include "core/symbol_table.h"

void scope_push(compile_state* state) {
  scope_node* node = (scope_node*)R_alloc(1, sizeof(scope_node));
  node->table      = table_new(state);
  node->next       = state->scopes;
  state->scopes    = node;
}

void scope_pop(compile_state* state) {
  // The table stays reachable from the root until the compilation ends, so
  // records still held by callers' slots remain valid.
  state->scopes = state->scopes->next;
}

SEXP scope_lookup(compile_state* state, SEXP symbol) {
  for (scope_node* node = state->scopes; node; node = node->next) {
    SEXP record = table_lookup(node->table, symbol);
    if (record != R_NilValue) return record;
  }
  return R_NilValue;
}
