/* rc_typed.h: the scalar operations of typed versions. Values are C ints
   (logical and integer, NA as R's NA_INTEGER) and doubles; every operation
   gives R's answer or, where R would warn or raise an error, sets *bad and
   returns a harmless value: the typed code then hands the statement to R,
   which computes it again and signals what R signals. Included after
   basis.c, whose arithmetic it reuses. */
#ifndef KILN_RC_TYPED_H
#define KILN_RC_TYPED_H

/* ---- conversions ---- */

static inline double RC__tdbl(int x)
{
    return x == NA_INTEGER ? NA_REAL : (double) x;
}

/* The int a mixed scalar whose flag says integer or logical holds. */
static inline int RC__tint(double x)
{
    return ISNAN(x) ? NA_INTEGER : (int) x;
}

/* A mixed scalar as R's value: flag 1 logical, 2 integer, 3 double. */
static inline SEXP RC__tboxm(double x, int flag)
{
    if (flag == 3) return Rf_ScalarReal(x);
    if (flag == 2) return Rf_ScalarInteger(RC__tint(x));
    return Rf_ScalarLogical(RC__tint(x));
}

/* ---- arithmetic: integer operands (logical ones are integers here) ---- */

static inline int RC__tiarith(int op, int x, int y, int *bad)
{
    int overflow = 0;
    int z = rc_int_op(op, x, y, &overflow);
    if (overflow) *bad = 1;
    return z;
}

/* x %/% y for integers: NA for NA or a zero divisor. */
static inline int RC__tidiv(int x, int y)
{
    if (x == NA_INTEGER || y == NA_INTEGER || y == 0) return NA_INTEGER;
    return (int) floor((double) x / (double) y);
}

static inline int RC__tineg(int x)
{
    return x == NA_INTEGER ? NA_INTEGER : -x;
}

static inline int RC__tiabs(int x)
{
    return x == NA_INTEGER ? NA_INTEGER : abs(x);
}

/* ---- arithmetic: double operands ---- */

/* x %% y, where a quotient too large for any accuracy (R warns) is R's. */
#define RC__T2_53 9007199254740992.0 /* 2^53: doubles below it hold integers exactly */

static inline double RC__tfmod(double x, double y, int *bad)
{
    /* Whole numbers below 2^53 (loop counters, Collatz steps): R's
       long-double steps give the exact remainder, so integers do too. */
    if (fabs(x) < RC__T2_53 && fabs(y) < RC__T2_53 && y != 0 && x == (double) (int64_t) x &&
        y == (double) (int64_t) y) {
        int64_t a = (int64_t) x, b = (int64_t) y, r = a % b;
        if (r != 0 && ((r < 0) != (b < 0))) r += b;
        return (double) r;
    }
    double q = x / y;
    if (y != 0.0 && R_FINITE(q) && fabs(q) > RC__Q_1_EPS &&
        !(fabs(y) > RC__Q_1_EPS && R_FINITE(x) && fabs(x) <= fabs(y))) {
        *bad = 1;
        return 0.0;
    }
    return rc_fmod(x, y);
}

/* x %/% y for doubles, as R computes it. */
static inline double RC__tfdiv(double x, double y)
{
    double q = x / y;
    if (y == 0.0 || fabs(q) * DBL_EPSILON > 1 || !R_FINITE(q)) return q;
    if (fabs(q) < 1) return (q < 0) ? -1 : (((x < 0 && y > 0) || (x > 0 && y < 0)) ? -1 : 0);
    long double tmp = (long double) x - floor(q) * (long double) y;
    return (double) (floor(q) + floorl(tmp / y));
}

/* ---- math: NaN from a non-NaN argument is R's "NaNs produced" ---- */

static inline double RC__tmath(double r, double x, int *bad)
{
    if (ISNAN(r)) {
        if (ISNAN(x)) return x; /* NA stays NA, NaN NaN */
        *bad = 1;
    }
    return r;
}

