// Slices of typed vectors (x[-1], x[a:b], x[cond]) and rows, columns and
// blocks of typed matrices (m[i, ], m[, j], m[a:b, c:d]) without the
// vector R would make: a view reads the element at position p from
// base + p * step of the name's data, so a reduction or a new vector over
// it is one loop, and a for loop walks the data where it is (x[cond], whose
// positions are known only by computing cond, is made once before its
// loop, as R makes it). Every position is checked before the loop: an
// index R would treat otherwise (zero, negative other than -1, NA, out of
// range) sends the statement back to R, which gives R's value or error.
// Row and column stores are loops over the matrix's positions with R's
// recycling rule.
#include "typed/typed_slice.h"
#include "core/text_format.h"
#include "typed/typed_fused.h"
#include <cstring>

static const char* temp(typed_state* st, const char* stem) {
  return text_printf("_%s%d", stem, ++st->n_temps);
}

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

static bool untagged(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  return true;
}

static const char* c_data(int kind) {
  return kind == TK_DBL ? "REAL" : kind == TK_INT ? "INTEGER" : "LOGICAL";
}

static const char* position_fn(const typed_value& i) {
  return i.kind == TK_DBL ? "RC__tposd" : "RC__tposi";
}

// A numeric vector that typed code reads by element (not a string).
static bool numeric_vector(const typed_value& x) {
  return x.vec && x.name >= 0 && x.fused == nullptr && x.kind >= TK_LGL && x.kind <= TK_DBL;
}

// A scalar index: an integer or a double (a logical selects, a mixed
// value that is logical goes back to R).
static typed_value index_value(typed_state* st, SEXP e, bool* ok) {
  typed_value i = typed_expr(st, e);
  typed_site_hint(st, i, TK_INT, TK_DBL);
  i   = typed_not_logical(st, i);
  *ok = !(i.vec || i.kind == TK_LGL || i.kind == TK_STR);
  if (!*ok) typed_refuse(st);
  return i;
}

bool typed_slice_index_form(SEXP index) {
  if ((TYPEOF(index) == REALSXP || TYPEOF(index) == INTSXP) && XLENGTH(index) == 1 &&
      ATTRIB(index) == R_NilValue)
    return TYPEOF(index) == REALSXP ? REAL(index)[0] == -1.0 : INTEGER(index)[0] == -1;
  if (typed_is_call_n(index, "-", 1) && untagged(index)) {
    SEXP one = CADR(index);
    return (TYPEOF(one) == REALSXP && XLENGTH(one) == 1 && REAL(one)[0] == 1.0) ||
           (TYPEOF(one) == INTSXP && XLENGTH(one) == 1 && INTEGER(one)[0] == 1);
  }
  return typed_is_call_n(index, ":", 2) && untagged(index);
}

// The run of positions of x's index (of `-1` or a:b), as C statements
// setting base, step and count of x (name i), or nullptr.
static const char* run_setup(typed_state* st, SEXP index, int i, const char* base, const char* step,
                             const char* count) {
  if (!typed_is_call_n(index, ":", 2))
    return text_printf("R_xlen_t %s = 1, %s = 1, %s = _n%d > 0 ? _n%d - 1 : 0;\n", base, step,
                       count, i, i);
  bool ok_a, ok_b;
  typed_value a    = index_value(st, CADR(index), &ok_a);
  const char* mark = st->pre;
  typed_value b    = index_value(st, CADDR(index), &ok_b);
  a                = typed_hoist_before(st, a, mark);
  if (!ok_a || !ok_b || a.kind == TK_NONE || b.kind == TK_NONE) return nullptr;
  return text_printf("R_xlen_t %s = 0, %s = 1;\nR_xlen_t %s = RC__tslice(%s, %s, _n%d, &%s, &%s, "
                     "&_bad);\n",
                     base, step, count, typed_convert(a, TK_DBL), typed_convert(b, TK_DBL), i, base,
                     step);
}

