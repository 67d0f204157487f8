// Element-wise vector expressions of typed code, fused: an expression over
// typed vectors and scalars (arithmetic, comparison, logic, math, ifelse,
// pmin/pmax, is.na, as.integer/as.double, rev) is one element computed per
// position, and its consumer (a new vector, or a reduction: sum, prod,
// mean, min, max, any, all, length) is one C loop over the positions, so
// no intermediate vector is ever made.
//
// A fused value carries
//   pre   statements run once before the loop: operands checked, scalars
//         hoisted into _hN, each node's length into _lnN (R's recycling
//         rule) with _bad set where R would warn;
//   elem  the element at position _jN of each vector operand N;
//   post  statements run after the loop (ifelse's result type);
//   ops   the vector names read.
// The loop runs twice over: with every operand as long as the result, _jN
// is the position itself; otherwise (a length-1 operand, or exact
// recycling) it is the position modulo the operand's length.
#include "core/text_format.h"
#include "typed/typed_fused.h"
#include "typed/typed_state.h"
#include <cstring>

// Most arguments pmin() and pmax() take in typed code.
constexpr int TYPED_MAX_PARALLEL_ARGS = 8;

static const char* temp(typed_state* st, const char* stem) {
  return text_printf("_%s%d", stem, ++st->n_temps);
}

static typed_value none() { return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr}; }

static typed_value scalar(int kind, const char* text) {
  return typed_value{kind, false, -1, text, false, nullptr, nullptr};
}

static typed_value refused(typed_state* st) {
  typed_refuse(st);
  return none();
}

static typed_value vector_of(const typed_fused* f) {
  typed_value v{f->kind, true, -1, "0", false, nullptr, nullptr};
  v.fused = f;
  return v;
}

typed_value typed_fused_value(const typed_fused* f) { return vector_of(f); }

static bool* no_ops(typed_state* st) {
  bool* ops = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  memset(ops, 0, (st->n_names + 1) * sizeof(bool));
  return ops;
}

typed_fused* typed_fused_new(typed_state* st, int kind, const char* elem, const char* len,
                             const char* pre, const char* post) {
  typed_fused* f = (typed_fused*)R_alloc(1, sizeof(typed_fused));
  f->kind        = kind;
  f->elem        = elem;
  f->len         = len;
  f->pre         = pre;
  f->post        = post;
  f->ops         = no_ops(st);
  f->views       = nullptr;
  f->filter      = nullptr;
  f->named       = nullptr;
  return f;
}

static typed_fused* new_fused(typed_state* st, int kind, const char* elem, const char* len,
                              const char* pre, const char* post) {
  return typed_fused_new(st, kind, elem, len, pre, post);
}

void typed_fused_add(typed_state* st, typed_fused* to, const typed_fused* from) {
  for (int i = 0; i < st->n_names; i++) to->ops[i] = to->ops[i] || from->ops[i];
  for (const typed_view* w = from->views; w != nullptr; w = w->next) {
    typed_view* c = (typed_view*)R_alloc(1, sizeof(typed_view));
    *c            = *w;
    c->next       = to->views;
    to->views     = c;
  }
  if (from->named != nullptr)
    to->named =
        to->named == nullptr ? from->named : text_printf("(%s || %s)", to->named, from->named);
}

static const char* c_type(int kind) { return kind == TK_DBL ? "double" : "int"; }
static const char* c_data(int kind) {
  return kind == TK_DBL ? "REAL" : kind == TK_INT ? "INTEGER" : "LOGICAL";
}
static const char* sexp_type(int kind) {
  return kind == TK_DBL ? "REALSXP" : kind == TK_INT ? "INTSXP" : "LGLSXP";
}
static const char* na_of(int kind) { return kind == TK_DBL ? "NA_REAL" : "NA_INTEGER"; }

// A vector name as a fused value: _pN[_jN], or from the end for rev(x).
static const typed_fused* name_operand(typed_state* st, int i, bool reversed) {
  const char* elem =
      reversed ? text_printf("_p%d[_n%d - 1 - _j%d]", i, i, i) : text_printf("_p%d[_j%d]", i, i);
  typed_fused* f = new_fused(st, st->names[i].kind, elem, text_printf("_n%d", i),
                             text_printf("if (!(_s%d & 1)) _bad = 1;\n", i), "");
  f->ops[i]      = true;
  return f;
}