/* log(x) as R's: -Inf at 0, NaN below. */
static inline double RC__tlog(double x)
{
    return x > 0 ? log(x) : x == 0 ? R_NegInf : R_NaN;
}

/* ---- max and min of scalars: NA before NaN before numbers; on a tie the
   first argument's value (max(-0, 0) is -0) ---- */

static inline double RC__textd(double a, double b, int is_max)
{
    if (ISNAN(a) || ISNAN(b)) {
        if (R_IsNA(a) || R_IsNA(b)) return NA_REAL;
        return ISNAN(a) ? a : b;
    }
    return (is_max ? b > a : b < a) ? b : a;
}

static inline int RC__texti(int a, int b, int is_max)
{
    if (a == NA_INTEGER || b == NA_INTEGER) return NA_INTEGER;
    return (is_max ? b > a : b < a) ? b : a;
}

/* ---- comparisons and logic: results are logical (NA_LOGICAL) ---- */

static inline int RC__tcmpd(int op, double a, double b)
{
    return rc_cmp_real(op, a, b);
}

static inline int RC__tcmpi(int op, int a, int b)
{
    return rc_cmp_int(op, a, b);
}

/* A scalar as R's logical: NA stays NA, a double NaN is NA. */
static inline int RC__tlgli(int x)
{
    return x == NA_INTEGER ? NA_LOGICAL : x != 0;
}

static inline int RC__tlgld(double x)
{
    return ISNAN(x) ? NA_LOGICAL : x != 0;
}

static inline int RC__tnot(int l)
{
    return l == NA_LOGICAL ? NA_LOGICAL : !l;
}

/* x & y and x | y of logicals (both evaluated, as R does). */
static inline int RC__tand(int x, int y)
{
    if (x == 0 || y == 0) return 0;
    if (x == NA_LOGICAL || y == NA_LOGICAL) return NA_LOGICAL;
    return 1;
}

static inline int RC__tor(int x, int y)
{
    if (x == 1 || y == 1) return 1;
    if (x == NA_LOGICAL || y == NA_LOGICAL) return NA_LOGICAL;
    return 0;
}

/* The label of the way back to R. Marked cold for GCC: every check jumps
   there, and without the mark GCC keeps a double that is live on those
   jumps in memory for the whole function, so a loop's accumulator pays a
   store and a load each pass (index_sqrt ran at 1.7x its hand C). */
#if defined(__GNUC__) && !defined(__clang__)
#define RC__TBACK_LABEL __attribute__((cold, unused))
#else
#define RC__TBACK_LABEL __attribute__((unused))
#endif

/* How many times this unit's code may have let R code run: before every
   call of R code, forced formal and way back (RC__trng_put) and at each
   look for an interrupt, whose event handlers are R's. A check of the
   frame that holds until R code runs keeps its answer while the count
   stays (rc_tinline.h). Only a unit with such checks (RC__TINLINE_UNIT,
   defined before basis.c) counts: the others' code stays as it was. */
#ifdef RC__TINLINE_UNIT
static unsigned long long rc_r_runs = 0;
#define RC__R_MAY_RUN() (rc_r_runs++)
#else
#define RC__R_MAY_RUN() ((void) 0)
#endif

/* The interrupt check of a typed loop pass, on the function's own counter. */
#define RC__ttick()                                                                      \
    do {                                                                                 \
        if ((++_ticks & RC__TICK_MASK) == 0) { RC__R_MAY_RUN(); R_CheckUserInterrupt(); } \
    } while (0)

/* The test of if and while: NA (R's error) is R's. */
static inline int RC__ttest(int l, int *bad)
{
    if (l == NA_LOGICAL) {
        *bad = 1;
        return 0;
    }
    return l;
}

/* ---- indexing: 0-based positions within [0, n), else R's ---- */

static inline R_xlen_t RC__tposi(int i, R_xlen_t n, int *bad)
{
    if (i == NA_INTEGER || i < 1 || (R_xlen_t) i > n) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i - 1;
}

