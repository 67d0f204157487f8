// Formatting C text: transient strings, and literals of R values as C.
#pragma once
#include <Rinternals.h>
#include <cstdarg>

// printf into transient memory (R_alloc), at whatever length the result has.
const char* text_vprintf(const char* format, va_list args);
const char* text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A double as C text that reads back as exactly the same double: "%f" when
// that round-trips, else the shortest exact "%.*g"; specials as R's constants.
const char* double_text(double value);

// An integer (or logical) element; NA as R's constant.
const char* integer_text(int value);
const char* logical_text(int value);

// A CHARSXP as a C string literal, quotes included, with exactly its bytes.
const char* c_string_literal(SEXP charsxp);