// A view of name i from base by step, count elements long.
static typed_value view(typed_state* st, int i, int kind, const char* setup, const char* base,
                        const char* step, const char* count) {
  typed_view* w    = (typed_view*)R_alloc(1, sizeof(typed_view));
  w->index         = temp(st, "jv");
  w->len           = count;
  w->next          = nullptr;
  const char* elem = text_printf("_p%d[%s + %s * %s]", i, base, w->index, step);
  const char* pre  = text_printf("if (!(_s%d & 1)) _bad = 1;\n%s", i, setup);
  typed_fused* f   = typed_fused_new(st, kind, elem, count, pre, "");
  f->views         = w;
  return typed_fused_value(f);
}

bool typed_slice_value_form(typed_state* st, SEXP e) {
  if (!typed_is_call_n(e, "[", 2) || !untagged(e) || TYPEOF(CADR(e)) != SYMSXP) return false;
  SEXP index = CADDR(e);
  if (!typed_slice_index_form(index) && !(typed_is_call_n(index, "-", 1) && untagged(index)))
    return false;
  // Scalars and strings keep their own x[i] (R's for any other index).
  int i = typed_find(st, CADR(e));
  return i >= 0 &&
         (st->names[i].kind == TK_NONE || (st->names[i].vec && st->names[i].kind != TK_STR));
}

// x[-k] of a scalar k other than 1: all but the k-th (k in range; any
// other k is R's), the position p of the view at p or p + 1.
static typed_value all_but_one(typed_state* st, const typed_value& x, SEXP k_expr) {
  bool ok;
  typed_value k = index_value(st, k_expr, &ok);
  if (!ok || k.kind == TK_NONE) return unknown();
  int i          = x.name;
  const char *at = temp(st, "vb"), *count = temp(st, "vl");
  typed_view* w = (typed_view*)R_alloc(1, sizeof(typed_view));
  w->index      = temp(st, "jv");
  w->len        = count;
  w->next       = nullptr;
  const char* elem =
      text_printf("_p%d[%s < %s ? %s : %s + 1]", i, w->index, at, w->index, w->index);
  const char* pre = text_printf("if (!(_s%d & 1)) _bad = 1;\nR_xlen_t %s = %s(%s, _n%d, &_bad), %s "
                                "= _n%d - 1;\n",
                                i, at, position_fn(k), k.text, i, count, i);
  typed_fused* f  = typed_fused_new(st, x.kind, elem, count, pre, "");
  f->views        = w;
  return typed_fused_value(f);
}

// x[-1] or x[a:b]:
//   R_xlen_t _vb = 0, _vs = 1; R_xlen_t _vl = RC__tslice(a, b, _n3, &_vb, &_vs, &_bad);
//   ... _p3[_vb + _jv * _vs] ...
typed_value typed_slice_value(typed_state* st, SEXP e) {
  if (TYPEOF(CADR(e)) != SYMSXP) return refused(st);
  typed_value x = typed_expr(st, CADR(e));
  if (x.kind == TK_NONE) return unknown();
  if (!numeric_vector(x)) return refused(st);
  if (!typed_slice_index_form(CADDR(e))) return all_but_one(st, x, CADR(CADDR(e)));
  const char *base = temp(st, "vb"), *step = temp(st, "vs"), *count = temp(st, "vl");
  const char* setup = run_setup(st, CADDR(e), x.name, base, step, count);
  if (setup == nullptr) return unknown();
  return view(st, x.name, x.kind, setup, base, step, count);
}