/* The position of v + off, v an integer and off a whole number the body
   wrote (|off| <= 2^30): summed in 64 bits, so the sum never overflows and
   needs no double. NA, a sum outside int and a position out of range are
   bad, as R's integer sum (NA with a warning) or double sum would make
   them through RC__tposi or RC__tposd. */
static inline R_xlen_t RC__tposo(int v, int off, R_xlen_t n, int *bad)
{
    long long i = (long long) v + off;
    if (v == NA_INTEGER || i < 1 || i > (long long) n) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i - 1;
}

static inline R_xlen_t RC__tposd(double i, R_xlen_t n, int *bad)
{
    if (!(i >= 1 && i < (double) n + 1)) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i - 1;
}

/* Element reads that stay inside the vector when the position is bad. */
static inline double RC__tgetd(const double *p, R_xlen_t k, int bad)
{
    return bad ? 0.0 : p[k];
}

static inline int RC__tgeti(const int *p, R_xlen_t k, int bad)
{
    return bad ? 0 : p[k];
}

/* ---- lengths of new vectors and loop counts ---- */

/* numeric(n) and friends: a bad length (R's error) is R's. */
static inline R_xlen_t RC__tleni(int n, int *bad)
{
    if (n == NA_INTEGER || n < 0) {
        *bad = 1;
        return 0;
    }
    return n;
}

static inline R_xlen_t RC__tlend(double n, int *bad)
{
    if (!R_FINITE(n) || n < 0 || n > INT_MAX) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) n;
}

/* from:to with an integer result: *first, *step and the count; anything
   else (NA, a double sequence, a sequence beyond int) is R's. */
static inline R_xlen_t RC__tcolon(double from, double to, int *first, int *step, int *bad)
{
    if (ISNAN(from) || ISNAN(to) || fabs(to - from) >= INT_MAX) {
        *bad = 1;
        return 0;
    }
    R_xlen_t n = (R_xlen_t) (fabs(to - from) + 1 + FLT_EPSILON);
    double last = from <= to ? from + (double) (n - 1) : from - (double) (n - 1);
    if (!(from <= INT_MAX && from >= INT_MIN + 1.0 && from == (int) from) || last > INT_MAX ||
        last < INT_MIN + 1.0) {
        *bad = 1;
        return 0;
    }
    *first = (int) from;
    *step = from <= to ? 1 : -1;
    return n;
}

/* seq(from, to, by) of finite scalars as R's seq.default makes it: an
   integer vector when all three are integers (or logicals), else doubles,
   from + k * by for k in 0..n, the doubles kept within to. R's errors and
   the cases where R returns from or to alone set *bad (R then runs the
   loop) and give an empty vector. */
static inline SEXP RC__tseq_by(double from, double to, double by, int ints, int *bad)
{
    double del = to - from, n = del / by;
    if (!R_FINITE(from) || !R_FINITE(to) || !R_FINITE(del) || (del == 0 && to == 0) ||
        !R_FINITE(n) || n < 0 || n > INT_MAX ||
        fabs(del) / fmax(fabs(to), fabs(from)) < 100 * DBL_EPSILON) {
        *bad = 1;
        return Rf_allocVector(ints ? INTSXP : REALSXP, 0);
    }
    R_xlen_t len = (R_xlen_t) (ints ? n : n + 1e-10) + 1;
    SEXP x = Rf_allocVector(ints ? INTSXP : REALSXP, len);
    if (ints) {
        int *p = INTEGER(x), f = (int) from, b = (int) by;
        for (R_xlen_t k = 0; k < len; k++) p[k] = f + (int) k * b;
        return x;
    }
    double *p = REAL(x);
    for (R_xlen_t k = 0; k < len; k++) {
        double v = from + (double) k * by;
        p[k] = by > 0 ? (v > to ? to : v) : (v < to ? to : v);
    }
    return x;
}

