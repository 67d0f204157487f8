/* rc_scalar_index.h: the element a plain numeric scalar index names, for
   the reads (rc_subset.h) and the element writes (rc_site_native.h,
   rc_subassign.h) that take one. */

/* The 0-based offset of a plain numeric scalar index into a vector of length
   n, or -1 when it is not an ordinary in-range position. */
static inline R_xlen_t rc_scalar_offset(SEXP i, R_xlen_t n)
{
    if (rc_attrib(i) != R_NilValue || rc_altrep(i) || rc_std_length(i) != 1) return -1;
    if (rc_type(i) == INTSXP) {
        int k = rc_int0(i); /* NA is below 1 */
        return (k >= 1 && k <= n) ? k - 1 : -1;
    }
    if (rc_type(i) == REALSXP) {
        double d = *(const double *) rc_std_data(i); /* NaN fails both tests */
        return (d >= 1 && d < (double) n + 1) ? (R_xlen_t) d - 1 : -1;
    }
    return -1;
}