typed_value typed_slice_filter(typed_state* st, const typed_value& x, const typed_value& cond) {
  if (x.kind == TK_NONE || cond.kind == TK_NONE) return unknown();
  if (!numeric_vector(x) || cond.kind != TK_LGL) return refused(st);
  const typed_fused* c = typed_fused_operand(st, cond);
  if (c == nullptr) return unknown();
  // x and cond as long as each other: a shorter cond recycles, a longer
  // one selects NAs beyond x; both are R's.
  int i = x.name;
  const char* pre =
      text_printf("%sif (!(_s%d & 1) || %s != _n%d) _bad = 1;\n", c->pre, i, c->len, i);
  typed_fused* f =
      typed_fused_new(st, x.kind, text_printf("_p%d[_j%d]", i, i), c->len, pre, c->post);
  typed_fused_add(st, f, c);
  f->ops[i] = true;
  f->filter = c->elem;
  return typed_fused_value(f);
}

static bool is_run(SEXP index) { return typed_is_call_n(index, ":", 2) && untagged(index); }

bool typed_matrix_slice_form(SEXP e) {
  if (!typed_is_call_n(e, "[", 3) || !untagged(e) || TYPEOF(CADR(e)) != SYMSXP) return false;
  SEXP r = CADDR(e), c = CADDDR(e);
  if (r == R_MissingArg && c == R_MissingArg) return false;
  return r == R_MissingArg || c == R_MissingArg || is_run(r) || is_run(c);
}

static bool row_or_column(SEXP e) {
  return (CADDR(e) == R_MissingArg) != (CADDDR(e) == R_MissingArg) && !is_run(CADDR(e)) &&
         !is_run(CADDDR(e));
}

// One index of m[r, c] as the positions it takes of a dimension of
// extent n: all of them (missing), one, or a run a:b (either way); C
// statements setting base, step and count, or nullptr.
static const char* dimension_setup(typed_state* st, SEXP index, const char* n, const char* base,
                                   const char* step, const char* count) {
  if (index == R_MissingArg)
    return text_printf("R_xlen_t %s = 0, %s = 1, %s = %s;\n", base, step, count, n);
  bool ok_a, ok_b = true;
  typed_value a = index_value(st, is_run(index) ? CADR(index) : index, &ok_a);
  if (!is_run(index)) {
    if (!ok_a || a.kind == TK_NONE) return nullptr;
    return text_printf("R_xlen_t %s = %s(%s, %s, &_bad), %s = 1, %s = 1;\n", base, position_fn(a),
                       a.text, n, step, count);
  }
  const char* mark = st->pre;
  typed_value b    = index_value(st, CADDR(index), &ok_b);
  a                = typed_hoist_before(st, a, mark);
  if (!ok_a || !ok_b || a.kind == TK_NONE || b.kind == TK_NONE) return nullptr;
  return text_printf("R_xlen_t %s = 0, %s = 1;\nR_xlen_t %s = RC__tslice(%s, %s, %s, &%s, &%s, "
                     "&_bad);\n",
                     base, step, count, typed_convert(a, TK_DBL), typed_convert(b, TK_DBL), n, base,
                     step);
}