/* A fresh vector of zeros (FALSE for logical, "" for character). */
static inline SEXP RC__tzeros(SEXPTYPE type, R_xlen_t n)
{
    if (type == STRSXP) return Rf_allocVector(type, n); /* R fills it with "" */
    SEXP x = RC__alloc_result(type, n);
    if (n > 0) memset(DATAPTR(x), 0, (size_t) n * (type == REALSXP ? sizeof(double) : sizeof(int)));
    return x;
}

/* A matrix as typed code takes it: an integer dim of two, dimnames of
   both dimensions at most besides (kept as they are: typed code writes
   elements in place or into a duplicate; with names of one dimension
   only, R names m[i, j] itself), and no more than INT_MAX elements; its
   rows and columns in *nr and *nc. */
static inline int RC__tmatrix(SEXP x, R_xlen_t *nr, R_xlen_t *nc)
{
    SEXP dim = NULL;
    int n = 0;
    if (OBJECT(x) || XLENGTH(x) > INT_MAX) return 0;
    for (SEXP a = ATTRIB(x); a != R_NilValue; a = CDR(a), n++) {
        SEXP x = CAR(a);
        if (TAG(a) == R_DimSymbol) dim = x;
        else if (TAG(a) != R_DimNamesSymbol || TYPEOF(x) != VECSXP || XLENGTH(x) != 2 ||
                 VECTOR_ELT(x, 0) == R_NilValue || VECTOR_ELT(x, 1) == R_NilValue)
            return 0;
    }
    if (dim == NULL || n > 2 || TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) return 0;
    *nr = INTEGER(dim)[0];
    *nc = INTEGER(dim)[1];
    return 1;
}

/* A formal's vector whose data R would have to make first (an ALTREP
   vector without a data pointer: a compact sequence, a deferred string
   conversion) is read into a copy of the typed code's own, up to this
   length, so that the caller's object is never expanded. A longer one is
   not taken: kiln_run gives such a call to the generic code (src/entry/
   run.cpp holds the same limit), and the typed prologue hands it to R. */
#define RC__TCOPY_MAX ((R_xlen_t) 1 << 20)

/* The vector typed code reads for formal f: f itself, its copy, or NULL. */
static inline SEXP RC__tformal_vector(SEXP f)
{
    if (!ALTREP(f) || DATAPTR_OR_NULL(f) != NULL) return f;
    R_xlen_t n = XLENGTH(f);
    if (n > RC__TCOPY_MAX) return NULL;
    SEXP r = PROTECT(Rf_allocVector(TYPEOF(f), n));
    switch (TYPEOF(f)) {
    case INTSXP:  INTEGER_GET_REGION(f, 0, n, INTEGER(r)); break;
    case LGLSXP:  LOGICAL_GET_REGION(f, 0, n, LOGICAL(r)); break;
    case REALSXP: REAL_GET_REGION(f, 0, n, REAL(r)); break;
    default:
        for (R_xlen_t k = 0; k < n; k++) SET_STRING_ELT(r, k, STRING_ELT(f, k));
        break;
    }
    DUPLICATE_ATTRIB(r, f);
    UNPROTECT(1);
    return r;
}

/* ---- runif(1) and rnorm(1) ---- */

/* A function of stats, for the draws typed code makes itself. */
static inline SEXP RC__tstats_fn(const char *name)
{
    SEXP ns = PROTECT(R_FindNamespace(PROTECT(Rf_mkString("stats"))));
    SEXP f = Rf_findVarInFrame3(ns, Rf_install(name), TRUE);
    if (TYPEOF(f) == PROMSXP) f = Rf_eval(f, ns);
    UNPROTECT(2);
    return f; /* the namespace keeps it */
}

/* The function a call of sym from rho would find, when finding it runs
   nothing (no promise to force); NULL otherwise. */
static inline SEXP RC__tfun_at(SEXP rho, SEXP sym)
{
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        SEXP v = Rf_findVarInFrame3(env, sym, TRUE);
        if (v == R_UnboundValue) continue;
        if (TYPEOF(v) == PROMSXP) return PRVALUE(v) != R_UnboundValue && Rf_isFunction(PRVALUE(v)) ? PRVALUE(v) : NULL;
        if (Rf_isFunction(v)) return v;
    }
    return NULL;
}