// Any typed value as a fused operand: a vector name, a fused expression,
// or a scalar (hoisted, length 1). Matrices and constructors are not.
static const typed_fused* operand(typed_state* st, const typed_value& v, bool filtered_ok = false) {
  if (v.fused != nullptr && v.fused->filter != nullptr && !filtered_ok) {
    typed_refuse(st); // x[cond] has as many elements as cond selects
    return nullptr;
  }
  if (v.fused != nullptr) return v.fused;
  if (v.kind == TK_NONE) return nullptr;
  if (v.kind == TK_STR) {
    typed_refuse(st); // strings are no element-wise operands
    return nullptr;
  }
  // The kind of a mixed scalar decides the result's type: R's.
  if (v.flag != nullptr) {
    typed_refuse(st);
    return nullptr;
  }
  if (v.vec) {
    if (v.name < 0 || v.mat) typed_refuse(st);
    return v.name < 0 || v.mat ? nullptr : name_operand(st, v.name, false);
  }
  const char* h = temp(st, "h");
  return new_fused(st, v.kind, h, "((R_xlen_t) 1)",
                   text_printf("%s %s = %s;\n", c_type(v.kind), h, v.text), "");
}

const typed_fused* typed_fused_operand(typed_state* st, const typed_value& v) {
  return operand(st, v);
}

static typed_value element(const typed_fused* f) { return scalar(f->kind, f->elem); }

static const char* as_logical(const typed_value& v) {
  if (v.kind == TK_DBL) return text_printf("RC__tlgld(%s)", v.text);
  return text_printf("RC__tlgli(%s)", v.text);
}

static const char* convert(const typed_value& v, int kind) { return typed_convert(v, kind); }

// A node over operands: its element, a new length variable from
// RC__vlen of theirs, and _bad where R's recycling warns.
static typed_value combine(typed_state* st, int kind, const char* elem,
                           const typed_fused* const* args, int n, const char* warn_check) {
  const char* ln   = temp(st, "ln");
  const char* pre  = "";
  const char* post = "";
  const char* len  = args[0]->len;
  for (int k = 0; k < n; k++) {
    pre  = text_printf("%s%s", pre, args[k]->pre);
    post = text_printf("%s%s", post, args[k]->post);
    if (k > 0) len = text_printf("RC__vlen(%s, %s)", len, args[k]->len);
  }
  pre = text_printf("%sR_xlen_t %s = %s;\n", pre, ln, len);
  for (int k = 0; k < n; k++)
    pre = text_printf("%sif (%s(%s, %s)) _bad = 1;\n", pre, warn_check, ln, args[k]->len);
  typed_fused* f = new_fused(st, kind, elem, ln, pre, post);
  for (int k = 0; k < n; k++) typed_fused_add(st, f, args[k]);
  return vector_of(f);
}

// The same operands, another element (one operand: the length is its own).
static typed_value map1(typed_state* st, const typed_fused* a, const typed_value& r) {
  if (st->fail || r.kind == TK_NONE) return none();
  typed_fused* f = new_fused(st, r.kind, r.text, a->len, a->pre, a->post);
  typed_fused_add(st, f, a);
  return vector_of(f);
}

// as.integer(x): NA for NaN; beyond int, R's warning.
static typed_value to_integer(const typed_value& a) {
  if (a.kind != TK_DBL) return scalar(TK_INT, a.text);
  return scalar(TK_INT, text_printf("RC__vasint(%s, &_bad)", a.text));
}

typed_value typed_vector_unary(typed_state* st, SEXP e, const typed_value& a) {
  const typed_fused* f = operand(st, a);
  if (f == nullptr) return none();
  typed_value x = element(f);
  if (typed_is_call(e, "-"))
    return map1(st, f,
                x.kind == TK_DBL ? scalar(TK_DBL, text_printf("(-(%s))", x.text))
                                 : scalar(TK_INT, text_printf("RC__tineg(%s)", x.text)));
  if (typed_is_call(e, "+")) return map1(st, f, scalar(x.kind == TK_LGL ? TK_INT : x.kind, x.text));
  return map1(st, f, typed_scalar_unary(st, e, x));
}

static const char* const RECYCLE_WARN = "RC__vwarn";

// Which NaN x + y and x * y of doubles give when both are NaN follows R's
// loops: x's when the lengths are equal or y has length 1, else y's (the
// loops for a scalar x and for recycling take y first). A logical counts as
// a double; with an integer operand it is always x's.
static bool swaps_nan(SEXP e, int ka, int kb) {
  return (typed_is_call(e, "+") || typed_is_call(e, "*")) && ka != TK_INT && kb != TK_INT &&
         (ka == TK_DBL || kb == TK_DBL);
}

