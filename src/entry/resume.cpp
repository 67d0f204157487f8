// The way back from typed code, on kiln's side: a typed unit that hands a
// statement back to R calls kiln_resume (a C-callable), which finds the
// byte code of "the rest of the function from that statement" (built once
// a point by kiln:::typed_rest and kept in the unit's info) and runs it in
// the call's frame. What changes from one use to the next (where each loop
// around the statement is, whether a pass broke its loop, the values of the
// statement's effects that ran) is the use's own state, which the byte code
// asks for through kiln_resume_state: nothing is bound in the frame that R
// code does not bind itself.
//
// Uses nest as the C stack does (the rest may call a function that hands
// back in turn); each is on a list from the innermost out, and leaves it
// however the rest ends (a value, an error, return() from the function).
#include "entry/hand_backs.h"
#include <R_ext/Rdynload.h>
#include <climits>
#include <cstring>
#include <Rinternals.h>

// The uses in progress, innermost first: a pairlist of uses, each
// list(rho, positions, given, broken) with broken a logical per loop (and
// one more for a while loop's first test made an if). Every cell is
// protected by the frame of the kiln_resume that made it.
static SEXP uses = R_NilValue;

enum { USE_RHO, USE_POSITIONS, USE_VALUE, USE_BROKEN, USE_SIZE };

// What the byte code asks (kiln:::resume_state), as R/typed_resume.R numbers it.
enum { OP_BREAK = 1, OP_MORE = 2, OP_LEFT = 3, OP_VALUE = 4, OP_BROKEN = 5 };

// The given effects of a statement are a list with one slot per effect
// (NULL when it did not run, else list(type, k, value, visible)).
enum { GIVEN_TYPE, GIVEN_K, GIVEN_VALUE, GIVEN_VISIBLE };
constexpr int MAX_SHAPE = 256;

// What the rest's code depends on in given: which effects ran and whether
// each value was visible, one letter a slot ('-' not run, 'v', 'i'); ""
// for no given effects. Their values are fetched at run time.
static SEXP given_shape(SEXP given) {
  char shape[MAX_SHAPE + 1];
  R_xlen_t n = given == R_NilValue ? 0 : XLENGTH(given);
  if (given != R_NilValue && TYPEOF(given) != VECSXP)
    Rf_error("internal error: given effects are not a list (%s:%d)", __FILE__, __LINE__);
  if (n > MAX_SHAPE)
    Rf_error("internal error: %d given effects (%s:%d)", (int)n, __FILE__, __LINE__);
  for (R_xlen_t i = 0; i < n; i++) {
    SEXP g = VECTOR_ELT(given, i);
    if (g == R_NilValue)
      shape[i] = '-';
    else if (TYPEOF(g) != VECSXP || XLENGTH(g) <= GIVEN_VISIBLE)
      Rf_error("internal error: a given effect is malformed (%s:%d)", __FILE__, __LINE__);
    else
      shape[i] = Rf_asLogical(VECTOR_ELT(g, GIVEN_VISIBLE)) == TRUE ? 'v' : 'i';
  }
  shape[n] = '\0';
  return Rf_mkChar(shape);
}

// The rest of the point as byte code: kept in the info's list of rests, a
// list a point of list(environment, shape, code), one for each shape of
// given effects met (see given_shape), built by kiln:::typed_rest at its
// first use. It is compiled for the function's environment (which names
// are base functions it may inline), so a shape's code is made again for
// a function of another environment sharing the unit, in its place.
static SEXP rest_code(SEXP rho, int point, SEXP info, SEXP given) {
  SEXP rests = VECTOR_ELT(info, 5);
  if (TYPEOF(rests) != VECSXP || point < 0 || point >= XLENGTH(rests))
    Rf_error("internal error: no rest for point %d (%s:%d)", point, __FILE__, __LINE__);
  SEXP shape = PROTECT(given_shape(given));
  SEXP kept  = VECTOR_ELT(rests, point);
  R_xlen_t n = kept == R_NilValue ? 0 : XLENGTH(kept), slot = n;
  for (R_xlen_t i = 0; i < n; i++) {
    SEXP one = VECTOR_ELT(kept, i);
    if (STRING_ELT(VECTOR_ELT(one, 1), 0) != shape) continue;
    if (VECTOR_ELT(one, 0) == ENCLOS(rho)) {
      UNPROTECT(1);
      return VECTOR_ELT(one, 2);
    }
    slot = i;
  }
  SEXP ns   = PROTECT(R_FindNamespace(PROTECT(Rf_mkString("kiln"))));
  SEXP fun  = PROTECT(Rf_findVarInFrame(ns, Rf_install("typed_rest")));
  SEXP call = PROTECT(Rf_lang5(fun, PROTECT(Rf_ScalarInteger(point)), info, rho, given));
  SEXP code = PROTECT(Rf_eval(call, R_GlobalEnv));
  SEXP one  = PROTECT(Rf_allocVector(VECSXP, 3));
  SET_VECTOR_ELT(one, 0, ENCLOS(rho));
  SET_VECTOR_ELT(one, 1, Rf_ScalarString(shape));
  SET_VECTOR_ELT(one, 2, code);
  // typed_rest may have used the point in turn (a nested use): read the
  // kept list again.
  kept = VECTOR_ELT(rests, point);
  n    = kept == R_NilValue ? 0 : XLENGTH(kept);
  if (slot >= n) {
    SEXP grown = PROTECT(Rf_allocVector(VECSXP, n + 1));
    for (R_xlen_t i = 0; i < n; i++) SET_VECTOR_ELT(grown, i, VECTOR_ELT(kept, i));
    SET_VECTOR_ELT(rests, point, grown);
    UNPROTECT(1);
    kept = grown;
    slot = n;
  }
  SET_VECTOR_ELT(kept, slot, one);
  UNPROTECT(8);
  return code;
}

