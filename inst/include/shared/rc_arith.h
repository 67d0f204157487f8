/* rc_arith.h: R's arithmetic operators, + - * / ^ %%, in one- and two-operand
   form. Plain logical, integer and double vectors are computed here exactly
   as R does; everything else (attributes, classes, other types, errors) is
   handed to R's own operator. */

/* Operator codes: R's own, and the first argument of RC__ar1 / RC__ar2. */
enum {
    PLUSOP  = 1, /* x + y, +x */
    MINUSOP = 2, /* x - y, -x */
    TIMESOP = 3, /* x * y */
    DIVOP   = 4, /* x / y: always double */
    POWOP   = 5, /* x ^ y: always double */
    MODOP   = 6  /* x %% y: integer for integer operands */
};

#define RC__INT_OVERFLOW_WARNING "NAs produced by integer overflow"
#define RC__INT_MAX INT_MAX
#define RC__INT_MIN (-INT_MAX) /* INT_MIN itself is NA_integer_ */
#define RC__Q_1_EPS (1 / LDBL_EPSILON) /* beyond this %% loses all accuracy (long double) */

/* The R name of an operator, for the way back to R. */
static inline const char *rc_op_name(int op)
{
    static const char *const names[] = {"", "+", "-", "*", "/", "^", "%%"};
    return (op >= PLUSOP && op <= MODOP) ? names[op] : "";
}

/* Calls R's own operator op on the n operands in argv. */
static inline SEXP rc_arith_in_r(int op, int n, const SEXP *argv)
{
    static SEXP syms[MODOP + 1];
    if (op < PLUSOP || op > MODOP) Rf_error("kiln: unknown arithmetic operator %d", op);
    return rc_call_base(&syms[op], rc_op_name(op), n, argv);
}

/* x ^ y as R computes it: squares inline, R_pow for the rest. */
static inline double rc_pow(double x, double y)
{
    return y == 2.0 ? x * x : R_pow(x, y);
}

/* x1 %% x2 for doubles: the result has the sign of x2; a huge divisor
   leaves a same-signed x1 as it is. */
static inline double rc_fmod(double x1, double x2)
{
    if (x2 == 0.0) return R_NaN;
    if (fabs(x2) > RC__Q_1_EPS && R_FINITE(x1) && fabs(x1) <= fabs(x2)) {
        return (fabs(x1) == fabs(x2))                          ? 0
               : ((x1 < 0 && x2 > 0) || (x2 < 0 && x1 > 0)) ? x1 + x2
                                                              : x1;
    }
    double q = x1 / x2;
    if (R_FINITE(q) && (fabs(q) > RC__Q_1_EPS))
        Rf_warningcall(RC__CALL, "probable complete loss of accuracy in modulus");
    long double tmp = (long double) x1 - floor(q) * (long double) x2;
    return (double) (tmp - floorl(tmp / x2) * x2);
}

/* The hardware gives the first operand's NaN when both are NaN, so NaN + NA
   is NaN and NA + NaN is NA in R; a compiler may swap the operands of + and
   *, so the first NaN is chosen here explicitly (+ 0.0 quiets it). */
#define RC__FIRST_NAN(x, y, expr) (ISNAN(x) ? (x) + 0.0 : (expr))

/* Two doubles. */
static inline double rc_real_op(int op, double x, double y)
{
    switch (op) {
    case PLUSOP:  return RC__FIRST_NAN(x, y, x + y);
    case MINUSOP: return RC__FIRST_NAN(x, y, x - y);
    case TIMESOP: return RC__FIRST_NAN(x, y, x * y);
    case DIVOP:   return RC__FIRST_NAN(x, y, x / y);
    case POWOP:   return rc_pow(x, y);
    default:      return rc_fmod(x, y);
    }
}

/* An integer as a double operand. */
static inline double rc_int_to_real(int x)
{
    return x == NA_INTEGER ? NA_REAL : (double) x;
}