//   ({ double _uN = x; double _wN = y; _swN ? rc_real_op(PLUSOP, _wN, _uN) : rc_real_op(PLUSOP,
//   _uN, _wN); })
// with _swN = (length of x != length of y && length of y != 1), set once.
static typed_value swapped_sum_or_product(typed_state* st, SEXP e, const typed_fused* const* args) {
  const char *u = temp(st, "u"), *w = temp(st, "w"), *sw = temp(st, "sw");
  typed_value x = scalar(TK_DBL, u), y = scalar(TK_DBL, w);
  typed_value fwd = typed_scalar_binary(st, e, x, y), rev = typed_scalar_binary(st, e, y, x);
  if (st->fail) return none();
  const char* elem = text_printf("({ double %s = %s; double %s = %s; %s ? %s : %s; })", u,
                                 convert(element(args[0]), TK_DBL), w,
                                 convert(element(args[1]), TK_DBL), sw, rev.text, fwd.text);
  typed_value v    = combine(st, TK_DBL, elem, args, 2, RECYCLE_WARN);
  typed_fused* f   = (typed_fused*)v.fused;
  f->pre = text_printf("%sconst int %s = %s != %s && %s != 1;\n", f->pre, sw, args[0]->len,
                       args[1]->len, args[1]->len);
  return v;
}

typed_value typed_vector_binary(typed_state* st, SEXP e, const typed_value& a,
                                const typed_value& b) {
  if (typed_is_call(e, "&&") || typed_is_call(e, "||")) return refused(st);
  if (a.kind == TK_NONE || b.kind == TK_NONE) return none();
  const typed_fused* args[2] = {operand(st, a), operand(st, b)};
  if (args[0] == nullptr || args[1] == nullptr) return none();
  if (swaps_nan(e, a.kind, b.kind)) return swapped_sum_or_product(st, e, args);
  typed_value r = typed_scalar_binary(st, e, element(args[0]), element(args[1]));
  if (st->fail || r.kind == TK_NONE) return none();
  return combine(st, r.kind, r.text, args, 2, RECYCLE_WARN);
}

// ifelse(test, yes, no): yes and no (each as long as test, or of length 1)
// are computed at every position, so that anything R would signal while
// computing them sends the statement back to R; R's result type, which
// depends on which of them it used, is checked after the loop.
static typed_value if_else(typed_state* st, SEXP e) {
  if (Rf_length(e) != 4) return refused(st);
  // R computes yes and no only where the test needs them: no effect may
  // run there (a formal read there is forced with the test's).
  typed_value t  = typed_expr(st, CADR(e));
  bool was       = st->no_effects;
  st->no_effects = true;
  typed_value y  = typed_expr(st, CADDR(e));
  typed_value n  = typed_expr(st, CADDDR(e));
  st->no_effects = was;
  if (st->fail || t.kind == TK_NONE || y.kind == TK_NONE || n.kind == TK_NONE) return none();
  if (t.kind == TK_STR || y.kind == TK_STR || n.kind == TK_STR) return refused(st);
  int kind = y.kind > n.kind ? y.kind : n.kind;
  if (!t.vec && !y.vec && !n.vec) {
    // Scalars: a NA test gives a logical NA, any other kind goes back to R.
    if (y.kind != n.kind || y.flag != nullptr || n.flag != nullptr) return refused(st);
    const char* c = temp(st, "c");
    return scalar(kind, text_printf("({ int %s = %s; %s == NA_LOGICAL ? (%s) : %s ? %s : %s; })", c,
                                    as_logical(t), c, kind == TK_LGL ? "NA_LOGICAL" : "_bad = 1, 0",
                                    c, y.text, n.text));
  }
  const typed_fused* ft = operand(st, t);
  const typed_fused* fy = operand(st, y);
  const typed_fused* fn = operand(st, n);
  if (ft == nullptr || fy == nullptr || fn == nullptr) return none();
  const char *c = temp(st, "c"), *u = temp(st, "u"), *w = temp(st, "w"), *ys = temp(st, "y"),
             *ns   = temp(st, "z");
  const char* elem = text_printf(
      "({ int %s = %s; %s %s = %s; %s %s = %s; %s == NA_LOGICAL ? %s : %s ? (%s = 1, %s) : "
      "(%s = 1, %s); })",
      c, as_logical(element(ft)), c_type(kind), u, convert(element(fy), kind), c_type(kind), w,
      convert(element(fn), kind), c, na_of(kind), c, ys, u, ns, w);
  const char* pre = text_printf(
      "%s%s%sint %s = 0, %s = 0;\nif ((%s != %s && %s != 1) || (%s != %s && %s != 1)) "
      "_bad = 1;\n",
      ft->pre, fy->pre, fn->pre, ys, ns, fy->len, ft->len, fy->len, fn->len, ft->len, fn->len);
  const char* post = text_printf("%s%s%sif (RC__vifkind(%s, %d, %s, %d) != %d) _bad = 1;\n",
                                 ft->post, fy->post, fn->post, ys, y.kind, ns, n.kind, kind);
  typed_fused* f   = new_fused(st, kind, elem, ft->len, pre, post);
  typed_fused_add(st, f, ft);
  typed_fused_add(st, f, fy);
  typed_fused_add(st, f, fn);
  return vector_of(f);
}