struct resume_run {
  SEXP code, rho;
  SEXP outer; // the list of uses before this one
  SEXP value;
};

static SEXP run_rest(void* data) {
  resume_run* run = static_cast<resume_run*>(data);
  run->value      = Rf_eval(run->code, run->rho);
  return run->value;
}

static void leave_use(void* data, Rboolean jump) {
  (void)jump;
  uses = static_cast<resume_run*>(data)->outer;
}

// R runs the rest of the function from the statement numbered point in
// rho; its value becomes the call's. Nothing is evaluated after the rest,
// so the visibility R's evaluator leaves is the rest's (the unit reads it). positions holds, for
// each loop around the statement (outermost first), where it is: c(pass,
// first, step, count) for a for loop over a range, list(pass, sequence) for
// one over a vector, NULL for while and repeat. given is NULL, or the
// statement's effects (see given_shape) when it has any.
// One more use of the point, counted in the info's 7th field, an integer
// vector that explain() reads: a counter, the one value kiln writes in place.
static void count_use(SEXP info, int point) {
  if (XLENGTH(info) < 7) return;
  SEXP counts = VECTOR_ELT(info, 6);
  if (TYPEOF(counts) == INTSXP && point >= 0 && point < XLENGTH(counts) &&
      INTEGER(counts)[point] < INT_MAX)
    INTEGER(counts)[point]++;
}

// Whether the point comes before the body's first loop (info$early): a
// version that goes back there at nearly every call did none of the work.
static bool early_point(SEXP info, int point) {
  SEXP names = Rf_getAttrib(info, R_NamesSymbol);
  for (R_xlen_t i = 0; TYPEOF(names) == STRSXP && i < XLENGTH(names); i++) {
    if (strcmp(CHAR(STRING_ELT(names, i)), "early") != 0) continue;
    SEXP early = VECTOR_ELT(info, i);
    return TYPEOF(early) == LGLSXP && point >= 0 && point < XLENGTH(early) &&
           LOGICAL(early)[point] == TRUE;
  }
  return false;
}

extern "C" SEXP kiln_resume(SEXP rho, int point, SEXP positions, SEXP info, SEXP given) {
  count_use(info, point);
  if (early_point(info, point)) kiln_handed_back = 1;
  SEXP code = PROTECT(rest_code(rho, point, info, given));
  resume_run run{code, rho, uses, R_NilValue};
  // Without loops or a value the rest asks nothing.
  if (XLENGTH(positions) == 0 && given == R_NilValue) {
    run_rest(&run);
    UNPROTECT(1);
    return run.value;
  }
  SEXP use = PROTECT(Rf_allocVector(VECSXP, USE_SIZE));
  SET_VECTOR_ELT(use, USE_RHO, rho);
  SET_VECTOR_ELT(use, USE_POSITIONS, positions);
  SET_VECTOR_ELT(use, USE_VALUE, given);
  SEXP broken = Rf_allocVector(LGLSXP, XLENGTH(positions) + 1);
  SET_VECTOR_ELT(use, USE_BROKEN, broken);
  for (R_xlen_t m = 0; m <= XLENGTH(positions); m++) LOGICAL(broken)[m] = 0;
  SEXP cell = PROTECT(Rf_cons(use, uses));
  SEXP cont = PROTECT(R_MakeUnwindCont());
  uses      = cell;
  R_UnwindProtect(run_rest, &run, leave_use, &run, cont);
  uses = run.outer;
  UNPROTECT(4);
  return run.value;
}

