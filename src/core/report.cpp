// The translator's report, kept in a text document of its own beside the
// unit's: the compilation writes it as it decides, the entry point hands it
// back as the unit's "report" attribute.
#include "core/report.h"
#include "core/text_format.h"
#include <cstdarg>

void report_begin(compile_state* state, bool quiet) {
  state->report = quiet ? nullptr : chunk_new_document();
}

void report_printf(compile_state* state, const char* format, ...) {
  if (state->report == nullptr) return;
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  state->report = chunk_append(chunk_last(state->report), text);
}

SEXP report_text(compile_state* state) {
  if (state->report == nullptr) return R_NilValue;
  char* text = chunk_flatten(state->report->head);
  SEXP out   = text[0] == '\0' ? R_NilValue : Rf_mkString(text);
  return out;
}
