/* rc_tgrowth.h: typed vectors grown past their end, by x[i] <- v,
   x[[i]] <- v and x <- c(x, v), as R grows a vector assigned past its end
   (its EnlargeVector): in place while the vector is typed code's own and
   has room, else into a new vector with 5% room, the new elements NA. The
   room is a growable vector's (its true length), which R's own later
   growth uses too; nothing R code can see differs. The typed unit
   includes it after rc_typed.h. */
#ifndef KILN_RC_TGROWTH_H
#define KILN_RC_TGROWTH_H

/* R warns on every growth by x[i] <- v when options(check.bounds = TRUE)
   (any value but FALSE): R's statement then. Growth is the rare branch of
   a store: its entries stay out of line, so that the loop around a store
   keeps its values in registers. */
static __attribute__((noinline, cold)) int RC__tbounds_quiet(void)
{
    static SEXP sym = NULL;
    if (sym == NULL) sym = Rf_install("check.bounds");
    SEXP o = Rf_GetOption1(sym);
    return TYPEOF(o) == LGLSXP && XLENGTH(o) >= 1 && LOGICAL(o)[0] == 0;
}

/* The position of x[i] <- v, past the end too (below 2^31, R's beyond). */
static inline R_xlen_t RC__tgposi(int i, R_xlen_t n, int *bad)
{
    if (i == NA_INTEGER || i < 1 || ((R_xlen_t) i > n && !RC__tbounds_quiet())) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i - 1;
}

static inline R_xlen_t RC__tgposd(double i, R_xlen_t n, int *bad)
{
    if (!(i >= 1 && i < 2147483648.0) || (i >= (double) n + 1 && !RC__tbounds_quiet())) {
        *bad = 1;
        return 0;
    }
    return (R_xlen_t) i - 1;
}

static inline void RC__tfill_na(SEXP x, R_xlen_t from, R_xlen_t to)
{
    if (TYPEOF(x) == REALSXP) {
        double *p = REAL(x);
        for (R_xlen_t k = from; k < to; k++) p[k] = NA_REAL;
    } else {
        int *p = TYPEOF(x) == INTSXP ? INTEGER(x) : LOGICAL(x);
        for (R_xlen_t k = from; k < to; k++) p[k] = NA_INTEGER;
    }
}

/* x, held at protect index pi, with newlen elements: x itself when own
   (nothing else refers to it) and growable with room, else a new vector
   (x unchanged), kept at pi. Elements from x's length on are NA. */
static __attribute__((noinline, cold)) SEXP RC__tgrow(SEXP x, PROTECT_INDEX pi, R_xlen_t newlen,
                                                       int own)
{
    R_xlen_t len = XLENGTH(x);
    if (own && IS_GROWABLE(x) && XTRUELENGTH(x) >= newlen) {
        SETLENGTH(x, newlen);
        RC__tfill_na(x, len, newlen);
        return x;
    }
    int type = TYPEOF(x);
    size_t size = type == REALSXP ? sizeof(double) : sizeof(int);
    const void *from = type == REALSXP ? (const void *) REAL(x) : (const void *) INTEGER(x);
    /* The room doubles below 2^20 elements, as the generic tier's growth
       does (rc_grown_capacity), and is R's 5% above. */
    double expanded = (double) newlen * (newlen < ((R_xlen_t) 1 << 20) ? 2.0 : 1.05);
    R_xlen_t room = expanded <= (double) R_XLEN_T_MAX ? (R_xlen_t) expanded : newlen;
    if (room < newlen) room = newlen;
    SEXP y = PROTECT(Rf_allocVector(type, room));
    if (len > 0) memcpy(type == REALSXP ? (void *) REAL(y) : (void *) INTEGER(y), from, len * size);
    RC__tfill_na(y, len, room);
    if (newlen < room) {
        SET_GROWABLE_BIT(y);
        SET_TRUELENGTH(y, room);
        SETLENGTH(y, newlen);
    }
    REPROTECT(y, pi);
    UNPROTECT(1);
    return y;
}

#endif
