// Strings in typed code. A string scalar is a CHARSXP (NA_STRING for NA),
// as a character vector holds its elements; a character vector is its
// STRSXP. Typed code does itself what it can do exactly as R does on ASCII
// strings (nchar, substr, utf8ToInt, ==, !=, is.na, x[i]); anything else
// (another encoding R would translate, a type R would coerce) goes back to
// R. A CHARSXP the body makes (substr) is kept in its slot of the unit's
// protected list _strs while a C variable may hold it.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Nesting of substr() calls looked through to see a string value.
constexpr int TYPED_MAX_STRING_NESTING = 50;

static typed_value unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

static typed_value scalar(int kind, const char* text) {
  return typed_value{kind, false, -1, text, false, nullptr, nullptr};
}

static typed_value refused(typed_state* st) {
  typed_refuse(st);
  return unknown();
}

static const char* temp_name(typed_state* st, const char* stem) {
  return text_printf("_%s%d", stem, ++st->n_temps);
}

static bool ascii(SEXP c) {
  for (const char* p = CHAR(c); *p; p++)
    if ((unsigned char)*p >= 0x80) return false;
  return true;
}

// A constant is one of the unit's _strk[k], made once at its setup; NA is
// NA_STRING. Only ASCII constants are typed: their CHARSXP is the one R
// makes for the same bytes, so typed code compares them by pointer.
typed_value typed_string_constant(typed_state* st, SEXP e) {
  if (XLENGTH(e) != 1 || ATTRIB(e) != R_NilValue) return refused(st);
  SEXP c = STRING_ELT(e, 0);
  if (c == NA_STRING) return scalar(TK_STR, "NA_STRING");
  if (!ascii(c)) return refused(st);
  int k = 0;
  while (k < st->n_str_consts && st->str_consts[k] != c) k++;
  if (k == st->n_str_consts) {
    if (k == TYPED_MAX_STRINGS) return refused(st);
    st->str_consts[st->n_str_consts++] = c;
  }
  return scalar(TK_STR, text_printf("_strk[%d]", k));
}

static bool untagged(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  return true;
}

// The call inside `.kiln_r(call)` when the lowering marked it as base's.
static SEXP base_call(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1) && Rf_getAttrib(e, Rf_install("kiln.base")) != R_NilValue)
    return CADR(e);
  return e;
}

static bool string_fn(SEXP c) {
  return (typed_is_call_n(c, "nchar", 1) || typed_is_call_n(c, "utf8ToInt", 1) ||
          typed_is_call_n(c, "substr", 3)) &&
         untagged(c);
}

// Whether e is a string scalar typed code holds: a constant, a string
// name, an element of a character vector, a substr() of one.
static bool string_valued(typed_state* st, SEXP e, int depth) {
  if (depth > TYPED_MAX_STRING_NESTING) return false;
  switch (TYPEOF(e)) {
  case STRSXP: return XLENGTH(e) == 1 && ATTRIB(e) == R_NilValue;
  case SYMSXP: {
    int i = typed_find(st, e);
    return i >= 0 && st->names[i].kind == TK_STR && !st->names[i].vec;
  }
  case LANGSXP: break;
  default: return false;
  }
  if (typed_is_call_n(e, "(", 1)) return string_valued(st, CADR(e), depth + 1);
  if ((typed_is_call_n(e, "[", 2) || typed_is_call_n(e, "[[", 2)) && TYPEOF(CADR(e)) == SYMSXP) {
    int i = typed_find(st, CADR(e));
    return i >= 0 && st->names[i].kind == TK_STR;
  }
  SEXP c = base_call(e);
  return typed_is_call_n(c, "substr", 3) && untagged(c) && string_valued(st, CADR(c), depth + 1);
}

bool typed_string_form(typed_state* st, SEXP e) {
  SEXP c = base_call(e);
  return string_fn(c) && string_valued(st, CADR(c), 0);
}

// An operand that must be a string scalar: false (refused when the kind is
// known) unless it is one.
static bool string_operand(typed_state* st, const typed_value& v) {
  if (v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return false;
  }
  if (v.kind != TK_STR || v.vec) {
    typed_refuse(st);
    return false;
  }
  return true;
}

// substr()'s start and stop as as.integer() makes them (an int, NA_INTEGER).
static const char* position(typed_state* st, const typed_value& v, bool* ok) {
  typed_site_hint(st, v, TK_LGL, TK_DBL);
  if (v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    *ok = false;
    return "0";
  }
  if (v.vec || v.kind == TK_STR) {
    typed_refuse(st);
    *ok = false;
    return "0";
  }
  return v.kind == TK_DBL ? text_printf("RC__tsubpos(%s, &_bad)", v.text) : v.text;
}

//   substr(s, i, j)  ->  ({ SEXP _sN = s; int _aN = i; int _bN = j;
//                           RC__tsubstr(_sN, _aN, _bN, _strs, <slot>, &_bad); })
static typed_value substr_value(typed_state* st, SEXP c, const typed_value& s) {
  typed_value i = typed_expr(st, CADDR(c));
  typed_value j = typed_expr(st, CADDDR(c));
  bool ok       = true;
  const char* a = position(st, i, &ok);
  const char* b = position(st, j, &ok);
  if (!ok || st->fail) return unknown();
  int slot = st->n_names + st->n_str_temps++;
  // Stems that no name's C variable has (_sN is a name's state).
  const char* sv = temp_name(st, "ss");
  const char* av = temp_name(st, "sa");
  const char* bv = temp_name(st, "sb");
  return scalar(TK_STR, text_printf("({ SEXP %s = %s; int %s = %s; int %s = %s; "
                                    "RC__tsubstr(%s, %s, %s, _strs, %d, &_bad); })",
                                    sv, s.text, av, a, bv, b, sv, av, bv, slot));
}