/* Whether runif and rnorm, called from rho, are those of stats. */
static inline int RC__trng_ok(SEXP rho, SEXP *fns)
{
    return RC__tfun_at(rho, Rf_install("runif")) == fns[0] &&
           RC__tfun_at(rho, Rf_install("rnorm")) == fns[1];
}

/* The generator's state is read from .Random.seed at the first draw
   (*live) and written back before R code can see it: before a call of R
   code, the way back and the return (RC__trng_put). */
static inline void RC__trng_get(int *live)
{
    if (!*live) {
        GetRNGstate();
        *live = 1;
    }
}

static inline void RC__trng_put(int *live)
{
    RC__R_MAY_RUN();
    if (*live) {
        PutRNGstate();
        *live = 0;
    }
}

/* runif(1) as stats draws it: min + (max - min) * u for u in (0, 1). */
static inline double RC__trunif(int *live)
{
    RC__trng_get(live);
    double u;
    do {
        u = unif_rand();
    } while (u <= 0 || u >= 1);
    return 0.0 + (1.0 - 0.0) * u;
}

/* rnorm(1): mean + sd * the normal deviate. */
static inline double RC__trnorm(int *live)
{
    RC__trng_get(live);
    return 0.0 + 1.0 * norm_rand();
}

/* ---- the way back to R ---- */

/* The position of a for loop over a range: c(pass, first, step, count). */
static inline SEXP RC__trange_pos(R_xlen_t k, int first, int step, R_xlen_t n)
{
    SEXP pos = Rf_allocVector(REALSXP, 4);
    REAL(pos)[0] = (double) k;
    REAL(pos)[1] = first;
    REAL(pos)[2] = step;
    REAL(pos)[3] = (double) n;
    return pos;
}

/* The position of a for loop over a vector: list(pass, sequence). */
static inline SEXP RC__tvec_pos(R_xlen_t k, SEXP seq)
{
    SEXP pos = PROTECT(Rf_allocVector(VECSXP, 2));
    SET_VECTOR_ELT(pos, 0, Rf_ScalarReal((double) k));
    SET_VECTOR_ELT(pos, 1, seq);
    UNPROTECT(1);
    return pos;
}

/* Binds a typed local in rho before R runs the rest: state 1 holds a
   value, 2 is NULL (a for loop over nothing); 0 (never assigned), 3 (a
   formal as the caller gave it) and 4 (a formal's promise not forced yet)
   leave rho as it is. */
static inline void RC__tstore(SEXP rho, SEXP sym, int state, SEXP value)
{
    PROTECT(value);
    if (state == 1) Rf_defineVar(sym, value, rho);
    else if (state == 2) Rf_defineVar(sym, R_NilValue, rho);
    UNPROTECT(1);
}

/* ---- calls of R code ---- */

/* Binds a typed scalar in rho before a call of R code: state 1 writes into
   the value bound there when only that binding refers to it, else binds a
   new one; 2 binds NULL; 0 and 3 leave rho as it is. *box is the value
   bound there when the last check found it unchanged (R code that could
   change rho has not run since), which saves looking it up; NULL when not
   known. */
static inline SEXP RC__tbound(SEXP rho, SEXP sym, SEXP box, SEXPTYPE type)
{
    SEXP cur = box != NULL ? box : Rf_findVarInFrame3(rho, sym, TRUE);
    if (TYPEOF(cur) == type && XLENGTH(cur) == 1 && ATTRIB(cur) == R_NilValue && !ALTREP(cur) &&
        rc_refcnt(cur) == 1)
        return cur;
    return NULL;
}

/* The scalar of type bound to sym in rho that a typed local's value is
   written into (the one bound there when nothing else refers to it, else a
   new one, bound), remembered in *box; NULL when the local holds no value
   (state 2, NULL, is bound as NULL; an unset local is left alone). */
