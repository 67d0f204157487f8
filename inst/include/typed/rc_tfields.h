/* rc_tfields.h: fields of lists and data frames that R holds, read by
   typed code. A slot is one x$name, x[["name"]] or x itself (x a formal
   or local bound in rho): the vector found there, its type and data,
   fetched at its first read and again once any R code has run since
   (the unit's count _fgen against the slot's), because R code may rebind
   x or write it in place. The vector is kept in the unit's protected
   list while the slot holds it. A read typed code cannot answer exactly as
   R would (a class that may have its own method, a partial or missing
   name, a factor, an index outside the vector, an element that is not a
   number) sets *bad: R runs the statement and gives its value, warning or
   error. The typed unit includes it after rc_boxed.h. */
#ifndef KILN_RC_TFIELDS_H
#define KILN_RC_TFIELDS_H

typedef struct {
    unsigned long long gen; /* the unit's count of calls of R code when fetched */
    int type;               /* 0: nothing typed code reads; 1, 2, 3: a logical, integer,
                               double vector; 4: a list */
    int attrs;              /* it has attributes: x[i] would keep its names */
    const void *p;          /* its data, NULL when read by element (a list, ALTREP) */
    R_xlen_t n;
    SEXP v;
} RC__tfslot;

/* The value bound to sym in rho itself, a forced promise's value; NULL
   when there is none to read without running R code. */
static inline SEXP rc_tf_bound(SEXP rho, SEXP sym)
{
    if (!R_existsVarInFrame(rho, sym) || R_BindingIsActive(sym, rho)) return NULL;
    SEXP x = Rf_findVarInFrame3(rho, sym, TRUE);
    if (TYPEOF(x) == PROMSXP) {
        x = PRVALUE(x);
        if (x == R_UnboundValue) return NULL;
    }
    return x;
}

/* Whether sym is bound in rho to a promise not forced yet. */
static inline int RC__tunforced(SEXP rho, SEXP sym)
{
    if (!R_existsVarInFrame(rho, sym) || R_BindingIsActive(sym, rho)) return 0;
    SEXP x = Rf_findVarInFrame3(rho, sym, TRUE);
    return TYPEOF(x) == PROMSXP && PRVALUE(x) == R_UnboundValue;
}

/* Whether the S3 method called name that dispatch from rho finds is
   base's own: the first function of that name in rho's enclosures is the
   one base binds (a user's or a package's method found first is not). */
static inline int rc_tbase_method(SEXP rho, const char *name)
{
    SEXP sym = Rf_install(name);
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        if (!R_existsVarInFrame(env, sym)) continue;
        if (R_BindingIsActive(sym, env)) return 0;
        SEXP v = Rf_findVarInFrame3(env, sym, TRUE);
        if (TYPEOF(v) == PROMSXP) return 0;
        if (!Rf_isFunction(v)) continue;
        if (env == R_BaseEnv) return 1;
        SEXP base = Rf_findVarInFrame3(R_BaseEnv, sym, TRUE);
        return v == base;
    }
    return 0;
}

static inline int rc_tf_ascii(const char *s)
{
    for (; *s; s++)
        if ((unsigned char) *s > 127) return 0;
    return 1;
}

/* The element of list x named field, as x$field (how 1) or x[["field"]]
   (how 2) gives it when the name matches exactly: the first exact match,
   where R's own `$` and `[[` take it (a data frame's `[[` is base's method,
   whose .subset2 does the same; `$` of a data frame has no method in
   base); NULL when typed code leaves the read to R (no exact match, a
   name that is not ASCII, which R would translate first, an object whose
   class may have a method). *df caches, per call, whether a data frame's
   methods are base's. */