/* The operators whose result is integer when both operands are. */
static inline int rc_int_result(int op)
{
    return op == PLUSOP || op == MINUSOP || op == TIMESOP || op == MODOP;
}

/* Two integers with an integer result; *overflow is set when the true result
   does not fit (the result is then NA). */
static inline int rc_int_op(int op, int x, int y, int *overflow)
{
    if (x == NA_INTEGER || y == NA_INTEGER) return NA_INTEGER;
    int z;
    switch (op) {
    case PLUSOP:
        if ((y > 0 && x > RC__INT_MAX - y) || (y < 0 && x < RC__INT_MIN - y)) break;
        return x + y;
    case MINUSOP:
        if ((y < 0 && x > RC__INT_MAX + y) || (y > 0 && x < RC__INT_MIN + y)) break;
        return x - y;
    case TIMESOP:
        if (__builtin_mul_overflow(x, y, &z) || z == NA_INTEGER) break;
        return z;
    default: /* MODOP */
        if (y == 0) return NA_INTEGER;
        return (x >= 0 && y > 0) ? x % y : (int) rc_fmod((double) x, (double) y);
    }
    *overflow = 1;
    return NA_INTEGER;
}

/* Two integers with a double result (/ and ^). */
static inline double rc_int_real_op(int op, int x, int y)
{
    if (op == POWOP) {
        if (x == 1 || y == 0) return 1.;
        if (x == NA_INTEGER || y == NA_INTEGER) return NA_REAL;
        return rc_pow((double) x, (double) y);
    }
    if (x == NA_INTEGER || y == NA_INTEGER) return NA_REAL;
    return (double) x / (double) y;
}

static inline void rc_warn_overflow(int overflow)
{
    if (overflow) Rf_warningcall(RC__CALL, RC__INT_OVERFLOW_WARNING);
}

/* Both operands logical or integer. */
static inline int rc_both_int(SEXP x, SEXP y)
{
    return rc_type(x) != REALSXP && rc_type(y) != REALSXP;
}

/* Two plain numeric scalars. */
static inline SEXP rc_ar2_scalar(int op, SEXP x, SEXP y)
{
    if (!rc_both_int(x, y)) return rc_new_real1(rc_real_op(op, rc_real0(x), rc_real0(y)));
    int a = rc_int0(x), b = rc_int0(y);
    if (!rc_int_result(op)) return rc_new_real1(rc_int_real_op(op, a, b));
    int overflow = 0;
    int z = rc_int_op(op, a, b, &overflow);
    rc_warn_overflow(overflow);
    return rc_new_int1(z);
}

/* The data of a logical or integer vector. */
static inline const int *rc_ints(SEXP x)
{
    return TYPEOF(x) == LGLSXP ? LOGICAL_RO(x) : INTEGER_RO(x);
}

/* Walks the n result positions with R's recycling: i1 and i2 wrap at n1,
   n2. Equal lengths and a scalar operand, the common shapes, get loops of
   their own that the compiler can vectorise. */
#define RC__RECYCLE(n, n1, n2, STMT)                                   \
    do {                                                               \
        if ((n1) == (n2)) {                                            \
            for (R_xlen_t i = 0; i < (n); i++) {                       \
                const R_xlen_t i1 = i, i2 = i;                         \
                STMT;                                                  \
            }                                                          \
        } else if ((n2) == 1) {                                        \
            for (R_xlen_t i = 0; i < (n); i++) {                       \
                const R_xlen_t i1 = i, i2 = 0;                         \
                STMT;                                                  \
            }                                                          \
        } else if ((n1) == 1) {                                        \
            for (R_xlen_t i = 0; i < (n); i++) {                       \
                const R_xlen_t i1 = 0, i2 = i;                         \
                STMT;                                                  \
            }                                                          \
        } else {                                                       \
            R_xlen_t i1 = 0, i2 = 0;                                   \
            for (R_xlen_t i = 0; i < (n); i++) {                       \
                STMT;                                                  \
                if (++i1 == (n1)) i1 = 0;                              \
                if (++i2 == (n2)) i2 = 0;                              \
            }                                                          \
        }                                                              \
    } while (0)

