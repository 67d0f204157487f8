// A base function whose value is a vector, called through R and assigned
// to a local the body subscripts (`o <- order(x)`, `y <- cumsum(x)`, then
// `y[i]`): the local is a typed vector of R's value, read in place. Which
// kind R gives is known from the function (and, for the functions that keep
// their argument's kind, from the argument); a value of another kind or
// with attributes makes the statement R's, its call's value given, so the
// call runs once. The vector is R's, maybe another binding's too: typed code
// copies it before its first write, as it does a formal's.
//   { SEXP _sp = RC__tseqr(_ran[2] ? VECTOR_ELT(_cv, 2) : NULL, REALSXP, &_bad); ... }
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

const char TYPED_R_VECTOR[] = "r-vector";

static typed_value unknown() {
  return typed_value{TK_NONE, false, -1, "0", false, nullptr, nullptr};
}

// The base call a site runs, or NULL for a call of other code.
static SEXP base_call(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1))
    return Rf_getAttrib(e, Rf_install("kiln.base")) != R_NilValue ? CADR(e) : R_NilValue;
  return typed_is_r_call(e) ? e : R_NilValue;
}

// Base functions whose value is an integer vector without attributes when
// their arguments have none.
static const char* const INTEGER_VECTORS[] = {"order", "which", "tabulate", "sample", "sample.int"};
// ... a double vector.
static const char* const DOUBLE_VECTORS[] = {"cumprod", "runif",   "rnorm",    "rexp",
                                             "colSums", "rowSums", "colMeans", "rowMeans"};
// ... a vector of their first argument's kind (integer or double).
// (rev() is typed code's own.)
static const char* const KIND_KEEPING[] = {"cumsum", "cummax", "cummin", "sort",
                                           "unique", "diff",   "head",   "tail"};

static bool named(const char* name, const char* const* table, int n) {
  for (int k = 0; k < n; k++)
    if (!strcmp(table[k], name)) return true;
  return false;
}

// The kind of the first argument when it is a typed integer or double
// vector, else TK_NONE (a logical one's cumsum is an integer, its sort a
// logical: not followed).
static int argument_kind(typed_state* st, SEXP call) {
  if (CDR(call) == R_NilValue || TYPEOF(CADR(call)) != SYMSXP) return TK_NONE;
  int i = typed_find(st, CADR(call));
  if (i < 0 || !st->names[i].vec || st->names[i].mat) return TK_NONE;
  int kind = st->names[i].kind;
  return kind == TK_INT || kind == TK_DBL ? kind : TK_NONE;
}

// A draw of one number (runif(1), sample(n, 1) has its own typed code):
// an argument that is the constant 1.
static bool one_draw(SEXP call) {
  for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a)) {
    SEXP v = CAR(a);
    if ((TYPEOF(v) == REALSXP || TYPEOF(v) == INTSXP) && XLENGTH(v) == 1 &&
        (TYPEOF(v) == REALSXP ? REAL(v)[0] == 1.0 : INTEGER(v)[0] == 1))
      return true;
  }
  return false;
}

static int vector_kind(typed_state* st, SEXP call) {
  if (TYPEOF(call) != LANGSXP || TYPEOF(CAR(call)) != SYMSXP || one_draw(call)) return TK_NONE;
  const char* name = CHAR(PRINTNAME(CAR(call)));
  if (named(name, INTEGER_VECTORS, sizeof INTEGER_VECTORS / sizeof *INTEGER_VECTORS)) return TK_INT;
  if (named(name, DOUBLE_VECTORS, sizeof DOUBLE_VECTORS / sizeof *DOUBLE_VECTORS)) return TK_DBL;
  if (named(name, KIND_KEEPING, sizeof KIND_KEEPING / sizeof *KIND_KEEPING))
    return argument_kind(st, call);
  return TK_NONE;
}

bool typed_vector_site_form(typed_state* st, SEXP target, SEXP rhs) {
  if (TYPEOF(target) != SYMSXP) return false;
  int i = typed_find(st, target);
  if (i < 0 || st->names[i].formal || !st->names[i].indexed) return false;
  if (st->names[i].kind != TK_NONE && !st->names[i].vec) return false;
  SEXP call = base_call(rhs);
  return call != R_NilValue && vector_kind(st, call) != TK_NONE;
}

typed_value typed_vector_site_value(typed_state* st, SEXP rhs) {
  int kind = vector_kind(st, base_call(rhs));
  typed_site_any(st, rhs);
  typed_value r = typed_r_call(st, rhs);
  if (st->fail || r.site < 0 || kind == TK_NONE) return unknown();
  typed_value v{kind, true, -1, "0", false, nullptr, TYPED_R_VECTOR};
  v.site = r.site;
  v.text = text_printf("RC__tseqr(_ran[%d] ? VECTOR_ELT(_cv, %d) : NULL, %s, &_bad)", r.site,
                       r.site, typed_constructor_type(kind));
  return v;
}
