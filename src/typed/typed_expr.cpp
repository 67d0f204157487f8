// Expressions of typed code: the kind of each and the C expression that
// computes it. The expression is free of effects: an operand with one (a
// draw, a call of R code, a formal forced) is computed by the statement's
// pre into a temporary, in R's order. Where R would warn or fail, the C
// sets _bad and the statement is handed back to R.
#include "core/text_format.h"
#include "typed/typed_slice.h"
#include "typed/typed_state.h"
#include <cstring>

// The statement being translated when the translation first fails.
static void note_failure(typed_state* st) {
  if (st->fail || st->why_set) return;
  st->why_set = true;
  st->why_len = st->path_len;
  memcpy(st->why_path, st->path, st->path_len * sizeof(int));
}

void typed_why(typed_state* st, const char* reason) {
  if (!st->hard && st->why == nullptr) st->why = reason;
}

void typed_refuse(typed_state* st) {
  note_failure(st);
  st->fail = true;
}

void typed_give_up(typed_state* st) {
  note_failure(st);
  st->fail = true;
  st->hard = true;
}

bool typed_is_call(SEXP e, const char* name) {
  return TYPEOF(e) == LANGSXP && TYPEOF(CAR(e)) == SYMSXP && !strcmp(CHAR(PRINTNAME(CAR(e))), name);
}

bool typed_is_call_n(SEXP e, const char* name, int nargs) {
  return typed_is_call(e, name) && Rf_length(e) == nargs + 1;
}

// A C name for a temporary inside a statement expression, unique in the unit.
static const char* temp_name(typed_state* st, const char* stem) {
  return text_printf("_%s%d", stem, ++st->n_temps);
}

static typed_value unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

static typed_value scalar(int kind, const char* text) {
  return typed_value{kind, false, -1, text, false, nullptr, nullptr};
}

static bool untagged(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  return true;
}

const char* typed_convert(const typed_value& v, int kind) {
  if (kind == TK_DBL && v.kind != TK_DBL) return text_printf("RC__tdbl(%s)", v.text);
  return v.text;
}

const char* typed_box(int kind, const char* text) {
  switch (kind) {
  case TK_LGL: return text_printf("Rf_ScalarLogical(%s)", text);
  case TK_INT: return text_printf("Rf_ScalarInteger(%s)", text);
  case TK_STR: return text_printf("Rf_ScalarString(%s)", text);
  default: return text_printf("Rf_ScalarReal(%s)", text);
  }
}

const char* typed_flag(const typed_value& v) {
  return v.flag != nullptr ? v.flag : text_printf("%d", v.kind);
}

const char* typed_box_value(const typed_value& v, const char* text) {
  if (v.flag == nullptr) return typed_box(v.kind, text);
  return text_printf("RC__tboxm(%s, %s)", text, v.flag);
}

static typed_value mixed(const char* text, const char* flag) {
  typed_value v = scalar(TK_DBL, text);
  v.flag        = flag;
  return v;
}

//   ({ double _gN = v; if ((<flag>) == 1) _bad = 1; _gN; })
typed_value typed_not_logical(typed_state* st, const typed_value& v) {
  if (v.flag == nullptr) return v;
  typed_value r = v;
  const char* g = temp_name(st, "g");
  r.text = text_printf("({ double %s = %s; if ((%s) == 1) _bad = 1; %s; })", g, v.text, v.flag, g);
  return r;
}

// Whether a mixed v's R value is double, as C text: its own test, or its
// flag read.
static const char* double_test(const typed_value& v) {
  return v.is_dbl != nullptr ? v.is_dbl : text_printf("(%s) == 3", v.flag);
}

// Whether R's value of an integer operation over a and b (b may be null)
// is double: either mixed operand's is (logical operands give integers,
// as in R). A test another already holds is not repeated, so nested
// operations over one local keep one short test.
static const char* int_op_test(const typed_value& a, const typed_value* b) {
  const char* f = a.flag != nullptr ? double_test(a) : nullptr;
  if (b == nullptr || b->flag == nullptr) return f;
  const char* g = double_test(*b);
  if (f == nullptr || strstr(f, g) != nullptr) return f != nullptr ? f : g;
  if (strstr(g, f) != nullptr) return g;
  return text_printf("%s || %s", f, g);
}

// A mixed result of an integer operation whose R value is double when
// test holds.
static typed_value int_op_result(const char* text, const char* test) {
  typed_value v = mixed(text, text_printf("(%s ? 3 : 2)", test));
  v.is_dbl      = test;
  return v;
}

// An operand of a mixed operation held in a temporary: its double and its
// int forms as C text.
struct mixed_operand {
  const char* decl; // the temporary's declaration
  const char* dbl;
  const char* ival;
};

static mixed_operand hold(typed_state* st, const typed_value& v) {
  const char* t = temp_name(st, "x");
  if (v.flag != nullptr)
    return mixed_operand{text_printf("double %s = %s;", t, v.text), t,
                         text_printf("RC__tint(%s)", t)};
  return mixed_operand{text_printf("int %s = %s;", t, v.text), text_printf("RC__tdbl(%s)", t), t};
}

// A scalar operand: a vector or an unknown kind gives nothing; a string is
// no number.
static bool scalar_operand(typed_state* st, const typed_value& v) {
  if (v.vec || v.kind == TK_STR) typed_refuse(st);
  return !v.vec && v.kind != TK_NONE && v.kind != TK_STR;
}