// pmin(...) and pmax(...): integer at least; NA (or NaN) wins as R's.
static typed_value parallel(typed_state* st, SEXP e, bool is_max) {
  int n = Rf_length(e) - 1;
  if (n < 1 || n > TYPED_MAX_PARALLEL_ARGS) return refused(st);
  typed_value args[TYPED_MAX_PARALLEL_ARGS];
  int kind = TK_INT, k = 0;
  bool any_vec = false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), k++) {
    const char* mark = st->pre;
    args[k]          = typed_expr(st, CAR(a));
    for (int l = 0; l < k; l++) args[l] = typed_hoist_before(st, args[l], mark);
    if (st->fail || args[k].kind == TK_NONE) return none();
    if (args[k].kind == TK_STR) return refused(st);
    if (args[k].kind > kind) kind = args[k].kind;
    if (args[k].flag != nullptr) return refused(st);
    any_vec = any_vec || args[k].vec;
  }
  const char* fn = text_printf("RC__vp%s%s", is_max ? "max" : "min", kind == TK_DBL ? "d" : "i");
  if (!any_vec) {
    const char* text = convert(args[0], kind);
    for (k = 1; k < n; k++) text = text_printf("%s(%s, %s)", fn, text, convert(args[k], kind));
    return scalar(kind, text);
  }
  const typed_fused* ops[TYPED_MAX_PARALLEL_ARGS];
  for (k = 0; k < n; k++)
    if ((ops[k] = operand(st, args[k])) == nullptr) return none();
  const char* text = convert(element(ops[0]), kind);
  for (k = 1; k < n; k++)
    text = text_printf("%s(%s, %s)", fn, text, convert(element(ops[k]), kind));
  return combine(st, kind, text, ops, n, "RC__vfrac");
}

// rev(x) of a vector name; rev of a scalar is the scalar.
static typed_value reversed(typed_state* st, SEXP e) {
  if (Rf_length(e) != 2) return refused(st);
  typed_value a = typed_expr(st, CADR(e));
  if (st->fail || a.kind == TK_NONE) return none();
  if (a.kind == TK_STR) return refused(st);
  if (!a.vec) return a;
  if (typed_reversible_view(st, a.fused)) return typed_reversed_view(st, a.fused);
  if (a.name < 0 || a.mat || a.fused != nullptr) return refused(st);
  return vector_of(name_operand(st, a.name, true));
}

static typed_value conversion(typed_state* st, SEXP e, bool to_int) {
  if (Rf_length(e) != 2) return refused(st);
  typed_value a = typed_expr(st, CADR(e));
  if (st->fail || a.kind == TK_NONE) return none();
  if (a.kind == TK_STR) return refused(st);
  if (!a.vec) return to_int ? to_integer(a) : scalar(TK_DBL, convert(a, TK_DBL));
  const typed_fused* f = operand(st, a);
  if (f == nullptr) return none();
  typed_value x = element(f);
  return map1(st, f, to_int ? to_integer(x) : scalar(TK_DBL, convert(x, TK_DBL)));
}

// ---- loops over a fused value ----

// The loop over f's positions running step (C statements reading the
// element as the variable e):
//   if (!_bad) { if (_n3 == _ln5 && ...) for (...) { const R_xlen_t _j3 = _iK; <T e = elem>; step }
//                else for (...) { const R_xlen_t _j3 = _iK % _n3; ... } }
static const char* loop_text(typed_state* st, const typed_fused* f, const char* e, const char* step,
                             const char* i = nullptr) {
  if (i == nullptr) i = temp(st, "i");
  const char* fast = "";
  const char* same = "";
  const char* wrap = "";
  for (int n = 0; n < st->n_names; n++) {
    if (!f->ops[n]) continue;
    const char* len = text_printf("_n%d", n);
    if (strcmp(len, f->len) != 0)
      fast = text_printf("%s%s%s == %s", fast, *fast ? " && " : "", len, f->len);
    same = text_printf("%sconst R_xlen_t _j%d = %s; ", same, n, i);
    wrap = text_printf("%sconst R_xlen_t _j%d = %s %% _n%d; ", wrap, n, i, n);
  }
  for (const typed_view* w = f->views; w != nullptr; w = w->next) {
    if (strcmp(w->len, f->len) != 0)
      fast = text_printf("%s%s%s == %s", fast, *fast ? " && " : "", w->len, f->len);
    same = text_printf("%sconst R_xlen_t %s = %s; ", same, w->index, i);
    wrap = text_printf("%sconst R_xlen_t %s = %s %% %s; ", wrap, w->index, i, w->len);
  }
  // x[cond]: the element only where cond selects it, NA where cond is NA.
  const char* body =
      f->filter == nullptr
          ? text_printf("%s %s = %s; %s", c_type(f->kind), e, f->elem, step)
          : text_printf(
                "int _sel = %s; if (_sel != 0) { %s %s = _sel == NA_LOGICAL ? %s : %s; %s }",
                f->filter, c_type(f->kind), e, f->kind == TK_DBL ? "NA_REAL" : "NA_INTEGER",
                f->elem, step);
  const char* head = text_printf("for (R_xlen_t %s = 0; %s < %s; %s++) {", i, i, f->len, i);
  if (!*fast) return text_printf("if (!_bad) { %s %s%s }\n}\n", head, same, body);
  return text_printf("if (!_bad) {\nif (%s) {\n%s %s%s }\n} else {\n%s %s%s }\n}\n}\n", fast, head,
                     same, body, head, wrap, body);
}