static inline SEXP rc_tput_box(SEXP rho, SEXP sym, SEXP *box, int state, SEXPTYPE type)
{
    if (state != 1) {
        if (state == 2) Rf_defineVar(sym, R_NilValue, rho);
        *box = NULL;
        return NULL;
    }
    SEXP cur = RC__tbound(rho, sym, *box, type);
    if (cur == NULL) {
        cur = PROTECT(Rf_allocVector(type, 1));
        Rf_defineVar(sym, cur, rho);
        UNPROTECT(1);
    }
    *box = cur;
    return cur;
}

static inline void RC__tputd(SEXP rho, SEXP sym, SEXP *box, int state, double v, SEXPTYPE type)
{
    SEXP cur = rc_tput_box(rho, sym, box, state, type);
    if (cur != NULL) REAL(cur)[0] = v;
}

static inline void RC__tputi(SEXP rho, SEXP sym, SEXP *box, int state, int v, SEXPTYPE type)
{
    SEXP cur = rc_tput_box(rho, sym, box, state, type);
    if (cur != NULL) INTEGER(cur)[0] = v;
}

/* A mixed scalar (a double holding R's value exactly, flag the kind of R's
   value: 1 logical, 2 integer, 3 double) bound as the type its flag says. */
static inline void RC__tputm(SEXP rho, SEXP sym, SEXP *box, int state, double v, int flag)
{
    if (flag == 3) RC__tputd(rho, sym, box, state, v, REALSXP);
    else RC__tputi(rho, sym, box, state, RC__tint(v), flag == 2 ? INTSXP : LGLSXP);
}

/* After the call: a typed scalar still bound as before it, else the call
   changed it (*moved: rho holds the locals R code sees, and R goes on). A
   binding made locked is R's from here too, since typed code would assign
   past it: lockBinding marks its value as shared, so only a shared value
   is asked about, and only for a name typed code assigns (guard). An
   active binding can be made only where there is none: an unassigned name
   is asked about without reading the binding, so that one is not called;
   a name the call removed and bound again as active has been read once
   when its value is compared. */
static inline SEXP RC__tnow(SEXP rho, SEXP sym, int state, int guard)
{
    if (state == 0) return R_existsVarInFrame(rho, sym) ? NULL : R_UnboundValue;
    SEXP cur = Rf_findVarInFrame3(rho, sym, TRUE);
    if (cur == R_UnboundValue) return NULL;
    if (guard && (state == 2 || rc_refcnt(cur) > 1) && R_BindingIsLocked(sym, rho)) return NULL;
    return cur;
}

/* 0: changed; 1: a scalar of the type, its value still to compare; 2:
   unchanged (unbound, NULL, or a formal's promise as the caller gave it,
   forced or not (state 4: not forced by typed code yet); a formal the
   caller gave as a value is compared). */
static inline int RC__tsame_at(SEXP cur, int state, SEXPTYPE type)
{
    if (cur == NULL) return 0;
    switch (state) {
    case 0: return cur == R_UnboundValue ? 2 : 0;
    case 2: return cur == R_NilValue ? 2 : 0;
    case 3:
        if (TYPEOF(cur) == PROMSXP) return 2;
        break;
    case 4: return TYPEOF(cur) == PROMSXP ? 2 : 0;
    }
    return TYPEOF(cur) == type && XLENGTH(cur) == 1 && ATTRIB(cur) == R_NilValue;
}

static inline void RC__tsamed(SEXP rho, SEXP sym, SEXP *box, int state, double v, SEXPTYPE type,
                              int guard, int *bad, int *moved)
{
    SEXP cur = RC__tnow(rho, sym, state, guard);
    int same = RC__tsame_at(cur, state, type);
    double now = same == 1 ? REAL_ELT(cur, 0) : 0; /* R code may have bound an ALTREP scalar */
    if (same == 0 || (same == 1 && memcmp(&now, &v, sizeof v) != 0)) *bad = *moved = 1;
    else *box = same == 1 && state == 1 && !ALTREP(cur) ? cur : NULL;
}