// m[i, ] (a row: from i - 1 by the rows, ncol long) and m[, j] (a column:
// from (j - 1) * nrow by 1, nrow long). R names the elements when m has
// dimnames: a vector made of them is R's. A block (m[a:b, c:d], m[i,
// a:b], ...) is read in R's order, rows first; R's value of it may be a
// matrix or carry names, so only reductions and loops take it.
typed_value typed_matrix_slice(typed_state* st, SEXP e) {
  typed_value m = typed_expr(st, CADR(e));
  if (m.kind != TK_NONE && (!m.mat || !numeric_vector(m))) return refused(st);
  int i          = m.name < 0 ? 0 : m.name;
  const char* nr = text_printf("_nr%d", i);
  const char* nc = text_printf("_nc%d", i);
  const char *rb = temp(st, "vb"), *rs = temp(st, "vs"), *rl = temp(st, "vl");
  const char* rows = dimension_setup(st, CADDR(e), nr, rb, rs, rl);
  const char* mark = st->pre;
  const char *cb = temp(st, "vb"), *cs = temp(st, "vs"), *cl = temp(st, "vl");
  const char* cols = dimension_setup(st, CADDDR(e), nc, cb, cs, cl);
  if (rows == nullptr || cols == nullptr || m.kind == TK_NONE || st->fail) return unknown();
  // The row index is computed in the loop's setup: an effect of the
  // column's (R computes it after) must not come first.
  if (st->pre != mark) return refused(st);
  if (row_or_column(e)) {
    bool row      = CADDDR(e) == R_MissingArg;
    const char *b = temp(st, "vb"), *s = temp(st, "vs"), *c = temp(st, "vl");
    const char* setup = text_printf("%s%sR_xlen_t %s = %s, %s = %s, %s = %s;\n", rows, cols, b,
                                    row ? rb : text_printf("%s * _nr%d", cb, i), s, row ? nr : "1",
                                    c, row ? cl : rl);
    typed_value v     = view(st, i, m.kind, setup, b, s, c);
    ((typed_fused*)v.fused)->named = text_printf("RC__tdimnamed(_x%d)", i);
    return v;
  }
  // A block: position p is row p % rows, column p / rows of the block.
  const char* count = temp(st, "vl");
  const char* setup = text_printf("%s%sR_xlen_t %s = %s * %s;\n", rows, cols, count, rl, cl);
  typed_view* w     = (typed_view*)R_alloc(1, sizeof(typed_view));
  w->index          = temp(st, "jv");
  w->len            = count;
  w->next           = nullptr;
  const char* elem  = text_printf("_p%d[(%s + (%s %% %s) * %s) + (%s + (%s / %s) * %s) * _nr%d]", i,
                                  rb, w->index, rl, rs, cb, w->index, rl, cs, i);
  const char* pre   = text_printf("if (!(_s%d & 1)) _bad = 1;\n%s", i, setup);
  typed_fused* f    = typed_fused_new(st, m.kind, elem, count, pre, "");
  f->views          = w;
  f->named          = "1";
  return typed_fused_value(f);
}

bool typed_dim_form(SEXP e) {
  return (typed_is_call_n(e, "[", 2) || typed_is_call_n(e, "[[", 2)) && untagged(e) &&
         typed_is_call_n(CADR(e), "dim", 1) && untagged(CADR(e)) && TYPEOF(CADR(CADR(e))) == SYMSXP;
}

// dim(m)[k]: 1 the rows, 2 the columns; any other position is R's.
typed_value typed_dim_element(typed_state* st, SEXP e) {
  typed_value m = typed_expr(st, CADR(CADR(e)));
  bool ok;
  typed_value k = index_value(st, CADDR(e), &ok);
  if (!ok || m.kind == TK_NONE || k.kind == TK_NONE) return unknown();
  if (!m.mat || m.name < 0) return refused(st);
  const char* t = temp(st, "k");
  int i         = m.name;
  return scalar(TK_INT, text_printf("({ R_xlen_t %s = %s(%s, 2, &_bad); if (!(_s%d & 1)) _bad = 1; "
                                    "(int) (%s == 0 ? _nr%d : _nc%d); })",
                                    t, position_fn(k), k.text, i, t, i, i));
}

SEXP typed_range_inner(SEXP seq) {
  SEXP inner = CADR(seq);
  while (typed_is_call_n(inner, "(", 1)) inner = CADR(inner);
  return inner;
}

bool typed_range_drop_first(SEXP seq) {
  if (!typed_is_call_n(seq, "[", 2) || !untagged(seq)) return false;
  SEXP inner = typed_range_inner(seq), index = CADDR(seq);
  if (typed_is_call_n(index, ":", 2) || !typed_slice_index_form(index)) return false;
  return typed_is_call_n(inner, "seq_len", 1) || typed_is_call_n(inner, "seq_along", 1) ||
         typed_is_call_n(inner, ":", 2);
}

// The range without its first pass; an empty or one-pass range is empty.
const char* typed_range_drop_first_setup(int j) {
  return text_printf(" if (_c%d > 1) { _c%d--; _f%d += _st%d; } else _c%d = 0;", j, j, j, j, j);
}

