// Appending body text and the compilation's root object.
#include "core/compile_state.h"
#include "core/text_format.h"
#include <cstdarg>

void state_printf(compile_state* state, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  if (text[0] == '\0') return;
  state->cursor = chunk_append(chunk_last(state->cursor), text);
}

SEXP state_root_new() {
  SEXP root = PROTECT(Rf_allocVector(VECSXP, ROOT_SLOTS));
  SET_VECTOR_ELT(root, ROOT_CNAMES, R_NewEnv(R_EmptyEnv, TRUE, 29));
  UNPROTECT(1);
  return root;
}