static inline void RC__tsamei(SEXP rho, SEXP sym, SEXP *box, int state, int v, SEXPTYPE type,
                              int guard, int *bad, int *moved)
{
    SEXP cur = RC__tnow(rho, sym, state, guard);
    int same = RC__tsame_at(cur, state, type);
    int now = same != 1 ? 0 : type == LGLSXP ? LOGICAL_ELT(cur, 0) : INTEGER_ELT(cur, 0);
    if (same == 0 || (same == 1 && now != v)) *bad = *moved = 1;
    else *box = same == 1 && state == 1 && !ALTREP(cur) ? cur : NULL;
}

static inline void RC__tsamem(SEXP rho, SEXP sym, SEXP *box, int state, double v, int flag,
                              int guard, int *bad, int *moved)
{
    if (flag == 3) RC__tsamed(rho, sym, box, state, v, REALSXP, guard, bad, moved);
    else
        RC__tsamei(rho, sym, box, state, RC__tint(v), flag == 2 ? INTSXP : LGLSXP, guard, bad,
                   moved);
}

/* A typed vector bound in rho before a call of R code (state 1; a formal
   as the caller gave it is bound there already), and checked after it:
   still bound there, and the typed code's own only if nothing else refers
   to it. */
static inline void RC__tputv(SEXP rho, SEXP sym, int state, SEXP x)
{
    if (state == 2) Rf_defineVar(sym, R_NilValue, rho);
    if (state == 1 && Rf_findVarInFrame3(rho, sym, TRUE) != x) Rf_defineVar(sym, x, rho);
}

static inline void RC__tsamev(SEXP rho, SEXP sym, int state, SEXP x, int guard, int *own,
                              int *bad, int *moved)
{
    SEXP cur = RC__tnow(rho, sym, state, guard);
    int same = cur == NULL      ? 0
               : state == 1   ? cur == x
               : state == 3 ? TYPEOF(cur) == PROMSXP || cur == x
               : state == 4 ? TYPEOF(cur) == PROMSXP
               : state == 2 ? cur == R_NilValue
                            : cur == R_UnboundValue;
    if (!same) *bad = *moved = 1;
    else if (state == 1 && *own && rc_refcnt(x) > 1) *own = 0;
}

/* After a call that may reach the frame: rho locked is R's from here (a
   new binding must fail as R's). */
static inline void RC__tframe(SEXP rho, int *bad, int *moved)
{
    if (R_EnvironmentIsLocked(rho)) *bad = *moved = 1;
}

/* The value of a call of R code as a typed scalar: a logical, integer or
   double of length one without attributes whose kind (1, 2, 3) is at
   least lo; anything else is R's (*bad). */
static inline int RC__tcall_ok(SEXP r, int lo)
{
    int kind = TYPEOF(r) == LGLSXP ? 1 : TYPEOF(r) == INTSXP ? 2 : TYPEOF(r) == REALSXP ? 3 : 0;
    return kind >= lo && kind > 0 && XLENGTH(r) == 1 && ATTRIB(r) == R_NilValue ? kind : 0;
}

/* Read by element: the value may be an ALTREP object R code handed on,
   which a data pointer would change. */
static inline double RC__tcalld(SEXP r, int lo, int *bad)
{
    switch (RC__tcall_ok(r, lo)) {
    case 1: return RC__tdbl(LOGICAL_ELT(r, 0));
    case 2: return RC__tdbl(INTEGER_ELT(r, 0));
    case 3: return REAL_ELT(r, 0);
    }
    *bad = 1;
    return 0.0;
}

static inline int RC__tcalli(SEXP r, int lo, int hi, int *bad)
{
    int kind = RC__tcall_ok(r, lo);
    if (kind == 0 || kind > hi) {
        *bad = 1;
        return 0;
    }
    return kind == 1 ? LOGICAL_ELT(r, 0) : INTEGER_ELT(r, 0);
}