// An index or a length: an integer or a double scalar.
static bool bad_index(const typed_value& v) {
  return v.vec || v.kind == TK_LGL || v.kind == TK_STR;
}

static typed_value constant(typed_state* st, SEXP e) {
  if (TYPEOF(e) == STRSXP) return typed_string_constant(st, e);
  if (XLENGTH(e) != 1 || ATTRIB(e) != R_NilValue) {
    typed_refuse(st);
    return unknown();
  }
  switch (TYPEOF(e)) {
  case LGLSXP: return scalar(TK_LGL, logical_text(LOGICAL(e)[0]));
  case INTSXP: return scalar(TK_INT, integer_text(INTEGER(e)[0]));
  default: return scalar(TK_DBL, text_printf("(%s)", double_text(REAL(e)[0])));
  }
}

typed_value typed_hoist(typed_state* st, const typed_value& v) {
  typed_value h = v;
  h.text        = temp_name(st, "h");
  st->pre       = text_printf("%s%s %s = %s;\n", st->pre, typed_c_type(v.kind), h.text, v.text);
  return h;
}

// The slot _hrN an operand hoisted before a call of R code is kept in, or
// -1 for one the way back need not be given (see typed_read): one R may
// skip, a mixed value, a string.
static int read_slot(typed_state* st, const typed_value& v) {
  if (!st->emitting || v.node == nullptr || v.flag != nullptr || st->cond > 0 || v.kind == TK_STR ||
      st->n_reads == TYPED_MAX_READS)
    return -1;
  st->reads[st->n_reads] = {v.node, st->cur_point, v.kind};
  return st->n_reads++;
}

typed_value typed_hoist_before(typed_state* st, const typed_value& v, const char* mark) {
  size_t m = strlen(mark);
  if (strlen(st->pre) == m || v.vec || v.kind == TK_NONE || st->fail) return v;
  const char* later = st->pre + m;
  typed_value h     = v;
  h.text            = temp_name(st, "h");
  int r             = read_slot(st, v);
  const char* keep  = r < 0 ? "" : text_printf(" _hr%d = %s;", r, h.text);
  st->pre =
      text_printf("%s%s %s = %s;%s\n%s", mark, typed_c_type(v.kind), h.text, v.text, keep, later);
  return h;
}

// A formal is forced at its first read in R's order; a read R always
// makes (not in an operand R may skip) leaves it forced for what follows.
void typed_read_name(typed_state* st, int i) {
  if (i < 0 || !st->names[i].formal || st->assigned[i]) return;
  if (st->emitting) st->pre = text_printf("%s%s", st->pre, typed_force(st, i));
  if (st->cond == 0) st->assigned[i] = true;
}

static typed_value name_value(typed_state* st, SEXP e) {
  int i = typed_find(st, e);
  if (i < 0) {
    typed_refuse(st);
    return unknown();
  }
  typed_name* n = &st->names[i];
  if (n->kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return unknown();
  }
  // A formal not forced yet is forced by the pre of this read's context,
  // which leaves _bad set when it fails: the read needs no check, unless a
  // for loop over nothing may have left it NULL.
  bool known = st->assigned[i] || (n->formal && st->nulled[i] == 0);
  typed_read_name(st, i);
  if (n->vec) return typed_value{n->kind, true, i, "0", n->mat, nullptr, nullptr};
  typed_value v = scalar(n->kind, text_printf("_v%d", i));
  if (st->emitting && !known)
    v.text = text_printf("((_s%d & 1) ? _v%d : (_bad = 1, _v%d))", i, i, i);
  if (n->mixed) v.flag = text_printf("_t%d", i);
  return v;
}

// Arithmetic operators: R's code (rc_arith.h) and name.
struct arith_row {
  const char* name;
  const char* code; // R's operator code, or NULL for %/%
};
static const arith_row ARITH[] = {
    {"+", "PLUSOP"}, {"-", "MINUSOP"}, {"*", "TIMESOP"}, {"/", "DIVOP"},
    {"^", "POWOP"},  {"%%", "MODOP"},  {"%/%", nullptr},
};

static const arith_row* arith_op(SEXP e) {
  for (const arith_row& row : ARITH)
    if (typed_is_call_n(e, row.name, 2)) return &row;
  return nullptr;
}

//   int op int  ->  RC__tiarith(PLUSOP, a, b, &_bad)   (+ - * %%)
//   int / int   ->  rc_int_real_op(DIVOP, a, b)        (/ ^: double)
//   otherwise   ->  rc_real_op(TIMESOP, a, b)          (doubles)
// An integer operation with a mixed operand is mixed: the operands are
// held once, and whether R's value is double picks R's operation:
//   ({ double _x1 = a; int _x2 = b; (_t4) == 3 ? <double op> : RC__tdbl(<int op>); })
static typed_value mixed_arith(typed_state* st, const arith_row* op, const typed_value& a,
                               const typed_value& b) {
  mixed_operand x = hold(st, a), y = hold(st, b);
  const char* test = int_op_test(a, &b);
  const char* dbl;
  const char* ival;
  if (op->code == nullptr) {
    dbl  = text_printf("RC__tfdiv(%s, %s)", x.dbl, y.dbl);
    ival = text_printf("RC__tidiv(%s, %s)", x.ival, y.ival);
  } else {
    dbl  = !strcmp(op->code, "MODOP")
               ? text_printf("RC__tfmod(%s, %s, &_bad)", x.dbl, y.dbl)
               : text_printf("rc_real_op(%s, %s, %s)", op->code, x.dbl, y.dbl);
    ival = text_printf("RC__tiarith(%s, %s, %s, &_bad)", op->code, x.ival, y.ival);
  }
  return int_op_result(
      text_printf("({ %s %s %s ? %s : RC__tdbl(%s); })", x.decl, y.decl, test, dbl, ival), test);
}