static SEXP rc_tf_field(SEXP rho, SEXP x, const char *field, int how, int *df)
{
    if (TYPEOF(x) != VECSXP) return NULL;
    if (OBJECT(x)) {
        if (IS_S4_OBJECT(x)) return NULL;
        SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
        if (TYPEOF(klass) != STRSXP || XLENGTH(klass) != 1 ||
            strcmp(CHAR(STRING_ELT(klass, 0)), "data.frame"))
            return NULL;
        int *ok = &df[how == 1 ? 0 : 1];
        if (*ok < 0)
            *ok = how == 1 ? rc_tno_method(rho, "$.data.frame") && rc_tno_method(rho, "$.default")
                           : rc_tbase_method(rho, "[[.data.frame");
        if (!*ok) return NULL;
    }
    SEXP names = Rf_getAttrib(x, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return NULL;
    R_xlen_t n = XLENGTH(names);
    for (R_xlen_t k = 0; k < n; k++) {
        SEXP nm = STRING_ELT(names, k);
        if (nm == NA_STRING || !rc_tf_ascii(CHAR(nm))) return NULL;
        if (!strcmp(CHAR(nm), field)) return VECTOR_ELT(x, k);
    }
    return NULL;
}

/* Fills slot s from where sym is bound now (field NULL: x itself). */
static void rc_tf_fetch(RC__tfslot *s, unsigned long long gen, SEXP rho, SEXP sym,
                        const char *field, int how, int *df, SEXP keep, int j)
{
    s->gen = gen;
    s->type = 0;
    s->p = NULL;
    s->n = 0;
    s->v = R_NilValue;
    SEXP x = rc_tf_bound(rho, sym);
    if (x != NULL && field != NULL) x = rc_tf_field(rho, x, field, how, df);
    if (x == NULL || OBJECT(x)) {
        SET_VECTOR_ELT(keep, j, R_NilValue);
        return;
    }
    switch (TYPEOF(x)) {
    case LGLSXP: s->type = 1; break;
    case INTSXP: s->type = 2; break;
    case REALSXP: s->type = 3; break;
    case VECSXP: s->type = 4; break;
    default: SET_VECTOR_ELT(keep, j, R_NilValue); return;
    }
    SET_VECTOR_ELT(keep, j, x);
    s->v = x;
    s->n = XLENGTH(x);
    s->attrs = ATTRIB(x) != R_NilValue;
    s->p = s->type == 4 ? NULL : DATAPTR_OR_NULL(x);
}

/* An element of a number vector by position k (from 0), *flag its kind. */
static inline double rc_tf_number(SEXP v, int type, const void *p, R_xlen_t k, int *flag)
{
    *flag = type;
    switch (type) {
    case 1: return RC__tdbl(p ? ((const int *) p)[k] : LOGICAL_ELT(v, k));
    case 2: return RC__tdbl(p ? ((const int *) p)[k] : INTEGER_ELT(v, k));
    default: return p ? ((const double *) p)[k] : REAL_ELT(v, k);
    }
}

/* Everything but a double read by pointer: a logical or integer element,
   an element read by accessor, a number in a list. */
static double rc_tf_read_slow(RC__tfslot *s, double ix, int mode, int *flag, int *bad)
{
    if (s->type == 0 || ISNAN(ix) || ix < 1 || ix >= (double) s->n + 1 ||
        (mode == 0 && s->attrs) || (mode == 2 && (s->n != 1 || s->attrs))) {
        *bad = 1;
        return 0.0;
    }
    R_xlen_t k = (R_xlen_t) ix - 1;
    if (s->type != 4) return rc_tf_number(s->v, s->type, s->p, k, flag);
    if (mode != 1) {
        *bad = 1;
        return 0.0;
    }
    /* l[[k]]: a number without attributes (they would be kept) */
    SEXP e = VECTOR_ELT(s->v, k);
    int t = TYPEOF(e);
    int type = t == LGLSXP ? 1 : t == INTSXP ? 2 : t == REALSXP ? 3 : 0;
    if (type == 0 || XLENGTH(e) != 1 || ATTRIB(e) != R_NilValue) {
        *bad = 1;
        return 0.0;
    }
    return rc_tf_number(e, type, DATAPTR_OR_NULL(e), 0, flag);
}

/* The element at index ix (R's index as a double: NA as NaN, a fraction
   truncated) of slot s, fetched again first when R code ran since its
   fetch: mode 0 x[i], 1 x[[i]], 2 the field itself as a number (ix 1).
   Its kind goes to *flag (1, 2, 3), as a mixed local's does. */
static inline double RC__tfread(RC__tfslot *s, unsigned long long gen, SEXP rho, SEXP sym,
                                const char *field, int how, int mode, double ix, int *flag,
                                int *df, SEXP keep, int j, int *bad)
{
    if (s->gen != gen) rc_tf_fetch(s, gen, rho, sym, field, how, df, keep, j);
    if (s->type == 3 && s->p != NULL && ix >= 1 && ix < (double) s->n + 1 &&
        (mode == 1 || !s->attrs) && (mode != 2 || s->n == 1)) {
        *flag = 3;
        return ((const double *) s->p)[(R_xlen_t) ix - 1];
    }
    return rc_tf_read_slow(s, ix, mode, flag, bad);
}

#endif