// The vector of f's elements, in _r (protected once):
//   { <pre> SEXP _r = PROTECT(RC__alloc_result(REALSXP, _bad ? 0 : len)); double* _q = REAL(_r);
//     <loop: _q[_i] = e> <post> if (_bad) { UNPROTECT(1); <fallback> }
static const char* build_vector(typed_state* st, const typed_fused* f, int point, const char* r) {
  const char* q  = temp(st, "q");
  const char* ev = temp(st, "e");
  const char* i  = temp(st, "i");
  st->n_fused++;
  const char* step = text_printf("%s[%s] = %s;", q, i, ev);
  // R's vector would carry names: it is R's to make.
  const char* pre =
      f->named == nullptr ? f->pre : text_printf("%sif (%s) _bad = 1;\n", f->pre, f->named);
  return text_printf(
      "{ %sSEXP %s = PROTECT(RC__alloc_result(%s, _bad ? 0 : %s)); %s* %s = %s(%s);\n"
      "%s%sif (_bad) { UNPROTECT(1); %s }\n",
      pre, r, sexp_type(f->kind), f->len, c_type(f->kind), q, c_data(f->kind), r,
      loop_text(st, f, ev, step, i), f->post, typed_fallback(point));
}

const char* typed_fused_loop(typed_state* st, const typed_fused* f, const char* e,
                             const char* step) {
  return loop_text(st, f, e, step);
}

const char* typed_fused_build(typed_state* st, const typed_fused* f, int point, const char* r) {
  return build_vector(st, f, point, r);
}

void typed_vector_assign(typed_state* st, int target, const typed_value& v, int point, bool tail) {
  if (v.fused->filter != nullptr) return typed_refuse(st);
  const char* r = temp(st, "r");
  int i         = target;
  typed_emit(st, "%s", build_vector(st, v.fused, point, r));
  typed_emit(st,
             "REPROTECT(_x%d = %s, _pi%d); _p%d = %s(_x%d); _n%d = XLENGTH(_x%d); _s%d = 1; _o%d = "
             "1;\nUNPROTECT(1);\n",
             i, r, i, i, c_data(v.kind), i, i, i, i, i);
  if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
  typed_emit(st, "}\n");
}

void typed_vector_return(typed_state* st, const typed_value& v, int point, bool visible) {
  if (v.fused->filter != nullptr) return typed_refuse(st);
  const char* r = temp(st, "r");
  typed_emit(st, "%s", build_vector(st, v.fused, point, r));
  typed_emit(st, "UNPROTECT(1); _ret = %s; _vis = %d; goto _done; }\n", r, visible ? 1 : 0);
}

void typed_vector_discard(typed_state* st, const typed_value& v, int point) {
  if (v.fused->filter != nullptr) return typed_refuse(st);
  const char* r = temp(st, "r");
  typed_emit(st, "%s", build_vector(st, v.fused, point, r));
  typed_emit(st, "UNPROTECT(1); }\n");
}

// ---- reductions: one loop, nothing allocated ----

enum reduction { RD_SUM, RD_PROD, RD_MEAN, RD_MIN, RD_MAX, RD_ANY, RD_ALL, RD_LENGTH };

static const char* const REDUCTIONS[] = {"sum", "prod", "mean", "min",
                                         "max", "any",  "all",  "length"};

static int reduction_of(SEXP e) {
  for (int r = 0; r <= RD_LENGTH; r++)
    if (typed_is_call(e, REDUCTIONS[r])) return r;
  return -1;
}

