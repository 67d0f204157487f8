/* Per-pass costs of kiln's runtime entries, and the accumulation kernel
 * written in the generated shape and in the shapes that would replace it.
 * Built against the runtime (basis.c); shapes.R activates it through
 * kiln_setup, as the driver does for a unit. */
#include "basis.c"
MAKE_MATH1_FN(sqrt)

/* A loop of n passes around STMT, reclaiming each pass as generated loops do. */
#define PASSES(n, STMT)                       \
    do {                                      \
        int mark_ = RC__top(), n_passes = (n); \
        for (int k = 0; k < n_passes; k++) {  \
            STMT;                             \
            RC__unwind(mark_);                \
        }                                     \
    } while (0)

/* Only the reclaim: RC__unwind of an empty pass. */
SEXP s_unwind(SEXP n_) { PASSES(asInteger(n_), (void) 0); return R_NilValue; }

/* Three RC__keep pushes (the loop variable and two locals) and the reclaim. */
SEXP s_keep3(SEXP n_, SEXP v)
{
    PASSES(asInteger(n_), (RC__keep(v), RC__keep(v), RC__keep(v)));
    return R_NilValue;
}

/* The loop variable: RC__seqelt of a double sequence. */
SEXP s_seqelt(SEXP n_, SEXP seq)
{
    PASSES(asInteger(n_), RC__seqelt(seq, k)); /* seq is at least n long */
    return R_NilValue;
}

/* One scalar double operation: RC__ar2(PLUSOP, a, b). */
SEXP s_ar2(SEXP n_, SEXP a, SEXP b) { PASSES(asInteger(n_), RC__ar2(PLUSOP, a, b)); return R_NilValue; }

/* One math call on a scalar: RC_sqrt(a). */
SEXP s_sqrt(SEXP n_, SEXP a) { PASSES(asInteger(n_), RC_sqrt(a)); return R_NilValue; }

/* A constant written inside the loop: ScalarReal(0.000001). */
SEXP s_constant(SEXP n_) { PASSES(asInteger(n_), ScalarReal(0.000001)); return R_NilValue; }

/* x[i] through the runtime's index entry. */
SEXP s_index(SEXP n_, SEXP x, SEXP i) { PASSES(asInteger(n_), RC__index(x, i)); return R_NilValue; }

/* A call through R the way the runtime makes it: a fresh call each pass. */
SEXP s_call_r(SEXP n_, SEXP fun, SEXP a)
{
    PASSES(asInteger(n_), rc_call_r(fun, R_NilValue, 1, &a));
    return R_NilValue;
}

/* The accumulation kernel as generated today (with the entry trampoline's
 * reclaim around it). */
static SEXP acc_generated(SEXP x)
{
    SEXP _sym_s = ScalarReal(0.000000);
    SEXP _is1 = RC__forseq(x);
    SEXP _sym_i = R_NilValue;
    int _ii1 = 0, _il1 = LENGTH(_is1);
    int _ip1 = RC__top();
    while (_ii1 < _il1) {
        _sym_i = RC__seqelt(_is1, _ii1);
        SEXP _l2 = RC__ar2(TIMESOP, _sym_i, _sym_i);
        SEXP _l3 = RC__ar2(PLUSOP, _sym_s, _l2);
        _sym_s = _l3;
        RC__unwind(_ip1);
        RC__keep(_sym_i);
        RC__keep(_sym_s);
        _ii1++;
    }
    return _sym_s;
}

SEXP s_acc_generated(SEXP x)
{
    int mark = RC__top();
    SEXP r = acc_generated(x);
    RC__unwind(mark);
    return r;
}

/* Type-specialised but boxed: the translator knows both operands are plain
 * double scalars, so no checks or dispatch, only a fresh result per op. */
SEXP s_acc_typed_boxed(SEXP x)
{
    PROTECT_INDEX ps, pl;
    SEXP s = Rf_ScalarReal(0), l2 = R_NilValue;
    R_ProtectWithIndex(s, &ps);
    R_ProtectWithIndex(l2, &pl);
    const double *px = REAL(x);
    int n = LENGTH(x);
    for (int k = 0; k < n; k++) {
        double i = px[k];
        R_Reprotect(l2 = Rf_ScalarReal(i * i), pl);
        R_Reprotect(s = Rf_ScalarReal(REAL(s)[0] + REAL(l2)[0]), ps);
    }
    Rf_unprotect(2);
    return s;
}

/* Boxed and typed, but each variable and temporary keeps one box made before
 * the loop, overwritten in place (what byte-code does with an unshared
 * scalar): no allocation per pass. */