static typed_value arith(typed_state* st, const arith_row* op, const typed_value& a,
                         const typed_value& b) {
  bool ints = a.kind != TK_DBL && b.kind != TK_DBL;
  bool idiv = op->code == nullptr;
  // / and ^ are double whatever the operands: in double, as R converts.
  bool real = op->code != nullptr && (!strcmp(op->code, "DIVOP") || !strcmp(op->code, "POWOP"));
  bool int_only =
      (a.kind != TK_DBL || a.flag != nullptr) && (b.kind != TK_DBL || b.flag != nullptr);
  if ((a.flag != nullptr || b.flag != nullptr) && int_only && !real)
    return mixed_arith(st, op, a, b);
  if (ints) {
    if (idiv) return scalar(TK_INT, text_printf("RC__tidiv(%s, %s)", a.text, b.text));
    if (!strcmp(op->code, "DIVOP") || !strcmp(op->code, "POWOP"))
      return scalar(TK_DBL, text_printf("rc_int_real_op(%s, %s, %s)", op->code, a.text, b.text));
    return scalar(TK_INT, text_printf("RC__tiarith(%s, %s, %s, &_bad)", op->code, a.text, b.text));
  }
  const char* x = typed_convert(a, TK_DBL);
  const char* y = typed_convert(b, TK_DBL);
  (void)st;
  if (idiv) return scalar(TK_DBL, text_printf("RC__tfdiv(%s, %s)", x, y));
  if (!strcmp(op->code, "MODOP"))
    return scalar(TK_DBL, text_printf("RC__tfmod(%s, %s, &_bad)", x, y));
  return scalar(TK_DBL, text_printf("rc_real_op(%s, %s, %s)", op->code, x, y));
}

static const char* const COMPARE[][2] = {
    {"==", "RC__CMP_EQ"}, {"!=", "RC__CMP_NE"}, {"<", "RC__CMP_LT"},
    {">", "RC__CMP_GT"},  {"<=", "RC__CMP_LE"}, {">=", "RC__CMP_GE"},
};

static const char* compare_op(SEXP e) {
  for (const auto& row : COMPARE)
    if (typed_is_call_n(e, row[0], 2)) return row[1];
  return nullptr;
}

// A scalar as R's logical (NA for NA and NaN).
static const char* as_logical(const typed_value& v) {
  if (v.kind == TK_DBL) return text_printf("RC__tlgld(%s)", v.text);
  return text_printf("RC__tlgli(%s)", v.text);
}

//   x && y  ->  ({ int _lN = x; _lN == 0 ? 0 : ({ int _rN = y; _lN == 1 ? _rN : ... }); })
static typed_value and_or(typed_state* st, bool is_and, const typed_value& a,
                          const typed_value& b) {
  const char* l = temp_name(st, "l");
  const char* r = temp_name(st, "r");
  if (is_and)
    return scalar(TK_LGL,
                  text_printf("({ int %s = %s; %s == 0 ? 0 : ({ int %s = %s; %s == 1 ? %s : "
                              "(%s == 0 ? 0 : NA_LOGICAL); }); })",
                              l, as_logical(a), l, r, as_logical(b), l, r, r));
  return scalar(TK_LGL, text_printf("({ int %s = %s; %s == 1 ? 1 : ({ int %s = %s; %s == 0 ? %s : "
                                    "(%s == 1 ? 1 : NA_LOGICAL); }); })",
                                    l, as_logical(a), l, r, as_logical(b), l, r, r));
}

// x[i] and x[[i]] of a typed vector, the position checked:
//   ({ R_xlen_t _kN = RC__tposd(i, _n3, &_bad); RC__tgetd(_p3, _kN, _bad); })
static typed_value element(typed_state* st, const typed_value& x, const typed_value& index) {
  typed_site_hint(st, index, TK_INT, TK_DBL);
  typed_value i = typed_not_logical(st, index);
  if (!x.vec || x.name < 0 || bad_index(i)) {
    typed_refuse(st);
    return unknown();
  }
  if (i.kind == TK_NONE) return unknown();
  bool proven     = false;
  const char* pos = typed_position(st, i, text_printf("_n%d", x.name), &proven);
  // A proven position reads the vector directly: it is inside, whatever
  // _bad says.
  if (proven) return scalar(x.kind, text_printf("_p%d[%s]", x.name, pos));
  const char* k   = temp_name(st, "k");
  const char* get = x.kind == TK_DBL ? "RC__tgetd" : "RC__tgeti";
  return scalar(x.kind,
                text_printf("({ R_xlen_t %s = %s; %s(_p%d, %s, _bad); })", k, pos, get, x.name, k));
}

// x[1] of a scalar: the scalar, any other position R's.
static typed_value scalar_element(typed_state* st, const typed_value& x, const typed_value& index) {
  typed_site_hint(st, index, TK_INT, TK_DBL);
  typed_value i = typed_not_logical(st, index);
  if (bad_index(i)) {
    typed_refuse(st);
    return unknown();
  }
  if (i.kind == TK_NONE) return unknown();
  const char* pos = i.kind == TK_DBL ? "RC__tposd" : "RC__tposi";
  typed_value v   = x;
  v.text          = text_printf("((void) %s(%s, 1, &_bad), %s)", pos, i.text, x.text);
  return v;
}