// sum, prod, mean, min and max with na.rm (narm, C text that is 0 or 1 at
// run time): an NA (and for doubles a NaN) is skipped when narm is 1, else
// it is what the reduction without na.rm does with it. mean skips them
// as mean.default's x[!is.na(x)] does: the count of the rest divides.
static typed_value reduce_narm(typed_state* st, int rd, const typed_fused* f, const char* narm) {
  bool ints        = f->kind != TK_DBL;
  const char* a    = temp(st, "a");
  const char* x    = temp(st, "x"); // NA met (and kept)
  const char* c    = temp(st, "c");
  const char* ev   = temp(st, "e");
  const char* nr   = temp(st, "nr");
  const char* init = text_printf("int %s = %s; (void) %s;", nr, narm, nr);
  const char* na   = ints ? text_printf("%s == NA_INTEGER", ev) : text_printf("ISNAN(%s)", ev);
  const char* body = "";
  const char* value;
  int kind = TK_DBL;
  st->n_fused++;
  switch (rd) {
  case RD_SUM:
    if (ints) {
      // As without na.rm (int64 partial sums checked every 1000 terms).
      kind  = TK_INT;
      init  = text_printf("%s int64_t %s = 0; int %s = 0, %s = 0;", init, a, x, c);
      body  = text_printf("if (!%s) { if (%s) { if (!%s) %s = 1; } else { %s += %s; if (%s++ > "
                           "1000) { if (%s > INT_MAX || %s < -INT_MAX) _bad = 1; %s = 0; } } }",
                          x, na, nr, x, a, ev, c, a, a, c);
      value = text_printf("(%s ? NA_INTEGER : (%s > INT_MAX || %s < -INT_MAX) ? (_bad = 1, 0) : "
                          "(int) %s)",
                          x, a, a, a);
    } else {
      init  = text_printf("%s long double %s = 0.0;", init, a);
      body  = text_printf("if (!%s || !(%s)) %s += %s;", nr, na, a, ev);
      value = text_printf("RC__vld(%s)", a);
    }
    break;
  case RD_PROD:
    init = text_printf("%s long double %s = 1.0; int %s = 0; (void) %s;", init, a, x, x);
    body = ints ? text_printf("if (!%s) { if (%s) { if (!%s) %s = 1; } else %s *= %s; }", x, na, nr,
                              x, a, ev)
                : text_printf("if (!%s || !(%s)) %s *= %s;", nr, na, a, ev);
    value = text_printf("(%s ? NA_REAL : RC__vld(%s))", x, a);
    break;
  case RD_MEAN: {
    const char* n = temp(st, "n");
    init = text_printf("%s long double %s = 0.0; int %s = 0; R_xlen_t %s = 0; (void) %s;", init, a,
                       x, n, x);
    if (ints) {
      body =
          text_printf("if (%s) { if (!%s) %s = 1; } else { %s += %s; %s++; }", na, nr, x, a, ev, n);
      value = text_printf("(%s ? NA_REAL : (double) (%s / %s))", x, a, n);
      break;
    }
    // R's two passes over the values kept, as for the mean without na.rm.
    const char* keep = text_printf("!%s || !(%s)", nr, na);
    const char* t    = temp(st, "t");
    const char* e2   = temp(st, "e");
    const char* na2  = text_printf("!%s || !ISNAN(%s)", nr, e2);
    const char* sum =
        loop_text(st, f, ev, text_printf("if (%s) { %s += %s; %s++; }", keep, a, ev, n));
    const char* loops = text_printf(
        "%sif (R_FINITE((double) %s)) %s /= %s; else { long double %s = 0.0; %s %s = %s; }\n"
        "if (R_FINITE((double) %s)) { long double %s = 0.0; %s %s += %s / %s; }\n",
        sum, a, a, n, t, loop_text(st, f, e2, text_printf("if (%s) %s += %s / %s;", na2, t, e2, n)),
        a, t, a, t, loop_text(st, f, e2, text_printf("if (%s) %s += (%s - %s);", na2, t, e2, a)), a,
        t, n);
    return scalar(TK_DBL,
                  text_printf("({ %s%s\n%s%s(double) %s; })", f->pre, init, loops, f->post, a));
  }
  default: { // min, max
    const char* cmp = rd == RD_MIN ? "<" : ">";
    if (ints) {
      kind  = TK_INT;
      init  = text_printf("%s int %s = 0, %s = 0, %s = 0;", init, a, x, c);
      body  = text_printf("if (!%s) { if (%s) { if (!%s) %s = 1; } else if (!%s || %s %s %s) { %s "
                           "= %s; %s = 1; } }",
                          x, na, nr, x, c, ev, cmp, a, a, ev, c);
      value = text_printf("(%s ? NA_INTEGER : %s ? %s : (_bad = 1, 0))", x, c, a);
    } else {
      init = text_printf("%s double %s = 0.0; int %s = 0;", init, a, c);
      body =
          text_printf("if (ISNAN(%s)) { if (!%s) { if (!R_IsNA(%s)) %s = %s; %s = 1; } } else if "
                      "(%s %s %s || !%s) { %s = %s; %s = 1; }",
                      ev, nr, a, a, ev, c, ev, cmp, a, c, a, ev, c);
      value = text_printf("(%s ? %s : (_bad = 1, 0.0))", c, a);
    }
  }
  }
  const char* loops = loop_text(st, f, ev, body);
  return scalar(kind, text_printf("({ %s%s\n%s%s%s; })", f->pre, init, loops, f->post, value));
}

