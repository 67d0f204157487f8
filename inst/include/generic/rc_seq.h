/* rc_seq.h: the integer sequences loops are made of: from:to, seq_len(n)
   and seq_along(x). Short ones are built here; long ones come from R, which
   makes them compact instead of filling memory. */

#define RC__SEQ_NATIVE_MAX 4096 /* longest sequence built here */
#define RC__COLON_BOUND    1e9  /* |from| and |to| within this stay in int range */

/* 1, 2, ..., n. */
static inline SEXP rc_int_range(int from, R_xlen_t n, int step)
{
    SEXP r = Rf_allocVector(INTSXP, n);
    int *pr = INTEGER(r);
    for (R_xlen_t i = 0; i < n; i++) pr[i] = from + (int) i * step;
    return r;
}

/* from:to for finite bounds within RC__COLON_BOUND, or NULL when the
   sequence is too long to build here. Integer when from is a whole number,
   as R decides; the length allows for rounding just below a whole number. */
static inline SEXP rc_colon_native(double from, double to)
{
    R_xlen_t n = (R_xlen_t) (fabs(to - from) + 1 + FLT_EPSILON);
    if (n > RC__SEQ_NATIVE_MAX) return NULL;
    if (from == (int) from) return rc_int_range((int) from, n, from <= to ? 1 : -1);
    SEXP r = Rf_allocVector(REALSXP, n);
    double *pr = REAL(r);
    for (R_xlen_t i = 0; i < n; i++) pr[i] = from <= to ? from + (double) i : from - (double) i;
    return r;
}

/* A plain numeric scalar that is finite and within bound, as a double. */
static inline int rc_bounded_real(SEXP x, double bound, double *out)
{
    if (!rc_plain_num1(x)) return 0;
    double d = rc_real_at(x, 0);
    *out = d;
    return R_FINITE(d) && fabs(d) <= bound;
}

static inline SEXP rc_colon(int n, const SEXP *argv)
{
    double from, to;
    SEXP r = NULL;
    if (n == 2 && rc_bounded_real(argv[0], RC__COLON_BOUND, &from) &&
        rc_bounded_real(argv[1], RC__COLON_BOUND, &to))
        r = rc_colon_native(from, to);
    return r ? RC__keep(r) : RC__FALLBACK(":", n, argv);
}

static inline SEXP rc_seq_len(int n, const SEXP *argv)
{
    double len;
    if (n == 1 && rc_bounded_real(argv[0], RC__SEQ_NATIVE_MAX, &len) && len >= 0)
        return RC__keep(rc_int_range(1, (R_xlen_t) len, 1));
    return RC__FALLBACK("seq_len", n, argv);
}

static inline SEXP rc_seq_along(int n, const SEXP *argv)
{
    if (n == 1 && !OBJECT(argv[0]) && (Rf_isVector(argv[0]) || argv[0] == R_NilValue)) {
        R_xlen_t len = Rf_xlength(argv[0]); /* 0 for NULL */
        if (len <= RC__SEQ_NATIVE_MAX) return RC__keep(rc_int_range(1, len, 1));
    }
    return RC__FALLBACK("seq_along", n, argv);
}
