// Transient formatting and the C spelling of R scalars.
#include "core/text_format.h"
#include "core/limits.h"
#include <R.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* text_vprintf(const char* format, va_list args) {
  char field[PRINTF_FIELD];
  va_list again;
  // The first vsnprintf uses up args, so the second pass that a long result needs must have its
  // own copy, taken beforehand.
  va_copy(again, args);
  int n = vsnprintf(field, sizeof field, format, args);
  if (n < 0) {
    va_end(again);
    Rf_error("internal error: cannot format text (%s:%d)", __FILE__, __LINE__);
  }
  char* text = R_alloc((size_t)n + 1, 1);
  // n leaves out the NUL: 1023 characters still fit the 1024-byte field, while 1024 are formatted
  // again.
  if (n < (int)sizeof field)
    memcpy(text, field, (size_t)n + 1);
  else
    vsnprintf(text, (size_t)n + 1, format, again);
  va_end(again);
  return text;
}

const char* text_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  return text;
}

static bool reads_back(const char* text, double value) {
  double back = strtod(text, nullptr);
  // Comparing bytes instead of values keeps -0.0 apart from 0.0.
  return memcmp(&back, &value, sizeof value) == 0;
}

const char* double_text(double value) {
  // NA is itself a NaN, so it must be tested before isnan().
  if (R_IsNA(value)) return "NA_REAL";
  if (std::isnan(value)) return "R_NaN";
  if (std::isinf(value)) return value > 0 ? "R_PosInf" : "R_NegInf";
  // 0.5 stays "0.500000"; 1e-10 prints as "0.000000", does not read back, and becomes "1e-10" in
  // the loop below.
  const char* fixed = text_printf("%f", value);
  if (reads_back(fixed, value)) return fixed;
  for (int digits = 15; digits < 17; digits++) {
    const char* g = text_printf("%.*g", digits, value);
    if (reads_back(g, value)) return g;
  }
  // Needs no check, as 17 significant digits identify every finite double.
  return text_printf("%.17g", value);
}

const char* integer_text(int value) {
  // R stores this NA as the smallest int, which "%d" would print as an ordinary number.
  return value == NA_INTEGER ? "NA_INTEGER" : text_printf("%d", value);
}

const char* logical_text(int value) {
  return value == NA_LOGICAL ? "NA_LOGICAL" : text_printf("%d", value);
}

const char* c_string_literal(SEXP charsxp) {
  const char* bytes = CHAR(charsxp);
  size_t n          = (size_t)LENGTH(charsxp);
  // Every byte takes at most four characters ("\ooo"), plus the quotes.
  char* text = R_alloc(4 * n + 3, 1);
  char* at   = text;
  *at++      = '"';
  // The three characters a, " and newline come out as a\"\012 between the quotes.
  for (size_t i = 0; i < n; i++) {
    unsigned char b = (unsigned char)bytes[i];
    if (b == '"' || b == '\\' || b == '?') {
      // '?' is escaped so that no trigraph can form.
      *at++ = '\\';
      *at++ = (char)b;
    } else if (b >= 0x20 && b < 0x7f) {
      *at++ = (char)b;
    } else {
      // Three octal digits always, so a following digit cannot join them.
      at += snprintf(at, 5, "\\%03o", b);
    }
  }
  *at++ = '"';
  *at   = '\0';
  return text;
}
