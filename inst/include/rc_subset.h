/* rc_subset.h: x[i] and x[[i]] with one in-range numeric index. Other
   indices (names, logicals, negatives, NA, out of range, several) and other
   objects go to R. */

/* The 0-based offset of a plain numeric scalar index into a vector of length
   n, or -1 when it is not an ordinary in-range position. */
static inline R_xlen_t rc_scalar_offset(SEXP i, R_xlen_t n)
{
    if (ATTRIB(i) != R_NilValue || XLENGTH(i) != 1) return -1;
    if (TYPEOF(i) == INTSXP) {
        int k = INTEGER_ELT(i, 0); /* NA is below 1 */
        return (k >= 1 && k <= n) ? k - 1 : -1;
    }
    if (TYPEOF(i) == REALSXP) {
        double d = REAL_ELT(i, 0); /* NaN fails both tests */
        return (d >= 1 && d < (double) n + 1) ? (R_xlen_t) d - 1 : -1;
    }
    return -1;
}

/* Element k of an atomic vector as a fresh scalar, or NULL for other types. */
static inline SEXP rc_atomic_elt(SEXP x, R_xlen_t k)
{
    switch (TYPEOF(x)) {
    case INTSXP:  return Rf_ScalarInteger(INTEGER_ELT(x, k));
    case REALSXP: return Rf_ScalarReal(REAL_ELT(x, k));
    case LGLSXP:  return Rf_ScalarLogical(LOGICAL_ELT(x, k));
    case STRSXP:  return Rf_ScalarString(STRING_ELT(x, k));
    case CPLXSXP: return Rf_ScalarComplex(COMPLEX_ELT(x, k));
    case RAWSXP:  return Rf_ScalarRaw(RAW_ELT(x, k));
    default:      return NULL;
    }
}

/* x[i] for an attribute-free vector x, or NULL. */
static inline SEXP rc_index_native(SEXP x, SEXP i)
{
    if (ATTRIB(x) != R_NilValue || !Rf_isVector(x)) return NULL;
    R_xlen_t k = rc_scalar_offset(i, XLENGTH(x));
    if (k < 0) return NULL;
    if (TYPEOF(x) != VECSXP && TYPEOF(x) != EXPRSXP) return rc_atomic_elt(x, k);
    SEXP r = Rf_allocVector(TYPEOF(x), 1);
    SET_VECTOR_ELT(r, 0, VECTOR_ELT(x, k));
    return r;
}

/* x[[i]] for a vector no method can claim, or NULL. */
static inline SEXP rc_index2_native(SEXP x, SEXP i)
{
    if (OBJECT(x) || !Rf_isVector(x)) return NULL;
    R_xlen_t k = rc_scalar_offset(i, XLENGTH(x));
    if (k < 0) return NULL;
    if (TYPEOF(x) == VECSXP || TYPEOF(x) == EXPRSXP) return VECTOR_ELT(x, k);
    return rc_atomic_elt(x, k);
}

static inline SEXP rc_index(int n, const SEXP *argv)
{
    SEXP r = n == 2 ? rc_index_native(argv[0], argv[1]) : NULL;
    return r ? RC__keep(r) : RC__FALLBACK("[", n, argv);
}

static inline SEXP rc_index2(int n, const SEXP *argv)
{
    SEXP r = n == 2 ? rc_index2_native(argv[0], argv[1]) : NULL;
    return r ? RC__keep(r) : RC__FALLBACK("[[", n, argv);
}
