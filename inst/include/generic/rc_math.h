/* rc_math.h: the one-argument math functions. MAKE_MATH1_FN(name) defines
   RC_name for a row of the compiler's math group; the result is double, NaNs
   from a non-NaN input warn as R does, and classed or non-numeric arguments
   go to R's function of the same meaning (which dispatches or errors). */

/* Per row: the C function and the R function of the same meaning. */
#define RC__MATH_floor      floor,          "floor"
#define RC__MATH_ceil       ceil,           "ceiling"
#define RC__MATH_sqrt       sqrt,           "sqrt"
#define RC__MATH_sign       Rf_sign,        "sign"
#define RC__MATH_trunc      trunc,          "trunc"
#define RC__MATH_exp        exp,            "exp"
#define RC__MATH_expm1      expm1,          "expm1"
#define RC__MATH_log1p      log1p,          "log1p"
#define RC__MATH_cos        cos,            "cos"
#define RC__MATH_sin        sin,            "sin"
#define RC__MATH_tan        tan,            "tan"
#define RC__MATH_acos       acos,           "acos"
#define RC__MATH_asin       asin,           "asin"
#define RC__MATH_cosh       cosh,           "cosh"
#define RC__MATH_sinh       sinh,           "sinh"
#define RC__MATH_tanh       tanh,           "tanh"
#define RC__MATH_acosh      acosh,          "acosh"
#define RC__MATH_asinh      asinh,          "asinh"
#define RC__MATH_atanh      atanh,          "atanh"
#define RC__MATH_lgammafn   Rf_lgammafn,    "lgamma"
#define RC__MATH_gammafn    Rf_gammafn,     "gamma"
#define RC__MATH_digamma    Rf_digamma,     "digamma"
#define RC__MATH_trigamma   Rf_trigamma,    "trigamma"
#define RC__MATH_gamma_cody rc_gamma_cody,  "gamma" /* no R function: gamma means the same */

typedef double (*rc_math_fn)(double);

/* Element i of data px (double) or pi (logical or integer) as a double. */
static inline double rc_real_from(const double *px, const int *pi, R_xlen_t i)
{
    if (px) return px[i];
    return pi[i] == NA_INTEGER ? NA_REAL : (double) pi[i];
}

/* f over a non-object numeric vector, attributes kept, as R's math1. */
static inline SEXP rc_math1_vector_to(SEXP x, rc_math_fn f, SEXP dst)
{
    R_xlen_t n = XLENGTH(x);
    const double *px = TYPEOF(x) == REALSXP ? REAL_RO(x) : NULL;
    const int *pi = px ? NULL : rc_ints(x);
    SEXP r = Rf_protect(dst != NULL ? dst : Rf_allocVector(REALSXP, n));
    double *pr = REAL(r);
    int nan = 0;
    for (R_xlen_t i = 0; i < n; i++) {
        double a = rc_real_from(px, pi, i), y = f(a);
        if (ISNAN(y)) {
            if (ISNAN(a)) y = a; /* NA stays NA, NaN stays NaN */
            else nan = 1;
        }
        pr[i] = y;
    }
    if (nan) Rf_warningcall(RC__CALL, "NaNs produced");
    if (ATTRIB(x) != R_NilValue) SHALLOW_DUPLICATE_ATTRIB(r, x);
    Rf_unprotect(1);
    return r;
}

static inline SEXP rc_math1_vector(SEXP x, rc_math_fn f)
{
    return rc_math1_vector_to(x, f, NULL);
}

/* A logical, integer or double vector that no method can claim, whose
   data can be read as it is (rc_has_data). */
static inline int rc_math_native(SEXP x)
{
    int t = TYPEOF(x);
    return (t == REALSXP || t == INTSXP || t == LGLSXP) && !OBJECT(x) && rc_has_data(x);
}

/* f of a plain numeric scalar. */
static inline SEXP rc_math1_scalar(SEXP x, rc_math_fn f)
{
    double a = rc_real0(x), y = f(a);
    if (ISNAN(y)) {
        if (ISNAN(a)) return rc_new_real1(a);
        Rf_warningcall(RC__CALL, "NaNs produced");
    }
    return rc_new_real1(y);
}

static inline SEXP rc_math1(SEXP x, rc_math_fn f, SEXP *sym, const char *rname)
{
    if (rc_plain_num1(x)) return RC__keep(rc_math1_scalar(x, f));
    if (rc_math_native(x)) return RC__keep(rc_math1_vector(x, f));
    return rc_call_base(sym, rname, 1, &x);
}

/* rc_math1 of a temporary the generated code made for this call alone (see
   rc_reusable): a double vector is overwritten with the result. */
static inline SEXP rc_math1_reuse(SEXP x, rc_math_fn f, SEXP *sym, const char *rname)
{
    if (!rc_plain_num1(x) && rc_reusable(x, XLENGTH(x))) return RC__keep(rc_math1_vector_to(x, f, x));
    return rc_math1(x, f, sym, rname);
}

#define RC__MATH_FN(row) RC__MATH_FN_(row)
#define RC__MATH_FN_(f, rname) f
#define RC__MATH_RNAME(row) RC__MATH_RNAME_(row)
#define RC__MATH_RNAME_(f, rname) rname

/* Defines SEXP RC_name(SEXP x) for the math row name, and RC_name_reuse(x)
   for an argument that is a temporary. */
#define MAKE_MATH1_FN(name)                                                     \
    static inline SEXP RC_##name(SEXP x)                                        \
    {                                                                           \
        static SEXP sym;                                                        \
        return rc_math1(x, RC__MATH_FN(RC__MATH_##name), &sym,                  \
                        RC__MATH_RNAME(RC__MATH_##name));                       \
    }                                                                           \
    static inline SEXP RC_##name##_reuse(SEXP x)                                \
    {                                                                           \
        static SEXP sym;                                                        \
        return rc_math1_reuse(x, RC__MATH_FN(RC__MATH_##name), &sym,            \
                              RC__MATH_RNAME(RC__MATH_##name));                 \
    }