/* stmt is `name <- .kiln_r(literal)` with the literal's body compiled:
   the closure is bound in rho, where R code finds it. */
static inline void RC__tliteral(SEXP stmt, SEXP rho)
{
    SEXP fun = PROTECT(RC__make_closure(CADR(CADDR(stmt)), rho));
    Rf_defineVar(CADR(stmt), fun, rho);
    UNPROTECT(1);
}

/* The value of an effect of the statement that ran, for the way back:
   list(type, k, value, visible), type 0 for the call of R code at site k,
   1 for draw k. */
static inline SEXP RC__tgiven(int type, int k, SEXP value, int visible)
{
    PROTECT(value);
    SEXP given = PROTECT(Rf_allocVector(VECSXP, 4));
    SET_VECTOR_ELT(given, 0, Rf_ScalarInteger(type));
    SET_VECTOR_ELT(given, 1, Rf_ScalarInteger(k));
    SET_VECTOR_ELT(given, 2, value);
    SET_VECTOR_ELT(given, 3, Rf_ScalarLogical(visible));
    UNPROTECT(2);
    return given;
}

/* A formal without a default, for a body that runs no R code before
   reading it: its promise (of the caller's variable) is forced now, which
   runs nothing R could tell from its first read; NULL for a missing
   argument (R's error at the first read). */
static inline SEXP RC__tformal_eager(SEXP rho, SEXP sym)
{
    SEXP v = Rf_findVarInFrame3(rho, sym, TRUE);
    if (v == R_MissingArg || v == R_UnboundValue) return NULL;
    if (TYPEOF(v) != PROMSXP) return v;
    if (PRVALUE(v) != R_UnboundValue) return PRVALUE(v);
    RC__R_MAY_RUN();
    return Rf_eval(sym, rho);
}

/* A formal's value when reading it runs nothing: a value, a forced
   promise's, or the constant a promise's code is (forcing it would give
   that, and nothing else); NULL for another promise not forced yet (or a
   missing argument), which the typed code forces at its first use as R
   would. */
static inline SEXP RC__tformal_now(SEXP rho, SEXP sym)
{
    SEXP v = Rf_findVarInFrame3(rho, sym, TRUE);
    if (TYPEOF(v) == PROMSXP) {
        if (PRVALUE(v) != R_UnboundValue) return PRVALUE(v);
        SEXP code = PRCODE(v);
        int constant = (TYPEOF(code) == REALSXP || TYPEOF(code) == INTSXP || TYPEOF(code) == LGLSXP) &&
                       XLENGTH(code) == 1 && ATTRIB(code) == R_NilValue;
        return constant ? code : NULL;
    }
    return v == R_MissingArg || v == R_UnboundValue ? NULL : v;
}

/* R runs the rest of the function from the statement numbered point in
   rho: kiln's kiln_resume runs the byte code of that rest (the statement,
   the rest of its block, the passes left of each loop around it, the rest
   of the body), built at the point's first use, under the compiled
   function's own call, so that conditions show the calls R shows and
   return() ends the function. The value and its visibility become the
   call's. positions says where each loop around the statement is; given
   is NULL, or a list of RC__tgiven's, one for each effect of the
   statement that has run: R's rest holds each value in place of its call. */
typedef SEXP (*rc_resume_fn)(SEXP rho, int point, SEXP positions, SEXP info, SEXP given);

static inline SEXP RC__tresume(SEXP rho, int point, SEXP positions, SEXP info, SEXP given,
                               int *visible)
{
    static rc_resume_fn resume = NULL;
    if (resume == NULL) resume = (rc_resume_fn) R_GetCCallable("kiln", "kiln_resume");
    SEXP value = resume(rho, point, positions, info, given);
    *visible = R_Visible; /* as the rest left it: kiln_resume evaluates nothing after it */
    return value;
}

#include "rc_trange.h"
#include "rc_tfree.h"
#ifdef RC__TINLINE_UNIT
#include "rc_tinline.h"
#endif

#endif