// m[i, j] of a typed matrix, both positions checked:
//   ({ R_xlen_t _kN = RC__tposi(i, _nr3, &_bad); R_xlen_t _kM = RC__tposd(j, _nc3, &_bad);
//      RC__tgetd(_p3, _kN + _kM * _nr3, _bad); })
static typed_value matrix_element(typed_state* st, const typed_value& x, const typed_value& row,
                                  const typed_value& col) {
  typed_site_hint(st, row, TK_INT, TK_DBL);
  typed_site_hint(st, col, TK_INT, TK_DBL);
  typed_value i = typed_not_logical(st, row), j = typed_not_logical(st, col);
  if (!x.mat || bad_index(i) || bad_index(j) || (x.name >= 0 && st->names[x.name].one_named)) {
    typed_refuse(st);
    return unknown();
  }
  if (i.kind == TK_NONE || j.kind == TK_NONE) return unknown();
  const char* ki = temp_name(st, "k");
  const char* kj = temp_name(st, "k");
  return scalar(
      x.kind,
      text_printf("({ R_xlen_t %s = %s; R_xlen_t %s = %s; %s(_p%d, %s + %s * _nr%d, _bad); })", ki,
                  typed_position(st, i, text_printf("_nr%d", x.name)), kj,
                  typed_position(st, j, text_printf("_nc%d", x.name)),
                  x.kind == TK_DBL ? "RC__tgetd" : "RC__tgeti", x.name, ki, kj, x.name));
}

// nrow(m) and ncol(m) of a typed matrix.
static typed_value dimension(typed_state* st, SEXP e, bool rows) {
  if (TYPEOF(CADR(e)) != SYMSXP) {
    typed_refuse(st);
    return unknown();
  }
  typed_value x = typed_expr(st, CADR(e));
  if (x.kind == TK_NONE) return unknown();
  if (!x.mat) {
    typed_refuse(st);
    return unknown();
  }
  return scalar(TK_INT, text_printf("((_s%d & 1) ? (int) _n%s%d : (_bad = 1, 0))", x.name,
                                    rows ? "r" : "c", x.name));
}

// The argument of matrix() named tag, else the one at position pos.
static SEXP matrix_argument(SEXP e, const char* tag, int pos) {
  int k = 0;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue && !strcmp(CHAR(PRINTNAME(TAG(a))), tag)) return CAR(a);
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) == R_NilValue && k++ == pos) return CAR(a);
  return nullptr;
}

// A length (or a count of rows, columns, copies) as C text: R's checks of
// an integer or a double scalar, where NA, negative or too large is R's.
static const char* checked_length(const typed_value& n) {
  return text_printf("%s(%s, &_bad)", n.kind == TK_DBL ? "RC__tlend" : "RC__tleni", n.text);
}

// matrix(v, nrow, ncol) of a scalar v: a matrix of v's kind.
static typed_value matrix_ctor(typed_state* st, SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a)) {
    if (TAG(a) == R_NilValue) continue;
    const char* t = CHAR(PRINTNAME(TAG(a)));
    if (strcmp(t, "data") && strcmp(t, "nrow") && strcmp(t, "ncol") && strcmp(t, "dimnames")) {
      typed_refuse(st);
      return unknown();
    }
  }
  SEXP data = matrix_argument(e, "data", 0), nr = matrix_argument(e, "nrow", 1),
       nc                   = matrix_argument(e, "ncol", 2);
  SEXP names                = matrix_argument(e, "dimnames", -1);
  const typed_dimnames* dns = names == nullptr ? nullptr : typed_matrix_dimnames(st, names);
  if (names != nullptr && dns == nullptr) {
    typed_refuse(st);
    return unknown();
  }
  if (data == nullptr || nr == nullptr || nc == nullptr || Rf_length(e) != (dns ? 5 : 4)) {
    typed_refuse(st);
    return unknown();
  }
  typed_value v = typed_expr(st, data), r = typed_not_logical(st, typed_expr(st, nr)),
              c = typed_not_logical(st, typed_expr(st, nc));
  if (!scalar_operand(st, v) | !scalar_operand(st, r) | !scalar_operand(st, c)) return unknown();
  if (r.kind == TK_LGL || c.kind == TK_LGL || v.flag != nullptr) {
    typed_refuse(st);
    return unknown();
  }
  typed_value m{v.kind, true, -1, checked_length(r), true, checked_length(c), v.text};
  m.dimnames = dns;
  return m;
}

static typed_value length_of(typed_state* st, const typed_value& x, SEXP arg) {
  if (x.kind == TK_NONE) return unknown();
  int i = typed_find(st, arg);
  if (x.vec)
    return scalar(
        TK_INT,
        text_printf("(((_s%d & 1) && _n%d <= INT_MAX) ? (int) _n%d : (_bad = 1, 0))", i, i, i));
  return scalar(TK_INT, text_printf("((_s%d & 1) ? 1 : (_bad = 1, 1))", i));
}

// Math of one double argument; NaN from a number is R's warning.
static const char* const MATH[][2] = {
    {"sqrt", "sqrt"}, {"exp", "exp"}, {"log", "RC__tlog"},
    {"sin", "sin"},   {"cos", "cos"}, {"tan", "tan"},
};
static const char* const ROUNDING[][2] = {
    {"floor", "floor"}, {"ceiling", "ceil"}, {"trunc", "trunc"}};

