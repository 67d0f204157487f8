// Statements of typed code. Each statement is numbered (a point) with its
// path from the body; it runs its operands' effects first, in R's order
// (its pre), computes into C temporaries, checks _bad, and only then
// assigns, so a statement that goes back to R has changed nothing but what
// its effects did, whose values R is given.
#include "core/text_format.h"
#include "typed/typed_slice.h"
#include "typed/typed_state.h"
#include <cstdarg>
#include <cstring>

void typed_emit(typed_state* st, const char* format, ...) {
  if (!st->emitting || st->fail) return;
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  st->body = chunk_append(st->body, text);
}

int typed_new_point(typed_state* st) {
  if (!st->emitting) return 0;
  if (st->n_points == TYPED_MAX_POINTS) {
    typed_give_up(st);
    return 0;
  }
  typed_point* p = &st->points[st->n_points];
  p->node        = R_NilValue;
  p->depth       = st->path_len;
  p->path        = (int*)R_alloc(st->path_len + 1, sizeof(int));
  memcpy(p->path, st->path, st->path_len * sizeof(int));
  p->nloops = st->loop_depth;
  p->loops  = (int*)R_alloc(st->loop_depth + 1, sizeof(int));
  memcpy(p->loops, st->loop_stack, st->loop_depth * sizeof(int));
  return st->n_points++;
}

const char* typed_fallback(int point) {
  return text_printf("{ _point = %d; goto _fallback; }", point);
}

static void child(typed_state* st, SEXP s, int index, bool tail) {
  if (st->path_len == TYPED_MAX_DEPTH) {
    typed_give_up(st);
    return;
  }
  st->path[st->path_len++] = index;
  typed_stmt(st, s, tail);
  st->path_len--;
}

static bool* assigned_copy(typed_state* st) {
  bool* copy = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  memcpy(copy, st->assigned, st->n_names * sizeof(bool));
  return copy;
}

static void assigned_restore(typed_state* st, const bool* from) {
  memcpy(st->assigned, from, st->n_names * sizeof(bool));
}

static int* nulled_copy(typed_state* st) {
  int* copy = (int*)R_alloc(st->n_names + 1, sizeof(int));
  memcpy(copy, st->nulled, st->n_names * sizeof(int));
  return copy;
}

// After a loop, the names assigned before it; a name some for loop inside
// it walked may be NULL (a loop over nothing), on any way out of the loop.
static void loop_end(typed_state* st, const bool* before, const int* nulled) {
  assigned_restore(st, before);
  for (int i = 0; i < st->n_names; i++)
    if (st->nulled[i] != nulled[i]) st->assigned[i] = false;
}

static void tail_null(typed_state* st, bool visible) {
  typed_emit(st, "_ret = R_NilValue; _vis = %d; goto _done;\n", visible ? 1 : 0);
}

// For statements translated in other files (typed_switch.cpp).
void typed_child(typed_state* st, SEXP s, int index, bool tail) { child(st, s, index, tail); }
bool* typed_assigned_copy(typed_state* st) { return assigned_copy(st); }
void typed_assigned_restore(typed_state* st, const bool* from) { assigned_restore(st, from); }
void typed_tail_null(typed_state* st, bool visible) { tail_null(st, visible); }

static const char* c_ptr_type(int kind) { return typed_c_type(kind); }
static const char* c_data(int kind) {
  return kind == TK_DBL   ? "REAL"
         : kind == TK_INT ? "INTEGER"
         : kind == TK_STR ? "RC__tstrp"
                          : "LOGICAL";
}

