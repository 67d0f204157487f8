// Positions of vector and matrix elements from index arithmetic: an index
// `i + 1L`, `i + 1`, `1 + i` or `i - 1` over an integer local is turned
// into a position on integers (RC__tposo), without R's integer overflow
// check or a trip through a double. The check of the position stays, so an
// NA, an overflow or a position out of range goes back to R as before.
//
// The loop facts: in `for (i in seq_along(x))`, i runs over 1..length(x)
// as it was when the loop started. While nothing in the body can assign i
// or x, nor run R code (which could rebind either through the frame), x[i]
// is always inside x and is read without a check.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cmath>
#include <cstring>

// The largest offset taken: v + off then fits in 64 bits with room, and a
// double holds every such sum exactly, so both R's integer and double sums
// give the same position as the 64-bit one (or none).
constexpr double OFFSET_MAX = 1073741824.0; // 2^30

// A whole number literal, as an offset; false for anything else.
static bool literal_offset(SEXP e, int* off) {
  if ((TYPEOF(e) != INTSXP && TYPEOF(e) != REALSXP) || ATTRIB(e) != R_NilValue || XLENGTH(e) != 1)
    return false;
  double d;
  if (TYPEOF(e) == INTSXP) {
    if (INTEGER(e)[0] == NA_INTEGER) return false;
    d = INTEGER(e)[0];
  } else if (TYPEOF(e) == REALSXP) {
    d = REAL(e)[0];
    if (!std::isfinite(d) || d != std::floor(d)) return false;
  } else {
    return false;
  }
  if (std::fabs(d) > OFFSET_MAX) return false;
  *off = (int)d;
  return true;
}

// Whether text reads _vN itself (not _vN0 or _vN1).
static bool reads_local(const char* text, int n) {
  const char* name = text_printf("_v%d", n);
  size_t len       = strlen(name);
  for (const char* p = strstr(text, name); p != nullptr; p = strstr(p + 1, name))
    if (p[len] < '0' || p[len] > '9') return true;
  return false;
}

// The C text of the local in v + off as read in i's text, or nullptr when
// i is not that sum as written (a hoisted or converted value is not).
static const char* offset_base(typed_state* st, const typed_value& i, int* off) {
  SEXP e = i.node;
  if (e == nullptr || i.flag != nullptr || i.vec || (i.kind != TK_INT && i.kind != TK_DBL))
    return nullptr;
  bool plus = typed_is_call_n(e, "+", 2), minus = typed_is_call_n(e, "-", 2);
  if (!plus && !minus) return nullptr;
  if (strncmp(i.text, "RC__tiarith(", 12) != 0 && strncmp(i.text, "rc_real_op(", 11) != 0)
    return nullptr;
  SEXP sym = CADR(e), lit = CADDR(e);
  if (plus && TYPEOF(sym) != SYMSXP) std::swap(sym, lit);
  if (TYPEOF(sym) != SYMSXP || !literal_offset(lit, off)) return nullptr;
  int n = typed_find(st, sym);
  if (n < 0) return nullptr;
  const typed_name* name = &st->names[n];
  if (name->kind != TK_INT || name->vec || name->mixed || !reads_local(i.text, n)) return nullptr;
  if (minus) *off = -*off;
  // The read of a local that may be unset sets _bad, as its own read does.
  const char* guarded = text_printf("((_s%d & 1) ? _v%d : (_bad = 1, _v%d))", n, n, n);
  return strstr(i.text, guarded) != nullptr ? guarded : text_printf("_v%d", n);
}

// How deep the body is walked; a deeper body is taken to change anything.
constexpr int WALK_MAX_DEPTH = 200;

// The name an assignment's target assigns: the innermost of x[i][j] <- v.
static SEXP target_name(SEXP target) {
  for (int k = 0; TYPEOF(target) == LANGSXP && k < WALK_MAX_DEPTH; k++) target = CADR(target);
  return target;
}

static bool is_assignment(SEXP e) {
  return typed_is_call(e, "<-") || typed_is_call(e, "=") || typed_is_call(e, "<<-") ||
         typed_is_call(e, "->") || typed_is_call(e, "->>");
}

// Whether e may assign a or b or run R code.
static bool may_change(SEXP e, SEXP a, SEXP b, int depth) {
  if (depth > WALK_MAX_DEPTH) return true;
  if (TYPEOF(e) != LANGSXP) return false;
  if (typed_is_r_call(e) || TYPEOF(CAR(e)) != SYMSXP) return true;
  if (is_assignment(e) && Rf_length(e) >= 2) {
    SEXP n = target_name(CADR(e));
    if (TYPEOF(n) != SYMSXP || n == a || n == b) return true;
  }
  if (typed_is_call(e, "for") && Rf_length(e) >= 2 && (CADR(e) == a || CADR(e) == b)) return true;
  for (SEXP p = CDR(e); p != R_NilValue; p = CDR(p))
    if (may_change(CAR(p), a, b, depth + 1)) return true;
  return false;
}

int typed_range_enter(typed_state* st, SEXP seq, SEXP body, int v) {
  if (!typed_is_call_n(seq, "seq_along", 1) || TAG(CDR(seq)) != R_NilValue ||
      TYPEOF(CADR(seq)) != SYMSXP || st->n_ranges == TYPED_MAX_DEPTH)
    return 0;
  int x = typed_find(st, CADR(seq));
  if (x < 0 || v < 0 || !st->names[x].vec || st->names[x].kind == TK_STR ||
      st->names[v].kind != TK_INT || st->names[v].mixed ||
      may_change(body, st->names[v].sym, st->names[x].sym, 0))
    return 0;
  st->range_var[st->n_ranges] = v;
  st->range_vec[st->n_ranges] = x;
  st->n_ranges++;
  return 1;
}

void typed_range_leave(typed_state* st, int entered) { st->n_ranges -= entered; }

// Whether i is the variable of a loop proven inside the vector whose
// length len names.
static bool proven_inside(typed_state* st, const typed_value& i, const char* len) {
  if (i.node == nullptr || TYPEOF(i.node) != SYMSXP || i.kind != TK_INT || i.flag != nullptr)
    return false;
  for (int k = st->n_ranges - 1; k >= 0; k--) {
    int v = st->range_var[k];
    if (st->names[v].sym == i.node && !strcmp(i.text, text_printf("_v%d", v)) &&
        !strcmp(len, text_printf("_n%d", st->range_vec[k])))
      return true;
  }
  return false;
}

const char* typed_position(typed_state* st, const typed_value& i, const char* len, bool* proven) {
  if (proven != nullptr && proven_inside(st, i, len)) {
    *proven = true;
    return text_printf("(R_xlen_t) %s - 1", i.text);
  }
  int off          = 0;
  const char* base = offset_base(st, i, &off);
  if (base != nullptr) return text_printf("RC__tposo(%s, %d, %s, &_bad)", base, off, len);
  return text_printf("%s(%s, %s, &_bad)", i.kind == TK_DBL ? "RC__tposd" : "RC__tposi", i.text,
                     len);
}
