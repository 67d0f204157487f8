/* rc_site_native.h: the call sites the runtime handles itself, marked at
   setup (rc_callr.h). The legacy layout's call sites of `[<-` and `[[<-`
   (x[i] <- v, x[[i]] <- v) with one in-range numeric index and a scalar
   value that needs no coercion of x give a copy of x with one element
   replaced; everything else goes to R. */

/* Call sites the runtime can handle itself, found at setup. */
enum {
    RC__SITE_R,          /* everything goes to R */
    RC__SITE_SUBASSIGN,  /* `[<-`(x, i, value = v) */
    RC__SITE_SUBASSIGN2  /* `[[<-`(x, i, value = v) */
};

/* R's coercion order of the atomic types a fast assignment takes
   (0: not taken). A value may go into a vector of the same or a higher
   rank; a string only into a string vector. */
static inline int rc_assign_rank(int t)
{
    switch (t) {
    case LGLSXP:  return 1;
    case INTSXP:  return 2;
    case REALSXP: return 3;
    case STRSXP:  return 4;
    default:      return 0;
    }
}

/* Whether v goes into the atomic vector x unchanged in x's type. */
static inline int rc_assign_fits(SEXP x, SEXP v)
{
    int rx = rc_assign_rank(rc_type(x)), rv = rc_assign_rank(rc_type(v));
    if (rx == 0 || rv == 0 || rv > rx) return 0;
    if ((rx == 4) != (rv == 4)) return 0;
    return rc_attrib(v) == R_NilValue && !rc_altrep(v) && rc_std_length(v) == 1;
}

/* A copy of the atomic vector x with element k set to the scalar v. */
static inline SEXP rc_with_element(SEXP x, R_xlen_t k, SEXP v)
{
    SEXP r = Rf_protect(Rf_duplicate(x));
    switch (rc_type(x)) {
    case LGLSXP:  LOGICAL(r)[k] = rc_int0(v); break;
    case INTSXP:  INTEGER(r)[k] = rc_int0(v); break;
    case REALSXP: REAL(r)[k] = rc_real0(v); break;
    default:      SET_STRING_ELT(r, k, STRING_ELT(v, 0)); break;
    }
    Rf_unprotect(1);
    return r;
}

/* x[i] <- v (twice: x[[i]] <- v) for an attribute-free x, or NULL. */
static inline SEXP rc_subassign_native(SEXP x, SEXP i, SEXP v, int twice)
{
    if (rc_attrib(x) != R_NilValue || rc_altrep(x)) return NULL;
    int t = rc_type(x);
    if (t == VECSXP) {
        /* A list element only by [[: x[i] <- v would take v's elements. */
        if (!twice || v == R_NilValue) return NULL;
        R_xlen_t k = rc_scalar_offset(i, rc_std_length(x));
        if (k < 0) return NULL;
        SEXP r = Rf_protect(Rf_shallow_duplicate(x));
        SET_VECTOR_ELT(r, k, v);
        Rf_unprotect(1);
        return r;
    }
    if (!rc_assign_fits(x, v)) return NULL;
    R_xlen_t k = rc_scalar_offset(i, rc_std_length(x));
    return k < 0 ? NULL : rc_with_element(x, k, v);
}

/* The native handling of a call site marked at setup, or NULL for R. */
static inline SEXP rc_site_native(int handler, int n, const SEXP *argv)
{
    if (n != 3) return NULL;
    switch (handler) {
    case RC__SITE_SUBASSIGN:  return rc_subassign_native(argv[0], argv[1], argv[2], 0);
    case RC__SITE_SUBASSIGN2: return rc_subassign_native(argv[0], argv[1], argv[2], 1);
    default:                  return NULL;
    }
}
