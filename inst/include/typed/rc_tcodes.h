/* rc_tcodes.h: utf8ToInt(s) of an ASCII string as a typed local's own
   integer vector (its bytes are its code points). NA, and a string with
   other bytes (R decodes or refuses them), set *bad and give R_NilValue:
   the statement is then R's. Included by rc_tstring.h. */
#ifndef KILN_RC_TCODES_H
#define KILN_RC_TCODES_H

static inline SEXP RC__tcodes(SEXP s, int *bad)
{
    if (*bad || s == NA_STRING || !RC__tascii(s)) {
        *bad = 1;
        return R_NilValue;
    }
    R_xlen_t n = LENGTH(s);
    SEXP x = RC__alloc_result(INTSXP, n);
    int *p = INTEGER(x);
    const char *c = CHAR(s);
    for (R_xlen_t k = 0; k < n; k++) p[k] = (unsigned char) c[k];
    return x;
}

#endif
