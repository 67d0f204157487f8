// The translator's report: what it decided, as text collected during one
// translation and handed back with the unit, so that R shows it through
// message() (where suppressMessages() and handlers reach it).
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"

// Starts the report (or none, when the caller asked for a quiet translation).
void report_begin(compile_state* state, bool quiet);

// Formats with printf conventions and appends to the report; nothing when quiet.
void report_printf(compile_state* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The report so far as one R string, or R_NilValue when quiet or empty.
SEXP report_text(compile_state* state);