static const char* math_fn(SEXP e, const char* const (*table)[2], int rows) {
  for (int r = 0; r < rows; r++)
    if (typed_is_call_n(e, table[r][0], 1)) return table[r][1];
  return nullptr;
}

//   sqrt(x)  ->  ({ double _aN = x; RC__tmath(sqrt(_aN), _aN, &_bad); })
static typed_value math(typed_state* st, const char* fn, const typed_value& a) {
  const char* t = temp_name(st, "a");
  return scalar(TK_DBL, text_printf("({ double %s = %s; RC__tmath(%s(%s), %s, &_bad); })", t,
                                    typed_convert(a, TK_DBL), fn, t, t));
}

static const char* const CONSTRUCTORS[][2] = {{"numeric", "REALSXP"},
                                              {"double", "REALSXP"},
                                              {"integer", "INTSXP"},
                                              {"logical", "LGLSXP"},
                                              {"character", "STRSXP"}};

// A new vector of `kind` whose length is the value of `length` (nullptr: 0);
// its text is the checked length.
static typed_value sized_vector(typed_state* st, SEXP length, int kind) {
  if (length == nullptr)
    return typed_value{kind, true, -1, "((R_xlen_t) 0)", false, nullptr, nullptr};
  typed_value len = typed_not_logical(st, typed_expr(st, length));
  if (!scalar_operand(st, len)) return unknown();
  if (len.kind == TK_LGL) {
    typed_refuse(st);
    return unknown();
  }
  return typed_value{kind, true, -1, checked_length(len), false, nullptr, nullptr};
}

static bool tag_is(SEXP cell, const char* name) {
  return TAG(cell) == R_NilValue || !strcmp(CHAR(PRINTNAME(TAG(cell))), name);
}

// numeric(n), integer(n), logical(n), double(n).
static typed_value constructor(typed_state* st, SEXP e, int kind) {
  int n = Rf_length(e) - 1;
  if (n > 1 || (n == 1 && !tag_is(CDR(e), "length"))) {
    typed_refuse(st);
    return unknown();
  }
  return sized_vector(st, n == 0 ? nullptr : CADR(e), kind);
}

// vector(mode, length) with mode a constant naming a typed kind, the
// arguments in vector()'s order (tagged or not).
static typed_value vector_ctor(typed_state* st, SEXP e) {
  int n     = Rf_length(e) - 1;
  SEXP mode = n >= 1 ? CADR(e) : R_NilValue;
  int kind  = TK_NONE;
  if (n <= 2 && n >= 1 && tag_is(CDR(e), "mode") && (n == 1 || tag_is(CDDR(e), "length")) &&
      TYPEOF(mode) == STRSXP && XLENGTH(mode) == 1 && ATTRIB(mode) == R_NilValue) {
    const char* m = CHAR(STRING_ELT(mode, 0));
    kind          = !strcmp(m, "numeric") || !strcmp(m, "double") ? TK_DBL
                    : !strcmp(m, "integer")                       ? TK_INT
                    : !strcmp(m, "logical")                       ? TK_LGL
                    : !strcmp(m, "character")                     ? TK_STR
                                                                  : TK_NONE;
  }
  if (kind == TK_NONE) {
    typed_refuse(st);
    return unknown();
  }
  return sized_vector(st, n == 2 ? CADDR(e) : nullptr, kind);
}

// rep(v, times) of a number: a vector of `times` copies of v, its length
// checked as numeric(n) checks one (truncated; NA or negative is R's
// error); its fill is v.
static typed_value rep_ctor(typed_state* st, SEXP e) {
  if (Rf_length(e) != 3 || !tag_is(CDR(e), "x") || !tag_is(CDDR(e), "times")) {
    typed_refuse(st);
    return unknown();
  }
  typed_value v = typed_expr(st, CADR(e));
  typed_value t = typed_not_logical(st, typed_expr(st, CADDR(e)));
  if (!scalar_operand(st, v) | !scalar_operand(st, t)) return unknown();
  if (t.kind == TK_LGL || v.kind == TK_STR || v.flag != nullptr) {
    typed_refuse(st);
    return unknown();
  }
  return typed_value{v.kind, true, -1, checked_length(t), false, nullptr, v.text};
}

static int constructor_kind(SEXP e) {
  for (const auto& row : CONSTRUCTORS)
    if (typed_is_call(e, row[0]))
      return !strcmp(row[1], "REALSXP")  ? TK_DBL
             : !strcmp(row[1], "INTSXP") ? TK_INT
             : !strcmp(row[1], "STRSXP") ? TK_STR
                                         : TK_LGL;
  return TK_NONE;
}

const char* typed_constructor_type(int kind) {
  return kind == TK_DBL   ? "REALSXP"
         : kind == TK_INT ? "INTSXP"
         : kind == TK_STR ? "STRSXP"
                          : "LGLSXP";
}

static bool is_logical_na(SEXP e) {
  while (typed_is_call_n(e, "(", 1)) e = CADR(e);
  return TYPEOF(e) == LGLSXP && XLENGTH(e) == 1 && LOGICAL(e)[0] == NA_LOGICAL &&
         ATTRIB(e) == R_NilValue;
}