/* Two plain integer vectors, integer result. */
static inline SEXP rc_ar2_ints(int op, SEXP x, SEXP y, R_xlen_t n, R_xlen_t n1, R_xlen_t n2)
{
    const int *px = rc_ints(x), *py = rc_ints(y);
    SEXP r = Rf_protect(Rf_allocVector(INTSXP, n)); /* %% may warn */
    int *pr = INTEGER(r), overflow = 0;
    RC__RECYCLE(n, n1, n2, pr[i] = rc_int_op(op, px[i1], py[i2], &overflow));
    rc_warn_overflow(overflow);
    Rf_unprotect(1);
    return r;
}

/* Two plain integer vectors, double result. */
static inline SEXP rc_ar2_ints_real(int op, SEXP x, SEXP y, R_xlen_t n, R_xlen_t n1, R_xlen_t n2)
{
    const int *px = rc_ints(x), *py = rc_ints(y);
    SEXP r = Rf_allocVector(REALSXP, n);
    double *pr = REAL(r);
    RC__RECYCLE(n, n1, n2, pr[i] = rc_int_real_op(op, px[i1], py[i2]));
    return r;
}

/* One loop per operator, so the operator is not decided per element. */
#define RC__REAL_LOOPS(X, Y)                                                          \
    switch (op) {                                                                     \
    case PLUSOP:  RC__RECYCLE(n, n1, n2, pr[i] = rc_real_op(PLUSOP, (X), (Y))); break;  \
    case MINUSOP: RC__RECYCLE(n, n1, n2, pr[i] = rc_real_op(MINUSOP, (X), (Y))); break; \
    case TIMESOP: RC__RECYCLE(n, n1, n2, pr[i] = rc_real_op(TIMESOP, (X), (Y))); break; \
    case DIVOP:   RC__RECYCLE(n, n1, n2, pr[i] = rc_real_op(DIVOP, (X), (Y))); break;   \
    case POWOP:   RC__RECYCLE(n, n1, n2, pr[i] = rc_pow((X), (Y))); break;            \
    default:      RC__RECYCLE(n, n1, n2, pr[i] = rc_fmod((X), (Y))); break;           \
    }

/* Two plain numeric vectors, at least one double, into dst (a double
   vector of length n that is one of them) or a new vector. */
static inline SEXP rc_ar2_reals_to(int op, SEXP x, SEXP y, R_xlen_t n, R_xlen_t n1, R_xlen_t n2,
                                   SEXP dst)
{
    int xr = TYPEOF(x) == REALSXP, yr = TYPEOF(y) == REALSXP;
    const double *dx = xr ? REAL_RO(x) : NULL, *dy = yr ? REAL_RO(y) : NULL;
    const int *ix = xr ? NULL : rc_ints(x), *iy = yr ? NULL : rc_ints(y);
    SEXP r = Rf_protect(dst != NULL ? dst : Rf_allocVector(REALSXP, n)); /* %% may warn */
    double *pr = REAL(r);
    if (xr && yr)
        RC__REAL_LOOPS(dx[i1], dy[i2])
    else if (xr)
        RC__REAL_LOOPS(dx[i1], rc_int_to_real(iy[i2]))
    else
        RC__REAL_LOOPS(rc_int_to_real(ix[i1]), dy[i2])
    Rf_unprotect(1);
    return r;
}

static inline SEXP rc_ar2_reals(int op, SEXP x, SEXP y, R_xlen_t n, R_xlen_t n1, R_xlen_t n2)
{
    return rc_ar2_reals_to(op, x, y, n, n1, n2, NULL);
}

