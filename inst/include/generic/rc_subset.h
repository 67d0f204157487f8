/* rc_subset.h: x[i] and x[[i]] with one in-range numeric index, and m[i, j]
   of a plain matrix. Other indices (names, logicals, negatives, NA, out of
   range, vectors) and other objects go to R. */

/* Element k of an atomic vector as a fresh scalar, or NULL for other types.
   Integer and double vectors stored in the standard way are read inline. */
static inline SEXP rc_atomic_elt(SEXP x, R_xlen_t k)
{
    int std = !rc_altrep(x);
    switch (rc_type(x)) {
    case INTSXP:  return rc_new_int1(std ? ((const int *) rc_std_data(x))[k] : INTEGER_ELT(x, k));
    case REALSXP: return rc_new_real1(std ? ((const double *) rc_std_data(x))[k] : REAL_ELT(x, k));
    case LGLSXP:  return Rf_ScalarLogical(LOGICAL_ELT(x, k));
    case STRSXP:  return Rf_ScalarString(STRING_ELT(x, k));
    case CPLXSXP: return Rf_ScalarComplex(COMPLEX_ELT(x, k));
    case RAWSXP:  return Rf_ScalarRaw(RAW_ELT(x, k));
    default:      return NULL;
    }
}

/* A vector type: the atomic ones, lists and expression vectors. */
static inline int rc_is_vector_type(int t)
{
    switch (t) {
    case LGLSXP: case INTSXP: case REALSXP: case CPLXSXP: case STRSXP: case RAWSXP:
    case VECSXP: case EXPRSXP:
        return 1;
    default:
        return 0;
    }
}

/* The length of a vector, inline unless it is ALTREP. */
static inline R_xlen_t rc_vector_length(SEXP x)
{
    return rc_altrep(x) ? XLENGTH(x) : rc_std_length(x);
}

/* x[i] for an attribute-free vector x, or NULL. */
static inline SEXP rc_index_native(SEXP x, SEXP i)
{
    if (rc_attrib(x) != R_NilValue || !rc_is_vector_type(rc_type(x))) return NULL;
    R_xlen_t k = rc_scalar_offset(i, rc_vector_length(x));
    if (k < 0) return NULL;
    if (rc_type(x) != VECSXP && rc_type(x) != EXPRSXP) return rc_atomic_elt(x, k);
    SEXP r = Rf_allocVector(rc_type(x), 1);
    SET_VECTOR_ELT(r, 0, VECTOR_ELT(x, k));
    return r;
}

/* x[[i]] for a vector no method can claim, or NULL. */
static inline SEXP rc_index2_native(SEXP x, SEXP i)
{
    if (rc_object(x) || !rc_is_vector_type(rc_type(x))) return NULL;
    R_xlen_t k = rc_scalar_offset(i, rc_vector_length(x));
    if (k < 0) return NULL;
    /* The element is the list's as well as the taker's. */
    if (rc_type(x) == VECSXP || rc_type(x) == EXPRSXP) return RC__taken(VECTOR_ELT(x, k));
    return rc_atomic_elt(x, k);
}

/* The dim of a matrix whose only attribute is dim, or NULL. */
static inline SEXP rc_plain_matrix_dim(SEXP x)
{
    SEXP a = rc_attrib(x);
    if (a == R_NilValue || TAG(a) != R_DimSymbol || CDR(a) != R_NilValue) return NULL;
    SEXP dim = CAR(a);
    return (TYPEOF(dim) == INTSXP && XLENGTH(dim) == 2) ? dim : NULL;
}

/* m[i, j] and m[[i, j]] for an atomic matrix whose only attribute is dim,
   with in-range numeric scalar indices: the element, or NULL. */
static inline SEXP rc_matrix_elt(SEXP m, SEXP i, SEXP j)
{
    int t = rc_type(m);
    if (t == VECSXP || t == EXPRSXP || !rc_is_vector_type(t)) return NULL;
    SEXP dim = rc_plain_matrix_dim(m);
    if (dim == NULL) return NULL;
    R_xlen_t nrow = INTEGER(dim)[0], ncol = INTEGER(dim)[1];
    R_xlen_t r = rc_scalar_offset(i, nrow), c = rc_scalar_offset(j, ncol);
    return (r < 0 || c < 0) ? NULL : rc_atomic_elt(m, r + c * nrow);
}

/* The CHARSXP of a `$` name (a symbol or a string), if all ASCII; else NULL. */
static inline SEXP rc_ascii_name(SEXP name)
{
    SEXP c = TYPEOF(name) == SYMSXP ? PRINTNAME(name)
             : (TYPEOF(name) == STRSXP && XLENGTH(name) == 1) ? STRING_ELT(name, 0)
                                                               : NULL;
    if (c == NULL || c == NA_STRING) return NULL;
    for (const unsigned char *p = (const unsigned char *) CHAR(c); *p; p++)
        if (*p >= 0x80) return NULL;
    return c;
}

/* x$name for a list no method can claim: the first element named name
   exactly, or NULL. An ASCII string has one CHARSXP (R's cache keeps
   them unique), so the names compare by pointer; partial matches, no
   match, environments and objects are R's. */
static inline SEXP rc_dollar_native(SEXP x, SEXP name)
{
    if (rc_object(x) || rc_type(x) != VECSXP) return NULL;
    SEXP c = rc_ascii_name(name), names = Rf_getAttrib(x, R_NamesSymbol);
    if (c == NULL || TYPEOF(names) != STRSXP) return NULL;
    R_xlen_t n = XLENGTH(names);
    for (R_xlen_t i = 0; i < n; i++)
        if (STRING_ELT(names, i) == c) return RC__taken(VECTOR_ELT(x, i));
    return NULL;
}

static inline SEXP rc_dollar(int n, const SEXP *argv)
{
    SEXP r = n == 2 ? rc_dollar_native(argv[0], argv[1]) : NULL;
    return r ? RC__keep(r) : RC__FALLBACK("$", n, argv);
}

static inline SEXP rc_index(int n, const SEXP *argv)
{
    SEXP r = n == 2 ? rc_index_native(argv[0], argv[1])
             : n == 3 ? rc_matrix_elt(argv[0], argv[1], argv[2])
                      : NULL;
    return r ? RC__keep(r) : RC__FALLBACK("[", n, argv);
}

static inline SEXP rc_index2(int n, const SEXP *argv)
{
    SEXP r = n == 2 ? rc_index2_native(argv[0], argv[1])
             : n == 3 ? rc_matrix_elt(argv[0], argv[1], argv[2])
                      : NULL;
    return r ? RC__keep(r) : RC__FALLBACK("[[", n, argv);
}