// x <- v for a scalar, x <- numeric(n) for a vector:
//   { double _t = v; if (_bad) <fallback>; _v3 = _t; _s3 = 1; }
static void assign_name(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  if (typed_field_holder(st, typed_find(st, target)))
    return typed_list_bind(st, target, rhs, point, tail);
  typed_value v = typed_codes_form(st, target, rhs)         ? typed_codes_value(st, rhs)
                  : typed_const_vector_form(st, rhs)        ? typed_const_vector(st, rhs)
                  : typed_vector_site_form(st, target, rhs) ? typed_vector_site_value(st, rhs)
                                                            : typed_expr(st, rhs);
  int i         = typed_find(st, target);
  if (i >= 0 && !st->names[i].vec) typed_site_hint(st, v, st->names[i].kind, st->names[i].kind);
  if (st->fail || i < 0) return typed_refuse(st);
  if ((v.dimnames && v.dimnames->one_named) ||
      (v.vec && v.name >= 0 && st->names[v.name].one_named))
    st->names[i].one_named = true;
  if (v.flag != nullptr)
    typed_learn_mixed(st, i);
  else
    typed_learn(st, i, v.kind, v.vec, v.mat);
  if (!st->emitting || st->fail) return;
  if (st->names[i].mixed) {
    // A mixed name takes the value as a double and its kind as the flag:
    //   { double _t = v; int _tf = <flag>; if (_bad) <fallback>; _v3 = _t; _t3 = _tf; _s3 = 1; }
    typed_emit(st,
               "{ double _t = %s; int _tf = %s; if (_bad) %s\n_v%d = _t; _t%d = _tf; _s%d = 1;\n",
               typed_convert(v, TK_DBL), typed_flag(v), typed_fallback(point), i, i, i);
    if (tail) typed_emit(st, "_ret = RC__tboxm(_t, _tf); _vis = 0; goto _done;\n");
    typed_emit(st, "}\n");
  } else if (v.fused != nullptr) {
    typed_vector_assign(st, i, v, point, tail);
  } else if (v.vec && v.name >= 0) {
    // y <- x: both names hold one vector, which neither may change in place.
    int j = v.name;
    typed_emit(st, "{ if (!(_s%d & 1)) %s\n", j, typed_fallback(point));
    if (i != j && st->names[j].mat) typed_emit(st, "_nr%d = _nr%d; _nc%d = _nc%d;\n", i, j, i, j);
    if (i != j)
      typed_emit(st,
                 "REPROTECT(_x%d = _x%d, _pi%d); _p%d = _p%d; _n%d = _n%d; _s%d = 1; _o%d = 0; "
                 "_o%d = 0;\n",
                 i, j, i, i, j, i, j, i, i, j);
    if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
    typed_emit(st, "}\n");
  } else if (v.vec && v.mat) {
    // matrix(v, nrow, ncol):
    //   { R_xlen_t _nr = .., _nc = ..; int _fv = v; if (_bad) <fallback>; <allocate, fill> }
    typed_emit(st, "{ R_xlen_t _nr = %s; R_xlen_t _nc = %s; %s _fv = %s;\n", v.text, v.cols,
               typed_c_type(v.kind), v.fill);
    typed_emit(st, "if (_bad || (double) _nr * (double) _nc > INT_MAX%s) %s\n",
               v.dimnames ? text_printf(" || !%s", v.dimnames->check) : "", typed_fallback(point));
    typed_emit(
        st, "REPROTECT(_x%d = Rf_allocMatrix(%s, (int) _nr, (int) _nc), _pi%d); _p%d = %s(_x%d);\n",
        i, typed_constructor_type(v.kind), i, i, c_data(v.kind), i);
    typed_emit(st, "_n%d = _nr * _nc; _nr%d = _nr; _nc%d = _nc; _s%d = 1; _o%d = 1;\n", i, i, i, i,
               i);
    typed_emit(st, "for (R_xlen_t _q = 0; _q < _n%d; _q++) _p%d[_q] = _fv;\n", i, i);
    if (v.dimnames) typed_emit(st, "%s\n", typed_dimnames_set(v.dimnames, i));
    if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
    typed_emit(st, "}\n");
  } else if (v.vec &&
             (v.fill == TYPED_SPLIT || v.fill == TYPED_RANGE || v.fill == TYPED_R_VECTOR)) {
    // strsplit(s, "")[[1]], seq_len(n): a new vector, the name's own; R's
    // value of a base call (typed_vector_site.cpp) is copied at its first write.
    typed_emit(st, "{ SEXP _sp = %s; if (_bad) %s\n", v.text, typed_fallback(point));
    typed_emit(st,
               "REPROTECT(_x%d = _sp, _pi%d); _p%d = %s(_x%d); _n%d = XLENGTH(_x%d); _s%d = 1; "
               "_o%d = %d;\n",
               i, i, i, c_data(v.kind), i, i, i, i, i, v.fill == TYPED_R_VECTOR ? 0 : 1);
    if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
    typed_emit(st, "}\n");
  } else if (v.vec && v.fill != nullptr) {
    // rep(v, n): { R_xlen_t _len = ..; double _fv = v; if (_bad) <fallback>; <allocate, fill> }
    typed_emit(st, "{ R_xlen_t _len = %s; %s _fv = %s; if (_bad) %s\n", v.text,
               typed_c_type(v.kind), v.fill, typed_fallback(point));
    typed_emit(st,
               "REPROTECT(_x%d = RC__alloc_result(%s, _len), _pi%d); _p%d = %s(_x%d); _n%d = _len; "
               "_s%d = 1; _o%d = 1;\n",
               i, typed_constructor_type(v.kind), i, i, c_data(v.kind), i, i, i, i);
    typed_emit(st, "for (R_xlen_t _q = 0; _q < _len; _q++) _p%d[_q] = _fv;\n", i);
    if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
    typed_emit(st, "}\n");
  } else if (v.vec) {
    typed_emit(st, "{ R_xlen_t _len = %s; if (_bad) %s\n", v.text, typed_fallback(point));
    typed_emit(st,
               "REPROTECT(_x%d = RC__tzeros(%s, _len), _pi%d); _p%d = %s(_x%d); _n%d = _len; _s%d "
               "= 1; _o%d = 1;\n",
               i, typed_constructor_type(v.kind), i, i, c_data(v.kind), i, i, i, i);
    if (tail) typed_emit(st, "_ret = _x%d; _vis = 0; goto _done;\n", i);
    typed_emit(st, "}\n");
  } else {
    typed_emit(st, "{ %s _t = %s; if (_bad) %s\n_v%d = _t; _s%d = 1;\n", typed_c_type(v.kind),
               v.text, typed_fallback(point), i, i);
    // The name's slot keeps a string the body made while _vN holds it.
    if (v.kind == TK_STR) typed_emit(st, "SET_VECTOR_ELT(_strs, %d, _t);\n", i);
    if (tail) typed_emit(st, "_ret = %s; _vis = 0; goto _done;\n", typed_box(v.kind, "_t"));
    typed_emit(st, "}\n");
  }
  st->assigned[i] = true;
}