// The reduction's accumulators, its loop(s) and its value, as a statement
// expression: ({ <pre> long double _a = 0; <loop: _a += e> <post> (double) _a; })
// narm: C text of na.rm (0 or 1), or nullptr for none.
static typed_value reduce(typed_state* st, int rd, const typed_fused* f,
                          const char* narm = nullptr) {
  if (narm != nullptr) return reduce_narm(st, rd, f, narm);
  bool ints = f->kind != TK_DBL;
  if ((rd == RD_ANY || rd == RD_ALL) && !ints) return refused(st); // R warns on coercion
  const char* a    = temp(st, "a");
  const char* x    = temp(st, "x"); // NA met, or a value set
  const char* c    = temp(st, "c");
  const char* ev   = temp(st, "e");
  const char* init = "";
  const char* body = "";
  const char* value;
  int kind = TK_DBL;
  st->n_fused++;
  // Over x[cond] the count is of the elements selected, counted in the
  // first loop (mean's later loops run after it).
  const char* count = f->len;
  if (f->filter != nullptr) count = temp(st, "cn");
  switch (rd) {
  case RD_SUM:
    if (ints) {
      // R's integer sum accumulates in 64 bits and gives a double when the
      // total leaves the int range (and warns near the end of 64 bits): a
      // partial sum beyond int every 1000 terms, or a total beyond it,
      // leaves the statement to R.
      kind  = TK_INT;
      init  = text_printf("int64_t %s = 0; int %s = 0, %s = 0;", a, x, c);
      body  = text_printf("if (!%s) { if (%s == NA_INTEGER) %s = 1; else { %s += %s; if (%s++ > "
                           "1000) { if (%s > INT_MAX || %s < -INT_MAX) _bad = 1; %s = 0; } } }",
                          x, ev, x, a, ev, c, a, a, c);
      value = text_printf("(%s ? NA_INTEGER : (%s > INT_MAX || %s < -INT_MAX) ? (_bad = 1, 0) : "
                          "(int) %s)",
                          x, a, a, a);
    } else {
      init  = text_printf("long double %s = 0.0;", a);
      body  = text_printf("%s += %s;", a, ev);
      value = text_printf("RC__vld(%s)", a);
    }
    break;
  case RD_PROD:
    init = text_printf("long double %s = 1.0; int %s = 0; (void) %s;", a, x, x);
    body = ints ? text_printf("if (!%s) { if (%s == NA_INTEGER) %s = 1; else %s *= %s; }", x, ev, x,
                              a, ev)
                : text_printf("%s *= %s;", a, ev);
    value = text_printf("(%s ? NA_REAL : RC__vld(%s))", x, a);
    break;
  case RD_MEAN:
    init  = text_printf("long double %s = 0.0; int %s = 0; (void) %s;", a, x, x);
    body  = ints ? text_printf("if (%s == NA_INTEGER) %s = 1; else %s += %s;", ev, x, a, ev)
                 : text_printf("%s += %s;", a, ev);
    value = ints ? text_printf("(%s ? NA_REAL : (double) (%s / %s))", x, a, count)
                 : text_printf("(double) %s", a);
    break;
  case RD_MIN:
  case RD_MAX: {
    const char* cmp = rd == RD_MIN ? "<" : ">";
    if (ints) {
      kind  = TK_INT;
      init  = text_printf("int %s = 0, %s = 0, %s = 0;", a, x, c);
      body  = text_printf("if (!%s) { if (%s == NA_INTEGER) %s = 1; else if (!%s || %s %s %s) { %s "
                           "= %s; %s = 1; } }",
                          x, ev, x, c, ev, cmp, a, a, ev, c);
      value = text_printf("(%s ? NA_INTEGER : %s ? %s : (_bad = 1, 0))", x, c, a);
    } else {
      // A NaN is kept unless NA comes; NA is kept.
      init = text_printf("double %s = 0.0; int %s = 0;", a, c);
      body =
          text_printf("if (ISNAN(%s)) { if (!R_IsNA(%s)) %s = %s; %s = 1; } else if (%s %s %s || "
                      "!%s) { %s = %s; %s = 1; }",
                      ev, a, a, ev, c, ev, cmp, a, c, a, ev, c);
      value = text_printf("(%s ? %s : (_bad = 1, 0.0))", c, a);
    }
    break;
  }
  case RD_ANY:
  case RD_ALL:
    kind = TK_LGL;
    init = text_printf("int %s = 0, %s = 0;", a, x);
    body = text_printf("{ int _l = RC__tlgli(%s); if (_l == %d) %s = 1; else if (_l == NA_LOGICAL) "
                       "%s = 1; }",
                       ev, rd == RD_ANY ? 1 : 0, a, x);
    value = rd == RD_ANY ? text_printf("(%s ? 1 : %s ? NA_LOGICAL : 0)", a, x)
                         : text_printf("(%s ? 0 : %s ? NA_LOGICAL : 1)", a, x);
    break;
  default: // length
    kind  = TK_INT;
    body  = text_printf("(void) %s;", ev);
    value = text_printf("(%s <= INT_MAX ? (int) %s : (_bad = 1, 0))", count, count);
  }
  if (f->filter != nullptr) {
    init = text_printf("R_xlen_t %s = 0; %s", count, init);
    body = text_printf("%s++; %s", count, body);
  }
  const char* loops = loop_text(st, f, ev, body);
  if (rd == RD_MEAN && !ints) {
    // R's second pass: the mean corrected by the mean residual; a sum
    // beyond double first sums the terms divided by n.
    const char* t  = temp(st, "t");
    const char* e2 = temp(st, "e");
    loops          = text_printf(
                 "%sif (R_FINITE((double) %s)) %s /= %s; else { long double %s = 0.0; %s %s = %s; }\n"
                          "if (R_FINITE((double) %s)) { long double %s = 0.0; %s %s += %s / %s; }\n",
                 loops, a, a, count, t, loop_text(st, f, e2, text_printf("%s += %s / %s;", t, e2, count)), a,
                 t, a, t, loop_text(st, f, e2, text_printf("%s += (%s - %s);", t, e2, a)), a, t, count);
  }
  return scalar(kind, text_printf("({ %s%s\n%s%s%s; })", f->pre, init, loops, f->post, value));
}

