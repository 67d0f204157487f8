// Symbol tables: a cons cell whose CAR is a tagged pairlist, newest first,
// and whose CDR is a hashed environment indexing the newest entry of each
// symbol, so that lookups stay constant-time in long bodies.
#pragma once
#include <Rinternals.h>

struct compile_state;

// A new empty table, kept alive by the compilation's root object.
SEXP table_new(compile_state* state);

// Adds symbol -> record in front; older entries of the symbol stay shadowed.
SEXP table_add(SEXP table, SEXP symbol, SEXP record);

// The newest entry's record for symbol, or R_NilValue when it has none.
SEXP table_lookup(SEXP table, SEXP symbol);