// x[i] <- v and x[[i]] <- v on a typed vector, in place when the vector is
// the name's own (_oN); a formal, or a vector two names hold, is copied at
// its first write, as R would (the caller's vector never changes):
//   { R_xlen_t _k = RC__tposd(i, _n2, &_bad); double _t = v; if (_bad) <fallback>;
//     if (!_o2) { <copy> } _p2[_k] = _t; }
static void assign_element(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  SEXP name = CADR(target);
  int i     = TYPEOF(name) == SYMSXP ? typed_find(st, name) : -1;
  int nargs = Rf_length(target);
  if (i < 0 || (nargs != 3 && nargs != 4)) return typed_refuse(st);
  for (SEXP a = CDDR(target); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return typed_refuse(st);
  if (typed_matrix_slice_form(target))
    return typed_matrix_slice_assign(st, target, rhs, point, tail);
  if (typed_slice_store_form(target)) return typed_slice_store(st, target, rhs, point, tail);
  typed_name* n = &st->names[i];
  // R evaluates the value first, then the vector (forcing a formal), then
  // the positions. Not when the store is the function's value: that is the
  // value itself.
  st->store_rhs = tail ? nullptr : rhs;
  typed_value v = typed_expr(st, rhs);
  st->store_rhs = nullptr;
  typed_read_name(st, i);
  const char* mark = st->pre;
  typed_value k    = typed_not_logical(st, typed_expr(st, CADDR(target)));
  v                = typed_hoist_before(st, v, mark);
  mark             = st->pre;
  typed_value c    = nargs == 4 ? typed_not_logical(st, typed_expr(st, CADDDR(target))) : k;
  if (nargs == 4) k = typed_hoist_before(st, k, mark);
  typed_site_hint(st, k, TK_INT, TK_DBL);
  typed_site_hint(st, c, TK_INT, TK_DBL);
  if (n->vec) typed_site_hint(st, v, TK_LGL, n->kind);
  if (st->fail) return;
  if (n->kind == TK_NONE || k.kind == TK_NONE || c.kind == TK_NONE || v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (!n->vec || k.vec || c.vec || v.vec || k.kind == TK_LGL || c.kind == TK_LGL ||
      k.kind == TK_STR || c.kind == TK_STR || (nargs == 4 && !n->mat))
    return typed_refuse(st);
  if (!st->emitting) return;
  if ((v.kind > n->kind && v.flag == nullptr) || (n->kind == TK_STR) != (v.kind == TK_STR)) {
    // The vector would change type: always R's.
    typed_emit(st, "%s\n", typed_fallback(point));
    return;
  }
  typed_value conv = v;
  conv.text        = typed_convert(v, n->kind);
  // A mixed value, held once, goes into a vector of a lower kind only
  // while its flag says the vector keeps its type:
  //   { double _m = v; ... int _t = ({ if ((<flag>) > 2) _bad = 1; RC__tint(_m); }); ... }
  const char* held = "";
  if (v.flag != nullptr) {
    held      = text_printf("double _m = %s; ", v.text);
    conv.text = n->kind == TK_DBL
                    ? "_m"
                    : text_printf("({ if ((%s) > %d) _bad = 1; RC__tint(_m); })", v.flag, n->kind);
  }
  // A vector (not a matrix, nor strings) grows past its end as R's does.
  bool grows       = nargs == 3 && !n->mat && n->kind != TK_STR;
  const char* kpos = k.kind == TK_DBL ? "RC__tgposd" : "RC__tgposi";
  if (nargs == 4)
    typed_emit(st, "{ R_xlen_t _k = %s; _k += _nr%d * %s; ",
               typed_position(st, k, text_printf("_nr%d", i)), i,
               typed_position(st, c, text_printf("_nc%d", i)));
  else if (grows)
    typed_emit(st, "{ R_xlen_t _k = %s(%s, _n%d, &_bad); ", kpos, k.text, i);
  else
    typed_emit(st, "{ R_xlen_t _k = %s; ", typed_position(st, k, text_printf("_n%d", i)));
  typed_emit(st, "%s%s _t = %s; if (_bad) %s\n", held, c_ptr_type(n->kind), conv.text,
             typed_fallback(point));
  if (grows)
    typed_emit(st, "if (_k >= _n%d) { %s} else ", i, typed_grow_text(st, i, "_k + 1", point));
  typed_emit(st,
             "if (!_o%d) { REPROTECT(_x%d = Rf_duplicate(_x%d), _pi%d); _p%d = %s(_x%d); _s%d = 1; "
             "_o%d = 1; }\n",
             i, i, i, i, i, c_data(n->kind), i, i, i);
  if (n->kind == TK_STR)
    typed_emit(st, "SET_STRING_ELT(_x%d, _k, _t);\n", i);
  else
    typed_emit(st, "_p%d[_k] = _t;\n", i);
  if (tail)
    typed_emit(st, "_ret = %s; _vis = 0; goto _done;\n",
               v.flag != nullptr
                   ? typed_box_value(v, "_m")
                   : typed_box(v.kind, v.kind == TK_STR ? "_t" : typed_convert(v, v.kind)));
  typed_emit(st, "}\n");
}

void typed_assign_target(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  if (TYPEOF(target) == SYMSXP) return assign_name(st, target, rhs, point, tail);
  if (typed_is_call(target, "[") || typed_is_call(target, "[["))
    return assign_element(st, target, rhs, point, tail);
  typed_refuse(st);
}

static void assignment(typed_state* st, SEXP s, int point, bool tail) {
  SEXP target = CADR(s);
  if (typed_is_chain(s)) return typed_chain(st, s, point, tail);
  if (typed_is_growth(s)) return typed_growth(st, s, point, tail);
  if (TYPEOF(target) == SYMSXP) return assign_name(st, target, CADDR(s), point, tail);
  if (typed_field_store_form(st, target))
    return typed_field_store(st, target, CADDR(s), point, tail);
  if (typed_list_store_form(st, target, CADDR(s)))
    return typed_list_store(st, target, CADDR(s), point, tail);
  if (typed_column_store_form(st, target))
    return typed_column_store(st, target, CADDR(s), point, tail);
  if (typed_is_call(target, "[") || typed_is_call(target, "[["))
    return assign_element(st, target, CADDR(s), point, tail);
  typed_refuse(st);
}

// The test of if and while, as an int that is 0 or 1.
static const char* test_text(typed_state* st, SEXP cond) {
  typed_value c = typed_expr(st, cond);
  typed_site_hint(st, c, TK_LGL, TK_DBL);
  if (c.vec || c.kind == TK_STR) typed_refuse(st);
  if (c.kind == TK_NONE || c.kind == TK_STR) {
    if (st->emitting) typed_refuse(st);
    return "0";
  }
  const char* l = c.kind == TK_DBL ? text_printf("RC__tlgld(%s)", c.text)
                                   : text_printf("RC__tlgli(%s)", c.text);
  return text_printf("RC__ttest(%s, &_bad)", l);
}

//   { int _c = <test>; if (_bad) <fallback>; if (_c) { ... } else { ... } }
static void if_stmt(typed_state* st, SEXP s, int point, bool tail) {
  int n = Rf_length(s);
  if (n != 3 && n != 4) return typed_refuse(st);
  const char* test = test_text(st, CADR(s));
  typed_emit(st, "{ int _c = %s; if (_bad) %s\nif (_c) {\n", test, typed_fallback(point));
  bool* before    = assigned_copy(st);
  bool uncond     = st->loop_uncond;
  st->loop_uncond = false;
  child(st, CADDR(s), 3, tail);
  bool* after_then = assigned_copy(st);
  assigned_restore(st, before);
  typed_emit(st, "} else {\n");
  if (n == 4)
    child(st, CADDDR(s), 4, tail);
  else if (tail)
    tail_null(st, false);
  st->loop_uncond = uncond;
  for (int i = 0; i < st->n_names; i++) st->assigned[i] = st->assigned[i] && after_then[i];
  typed_emit(st, "}\n}\n");
}

// The sequence of a for loop: its kind (TL_RANGE or TL_VECTOR), the kind
// of its elements, and the C that sets the loop's count _cJ (and _fJ, _stJ
// or _qJ, _qpJ).
struct loop_seq {
  int loop_kind;
  int kind;
  const char* setup;
};

// The arguments of seq(from, to, by) in that order, untagged or tagged
// with their own names; nullptr if the call has another shape.
static bool seq_arguments(SEXP call, SEXP* args, int n) {
  static const char* const NAMES[] = {"from", "to", "by"};
  int k                            = 0;
  for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a), k++) {
    if (k == n) return false;
    if (TAG(a) != R_NilValue && strcmp(CHAR(PRINTNAME(TAG(a))), NAMES[k])) return false;
    args[k] = CAR(a);
  }
  return k == n;
}

