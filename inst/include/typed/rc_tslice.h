/* rc_tslice.h: slices, rows and columns of typed vectors and matrices
   (x[a:b], x[-1], m[i, ], m[, j]) read where they are, as operands of
   fused loops and as for loops' sequences; and row and column stores.
   As in rc_typed.h, anything R would do otherwise (an index out of range,
   zero or NA, a store whose length does not divide) sets *bad and the
   statement goes back to R. Included at the end of rc_fused.h. */
#ifndef KILN_RC_TSLICE_H
#define KILN_RC_TSLICE_H

/* x[from:to] of a vector of n elements, every position inside it: the
   count, the first element's offset in *base and the step (1 or -1). */
static inline R_xlen_t RC__tslice(double from, double to, R_xlen_t n, R_xlen_t *base,
                                  R_xlen_t *step, int *bad)
{
    int first = 0, st = 1;
    R_xlen_t c = RC__tcolon(from, to, &first, &st, bad);
    if (*bad) return 0;
    R_xlen_t last = (R_xlen_t) first + (c - 1) * st;
    if (first < 1 || (R_xlen_t) first > n || last < 1 || last > n) {
        *bad = 1;
        return 0;
    }
    *base = (R_xlen_t) first - 1;
    *step = st;
    return c;
}

/* Whether a row or a column of m would carry names (m has dimnames). */
static inline int RC__tdimnamed(SEXP m)
{
    return Rf_getAttrib(m, R_DimNamesSymbol) != R_NilValue;
}

/* The position of a for loop over a slice of q (count elements from
   offset by step) for R's rest, as RC__tvec_pos gives it: list(pass,
   sequence), the sequence q itself when the slice is all of it, else the
   slice. */
static inline SEXP RC__tslice_pos(R_xlen_t k, SEXP q, R_xlen_t offset, R_xlen_t step,
                                  R_xlen_t count)
{
    SEXP seq = q;
    int t = TYPEOF(q);
    if ((t == REALSXP || t == INTSXP || t == LGLSXP) &&
        (offset != 0 || step != 1 || count != XLENGTH(q) || ATTRIB(q) != R_NilValue)) {
        seq = Rf_allocVector(t, count);
        for (R_xlen_t i = 0; i < count; i++) {
            R_xlen_t at = offset + i * step;
            if (t == REALSXP) REAL(seq)[i] = REAL_RO(q)[at];
            else if (t == INTSXP) INTEGER(seq)[i] = INTEGER_RO(q)[at];
            else LOGICAL(seq)[i] = LOGICAL_RO(q)[at];
        }
    }
    PROTECT(seq);
    SEXP pos = RC__tvec_pos(k, seq);
    UNPROTECT(1);
    return pos;
}

/* m[i, ] <- y or m[, j] <- y: ns elements stored from y's ny, which must
   divide ns (R's error otherwise, and for an empty y). */
static inline int RC__trecycles(R_xlen_t ns, R_xlen_t ny)
{
    return ny > 0 && ns > 0 && ns % ny == 0;
}

#endif