SEXP s_acc_inplace(SEXP x)
{
    SEXP s = Rf_protect(Rf_ScalarReal(0));
    SEXP i = Rf_protect(Rf_ScalarReal(0));
    SEXP l2 = Rf_protect(Rf_ScalarReal(0));
    const double *px = REAL(x);
    int n = LENGTH(x);
    for (int k = 0; k < n; k++) {
        REAL(i)[0] = px[k];
        REAL(l2)[0] = REAL(i)[0] * REAL(i)[0];
        REAL(s)[0] = REAL(s)[0] + REAL(l2)[0];
    }
    Rf_unprotect(3);
    return s;
}

/* Unboxed double locals: what a typed translator would write; the value is
 * boxed once, at the end. */
SEXP s_acc_unboxed(SEXP x)
{
    const double *px = REAL(x);
    int n = LENGTH(x);
    double s = 0;
    for (int k = 0; k < n; k++) {
        double i = px[k];
        s = s + i * i;
    }
    return Rf_ScalarReal(s);
}

/* sqrt(x * x + 1) * 2 through the runtime, as generated. */
SEXP s_vec_generated(SEXP x)
{
    int mark = RC__top();
    SEXP _l1 = RC__ar2(TIMESOP, x, x);
    SEXP _l2 = RC__ar2(PLUSOP, _l1, ScalarReal(1.000000));
    SEXP _l3 = RC_sqrt(_l2);
    SEXP _l4 = RC__ar2(TIMESOP, _l3, ScalarReal(2.000000));
    RC__unwind(mark);
    return _l4;
}

/* The same four passes over memory, each a plain loop on raw pointers with a
 * scalar operand hoisted, as R's own arithmetic writes them. */
SEXP s_vec_plain_passes(SEXP x)
{
    R_xlen_t n = XLENGTH(x);
    const double *px = REAL(x);
    SEXP a = Rf_protect(Rf_allocVector(REALSXP, n));
    double *pa = REAL(a);
    for (R_xlen_t i = 0; i < n; i++) pa[i] = px[i] * px[i];
    SEXP b = Rf_protect(Rf_allocVector(REALSXP, n));
    double *pb = REAL(b);
    for (R_xlen_t i = 0; i < n; i++) pb[i] = pa[i] + 1.0;
    SEXP c = Rf_protect(Rf_allocVector(REALSXP, n));
    double *pc = REAL(c);
    for (R_xlen_t i = 0; i < n; i++) pc[i] = sqrt(pb[i]);
    SEXP d = Rf_protect(Rf_allocVector(REALSXP, n));
    double *pd = REAL(d);
    for (R_xlen_t i = 0; i < n; i++) pd[i] = pc[i] * 2.0;
    Rf_unprotect(4);
    return d;
}

/* The four passes again, but the first result's storage is reused by the
 * three later ones (it is a temporary nobody else sees), as R does. */
SEXP s_vec_reuse_passes(SEXP x)
{
    R_xlen_t n = XLENGTH(x);
    const double *px = REAL(x);
    SEXP a = Rf_allocVector(REALSXP, n);
    double *pa = REAL(a);
    for (R_xlen_t i = 0; i < n; i++) pa[i] = px[i] * px[i];
    for (R_xlen_t i = 0; i < n; i++) pa[i] = pa[i] + 1.0;
    for (R_xlen_t i = 0; i < n; i++) pa[i] = sqrt(pa[i]);
    for (R_xlen_t i = 0; i < n; i++) pa[i] = pa[i] * 2.0;
    return a;
}

/* Only the runtime's sqrt over a vector (element access through
 * rc_real_at), and a plain loop doing the same. */
SEXP s_vec_sqrt_runtime(SEXP x)
{
    int mark = RC__top();
    SEXP r = RC_sqrt(x);
    RC__unwind(mark);
    return r;
}

SEXP s_vec_sqrt_plain(SEXP x)
{
    R_xlen_t n = XLENGTH(x);
    const double *px = REAL(x);
    SEXP r = Rf_allocVector(REALSXP, n);
    double *pr = REAL(r);
    for (R_xlen_t i = 0; i < n; i++) pr[i] = sqrt(px[i]);
    return r;
}

/* Only the runtime's x * x on two vectors of the same length. */
SEXP s_vec_times_runtime(SEXP x)
{
    int mark = RC__top();
    SEXP r = RC__ar2(TIMESOP, x, x);
    RC__unwind(mark);
    return r;
}

SEXP s_vec_times_plain(SEXP x)
{
    R_xlen_t n = XLENGTH(x);
    const double *px = REAL(x);
    SEXP r = Rf_allocVector(REALSXP, n);
    double *pr = REAL(r);
    for (R_xlen_t i = 0; i < n; i++) pr[i] = px[i] * px[i];
    return r;
}