// if (c) a else b as a value: both branches scalars of one kind.
static typed_value if_value(typed_state* st, SEXP e) {
  if (Rf_length(e) != 4) {
    typed_refuse(st);
    return unknown();
  }
  typed_value c = typed_expr(st, CADR(e));
  // Only the branch taken runs: each holds its effects in its own pre.
  const char* outer = st->pre;
  st->cond++;
  st->pre        = "";
  typed_value a  = typed_expr(st, CADDR(e));
  const char* pa = st->pre;
  st->pre        = "";
  typed_value b  = typed_expr(st, CADDDR(e));
  const char* pb = st->pre;
  st->cond--;
  st->pre = outer;
  if (*pa) a.text = text_printf("({ %s%s; })", pa, a.text);
  if (*pb) b.text = text_printf("({ %s%s; })", pb, b.text);
  typed_site_hint(st, c, TK_LGL, TK_DBL);
  if (a.vec || b.vec) typed_refuse(st);
  if (!scalar_operand(st, c) || a.vec || b.vec || a.kind == TK_NONE || b.kind == TK_NONE)
    return unknown();
  // `x[i] <- if (c) v else NA`: a logical NA stored is the NA of the
  // vector's type, as v's NA is, so the branches may differ there.
  if (a.kind != b.kind && a.kind != TK_STR && b.kind != TK_STR && a.flag == nullptr &&
      b.flag == nullptr && st->store_rhs == e) {
    if (is_logical_na(CADDDR(e)))
      b = scalar(a.kind, typed_convert(b, a.kind));
    else if (is_logical_na(CADDR(e)))
      a = scalar(b.kind, typed_convert(a, b.kind));
  }
  if ((a.kind == TK_STR) != (b.kind == TK_STR)) {
    typed_refuse(st);
    return unknown();
  }
  if (a.kind != b.kind || a.flag != nullptr || b.flag != nullptr) {
    // Branches of two kinds give a mixed value; its flag is a variable of
    // the function that the branch taken sets (every use of a flag reads
    // it after the value):
    //   (RC__ttest(c, &_bad) ? ({ double _y1 = RC__tdbl(a); _fl0 = 2; _y1; }) : ...)
    const char* fl = text_printf("_fl%d", st->n_flags++);
    bool effects   = *pa || *pb;
    const char* ya = temp_name(st, "y");
    const char* yb = temp_name(st, "y");
    typed_value m =
        mixed(text_printf("(RC__ttest(%s, &_bad) ? ({ double %s = %s; %s = %s; %s; }) : "
                          "({ double %s = %s; %s = %s; %s; }))",
                          as_logical(c), ya, typed_convert(a, TK_DBL), fl, typed_flag(a), ya, yb,
                          typed_convert(b, TK_DBL), fl, typed_flag(b), yb),
              fl);
    return effects ? typed_hoist(st, m) : m;
  }
  typed_value v = scalar(
      a.kind, text_printf("(RC__ttest(%s, &_bad) ? %s : %s)", as_logical(c), a.text, b.text));
  return *pa || *pb ? typed_hoist(st, v) : v;
}

static typed_value unary(typed_state* st, SEXP e, bool minus) {
  typed_value a = typed_expr(st, CADR(e));
  if (a.vec) return typed_vector_unary(st, e, a);
  if (!scalar_operand(st, a)) return unknown();
  if (a.flag != nullptr) {
    //   -m  ->  ({ double _xN = m; (_t4) == 3 ? -(_xN) : RC__tdbl(RC__tineg(RC__tint(_xN))); })
    mixed_operand x  = hold(st, a);
    const char* test = int_op_test(a, nullptr);
    if (!minus) return int_op_result(a.text, test); // +TRUE is 1L
    return int_op_result(text_printf("({ %s %s ? (-(%s)) : RC__tdbl(RC__tineg(%s)); })", x.decl,
                                     test, x.dbl, x.ival),
                         test);
  }
  if (a.kind == TK_DBL) return scalar(TK_DBL, minus ? text_printf("(-(%s))", a.text) : a.text);
  return scalar(TK_INT, minus ? text_printf("RC__tineg(%s)", a.text) : a.text);
}

// Most arguments max() and min() take in typed code.
constexpr int TYPED_MAX_EXTREME_ARGS = 8;

// max(a, b, ...) and min(a, b, ...) of scalars, folded from the left:
//   RC__textd(RC__textd(a, b, 1), c, 1)
// integer when every argument is logical or integer, else double.
static typed_value extreme(typed_state* st, SEXP e, bool is_max) {
  int n = Rf_length(e) - 1;
  if (n < 1 || n > TYPED_MAX_EXTREME_ARGS) {
    typed_refuse(st);
    return unknown();
  }
  typed_value args[TYPED_MAX_EXTREME_ARGS];
  int kind = TK_INT, k = 0;
  bool any_mixed = false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), k++) {
    const char* mark = st->pre;
    args[k]          = typed_expr(st, CAR(a));
    for (int l = 0; l < k; l++) args[l] = typed_hoist_before(st, args[l], mark);
    if (n == 1 && args[k].vec) return typed_vector_extreme(st, args[k], is_max);
    if (!scalar_operand(st, args[k])) return unknown();
    if (args[k].flag != nullptr)
      any_mixed = true;
    else if (args[k].kind == TK_DBL)
      kind = TK_DBL;
  }
  // Of integers and a mixed value, the result's type is the mixed one's.
  if (any_mixed && kind != TK_DBL) {
    typed_refuse(st);
    return unknown();
  }
  const char* text = typed_convert(args[0], kind);
  if (n == 1 && kind == TK_INT) text = text_printf("(%s)", args[0].text); // max(TRUE) is 1L
  for (k = 1; k < n; k++)
    text = text_printf("%s(%s, %s, %d)", kind == TK_DBL ? "RC__textd" : "RC__texti", text,
                       typed_convert(args[k], kind), is_max ? 1 : 0);
  return scalar(kind, text);
}