// seq(n) and seq(from, to) count as 1L:n and from:to do; seq(from, to, by)
// is made as R makes it (RC__tseq_by) and looped over as a vector, which
// the way back can resume. R's errors and its early returns (from or to
// alone) go back to R at the for statement, before anything ran.
static loop_seq seq_sequence(typed_state* st, SEXP seq, int j) {
  loop_seq none = {TL_RANGE, TK_NONE, ""};
  SEXP args[3];
  int n = Rf_length(seq) - 1;
  if (n < 1 || n > 3 || !seq_arguments(seq, args, n)) {
    typed_refuse(st);
    return none;
  }
  typed_value v[3];
  bool ints = true;
  for (int k = 0; k < n; k++) {
    v[k] = typed_expr(st, args[k]);
    // A mixed value's type decides seq()'s type: R's.
    if (v[k].vec || v[k].kind == TK_STR || v[k].flag != nullptr || (n < 3 && v[k].kind == TK_LGL))
      typed_refuse(st);
    if (v[k].kind == TK_NONE) return none;
    ints = ints && v[k].kind != TK_DBL;
  }
  if (n < 3)
    return loop_seq{TL_RANGE, TK_INT,
                    text_printf("_c%d = RC__tcolon(%s, %s, &_f%d, &_st%d, &_bad);", j,
                                n == 1 ? "1.0" : typed_convert(v[0], TK_DBL),
                                typed_convert(v[n - 1], TK_DBL), j, j)};
  if (st->emitting) st->loop_made[j] = true;
  int kind = ints ? TK_INT : TK_DBL;
  return loop_seq{TL_VECTOR, kind,
                  text_printf("REPROTECT(_q%d = RC__tseq_by(%s, %s, %s, %d, &_bad), _qi%d); "
                              "_qp%d = (const %s*) DATAPTR(_q%d); _c%d = XLENGTH(_q%d);",
                              j, typed_convert(v[0], TK_DBL), typed_convert(v[1], TK_DBL),
                              typed_convert(v[2], TK_DBL), ints ? 1 : 0, j, j,
                              kind == TK_INT ? "int" : "double", j, j, j)};
}

