/* rc_trange.h: integer ranges (seq_len(n), seq_along(x), from:to) written
   out as a typed local's own vector. A range R would refuse or make of
   doubles, or one longer than RC__TRANGE_MAX (R keeps it compact, and a
   local that is only read would never need its elements), sets *bad and
   gives R_NilValue: the statement is then R's. Included by rc_typed.h. */
#ifndef KILN_RC_TRANGE_H
#define KILN_RC_TRANGE_H

#define RC__TRANGE_MAX ((R_xlen_t) 1 << 24)

static inline SEXP RC__trange_from(R_xlen_t n, int first, int step, int *bad)
{
    if (*bad || n < 0 || n > RC__TRANGE_MAX) {
        *bad = 1;
        return R_NilValue;
    }
    SEXP x = RC__alloc_result(INTSXP, n);
    int *p = INTEGER(x);
    for (R_xlen_t k = 0; k < n; k++) p[k] = first + (int) k * step;
    return x;
}

/* 1:n for a count already checked (RC__tleni, RC__tlend); a negative n
   (seq_along of a local not yet assigned) is R's. */
static inline SEXP RC__trange_len(R_xlen_t n, int *bad)
{
    return RC__trange_from(n, 1, 1, bad);
}

static inline SEXP RC__trange(double from, double to, int *bad)
{
    int first = 0, step = 1;
    R_xlen_t n = RC__tcolon(from, to, &first, &step, bad);
    return RC__trange_from(n, first, step, bad);
}

#endif
