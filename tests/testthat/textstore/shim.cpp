// Test-only entry to the text store and symbol tables: runs a script of
// operations inside one .Call (chunks live only that long) and reports the
// resulting chains. Built by test-text-store.R against ../../src.
#include "core/compile_state.h"
#include "core/symbol_table.h"
#include "core/text_chunk.h"
#include <R_ext/Rdynload.h>
#include <cstring>

constexpr int MAX_OPS = 64;

// Position (1-based) of chunk in the chain from its head, or 0 if absent.
static int chain_position(text_chunk* chunk) {
  int i = 1;
  for (text_chunk* c = chunk->head; c; c = c->next, i++)
    if (c == chunk) return i;
  return 0;
}

// list(len = , text = , heads_ok = ) for the chain from head.
static SEXP describe_chain(text_chunk* head) {
  int n = 0;
  for (text_chunk* c = head; c; c = c->next) n++;
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SEXP lens = Rf_allocVector(INTSXP, n);
  SET_VECTOR_ELT(out, 0, lens);
  SEXP texts = Rf_allocVector(STRSXP, n);
  SET_VECTOR_ELT(out, 1, texts);
  bool heads_ok = true;
  int i = 0;
  for (text_chunk* c = head; c; c = c->next, i++) {
    INTEGER(lens)[i] = c->len;
    SET_STRING_ELT(texts, i, Rf_mkCharLen(c->text, (int)strlen(c->text)));
    heads_ok = heads_ok && c->head == head;
  }
  SET_VECTOR_ELT(out, 2, Rf_ScalarLogical(heads_ok));
  UNPROTECT(1);
  return out;
}

// ops[k] is "document", "append", "section" or "printf"; handles[k] names
// the earlier operation whose chunk it works on (1-based); texts[k] is the
// text. "printf" runs state_printf with a cursor at that chunk. Returns
// list(position = per op, chain = the final document of the last op,
// flat = chunk_flatten of it).
extern "C" SEXP ts_run(SEXP ops, SEXP handles, SEXP texts) {
  int n = LENGTH(ops);
  if (n > MAX_OPS) Rf_error("too many operations");
  text_chunk* result[MAX_OPS];
  compile_state state;
  for (int k = 0; k < n; k++) {
    const char* op = CHAR(STRING_ELT(ops, k));
    int h = INTEGER(handles)[k] - 1;
    const char* text = CHAR(STRING_ELT(texts, k));
    if (strcmp(op, "document") == 0) {
      result[k] = chunk_new_document();
    } else if (strcmp(op, "append") == 0) {
      result[k] = chunk_append(result[h], text);
    } else if (strcmp(op, "section") == 0) {
      result[k] = chunk_new_section(result[h], text);
    } else if (strcmp(op, "printf") == 0) {
      state.cursor = result[h];
      state_printf(&state, "%s", text);
      result[k] = state.cursor;
    } else {
      Rf_error("unknown operation %s", op);
    }
  }
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 3));
  SEXP position = Rf_allocVector(INTSXP, n);
  SET_VECTOR_ELT(out, 0, position);
  for (int k = 0; k < n; k++) INTEGER(position)[k] = chain_position(result[k]);
  SET_VECTOR_ELT(out, 1, describe_chain(result[n - 1]->head));
  SET_VECTOR_ELT(out, 2, Rf_mkString(chunk_flatten(result[n - 1]->head)));
  UNPROTECT(1);
  return out;
}

// Adds name -> value pairs to a new table in order, then looks every
// distinct name up; returns list(entries = names newest first, found = the
// value each lookup finds).
extern "C" SEXP ts_table(SEXP names, SEXP values, SEXP lookups) {
  compile_state state;
  state.root = PROTECT(state_root_new());
  SEXP table = table_new(&state);
  for (int i = 0; i < LENGTH(names); i++)
    table_add(table, Rf_installChar(STRING_ELT(names, i)), VECTOR_ELT(values, i));
  SEXP out = PROTECT(Rf_allocVector(VECSXP, 2));
  SEXP entries = Rf_allocVector(STRSXP, Rf_length(CAR(table)));
  SET_VECTOR_ELT(out, 0, entries);
  int i = 0;
  for (SEXP cell = CAR(table); cell != R_NilValue; cell = CDR(cell), i++)
    SET_STRING_ELT(entries, i, PRINTNAME(TAG(cell)));
  SEXP found = Rf_allocVector(VECSXP, LENGTH(lookups));
  SET_VECTOR_ELT(out, 1, found);
  for (int j = 0; j < LENGTH(lookups); j++)
    SET_VECTOR_ELT(found, j, table_lookup(table, Rf_installChar(STRING_ELT(lookups, j))));
  UNPROTECT(2);
  return out;
}