bool typed_selection_sequence_form(SEXP seq) {
  return typed_is_call_n(seq, "[", 2) && untagged(seq) && TYPEOF(CADR(seq)) == SYMSXP &&
         !typed_slice_index_form(CADDR(seq));
}

// for (v in x[cond]): the vector R makes, made once before the loop as R
// makes it (the count of the selected, then the elements), kept in the
// loop's protected _qJ:
//   { <cond's setup> R_xlen_t _cn = 0; <loop: _cn++>
//     if (!_bad) { REPROTECT(_q0 = Rf_allocVector(REALSXP, _cn), _qi0); double* _w = REAL(_q0);
//                  R_xlen_t _o = 0; <loop: _w[_o++] = e> } _qp0 = ...; _c0 = ...; }
const char* typed_selection_sequence(typed_state* st, SEXP seq, int j, int* kind) {
  typed_value x = typed_expr(st, CADR(seq));
  typed_value c = typed_expr(st, CADDR(seq));
  if (x.kind == TK_NONE || c.kind == TK_NONE) return nullptr;
  if (!c.vec) {
    typed_refuse(st);
    return nullptr;
  }
  typed_value v = typed_slice_filter(st, x, c);
  if (v.kind == TK_NONE || st->fail) return nullptr;
  const typed_fused* f = v.fused;
  if (st->emitting) st->loop_made[j] = true;
  *kind         = x.kind;
  const char *n = temp(st, "cn"), *e = temp(st, "e"), *w = temp(st, "w"), *o = temp(st, "o");
  const char* type = typed_c_type(x.kind);
  return text_printf(
      "{ %sR_xlen_t %s = 0;\n%sif (!_bad) { REPROTECT(_q%d = Rf_allocVector(%s, %s), "
      "_qi%d); %s* %s = %s(_q%d); R_xlen_t %s = 0;\n%s}\n%s_qp%d = (const %s*) "
      "DATAPTR(_q%d); _c%d = _bad ? 0 : XLENGTH(_q%d); }",
      f->pre, n, typed_fused_loop(st, f, e, text_printf("%s++; (void) %s;", n, e)), j,
      typed_constructor_type(x.kind), n, j, type, w, c_data(x.kind), j, o,
      typed_fused_loop(st, f, e, text_printf("%s[%s++] = %s;", w, o, e)), f->post, j, type, j, j,
      j);
}

bool typed_slice_sequence_form(SEXP seq) {
  if (typed_is_call_n(seq, "[", 3) && typed_matrix_slice_form(seq)) return row_or_column(seq);
  return typed_is_call_n(seq, "[", 2) && untagged(seq) && TYPEOF(CADR(seq)) == SYMSXP &&
         typed_slice_index_form(CADDR(seq));
}