static loop_seq sequence(typed_state* st, SEXP seq, int j) {
  loop_seq none = {TL_RANGE, TK_NONE, ""};
  if (typed_is_call(seq, "seq")) return seq_sequence(st, seq, j);
  if (typed_range_drop_first(seq)) {
    loop_seq q = sequence(st, typed_range_inner(seq), j);
    if (q.loop_kind != TL_RANGE) typed_refuse(st);
    q.setup = text_printf("%s%s", q.setup, typed_range_drop_first_setup(j));
    return q;
  }
  if (typed_slice_sequence_form(seq)) {
    int kind          = TK_NONE;
    const char* setup = typed_slice_sequence(st, seq, j, &kind);
    return setup == nullptr ? none : loop_seq{TL_VECTOR, kind, setup};
  }
  if (typed_selection_sequence_form(seq)) {
    int kind          = TK_NONE;
    const char* setup = typed_selection_sequence(st, seq, j, &kind);
    return setup == nullptr ? none : loop_seq{TL_VECTOR, kind, setup};
  }
  if (typed_string_split_form(st, seq)) {
    const char* setup = typed_string_split(st, seq, j);
    return setup == nullptr ? none : loop_seq{TL_VECTOR, TK_STR, setup};
  }
  if (TYPEOF(seq) == SYMSXP) {
    typed_value x = typed_expr(st, seq);
    if (x.kind == TK_NONE) return none;
    if (!x.vec) {
      typed_refuse(st);
      return none;
    }
    // The loop walks the vector x held when it started, as R's for does:
    // its own protected reference, and x no longer written in place (an
    // element store copies it first, a new value replaces only x's).
    st->names[x.name].seq_only = true;
    int i                      = x.name;
    if (st->emitting) st->loop_made[j] = true;
    return loop_seq{TL_VECTOR, x.kind,
                    text_printf("if (!(_s%d & 1)) _bad = 1; REPROTECT(_q%d = _x%d, _qi%d); "
                                "_qp%d = _p%d; _c%d = _n%d; _o%d = 0;",
                                i, j, i, j, j, i, j, i, i)};
  }
  if (typed_is_call_n(seq, "seq_len", 1) && TAG(CDR(seq)) == R_NilValue) {
    typed_value n = typed_not_logical(st, typed_expr(st, CADR(seq)));
    typed_site_hint(st, n, TK_INT, TK_DBL);
    if (n.vec || n.kind == TK_LGL || n.kind == TK_STR) typed_refuse(st);
    if (n.kind == TK_NONE) return none;
    return loop_seq{TL_RANGE, TK_INT,
                    text_printf("_c%d = %s(%s, &_bad); _f%d = 1; _st%d = 1;", j,
                                n.kind == TK_DBL ? "RC__tlend" : "RC__tleni", n.text, j, j)};
  }
  if (typed_is_call_n(seq, "seq_along", 1) && TAG(CDR(seq)) == R_NilValue &&
      TYPEOF(CADR(seq)) == SYMSXP) {
    const char* boxed = typed_boxed_length(st, CADR(seq), j);
    if (boxed != nullptr) return loop_seq{TL_RANGE, TK_INT, boxed};
    typed_value x = typed_expr(st, CADR(seq));
    if (x.kind == TK_NONE) return none;
    int i = typed_find(st, CADR(seq));
    const char* len =
        x.vec ? text_printf("((_s%d & 1) && _n%d <= INT_MAX ? _n%d : (_bad = 1, 0))", i, i, i)
              : text_printf("((_s%d & 1) ? 1 : (_bad = 1, 0))", i);
    return loop_seq{TL_RANGE, TK_INT, text_printf("_c%d = %s; _f%d = 1; _st%d = 1;", j, len, j, j)};
  }
  if (typed_is_call_n(seq, ":", 2)) {
    typed_value a = typed_not_logical(st, typed_expr(st, CADR(seq)));
    typed_value b = typed_not_logical(st, typed_expr(st, CADDR(seq)));
    typed_site_hint(st, a, TK_INT, TK_DBL);
    typed_site_hint(st, b, TK_INT, TK_DBL);
    if (a.vec || b.vec || a.kind == TK_LGL || b.kind == TK_LGL || a.kind == TK_STR ||
        b.kind == TK_STR)
      typed_refuse(st);
    if (a.kind == TK_NONE || b.kind == TK_NONE) return none;
    return loop_seq{TL_RANGE, TK_INT,
                    text_printf("_c%d = RC__tcolon(%s, %s, &_f%d, &_st%d, &_bad);", j,
                                typed_convert(a, TK_DBL), typed_convert(b, TK_DBL), j, j)};
  }
  int kind          = TK_NONE;
  const char* setup = typed_boxed_sequence(st, seq, j, &kind);
  if (setup != nullptr) {
    if (st->emitting) st->loop_made[j] = true;
    return loop_seq{TL_VECTOR, kind, setup};
  }
  typed_refuse(st);
  return none;
}