/* Which NaN a double + or * gives when both operands are NaN follows R's
   compiled loops: the first operand's where the lengths are equal or y is a
   scalar, the second's where x is a scalar or both recycle; so those cases
   are computed with the operands swapped. A logical counts as double here
   (R converts it first); mixed integer and double keep the first. */
static inline int rc_swaps_operands(int op, SEXP x, SEXP y, R_xlen_t n1, R_xlen_t n2)
{
    return (op == PLUSOP || op == TIMESOP) && n1 != n2 && n2 != 1 && TYPEOF(x) != INTSXP &&
           TYPEOF(y) != INTSXP && !rc_both_int(x, y);
}

/* Two plain numeric vectors of any lengths. */
static inline SEXP rc_ar2_vector(int op, SEXP x, SEXP y)
{
    R_xlen_t n1 = XLENGTH(x), n2 = XLENGTH(y), n = rc_recycled_length(n1, n2);
    rc_check_recycle(n1, n2);
    if (rc_swaps_operands(op, x, y, n1, n2)) return rc_ar2_reals(op, y, x, n, n2, n1);
    if (!rc_both_int(x, y)) return rc_ar2_reals(op, x, y, n, n1, n2);
    if (rc_int_result(op)) return rc_ar2_ints(op, x, y, n, n1, n2);
    return rc_ar2_ints_real(op, x, y, n, n1, n2);
}

/* The cases the scalar path leaves: vectors here, the rest in R. */
static __attribute__((noinline, unused)) SEXP rc_ar2_general(int op, SEXP x, SEXP y)
{
    if (op >= PLUSOP && op <= MODOP && rc_plain_num_data(x) && rc_plain_num_data(y))
        return RC__keep(rc_ar2_vector(op, x, y));
    return rc_arith_in_r(op, 2, (SEXP[]){x, y});
}

/* x op y with R's semantics; the result is kept. */
static inline SEXP RC__ar2(int op, SEXP x, SEXP y)
{
    if (op >= PLUSOP && op <= MODOP && rc_plain_num1(x) && rc_plain_num1(y))
        return RC__keep(rc_ar2_scalar(op, x, y));
    return rc_ar2_general(op, x, y);
}

/* -x of a plain vector; logical becomes integer. */
static inline SEXP rc_negate(SEXP x)
{
    R_xlen_t n = XLENGTH(x);
    if (TYPEOF(x) == REALSXP) {
        const double *px = REAL_RO(x);
        SEXP r = Rf_allocVector(REALSXP, n);
        double *pr = REAL(r);
        for (R_xlen_t i = 0; i < n; i++) pr[i] = -px[i];
        return r;
    }
    const int *px = rc_ints(x);
    SEXP r = Rf_allocVector(INTSXP, n);
    int *pr = INTEGER(r);
    for (R_xlen_t i = 0; i < n; i++) pr[i] = px[i] == NA_INTEGER ? NA_INTEGER : (px[i] == 0 ? 0 : -px[i]);
    return r;
}

/* +x of a plain vector: itself, but a logical becomes integer. */
static inline SEXP rc_unary_plus(SEXP x)
{
    if (TYPEOF(x) != LGLSXP) return RC__alias(x);
    R_xlen_t n = XLENGTH(x);
    const int *px = LOGICAL_RO(x);
    SEXP r = Rf_allocVector(INTSXP, n);
    memcpy(INTEGER(r), px, n * sizeof(int));
    return r;
}

/* -x of a plain numeric scalar. */
static inline SEXP rc_negate1(SEXP x)
{
    if (rc_type(x) == REALSXP) return rc_new_real1(-*(const double *) rc_std_data(x));
    int v = rc_int0(x);
    return rc_new_int1(v == NA_INTEGER ? NA_INTEGER : -v);
}

