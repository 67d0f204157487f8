// The translator's report: what it decided, handed to R piece by piece as
// it decides, so that R shows it through message() (where
// suppressMessages() and handlers reach it), on the error path too.
#pragma once
#include <Rinternals.h>
#include "core/compile_state.h"

// Starts the report into sink, an environment whose binding `pieces` the
// report's texts are pushed onto (newest first), or none for R_NilValue.
void report_begin(compile_state* state, SEXP sink);

// Formats with printf conventions and pushes the text; nothing without a sink.
void report_printf(compile_state* state, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