static void enter_loop(typed_state* st, int j, int kind) {
  st->loop_stack[st->loop_depth] = j;
  st->loop_kind[st->loop_depth]  = kind;
  st->loop_depth++;
  if (st->emitting) st->loop_kinds[j] = kind;
}

static int new_loop(typed_state* st) {
  if (st->n_loops == TYPED_MAX_POINTS || st->loop_depth == TYPED_MAX_DEPTH) {
    typed_give_up(st);
    return 0;
  }
  return st->n_loops++;
}

//   <setup>; if (_bad) <fallback>; if (_cJ == 0) _sV = 2;
//   for (_kJ = 0; _kJ < _cJ; _kJ++) { RC__ttick(); _vV = <element>; _sV = 1; <body> }
static void for_stmt(typed_state* st, SEXP s, int point, bool tail) {
  SEXP var = CADR(s);
  if (TYPEOF(var) != SYMSXP || Rf_length(s) != 4) return typed_refuse(st);
  int v      = typed_find(st, var);
  int j      = new_loop(st);
  loop_seq q = sequence(st, CADDR(s), j);
  if (st->fail) return;
  typed_learn(st, v, q.kind, false, false);
  if (st->emitting && st->names[v].kind == TK_NONE) return typed_refuse(st);
  if (st->emitting) st->loop_elem[j] = q.kind;
  typed_emit(st, "{ %s if (_bad) %s\nif (_c%d == 0) _s%d = 2;\n", q.setup, typed_fallback(point), j,
             v);
  const char* element = q.loop_kind == TL_RANGE ? text_printf("_f%d + (int) _k%d * _st%d", j, j, j)
                        : st->loop_slice[j]     ? text_printf("_qp%d[_k%d * _st%d]", j, j, j)
                                                : text_printf("_qp%d[_k%d]", j, j);
  // A mixed variable holds the element as a double, of the sequence's kind.
  const char* flag = "";
  if (st->names[v].mixed) {
    if (q.kind != TK_DBL) element = text_printf("RC__tdbl(%s)", element);
    flag = text_printf(" _t%d = %d;", v, q.kind);
  }
  typed_emit(st, "for (_k%d = 0; _k%d < _c%d; _k%d++) {\nRC__ttick();\n_v%d = %s; _s%d = 1;%s\n", j,
             j, j, j, v, element, v, flag);
  bool* before    = assigned_copy(st);
  int* nulled     = nulled_copy(st);
  st->assigned[v] = true;
  enter_loop(st, j, q.loop_kind);
  bool uncond     = st->loop_uncond;
  st->loop_uncond = true;
  int ranged      = typed_range_enter(st, CADDR(s), CADDDR(s), v);
  child(st, CADDDR(s), 4, false);
  typed_range_leave(st, ranged);
  st->loop_uncond = uncond;
  st->loop_depth--;
  loop_end(st, before, nulled);
  // After a loop over nothing the variable is NULL, as R leaves it: a read
  // checks its state and goes back to R then.
  st->nulled[v]++;
  st->assigned[v] = false;
  st->typed_loops++;
  typed_emit(st, "}\n}\n");
  if (tail) tail_null(st, false);
}

//   for (;;) { RC__ttick(); int _c = <test>; if (_bad) <fallback>; if (!_c) break; <body> }
static void while_stmt(typed_state* st, SEXP s, int point, bool tail, bool is_repeat) {
  if (Rf_length(s) != (is_repeat ? 2 : 3)) return typed_refuse(st);
  int j = new_loop(st);
  typed_emit(st, "for (;;) {\nRC__ttick();\n");
  if (!is_repeat) {
    // The test's effects run at every test, before it.
    const char* outer = st->pre;
    const char* reset = st->resets;
    st->pre = st->resets = "";
    st->loop_head        = true;
    const char* test     = test_text(st, CADR(s));
    st->loop_head        = false;
    typed_emit(st, "{ %s%s int _c = %s; if (_bad) %s\nif (!_c) break; }\n", st->resets, st->pre,
               test, typed_fallback(point));
    st->pre    = outer;
    st->resets = reset;
  }
  bool* before = assigned_copy(st);
  int* nulled  = nulled_copy(st);
  enter_loop(st, j, TL_WHILE);
  bool uncond     = st->loop_uncond;
  st->loop_uncond = true;
  child(st, is_repeat ? CADR(s) : CADDR(s), is_repeat ? 2 : 3, false);
  st->loop_uncond = uncond;
  st->loop_depth--;
  loop_end(st, before, nulled);
  st->typed_loops++;
  typed_emit(st, "}\n");
  if (tail) tail_null(st, false);
}