/* op x (only + and - have a one-operand form); the result is kept. */
static inline SEXP RC__ar1(int op, SEXP x)
{
    if (op == MINUSOP && rc_plain_num1(x)) return RC__keep(rc_negate1(x));
    if ((op == PLUSOP || op == MINUSOP) && rc_plain_num_data(x))
        return RC__keep(op == PLUSOP ? rc_unary_plus(x) : rc_negate(x));
    return rc_arith_in_r(op, 1, &x);
}

/* x op y assigned to the variable that holds dst: written into dst when it
   is a plain scalar nothing else refers to and the result has its type, so
   that s <- s + v in a loop allocates nothing; otherwise as RC__ar2. The
   warning of an integer overflow comes before dst changes. */
static inline SEXP RC__ar2_into(int op, SEXP x, SEXP y, SEXP dst)
{
    if (!(op >= PLUSOP && op <= MODOP && rc_plain_num1(x) && rc_plain_num1(y) && rc_plain_scalar(dst) &&
          rc_refcnt(dst) == 0))
        return RC__ar2(op, x, y);
    int real_dst = rc_type(dst) == REALSXP;
    if (!rc_both_int(x, y)) {
        if (!real_dst) return RC__ar2(op, x, y);
        *(double *) rc_std_data(dst) = rc_real_op(op, rc_real0(x), rc_real0(y));
        return dst;
    }
    int a = rc_int0(x), b = rc_int0(y);
    if (!rc_int_result(op)) {
        if (!real_dst) return RC__ar2(op, x, y);
        *(double *) rc_std_data(dst) = rc_int_real_op(op, a, b);
        return dst;
    }
    if (real_dst) return RC__ar2(op, x, y);
    int overflow = 0;
    int z = rc_int_op(op, a, b, &overflow);
    rc_warn_overflow(overflow);
    *(int *) rc_std_data(dst) = z;
    return dst;
}

/* ---- results written into a temporary ---- */

/* A value the generated code made for this operation alone (the value of
   an arithmetic or math call just before) that R counts no reference to
   and that is a plain double vector of length n: the result may be written
   into it, as R's own arithmetic reuses an operand nothing refers to. */
static inline int rc_reusable(SEXP v, R_xlen_t n)
{
    return TYPEOF(v) == REALSXP && ATTRIB(v) == R_NilValue && !ALTREP(v) && XLENGTH(v) == n &&
           rc_refcnt(v) == 0;
}

/* x op y where x (tx) or y (ty) is such a temporary: a double result of its
   length goes into it; everything else is RC__ar2's. */
static inline SEXP RC__ar2_reuse(int op, SEXP x, SEXP y, int tx, int ty)
{
    if (op < PLUSOP || op > MODOP || (rc_plain_num1(x) && rc_plain_num1(y)) || !rc_plain_num_data(x) ||
        !rc_plain_num_data(y) || rc_both_int(x, y))
        return RC__ar2(op, x, y);
    R_xlen_t n1 = XLENGTH(x), n2 = XLENGTH(y), n = rc_recycled_length(n1, n2);
    SEXP dst = (tx && rc_reusable(x, n)) ? x : (ty && rc_reusable(y, n)) ? y : NULL;
    if (dst == NULL) return RC__ar2(op, x, y);
    rc_check_recycle(n1, n2);
    if (rc_swaps_operands(op, x, y, n1, n2)) return RC__keep(rc_ar2_reals_to(op, y, x, n, n2, n1, dst));
    return RC__keep(rc_ar2_reals_to(op, x, y, n, n1, n2, dst));
}

/* RC__ar2_into with temporaries: a scalar result goes into the variable's
   scalar, a vector one into a temporary operand. */
static inline SEXP RC__ar2_into_reuse(int op, SEXP x, SEXP y, SEXP dst, int tx, int ty)
{
    if (rc_plain_num1(x) && rc_plain_num1(y)) return RC__ar2_into(op, x, y, dst);
    return RC__ar2_reuse(op, x, y, tx, ty);
}

