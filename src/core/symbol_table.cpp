// Symbol tables and their lookup.
#include "core/symbol_table.h"
#include "core/compile_state.h"

SEXP table_new(compile_state* state) {
  // Linking the table into the root makes it live exactly as long as the
  // compilation: an R error that ends the compilation leaves nothing behind.
  SEXP index = PROTECT(R_NewEnv(R_EmptyEnv, TRUE, 29));
  SEXP table = PROTECT(Rf_cons(R_NilValue, index));
  SET_VECTOR_ELT(state->root, ROOT_TABLES, Rf_cons(table, VECTOR_ELT(state->root, ROOT_TABLES)));
  UNPROTECT(2);
  return table;
}

SEXP table_add(SEXP table, SEXP symbol, SEXP record) {
  PROTECT(symbol);
  PROTECT(record);
  SEXP cell = PROTECT(Rf_cons(record, CAR(table)));
  SET_TAG(cell, symbol);
  SETCAR(table, cell);
  Rf_defineVar(symbol, record, CDR(table));
  UNPROTECT(3);
  return record;
}

SEXP table_lookup(SEXP table, SEXP symbol) {
  SEXP record = Rf_findVarInFrame3(CDR(table), symbol, TRUE);
  return record == R_UnboundValue ? R_NilValue : record;
}
