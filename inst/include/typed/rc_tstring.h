/* rc_tstring.h: the string operations of typed versions. A string scalar
   is a CHARSXP (NA_STRING for NA). Typed code answers for ASCII strings,
   where a character is a byte and R keeps one CHARSXP per string; for any
   other string where R would translate or count characters, *bad is set
   and R computes the statement. Included after rc_typed.h, whose helpers
   it uses. */
#ifndef KILN_RC_TSTRING_H
#define KILN_RC_TSTRING_H

/* R marks each CHARSXP made of ASCII bytes with bit 6 of its levels (what
   R's IS_ASCII reads); a string without the mark is R's. */
#define RC__TASCII_MASK 64

static inline int RC__tascii(SEXP s)
{
    return (LEVELS(s) & RC__TASCII_MASK) != 0;
}

/* The elements of a character vector, read only: writes are SET_STRING_ELT. */
#define RC__tstrp(x) ((SEXP *) STRING_PTR_RO(x))

/* a == b (eq 1) and a != b (eq 0) as R's: NA when either is NA; one CHARSXP
   is one string; two different CHARSXPs that are both ASCII, or both carry
   the same declared encoding, differ (R keeps one CHARSXP per bytes and
   encoding); any other pair R compares after translating them. */
static inline int RC__tstreq(SEXP a, SEXP b, int eq, int *bad)
{
    if (a == NA_STRING || b == NA_STRING) return NA_LOGICAL;
    if (a == b) return eq;
    if (RC__tascii(a) && RC__tascii(b)) return !eq;
    cetype_t ea = Rf_getCharCE(a);
    if ((ea == CE_UTF8 || ea == CE_LATIN1) && ea == Rf_getCharCE(b)) return !eq;
    *bad = 1;
    return 0;
}

/* nchar(s) (type "chars"): NA_integer_ for NA, the bytes of an ASCII string. */
static inline int RC__tnchar(SEXP s, int *bad)
{
    if (s == NA_STRING) return NA_INTEGER;
    if (!RC__tascii(s)) {
        *bad = 1;
        return 0;
    }
    return LENGTH(s);
}

/* utf8ToInt(s) of one ASCII character; NA gives NA, "" and longer strings
   (not one integer) are R's. */
static inline int RC__tutf8toint(SEXP s, int *bad)
{
    if (s == NA_STRING) return NA_INTEGER;
    if (!RC__tascii(s) || LENGTH(s) != 1) {
        *bad = 1;
        return 0;
    }
    return (unsigned char) CHAR(s)[0];
}

/* as.integer() of substr()'s start or stop: NaN is NA; beyond int (R's
   warning) is R's. */
static inline int RC__tsubpos(double x, int *bad)
{
    if (ISNAN(x)) return NA_INTEGER;
    if (x >= INT_MAX + 1.0 || x <= INT_MIN) {
        *bad = 1;
        return 0;
    }
    return (int) x;
}

/* substr(s, start, stop) of an ASCII string: NA for an NA operand, start
   below 1 is 1, stop beyond the end is the end, "" when start > stop. A
   new CHARSXP is kept in slot of keep while typed code holds it. */
static inline SEXP RC__tsubstr(SEXP s, int start, int stop, SEXP keep, int slot, int *bad)
{
    if (*bad) return NA_STRING;
    if (s == NA_STRING || start == NA_INTEGER || stop == NA_INTEGER) return NA_STRING;
    if (!RC__tascii(s)) {
        *bad = 1;
        return NA_STRING;
    }
    int n = LENGTH(s);
    if (start < 1) start = 1;
    if (stop > n) stop = n;
    if (start > stop) return R_BlankString;
    SEXP r = Rf_mkCharLenCE(CHAR(s) + start - 1, stop - start + 1, CE_NATIVE);
    SET_VECTOR_ELT(keep, slot, r);
    return r;
}

/* strsplit(s, "")[[1]] of an ASCII string: its characters, the vector
   kept in slot of keep; NA (R's list(NA)) and other strings are R's. */
static inline SEXP RC__tsplit(SEXP s, SEXP keep, int slot, int *bad)
{
    if (*bad) return R_NilValue;
    if (s == NA_STRING || !RC__tascii(s)) {
        *bad = 1;
        return R_NilValue;
    }
    int n = LENGTH(s);
    SEXP v = Rf_allocVector(STRSXP, n);
    SET_VECTOR_ELT(keep, slot, v);
    for (int k = 0; k < n; k++) SET_STRING_ELT(v, k, Rf_mkCharLenCE(CHAR(s) + k, 1, CE_NATIVE));
    return v;
}

/* Positions of x[i] for a character vector of length n (-1 when it is not
   set): beyond the end is -1 (NA); NA, 0, negative positions and
   positions past 2^52 are R's. */
#define RC__T2_52 4503599627370496.0

static inline R_xlen_t RC__tposs_i(int i, R_xlen_t n, int *bad)
{
    if (n < 0 || i == NA_INTEGER || i < 1) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i > n ? -1 : (R_xlen_t) i - 1;
}

static inline R_xlen_t RC__tposs_d(double i, R_xlen_t n, int *bad)
{
    if (n < 0 || !(i >= 1 && i < RC__T2_52)) {
        *bad = 1;
        return 0;
    }
    return i >= (double) n + 1 ? -1 : (R_xlen_t) i - 1;
}

static inline SEXP RC__tgets(const SEXP *p, R_xlen_t k, int bad)
{
    return bad || k < 0 ? NA_STRING : p[k];
}

/* A typed string bound in rho before a call of R code, and checked after
   it (as RC__tputi and RC__tsamei do for numbers). */
static inline void RC__tputs(SEXP rho, SEXP sym, SEXP *box, int state, SEXP v, SEXPTYPE type)
{
    SEXP cur = rc_tput_box(rho, sym, box, state, type);
    if (cur != NULL) SET_STRING_ELT(cur, 0, v);
}

static inline void RC__tsames(SEXP rho, SEXP sym, SEXP *box, int state, SEXP v, SEXPTYPE type,
                              int guard, int *bad, int *moved)
{
    SEXP cur = RC__tnow(rho, sym, state, guard);
    int same = RC__tsame_at(cur, state, type);
    if (same == 0 || (same == 1 && STRING_ELT(cur, 0) != v)) *bad = *moved = 1;
    else *box = same == 1 && state == 1 ? cur : NULL;
}

#include "rc_tcodes.h"

#endif