// for (v in x[a:b]), x[-1], m[i, ] and m[, j] over x's data where it is,
// from the first element by the step (_stJ: 1, -1 or the rows); x is never
// written in the body (a copy of all of x for a slice of it would cost
// more than R's copy of the slice):
//   if (!(_s3 & 1)) _bad = 1; { <run>; if (_vb > INT_MAX) _bad = 1;
//     _q0 = _x3; _f0 = (int) _vb; _st0 = (int) _vs; _qp0 = _p3 + _f0; _c0 = _vl; }
const char* typed_slice_sequence(typed_state* st, SEXP seq, int j, int* kind) {
  typed_value x = typed_expr(st, CADR(seq));
  if (x.kind != TK_NONE && (!numeric_vector(x) || (Rf_length(seq) == 4 && !x.mat))) {
    typed_refuse(st);
    return nullptr;
  }
  int i            = x.name < 0 ? 0 : x.name;
  const char *base = temp(st, "vb"), *step = temp(st, "vs"), *count = temp(st, "vl");
  const char* setup;
  if (Rf_length(seq) == 3) {
    setup = run_setup(st, CADDR(seq), i, base, step, count);
  } else {
    bool row        = CADDDR(seq) == R_MissingArg;
    const char* at  = temp(st, "vb");
    const char* one = dimension_setup(st, row ? CADDR(seq) : CADDDR(seq),
                                      text_printf("_n%c%d", row ? 'r' : 'c', i), at, temp(st, "vs"),
                                      temp(st, "vl"));
    setup           = one == nullptr
                          ? nullptr
                          : text_printf("%sR_xlen_t %s = %s, %s = %s, %s = _n%c%d;\n", one, base,
                              row ? at : text_printf("%s * _nr%d", at, i), step,
                              row ? text_printf("_nr%d", i) : "1", count, row ? 'c' : 'r', i);
  }
  if (setup == nullptr || x.kind == TK_NONE) return nullptr;
  st->names[i].seq_only     = true;
  st->names[i].slice_walked = true;
  if (st->emitting) st->loop_slice[j] = true;
  *kind = x.kind;
  return text_printf(
      "if (!(_s%d & 1)) _bad = 1;\n{ %sif (%s > INT_MAX || %s > INT_MAX) _bad = 1;\n"
      "_q%d = _x%d; _f%d = _bad ? 0 : (int) %s; _st%d = (int) %s; _qp%d = _p%d + _f%d; "
      "_c%d = _bad ? 0 : %s; }",
      i, setup, base, step, j, i, j, base, j, step, j, i, j, j, count);
}

const char* typed_store_made(typed_state* st, const typed_value& v, int point,
                             const char** unkeep) {
  if (v.fused == nullptr) return nullptr;
  typed_fused* f   = (typed_fused*)R_alloc(1, sizeof(typed_fused));
  *f               = *v.fused;
  f->named         = nullptr; // names the value would carry do not matter to the store
  const char* made = temp(st, "r");
  *unkeep          = "UNPROTECT(1); ";
  typed_emit(st, "%s", typed_fused_build(st, f, point, made));
  return made;
}

const char* typed_store_source(typed_state* st, const typed_value& v, const char* made, int kind) {
  if (made != nullptr) {
    typed_emit(st, "R_xlen_t _ny = XLENGTH(%s); const %s* _pw = %s(%s);\n", made,
               typed_c_type(v.kind), c_data(v.kind), made);
    return typed_convert(scalar(v.kind, "_pw[_r]"), kind);
  }
  if (v.vec) {
    typed_emit(st, "if (!(_s%d & 1)) _bad = 1; R_xlen_t _ny = _n%d;\n", v.name, v.name);
    return typed_convert(scalar(v.kind, text_printf("_p%d[_r]", v.name)), kind);
  }
  typed_emit(st, "%s _t = %s; R_xlen_t _ny = 1;\n", typed_c_type(v.kind), v.text);
  return typed_convert(scalar(v.kind, "_t"), kind);
}

void typed_store_strided(typed_state* st, int i, int kind, const char* elem, const char* unkeep,
                         int point) {
  typed_emit(st, "if (!RC__trecycles(_ns, _ny)) _bad = 1; if (_bad) { %s%s }\n", unkeep,
             typed_fallback(point));
  typed_emit(st,
             "if (!_o%d) { REPROTECT(_x%d = Rf_duplicate(_x%d), _pi%d); _p%d = %s(_x%d); _s%d = 1; "
             "_o%d = 1; }\n",
             i, i, i, i, i, c_data(kind), i, i, i);
  typed_emit(st,
             "{ R_xlen_t _r = 0; for (R_xlen_t _q = 0; _q < _ns; _q++) { _p%d[_b + _q * _sp] = %s; "
             "if (++_r == _ny) _r = 0; } }\n%s",
             i, elem, unkeep);
}

