/* rc_vector.h: what the fast paths ask of a value. A fast path takes only
   plain vectors (no attributes at all) of the numeric basic types; anything
   else goes to R, which handles attributes, classes and dispatch. */

/* Logical, integer or double with no attributes. */
static inline int rc_plain_num(SEXP x)
{
    int t = rc_type(x);
    return (t == REALSXP || t == INTSXP || t == LGLSXP) && rc_attrib(x) == R_NilValue;
}

/* Whether x's data can be read through a pointer as it is: an ALTREP
   vector without a data pointer (a compact sequence such as 1:n) would
   be expanded by the read, and stay expanded in the caller's variable. */
static inline int rc_has_data(SEXP x)
{
    return !rc_altrep(x) || DATAPTR_OR_NULL(x) != NULL;
}

/* A plain numeric vector whose data the vector paths may read; the
   others are R's, which reads them as its own code does. */
static inline int rc_plain_num_data(SEXP x)
{
    return rc_plain_num(x) && rc_has_data(x);
}

/* A plain numeric value of length one, stored in the standard way (its
   element can be read inline). */
static inline int rc_plain_num1(SEXP x)
{
    return rc_plain_num(x) && !rc_altrep(x) && rc_std_length(x) == 1;
}

/* The element of a rc_plain_num1 value: as an integer (logical or integer)
   and as a double (an integer NA is NA_REAL). */
static inline int rc_int0(SEXP x)
{
    return *(const int *) rc_std_data(x);
}

static inline double rc_real0(SEXP x)
{
    if (rc_type(x) == REALSXP) return *(const double *) rc_std_data(x);
    int v = rc_int0(x);
    return v == NA_INTEGER ? NA_REAL : (double) v;
}

/* Fresh scalars, their element written inline. */
static inline SEXP rc_new_real1(double v)
{
    SEXP r = Rf_allocVector(REALSXP, 1);
    *(double *) rc_std_data(r) = v;
    return r;
}

static inline SEXP rc_new_int1(int v)
{
    SEXP r = Rf_allocVector(INTSXP, 1);
    *(int *) rc_std_data(r) = v;
    return r;
}

/* Whether x is a double or integer scalar without attributes, stored in
   the standard way. */
static inline int rc_plain_scalar(SEXP x)
{
    int t = rc_type(x);
    return (t == REALSXP || t == INTSXP) && rc_attrib(x) == R_NilValue && !rc_altrep(x) &&
           rc_std_length(x) == 1;
}

/* The value a second C variable, now holding dst, takes from src. A plain
   number is copied, into dst's own scalar when nothing else refers to it
   (else into a new one), so that src, a loop variable say, can still be
   changed in place; m <- v a pass then allocates nothing. Any other value
   is shared, and marked so (RC__alias). */
static inline SEXP RC__hold(SEXP dst, SEXP src)
{
    if (!rc_plain_scalar(src)) return RC__alias(src);
    int real = rc_type(src) == REALSXP;
    if (dst != src && rc_plain_scalar(dst) && rc_type(dst) == rc_type(src) && rc_refcnt(dst) == 0) {
        if (real) *(double *) rc_std_data(dst) = *(const double *) rc_std_data(src);
        else *(int *) rc_std_data(dst) = *(const int *) rc_std_data(src);
        return dst;
    }
    return RC__keep(real ? rc_new_real1(*(const double *) rc_std_data(src))
                         : rc_new_int1(*(const int *) rc_std_data(src)));
}

/* Element i of a logical or integer vector. */
static inline int rc_int_at(SEXP x, R_xlen_t i)
{
    return rc_type(x) == LGLSXP ? LOGICAL_ELT(x, i) : INTEGER_ELT(x, i);
}

/* Element i of a plain numeric vector as a double; an integer NA is NA_REAL. */
static inline double rc_real_at(SEXP x, R_xlen_t i)
{
    if (rc_type(x) == REALSXP) return REAL_ELT(x, i);
    int v = rc_int_at(x, i);
    return v == NA_INTEGER ? NA_REAL : (double) v;
}

/* R's warning for operands whose lengths do not divide each other. */
static inline void rc_check_recycle(R_xlen_t n1, R_xlen_t n2)
{
    if (n1 > 0 && n2 > 0 && (n1 > n2 ? n1 % n2 : n2 % n1) != 0)
        Rf_warningcall(RC__CALL, "longer object length is not a multiple of shorter object length");
}

/* The length of an elementwise result: 0 when either operand is empty. */
static inline R_xlen_t rc_recycled_length(R_xlen_t n1, R_xlen_t n2)
{
    return (n1 == 0 || n2 == 0) ? 0 : (n1 > n2 ? n1 : n2);
}