typed_value typed_vector_reduce_narm(typed_state* st, SEXP e, const typed_value& v,
                                     const char* narm) {
  int rd = reduction_of(e);
  if (rd < 0 || rd > RD_MAX) return refused(st);
  if (v.kind == TK_NONE) return none();
  const typed_fused* f = operand(st, v);
  if (f == nullptr) return none();
  return reduce(st, rd, f, narm);
}

static typed_value reduction_call(typed_state* st, SEXP e, int rd) {
  if (Rf_length(e) != 2) return refused(st);
  typed_value v = typed_expr(st, CADR(e));
  if (st->fail || v.kind == TK_NONE) return none();
  if (v.kind == TK_STR) return refused(st);
  if (rd == RD_LENGTH && !v.vec)
    return scalar(TK_INT, text_printf("({ %s _t = %s; (void) _t; 1; })", c_type(v.kind), v.text));
  const typed_fused* f = operand(st, v, true);
  if (f == nullptr) return none();
  return reduce(st, rd, f);
}

typed_value typed_vector_extreme(typed_state* st, const typed_value& a, bool is_max) {
  const typed_fused* f = operand(st, a, true);
  if (f == nullptr) return none();
  return reduce(st, is_max ? RD_MAX : RD_MIN, f);
}

static const char* const VECTOR_FORMS[] = {"ifelse", "pmin",       "pmax",      "sum",
                                           "prod",   "mean",       "any",       "all",
                                           "rev",    "as.integer", "as.double", "as.numeric"};

bool typed_vector_form(SEXP e) {
  for (const char* name : VECTOR_FORMS)
    if (typed_is_call(e, name)) return true;
  return false;
}

int typed_vector_form_names(const char** out, int max) {
  int n = 0;
  for (const char* name : VECTOR_FORMS)
    if (n < max) out[n++] = name;
  return n;
}

typed_value typed_vector_call(typed_state* st, SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return refused(st);
  if (typed_is_call(e, "ifelse")) return if_else(st, e);
  if (typed_is_call(e, "pmin") || typed_is_call(e, "pmax"))
    return parallel(st, e, typed_is_call(e, "pmax"));
  if (typed_is_call(e, "rev")) return reversed(st, e);
  if (typed_is_call(e, "as.integer")) return conversion(st, e, true);
  if (typed_is_call(e, "as.double") || typed_is_call(e, "as.numeric"))
    return conversion(st, e, false);
  int rd = reduction_of(e);
  if (rd < 0 || rd == RD_MIN || rd == RD_MAX) return refused(st);
  return reduction_call(st, e, rd);
}