static bool logic_op(SEXP e) {
  return typed_is_call(e, "&&") || typed_is_call(e, "||") || typed_is_call(e, "&") ||
         typed_is_call(e, "|");
}

// f(a) of a scalar a of known kind.
typed_value typed_scalar_unary(typed_state* st, SEXP e, const typed_value& a) {
  const char* fn = math_fn(e, MATH, 6);
  if (fn != nullptr) return math(st, fn, a);
  fn = math_fn(e, ROUNDING, 3);
  if (fn != nullptr) return scalar(TK_DBL, text_printf("%s(%s)", fn, typed_convert(a, TK_DBL)));
  if (typed_is_call(e, "abs") && a.flag != nullptr) {
    mixed_operand x  = hold(st, a);
    const char* test = int_op_test(a, nullptr);
    return int_op_result(text_printf("({ %s %s ? fabs(%s) : RC__tdbl(RC__tiabs(%s)); })", x.decl,
                                     test, x.dbl, x.ival),
                         test);
  }
  if (typed_is_call(e, "abs"))
    return a.kind == TK_DBL ? scalar(TK_DBL, text_printf("fabs(%s)", a.text))
                            : scalar(TK_INT, text_printf("RC__tiabs(%s)", a.text));
  if (typed_is_call(e, "!")) return scalar(TK_LGL, text_printf("RC__tnot(%s)", as_logical(a)));
  if (typed_is_call(e, "is.na"))
    return scalar(TK_LGL, a.kind == TK_DBL ? text_printf("(ISNAN(%s) != 0)", a.text)
                                           : text_printf("(%s == NA_INTEGER)", a.text));
  typed_refuse(st);
  return unknown();
}

// a op b of scalars a and b of known kinds.
typed_value typed_scalar_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b) {
  const arith_row* op = arith_op(e);
  const char* cmp     = compare_op(e);
  if (op != nullptr) return arith(st, op, a, b);
  if (cmp != nullptr) {
    if (a.kind != TK_DBL && b.kind != TK_DBL)
      return scalar(TK_LGL, text_printf("RC__tcmpi(%s, %s, %s)", cmp, a.text, b.text));
    return scalar(TK_LGL, text_printf("RC__tcmpd(%s, %s, %s)", cmp, typed_convert(a, TK_DBL),
                                      typed_convert(b, TK_DBL)));
  }
  if (typed_is_call(e, "&&") || typed_is_call(e, "||"))
    return and_or(st, typed_is_call(e, "&&"), a, b);
  if (typed_is_call(e, "&") || typed_is_call(e, "|"))
    return scalar(TK_LGL, text_printf("%s(%s, %s)", typed_is_call(e, "&") ? "RC__tand" : "RC__tor",
                                      as_logical(a), as_logical(b)));
  typed_refuse(st);
  return unknown();
}

