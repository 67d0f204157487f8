// switch(s, name = stmt, ...) as a statement of typed code (its value
// unused, or the function's value), s a string: the alternative whose name
// is s, an empty alternative (`a = , b = stmt`) falling through to the next
// one, else the unnamed default, else nothing (an invisible NULL). R
// compares s with the names as strings; typed code compares the CHARSXP
// of an ASCII s with the names' (R's cache makes one CHARSXP for the same
// ASCII bytes), and NA matches no name, as in R. A string that is not
// ASCII goes back to R at the switch. switch(k, ...) of an integer or a
// double takes the k-th alternative. A switch whose value is used, of a
// logical, or of a string with two defaults or an empty last alternative
// stays R's. Alternatives are chosen by an if chain, so that break and next
// in them act on the loop around, as in R.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Most alternatives a typed switch takes.
constexpr int TYPED_MAX_SWITCH = 64;

bool typed_switch_form(SEXP s) { return typed_is_call(s, "switch") && Rf_length(s) >= 3; }

// switch(k, ...) of a number: the k-th alternative (k truncated, as R's
// asInteger() takes it), an empty one R's error, none for any other k.
static const char* numeric_choice(typed_state* st, const typed_value& x, SEXP* alts, int n,
                                  int point) {
  const char* empty = "";
  for (int j = 0; j < n; j++)
    if (CAR(alts[j]) == R_MissingArg) empty = text_printf("%s || _alt == %d", empty, j);
  // A double beyond int is R's warning; NaN and NA choose nothing.
  const char* k =
      x.kind == TK_DBL
          ? text_printf("({ double _swd = %s; (!ISNAN(_swd) && (_swd >= 2147483648.0 || "
                        "_swd <= -2147483648.0)) ? (_bad = 1, 0) : ISNAN(_swd) ? 0 : "
                        "(int) _swd; })",
                        x.text)
          : text_printf("(%s)", x.text);
  return text_printf("{ int _swk = %s; int _alt = (_swk != NA_INTEGER && _swk >= 1 && _swk <= %d) "
                     "? _swk - 1 : -1;\nif (_bad%s) %s\n",
                     k, n, empty, typed_fallback(point));
}

void typed_switch_stmt(typed_state* st, SEXP s, int point, bool tail) {
  int n = Rf_length(s) - 2, dflt = -1, k = 0;
  if (n > TYPED_MAX_SWITCH || TAG(CDR(s)) != R_NilValue) return typed_refuse(st);
  SEXP alts[TYPED_MAX_SWITCH];
  bool two_defaults = false;
  for (SEXP a = CDDR(s); a != R_NilValue; a = CDR(a), k++) {
    alts[k] = a;
    if (TAG(a) == R_NilValue) {
      two_defaults = two_defaults || dflt >= 0 || CAR(a) == R_MissingArg;
      dflt         = k;
    }
  }
  typed_value x = typed_expr(st, CADR(s));
  if (st->fail || x.kind == TK_NONE) return;
  if (x.vec || x.kind == TK_LGL || x.flag != nullptr) return typed_refuse(st);
  if (x.kind != TK_STR) {
    typed_emit(st, "%s", numeric_choice(st, x, alts, n, point));
  } else {
    if (two_defaults || CAR(alts[n - 1]) == R_MissingArg) return typed_refuse(st);
    // Each name's alternative: itself, or the next that is not empty.
    const char* choose = "";
    for (int j = 0; j < n; j++) {
      SEXP tag = TAG(alts[j]);
      if (tag == R_NilValue) continue;
      int to = j;
      while (CAR(alts[to]) == R_MissingArg) to++;
      SEXP name           = PROTECT(Rf_ScalarString(PRINTNAME(tag)));
      typed_value literal = typed_expr(st, name);
      UNPROTECT(1);
      if (st->fail || literal.kind != TK_STR) return typed_refuse(st);
      choose = text_printf("%sif (_sw == %s) _alt = %d; else ", choose, literal.text, to);
    }
    typed_emit(st,
               "{ SEXP _sw = %s; if (_bad || (_sw != NA_STRING && !RC__tascii(_sw))) %s\n"
               "int _alt = -1; %s_alt = %d;\n",
               x.text, typed_fallback(point), choose, dflt);
  }
  bool* before    = typed_assigned_copy(st);
  bool* all       = typed_assigned_copy(st);
  bool uncond     = st->loop_uncond;
  st->loop_uncond = false;
  for (int j = 0; j < n; j++) {
    if (CAR(alts[j]) == R_MissingArg) continue;
    typed_assigned_restore(st, before);
    typed_emit(st, "if (_alt == %d) {\n", j);
    typed_child(st, CAR(alts[j]), j + 3, tail);
    typed_emit(st, "} else ");
    for (int i = 0; i < st->n_names; i++) all[i] = all[i] && st->assigned[i];
  }
  typed_emit(st, "{\n");
  if (tail) typed_tail_null(st, false);
  typed_emit(st, "}\n}\n");
  st->loop_uncond = uncond;
  // After the switch a name is assigned when every way through assigned it
  // (no alternative taken included: `all` started as before).
  typed_assigned_restore(st, all);
}
