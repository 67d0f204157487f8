/* rc_compare.h: the comparison operators == != < > <= >= for plain numeric
   vectors, and == != for plain ASCII strings; the rest goes to R. */

/* Comparison codes, in the order of their R names below. */
enum {
    RC__CMP_EQ, /* == */
    RC__CMP_NE, /* != */
    RC__CMP_LT, /* <  */
    RC__CMP_GT, /* >  */
    RC__CMP_LE, /* <= */
    RC__CMP_GE  /* >= */
};

static inline const char *rc_cmp_name(int op)
{
    static const char *const names[] = {"==", "!=", "<", ">", "<=", ">="};
    return names[op];
}

/* a op b for doubles: NA when either is NA or NaN. */
static inline int rc_cmp_real(int op, double a, double b)
{
    if (ISNAN(a) || ISNAN(b)) return NA_LOGICAL;
    switch (op) {
    case RC__CMP_EQ: return a == b;
    case RC__CMP_NE: return a != b;
    case RC__CMP_LT: return a < b;
    case RC__CMP_GT: return a > b;
    case RC__CMP_LE: return a <= b;
    default:         return a >= b;
    }
}

/* a op b for integers: NA when either is NA. */
static inline int rc_cmp_int(int op, int a, int b)
{
    if (a == NA_INTEGER || b == NA_INTEGER) return NA_LOGICAL;
    switch (op) {
    case RC__CMP_EQ: return a == b;
    case RC__CMP_NE: return a != b;
    case RC__CMP_LT: return a < b;
    case RC__CMP_GT: return a > b;
    case RC__CMP_LE: return a <= b;
    default:         return a >= b;
    }
}

/* Element i1 of x against element i2 of y, both plain numeric. */
static inline int rc_cmp_at(int op, SEXP x, R_xlen_t i1, SEXP y, R_xlen_t i2)
{
    if (rc_both_int(x, y)) return rc_cmp_int(op, rc_int_at(x, i1), rc_int_at(y, i2));
    return rc_cmp_real(op, rc_real_at(x, i1), rc_real_at(y, i2));
}

/* Two plain numeric scalars. */
static inline int rc_cmp_scalar(int op, SEXP x, SEXP y)
{
    if (rc_both_int(x, y)) return rc_cmp_int(op, rc_int0(x), rc_int0(y));
    return rc_cmp_real(op, rc_real0(x), rc_real0(y));
}

/* Two plain numeric vectors of any lengths. */
static inline SEXP rc_cmp_vector(int op, SEXP x, SEXP y)
{
    R_xlen_t n1 = XLENGTH(x), n2 = XLENGTH(y), n = rc_recycled_length(n1, n2);
    rc_check_recycle(n1, n2);
    if (n == 1) return Rf_ScalarLogical(rc_cmp_at(op, x, 0, y, 0));
    SEXP r = Rf_allocVector(LGLSXP, n);
    int *pr = LOGICAL(r);
    RC__RECYCLE(n, n1, n2, pr[i] = rc_cmp_at(op, x, i1, y, i2));
    return r;
}

/* A plain string of length one. */
static inline int rc_plain_str1(SEXP x)
{
    return TYPEOF(x) == STRSXP && XLENGTH(x) == 1 && ATTRIB(x) == R_NilValue;
}

static inline int rc_is_ascii(SEXP s)
{
    for (const char *p = CHAR(s); *p; p++)
        if ((unsigned char) *p >= 0x80) return 0;
    return 1;
}

/* a == b for two strings, or -1 when only R can tell (encodings differ).
   R keeps one copy of each string per encoding, so equal pointers are equal
   strings, and two different ASCII strings differ. */
static inline int rc_str_equal(SEXP a, SEXP b)
{
    if (a == NA_STRING || b == NA_STRING) return NA_LOGICAL;
    if (a == b) return 1;
    return (rc_is_ascii(a) && rc_is_ascii(b)) ? 0 : -1;
}

/* x op y where op is a comparison code and rname its R name. */
static inline SEXP rc_compare(int op, int n, const SEXP *argv)
{
    static SEXP syms[RC__CMP_GE + 1];
    if (n == 2 && rc_plain_num1(argv[0]) && rc_plain_num1(argv[1]))
        return rc_logical_value(rc_cmp_scalar(op, argv[0], argv[1]));
    if (n == 2 && rc_plain_num(argv[0]) && rc_plain_num(argv[1]))
        return RC__keep(rc_cmp_vector(op, argv[0], argv[1]));
    if (n == 2 && op <= RC__CMP_NE && rc_plain_str1(argv[0]) && rc_plain_str1(argv[1])) {
        int eq = rc_str_equal(STRING_ELT(argv[0], 0), STRING_ELT(argv[1], 0));
        if (eq == NA_LOGICAL) return Rf_ScalarLogical(NA_LOGICAL);
        if (eq >= 0) return Rf_ScalarLogical(op == RC__CMP_EQ ? eq : !eq);
    }
    return rc_call_base(&syms[op], rc_cmp_name(op), n, argv);
}