static typed_value call_value(typed_state* st, SEXP e) {
  if (typed_inline_form(e)) return typed_inline_call(st, e);
  if (typed_free_form(e)) return typed_free_read(st, e);
  if (typed_is_draw(e)) return typed_draw(st, e);
  if (typed_is_draw_call(e)) return typed_draw_call(st, e);
  if (typed_is_draw_left_to_r(e)) return typed_draw_call_at(st, CADR(e), e);
  if (typed_is_narm_call(e)) return typed_narm_call(st, e);
  if (typed_field_form(st, e)) return typed_field_read(st, e);
  if (typed_boxed_value(st, e)) return typed_boxed_call(st, e);
  // Calls vector code knows are its own (sum, rev, ifelse as base has
  // them ...); with tags they are calls of R code like any other.
  if (typed_vector_form(e) && untagged(e)) return typed_vector_call(st, e);
  if (typed_is_call_n(e, ".kiln_r", 1) && typed_vector_form(CADR(e)) && untagged(CADR(e)) &&
      Rf_getAttrib(e, Rf_install("kiln.base")) != R_NilValue)
    return typed_vector_call(st, CADR(e));
  if (typed_is_call(e, "vector")) return vector_ctor(st, e);
  if (typed_is_call(e, "rep")) return rep_ctor(st, e);
  if (typed_range_value_form(e)) return typed_range_value(st, e);
  if (typed_string_form(st, e)) return typed_string_call(st, e);
  if (typed_is_r_call(e)) return typed_r_call(st, e);
  if (!untagged(e) && constructor_kind(e) == TK_NONE && !typed_is_call(e, "matrix")) {
    typed_refuse(st);
    return unknown();
  }
  if (typed_is_call_n(e, "(", 1)) return typed_expr(st, CADR(e));
  if (typed_is_call_n(e, "-", 1) || typed_is_call_n(e, "+", 1))
    return unary(st, e, typed_is_call(e, "-"));
  if (typed_is_call(e, "if")) return if_value(st, e);
  if (typed_is_call(e, "max") || typed_is_call(e, "min"))
    return extreme(st, e, typed_is_call(e, "max"));
  int ctor = constructor_kind(e);
  if (ctor != TK_NONE) return constructor(st, e, ctor);
  if (typed_is_call(e, "matrix")) return matrix_ctor(st, e);
  if (typed_is_call_n(e, "nrow", 1) || typed_is_call_n(e, "ncol", 1))
    return dimension(st, e, typed_is_call(e, "nrow"));
  if (typed_matrix_slice_form(e)) return typed_matrix_slice(st, e);
  if ((typed_is_call_n(e, "[", 3) || typed_is_call_n(e, "[[", 3)) && untagged(e)) {
    if (TYPEOF(CADR(e)) != SYMSXP) {
      typed_refuse(st);
      return unknown();
    }
    typed_value x    = typed_expr(st, CADR(e));
    typed_value i    = typed_expr(st, CADDR(e));
    const char* mark = st->pre;
    typed_value j    = typed_expr(st, CADDDR(e));
    i                = typed_hoist_before(st, i, mark);
    if (x.kind == TK_NONE) return unknown();
    return matrix_element(st, x, i, j);
  }
  if (typed_is_call_n(e, "length", 1)) {
    if (TYPEOF(CADR(e)) != SYMSXP) return typed_vector_call(st, e);
    return length_of(st, typed_expr(st, CADR(e)), CADR(e));
  }
  if (typed_string_split_form(st, e)) return typed_string_split_value(st, e);
  if (typed_dim_form(e)) return typed_dim_element(st, e);
  if (typed_slice_value_form(st, e)) return typed_slice_value(st, e);
  if (typed_is_call_n(e, "[", 2) || typed_is_call_n(e, "[[", 2)) {
    if (TYPEOF(CADR(e)) != SYMSXP) {
      typed_refuse(st);
      return unknown();
    }
    typed_value x = typed_expr(st, CADR(e));
    typed_value i = typed_expr(st, CADDR(e));
    if (x.kind == TK_NONE) return unknown();
    if (!x.vec) return scalar_element(st, x, i);
    if (x.kind == TK_STR) return typed_string_element(st, x, i, typed_is_call(e, "["));
    if (i.vec && typed_is_call(e, "[") && untagged(e)) return typed_slice_filter(st, x, i);
    return element(st, x, i);
  }
  if (Rf_length(e) == 2) {
    typed_value a = typed_expr(st, CADR(e));
    if (a.kind == TK_STR) return typed_string_unary(st, e, a);
    if (a.vec) return typed_vector_unary(st, e, a);
    if (!typed_is_call(e, "abs")) typed_site_hint(st, a, TK_LGL, TK_DBL);
    if (!scalar_operand(st, a)) return unknown();
    return typed_scalar_unary(st, e, a);
  }
  if (Rf_length(e) == 3) {
    if (arith_op(e) == nullptr && compare_op(e) == nullptr && !logic_op(e)) {
      typed_refuse(st);
      return unknown();
    }
    bool skips        = typed_is_call(e, "&&") || typed_is_call(e, "||");
    typed_value a     = typed_expr(st, CADR(e));
    const char* outer = st->pre;
    if (skips) st->pre = "";
    if (skips) st->cond++;
    const char* mark = st->pre;
    typed_value b    = typed_expr(st, CADDR(e));
    // What R computes before an effect (and may signal) comes first.
    if (!skips) a = typed_hoist_before(st, a, mark);
    if (skips) st->cond--;
    // R evaluates the right of && and || only when the left does not
    // decide: its effects run there, and the whole is hoisted after the
    // left's so that effects after it come after them.
    const char* inner = st->pre;
    if (skips) st->pre = outer;
    if (skips && *inner) b.text = text_printf("({ %s%s; })", inner, b.text);
    if (a.kind == TK_STR || b.kind == TK_STR) return typed_string_binary(st, e, a, b);
    // A call's value next to a known operand may be of any kind up to that
    // operand's: the result's kind is then the operand's, as in R.
    if (arith_op(e) != nullptr) {
      // Next to a mixed operand the result's kind is not the operand's: the
      // call keeps the kind its default gives it.
      if (!b.vec && b.site < 0 && b.flag == nullptr) typed_site_hint(st, a, TK_LGL, b.kind);
      if (!a.vec && a.site < 0 && a.flag == nullptr) typed_site_hint(st, b, TK_LGL, a.kind);
    } else {
      typed_site_hint(st, a, TK_LGL, TK_DBL);
      typed_site_hint(st, b, TK_LGL, TK_DBL);
    }
    if (a.vec || b.vec) return typed_vector_binary(st, e, a, b);
    if (!scalar_operand(st, a) | !scalar_operand(st, b)) return unknown();
    typed_value r = typed_scalar_binary(st, e, a, b);
    return skips && *inner ? typed_hoist(st, r) : r;
  }
  typed_refuse(st);
  return unknown();
}

typed_value typed_expr(typed_state* st, SEXP e) {
  if (st->fail) return unknown();
  if (++st->depth > TYPED_MAX_DEPTH) {
    typed_give_up(st);
    st->depth--;
    return unknown();
  }
  typed_value v;
  if (st->chain_set && e == st->chain_sym) {
    st->depth--;
    return *st->chain_value;
  }
  switch (TYPEOF(e)) {
  case LGLSXP:
  case INTSXP:
  case REALSXP:
  case STRSXP: v = constant(st, e); break;
  case SYMSXP: v = name_value(st, e); break;
  case LANGSXP: v = call_value(st, e); break;
  default: typed_refuse(st); v = unknown();
  }
  v.node = e;
  st->depth--;
  return v;
}