// m[i, ] <- v and m[, j] <- v: v first, then m, then the index, as R
// computes them; v a scalar or a vector name of m's kind or below, whose
// length divides the row's or column's (else R's error); m copied at its
// first write when it is not its name's own:
//   { R_xlen_t _b = RC__tposi(i, _nr3, &_bad), _sp = _nr3, _ns = _nc3; <v>;
//     if (!RC__trecycles(_ns, _ny)) _bad = 1; if (_bad) <fallback>
//     if (!_o3) { <copy> } for (_q ...) _p3[_b + _q * _sp] = <element>; }
void typed_matrix_slice_assign(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  int i = typed_find(st, CADR(target));
  if (i < 0 || !row_or_column(target)) return typed_refuse(st);
  typed_name* n = &st->names[i];
  // c(a, b, ...) of scalars: stored from C temporaries (typed_pack.cpp).
  bool packed = !tail && typed_pack_form(st, rhs);
  typed_value pack[TYPED_MAX_PACK];
  int n_pack = 0, pack_kind = TK_NONE;
  st->store_rhs = tail ? nullptr : rhs;
  typed_value v = packed ? unknown() : typed_expr(st, rhs);
  if (packed && typed_pack_values(st, rhs, pack, &n_pack, &pack_kind, n->vec ? n->kind : TK_NONE))
    v = scalar(pack_kind, "0");
  st->store_rhs = nullptr;
  typed_read_name(st, i);
  const char* mark = st->pre;
  bool row         = CADDDR(target) == R_MissingArg;
  bool ok;
  typed_value k = index_value(st, row ? CADDR(target) : CADDDR(target), &ok);
  v             = typed_hoist_before(st, v, mark);
  for (int l = 0; l < n_pack; l++) pack[l] = typed_hoist_before(st, pack[l], mark);
  if (n->vec && !packed) typed_site_hint(st, v, TK_LGL, n->kind);
  if (st->fail || !ok) return;
  if (n->kind == TK_NONE || k.kind == TK_NONE || v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (!n->mat || n->seq_only || n->kind == TK_STR || v.kind == TK_STR || v.flag != nullptr ||
      (v.fused != nullptr && v.fused->filter != nullptr) || (v.vec && v.name < 0 && !v.fused))
    return typed_refuse(st);
  if (!st->emitting) return;
  if (v.kind > n->kind) {
    // The matrix would change type: always R's.
    typed_emit(st, "%s\n", typed_fallback(point));
    return;
  }
  // An element-wise value is made first, whole, as R makes it before the
  // store: what it reads of m is then m before the store, and nothing is
  // written when making it goes back to R. Names it would carry do not
  // matter to the store.
  const char* unkeep = "";
  const char* made   = typed_store_made(st, v, point, &unkeep);
  const char* pos    = position_fn(k);
  if (row)
    typed_emit(st, "{ R_xlen_t _b = %s(%s, _nr%d, &_bad), _sp = _nr%d, _ns = _nc%d;\n", pos, k.text,
               i, i, i);
  else
    typed_emit(st, "{ R_xlen_t _b = %s(%s, _nc%d, &_bad) * _nr%d, _sp = 1, _ns = _nr%d;\n", pos,
               k.text, i, i, i);
  const char* elem;
  if (packed) {
    const char* name = temp(st, "pk");
    typed_emit(st, "%s R_xlen_t _ny = %d;\n", typed_pack_decl(pack, n_pack, n->kind, name), n_pack);
    elem = text_printf("%s[_r]", name);
  } else {
    elem = typed_store_source(st, v, made, n->kind);
  }
  typed_store_strided(st, i, n->kind, elem, unkeep, point);
  typed_emit(st, "\n");
  if (tail)
    typed_emit(st, "_ret = %s; _vis = 0; goto _done;\n",
               made != nullptr ? made
               : v.vec         ? text_printf("_x%d", v.name)
                               : typed_box(v.kind, "_t"));
  typed_emit(st, "}\n%s", made != nullptr ? "}\n" : "");
}