// The use the byte code evaluated in rho belongs to: the innermost of rho
// (a promise of the rest forced further in still finds its own), else the
// innermost.
static SEXP use_of(SEXP rho) {
  if (uses == R_NilValue) Rf_error("internal error: no way back in progress");
  for (SEXP cell = uses; cell != R_NilValue; cell = CDR(cell))
    if (VECTOR_ELT(CAR(cell), USE_RHO) == rho) return CAR(cell);
  return CAR(uses);
}

// The passes left of a for loop after pass k: a range as R's from:to
// makes it (compact), the rest of a vector copied; NULL when none is left.
static SEXP passes_left(SEXP pos) {
  if (TYPEOF(pos) == REALSXP) {
    double k = REAL(pos)[0], first = REAL(pos)[1], step = REAL(pos)[2], n = REAL(pos)[3];
    if (k + 2 > n) return R_NilValue;
    SEXP from = PROTECT(Rf_ScalarInteger((int)(first + step * (k + 1))));
    SEXP to   = PROTECT(Rf_ScalarInteger((int)(first + step * (n - 1))));
    SEXP call = PROTECT(Rf_lang3(Rf_install(":"), from, to));
    SEXP seq  = Rf_eval(call, R_BaseEnv);
    UNPROTECT(3);
    return seq;
  }
  R_xlen_t k = (R_xlen_t)REAL(VECTOR_ELT(pos, 0))[0];
  SEXP seq   = VECTOR_ELT(pos, 1);
  R_xlen_t n = XLENGTH(seq);
  if (k + 2 > n) return R_NilValue;
  SEXP left = PROTECT(Rf_allocVector(TYPEOF(seq), n - k - 1));
  for (R_xlen_t i = k + 1; i < n; i++) {
    switch (TYPEOF(seq)) {
    case STRSXP: SET_STRING_ELT(left, i - k - 1, STRING_ELT(seq, i)); break;
    case VECSXP: SET_VECTOR_ELT(left, i - k - 1, VECTOR_ELT(seq, i)); break;
    case REALSXP: REAL(left)[i - k - 1] = REAL(seq)[i]; break;
    case INTSXP: INTEGER(left)[i - k - 1] = INTEGER(seq)[i]; break;
    case LGLSXP: LOGICAL(left)[i - k - 1] = LOGICAL(seq)[i]; break;
    default: Rf_error("internal error: a loop over a %s", Rf_type2char(TYPEOF(seq)));
    }
  }
  UNPROTECT(1);
  return left;
}

// .External2(kiln_resume_state, op, loop): what the rest asks of its use.
extern "C" SEXP kiln_resume_state(SEXP call, SEXP op, SEXP args, SEXP rho) {
  (void)call;
  (void)op;
  args        = CDR(args);
  int what    = Rf_asInteger(CAR(args));
  int m       = Rf_asInteger(CADR(args)) - 1;
  SEXP use    = use_of(rho);
  SEXP pos    = VECTOR_ELT(use, USE_POSITIONS);
  SEXP broken = VECTOR_ELT(use, USE_BROKEN);
  if (what == OP_VALUE) {
    SEXP given = VECTOR_ELT(use, USE_VALUE);
    SEXP g =
        TYPEOF(given) == VECSXP && m >= 0 && m < XLENGTH(given) ? VECTOR_ELT(given, m) : R_NilValue;
    if (g == R_NilValue) Rf_error("internal error: no given value %d", m + 1);
    return VECTOR_ELT(g, GIVEN_VALUE);
  }
  // The loop after those around the statement: a while loop's first test.
  if (what == OP_BREAK || what == OP_BROKEN) {
    if (m < 0 || m >= XLENGTH(broken)) Rf_error("internal error: no loop %d to resume", m + 1);
    if (what == OP_BROKEN) return Rf_ScalarLogical(LOGICAL(broken)[m]);
    LOGICAL(broken)[m] = 1;
    return R_NilValue;
  }
  if (m < 0 || m >= XLENGTH(pos)) Rf_error("internal error: no loop %d to resume", m + 1);
  switch (what) {
  case OP_MORE: {
    SEXP p = VECTOR_ELT(pos, m);
    bool more;
    if (p == R_NilValue)
      more = true; // while and repeat test again
    else if (TYPEOF(p) == REALSXP)
      more = REAL(p)[0] + 2 <= REAL(p)[3];
    else
      more = REAL(VECTOR_ELT(p, 0))[0] + 2 <= (double)XLENGTH(VECTOR_ELT(p, 1));
    return Rf_ScalarLogical(!LOGICAL(broken)[m] && more);
  }
  case OP_LEFT: return passes_left(VECTOR_ELT(pos, m));
  }
  Rf_error("internal error: resume state %d", what);
}
