// Appending body text and the compilation's root object.
#include "core/compile_state.h"
#include "core/text_format.h"
#include "core/limits.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

void state_printf(compile_state* state, const char* format, ...) {
  // Most statements fit the field and are appended from the stack; only a
  // longer one is formatted again into memory of its own.
  char field[PRINTF_FIELD];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(field, sizeof field, format, args);
  va_end(args);
  const char* text = field;
  if (n >= (int)sizeof field) {
    va_start(args, format);
    text = text_vprintf(format, args);
    va_end(args);
  }
  if (n <= 0) return;
  state->cursor = chunk_append(chunk_last(state->cursor), text);
  for (const char* c = text; (c = strchr(c, '\n')) != nullptr; c++) state->lines++;
}

SEXP state_root_new() {
  SEXP root = PROTECT(Rf_allocVector(VECSXP, ROOT_SLOTS));
  SET_VECTOR_ELT(root, ROOT_CNAMES, R_NewEnv(R_EmptyEnv, TRUE, 29));
  SET_VECTOR_ELT(root, ROOT_SYMBOLS, R_NewEnv(R_EmptyEnv, TRUE, 29));
  SET_VECTOR_ELT(root, ROOT_DECLS, R_NewEnv(R_EmptyEnv, TRUE, 29));
  UNPROTECT(1);
  return root;
}