typed_value typed_string_call(typed_state* st, SEXP e) {
  SEXP c        = base_call(e);
  typed_value s = typed_expr(st, CADR(c));
  if (st->fail || !string_operand(st, s)) return unknown();
  if (typed_is_call(c, "nchar"))
    return scalar(TK_INT, text_printf("RC__tnchar(%s, &_bad)", s.text));
  if (typed_is_call(c, "utf8ToInt"))
    return scalar(TK_INT, text_printf("RC__tutf8toint(%s, &_bad)", s.text));
  return substr_value(st, c, s);
}

typed_value typed_string_unary(typed_state* st, SEXP e, const typed_value& a) {
  if (typed_is_call(e, "is.na") && !a.vec)
    return scalar(TK_LGL, text_printf("((%s) == NA_STRING)", a.text));
  return refused(st);
}

//   a == b  ->  ({ SEXP _lN = a; SEXP _rN = b; RC__tstreq(_lN, _rN, 1, &_bad); })
typed_value typed_string_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b) {
  bool eq = typed_is_call(e, "=="), ne = typed_is_call(e, "!=");
  if (!eq && !ne) return refused(st);
  if (!string_operand(st, a) | !string_operand(st, b)) return unknown();
  const char* l = temp_name(st, "sl");
  const char* r = temp_name(st, "sr");
  return scalar(TK_LGL,
                text_printf("({ SEXP %s = %s; SEXP %s = %s; RC__tstreq(%s, %s, %d, &_bad); })", l,
                            a.text, r, b.text, l, r, eq ? 1 : 0));
}

//   x[i]    ->  ({ R_xlen_t _kN = RC__tposs_d(i, (_s3 & 1) ? _n3 : -1, &_bad); RC__tgets(_p3, _kN,
//   _bad); }) x[[i]]  ->  the position as for other vectors (beyond the end is R's error)
typed_value typed_string_element(typed_state* st, const typed_value& x, const typed_value& i,
                                 bool single) {
  typed_site_hint(st, i, TK_INT, TK_DBL);
  if (x.name < 0 || i.vec || i.kind == TK_LGL || i.kind == TK_STR) return refused(st);
  if (i.kind == TK_NONE) return unknown();
  const char* k   = temp_name(st, "sk");
  const char* pos = single ? (i.kind == TK_DBL ? "RC__tposs_d" : "RC__tposs_i")
                           : (i.kind == TK_DBL ? "RC__tposd" : "RC__tposi");
  return scalar(TK_STR, text_printf("({ R_xlen_t %s = %s(%s, (_s%d & 1) ? _n%d : -1, &_bad); "
                                    "RC__tgets(_p%d, %s, _bad); })",
                                    k, pos, i.text, x.name, x.name, x.name, k));
}

// strsplit(s, "")[[1]] of a string scalar s, as R's lowering leaves it.
bool typed_string_split_form(typed_state* st, SEXP seq) {
  if (!typed_is_call_n(seq, "[[", 2) || !untagged(seq)) return false;
  SEXP one = CADDR(seq), split = CADR(seq);
  bool first = (TYPEOF(one) == REALSXP && XLENGTH(one) == 1 && REAL(one)[0] == 1.0) ||
               (TYPEOF(one) == INTSXP && XLENGTH(one) == 1 && INTEGER(one)[0] == 1);
  if (!first || ATTRIB(one) != R_NilValue || !typed_is_call_n(split, "strsplit", 2) ||
      !untagged(split))
    return false;
  SEXP by = CADDR(split);
  return TYPEOF(by) == STRSXP && XLENGTH(by) == 1 && ATTRIB(by) == R_NilValue &&
         STRING_ELT(by, 0) != NA_STRING && CHAR(STRING_ELT(by, 0))[0] == '\0' &&
         string_valued(st, CADR(split), 0);
}

// The characters of an ASCII string as the vector loop j walks, made once
// before the loop and kept in a slot of _strs:
//   { SEXP _sp = RC__tsplit(s, _strs, <slot>, &_bad); _qJ = _sp; _qpJ = ..; _cJ = ..; }
const char* typed_string_split(typed_state* st, SEXP seq, int j) {
  typed_value s = typed_expr(st, CADR(CADR(seq)));
  if (st->fail || !string_operand(st, s)) return nullptr;
  int slot = st->n_names + st->n_str_temps++;
  return text_printf("{ SEXP _sp = RC__tsplit(%s, _strs, %d, &_bad); _q%d = _sp; "
                     "_qp%d = _bad ? NULL : RC__tstrp(_sp); _c%d = _bad ? 0 : XLENGTH(_sp); }",
                     s.text, slot, j, j, j);
}

const char TYPED_SPLIT[] = "strsplit";

// strsplit(s, "")[[1]] as a value (a new character vector for a local):
// its text makes it, and fill marks it as this value.
typed_value typed_string_split_value(typed_state* st, SEXP e) {
  typed_value s = typed_expr(st, CADR(CADR(e)));
  if (st->fail || !string_operand(st, s)) return unknown();
  int slot = st->n_names + st->n_str_temps++;
  typed_value v{TK_STR, true, -1, "0", false, nullptr, TYPED_SPLIT};
  v.text = text_printf("RC__tsplit(%s, _strs, %d, &_bad)", s.text, slot);
  return v;
}

int typed_string_slots(typed_state* st) {
  bool any = st->n_str_temps > 0;
  for (int i = 0; i < st->n_names && !any; i++)
    any = st->names[i].kind == TK_STR && !st->names[i].vec;
  return any ? st->n_names + st->n_str_temps : 0;
}