// The formal a value the lowering marks as a bare name reads, when this
// read may be the one that forces it; else -1.
static int first_read_formal(typed_state* st, SEXP e) {
  if (!typed_is_call_n(e, "(", 1) || TYPEOF(CADR(e)) != SYMSXP ||
      TYPEOF(Rf_getAttrib(e, Rf_install("kiln.source"))) != SYMSXP)
    return -1;
  int i = typed_find(st, CADR(e));
  return i >= 0 && st->names[i].formal && !st->assigned[i] ? i : -1;
}

// A value as the function's: a scalar boxed, a vector name as it is. A
// formal's promise forced by this read leaves R's visibility as its code
// left it (`invisible(v)` as the argument of `function(x) x`), and a value
// of another kind than the signature's is the function's value as it is,
// with no way back to R, which would see the promise forced and visible
// (_f is NULL for a vector too long to copy out of its compact form; the
// promise, forced, gives it again). The read's own force then finds it
// forced.
static void return_value(typed_state* st, SEXP e, int point) {
  if (typed_held_value_form(st, e)) return typed_held_return(st, e, point);
  int formal       = first_read_formal(st, e);
  bool forced_here = formal >= 0;
  if (!forced_here && typed_scalar_c_form(st, e)) return typed_scalar_c_return(st, e, point);
  if (forced_here && st->emitting)
    st->pre = text_printf(
        "%sR_Visible = TRUE;\n%s", st->pre,
        typed_force_or(st, formal,
                       text_printf("{ if (!_bad) { _vis = R_Visible; _ret = _f != NULL ? _f : "
                                   "Rf_eval(_sym[%d], _rho); goto _done; } _bad = 1; }",
                                   formal)));
  const char* vis = forced_here ? "R_Visible" : "1";
  typed_value v   = typed_expr(st, e);
  if (st->fail) return;
  if (v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (v.fused != nullptr) return typed_vector_return(st, v, point, true);
  if (v.vec) {
    if (v.name < 0) return typed_refuse(st);
    typed_emit(st, "if (!(_s%d & 1)) %s\n_ret = _x%d; _vis = %s; goto _done;\n", v.name,
               typed_fallback(point), v.name, vis);
    return;
  }
  // A call's value is as visible as the call left it, through return() too.
  typed_emit(st, "{ %s _t = %s; if (_bad) %s\n_ret = %s; _vis = %s; goto _done; }\n",
             typed_c_type(v.kind), v.text, typed_fallback(point), typed_box_value(v, "_t"),
             v.site >= 0 ? "_cvis" : vis);
}

// An expression whose value is not used: computed for what R would signal.
static void expression_stmt(typed_state* st, SEXP e, int point) {
  if (typed_is_r_call(e)) typed_site_any(st, e);
  typed_value v = typed_expr(st, e);
  if (st->fail) return;
  if (v.kind == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    return;
  }
  if (v.fused != nullptr) return typed_vector_discard(st, v, point);
  if (v.vec) {
    if (v.name < 0) return typed_refuse(st);
    typed_emit(st, "if (!(_s%d & 1)) %s\n", v.name, typed_fallback(point));
    return;
  }
  typed_emit(st, "{ %s _t = %s; (void) _t; if (_bad) %s }\n", typed_c_type(v.kind), v.text,
             typed_fallback(point));
}

static void block(typed_state* st, SEXP s, bool tail) {
  int index = 2;
  if (CDR(s) == R_NilValue && tail) tail_null(st, true);
  for (SEXP a = CDR(s); a != R_NilValue && !st->fail; a = CDR(a), index++)
    child(st, CAR(a), index, tail && CDR(a) == R_NilValue);
}

static bool is_loop(SEXP s) {
  return typed_is_call(s, "for") || typed_is_call(s, "while") || typed_is_call(s, "repeat");
}

// `name <- function(...) ...` with the body compiled by the lowering: the
// closure is made (one body for all) and bound in rho, where the R code
// that calls it finds it:
//   RC__tliteral(_lit[0], _rho);
// A name typed code also holds, or the function's value, stays R's.
static void literal_stmt(typed_state* st, SEXP s, bool tail) {
  if (tail || typed_find(st, CADR(s)) >= 0) return typed_refuse(st);
  int k = 0;
  while (k < st->n_literals && st->literals[k] != s) k++;
  if (k == st->n_literals) {
    if (k == TYPED_MAX_LITERALS) return typed_refuse(st);
    st->literals[st->n_literals++] = s;
  }
  typed_emit(st, "%sRC__tliteral(_lit[%d], _rho);\n", typed_fields_stale(st), k);
}

static void statement(typed_state* st, SEXP s, int point, bool tail) {
  if (s == R_NilValue || (typed_is_call_n(s, "(", 1) && CADR(s) == R_NilValue)) {
    if (tail) tail_null(st, true);
  } else if (typed_is_literal_assignment(s)) {
    literal_stmt(st, s, tail);
  } else if (typed_is_call(s, "<-") || typed_is_call(s, "=")) {
    if (Rf_length(s) != 3)
      typed_refuse(st);
    else
      assignment(st, s, point, tail);
  } else if (typed_is_call(s, "if")) {
    if_stmt(st, s, point, tail);
  } else if (typed_switch_form(s)) {
    typed_switch_stmt(st, s, point, tail);
  } else if (typed_is_call(s, "for")) {
    for_stmt(st, s, point, tail);
  } else if (typed_is_call(s, "while")) {
    while_stmt(st, s, point, tail, false);
  } else if (typed_is_call(s, "repeat")) {
    while_stmt(st, s, point, tail, true);
  } else if (typed_is_call_n(s, "break", 0) || typed_is_call_n(s, "next", 0)) {
    if (st->loop_depth == 0) typed_refuse(st);
    typed_emit(st, "%s\n", typed_is_call(s, "break") ? "break;" : "continue;");
  } else if (typed_is_call(s, "return")) {
    if (Rf_length(s) == 1) {
      typed_emit(st, "_ret = R_NilValue; _vis = 1; goto _done;\n");
    } else if (Rf_length(s) == 2 && TAG(CDR(s)) == R_NilValue) {
      return_value(st, CADR(s), point);
    } else {
      typed_refuse(st);
    }
  } else if (tail) {
    return_value(st, s, point);
  } else {
    expression_stmt(st, s, point);
  }
}

// The state before a statement that typed code does not run itself.
static void soft_restore(typed_state* st, const bool* assigned, int loops, text_chunk* outer) {
  st->fail    = false;
  st->why_set = false;
  st->why     = nullptr;
  assigned_restore(st, assigned);
  st->typed_loops = loops;
  if (st->emitting) st->body = outer;
}

// A statement outside the typed subset that R cannot run inside typed
// code (typed_boxed_ok) goes back to R whenever it is
// reached: the rest of the function is then R's. That is worth it for a
// statement run at most once (a check that stops, the value built at the
// end) or under an if; a loop, or a statement every pass of a loop would
// reach, leaves the whole body generic.
static void soft_fallback(typed_state* st, SEXP s, int point, const bool* assigned, int loops,
                          text_chunk* outer) {
  if (is_loop(s) || st->loop_uncond) {
    typed_why(st, "a statement typed code does not run, reached at every pass of a loop");
    return typed_give_up(st);
  }
  soft_restore(st, assigned, loops, outer);
  if (st->emitting) st->point_soft[point] = true;
  typed_emit(st, "%s\n", typed_fallback(point));
}

void typed_stmt(typed_state* st, SEXP s, bool tail) {
  if (st->fail) return;
  if (++st->depth > TYPED_MAX_DEPTH) {
    typed_give_up(st);
    st->depth--;
    return;
  }
  if (typed_is_call(s, "{")) {
    block(st, s, tail);
    st->depth--;
    return;
  }
  int point = typed_new_point(st);
  if (st->emitting) st->points[point].node = s;
  int saved_point       = st->cur_point;
  const char *saved_pre = st->pre, *saved_resets = st->resets;
  st->cur_point = point;
  st->pre = st->resets = "";
  text_chunk* outer    = st->body;
  text_chunk* head     = st->emitting ? chunk_new_document() : nullptr;
  if (st->emitting) st->body = head;
  bool* assigned = assigned_copy(st);
  int loops      = st->typed_loops;
  int saved_site = st->stmt_site;
  st->stmt_site  = -1;
  int saved_serial, saved_direct;
  typed_direct_statement(st, &saved_serial, &saved_direct);
  statement(st, s, point, tail);
  int site          = st->stmt_site;
  const char* pre   = st->pre;
  const char* reset = typed_direct_reset(st, point, st->resets, saved_serial, saved_direct);
  st->stmt_site     = saved_site;
  st->cur_point     = saved_point;
  st->pre           = saved_pre;
  st->resets        = saved_resets;
  if (st->emitting) st->point_site[point] = -1;
  if (st->fail && !st->hard) {
    // Its draws are R's now: none is made here.
    for (int d = 0; d < st->n_draws; d++)
      if (st->emitting && st->draw_point[d] == point) st->draw_point[d] = -1;
    if (typed_boxed_ok(st, s)) {
      soft_restore(st, assigned, loops, outer);
      typed_boxed_stmt(st, s, point, tail);
    } else {
      soft_fallback(st, s, point, assigned, loops, outer);
    }
  } else if (st->emitting && !st->fail) {
    // The call has not run in this pass until it runs, nor the draws been
    // made; then the statement's effects, in R's order, and the statement.
    if (site >= 0) {
      st->point_site[point] = site;
      reset                 = text_printf("_ran[%d] = 0; %s", site, reset);
    }
    if (*reset) outer = chunk_append(outer, text_printf("%s\n", reset));
    if (*pre) outer = chunk_append(outer, text_printf("{\n%s", pre));
    st->body = chunk_append(outer, chunk_flatten(head));
    if (*pre) st->body = chunk_append(st->body, "}\n");
  }
  st->depth--;
}
