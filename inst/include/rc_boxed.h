/* rc_boxed.h: reading typed locals back after a statement R ran in rho.
   Typed code binds the locals a statement names in rho, R evaluates the
   statement there, and each typed local the statement may assign is read
   back from its binding: a value of the local's kind and shape becomes the
   C variable's, anything else (another type, attributes, a removed or
   locked binding) sets *bad, and the rest of the function is R's. Included
   by rc_typed.h. */
#ifndef KILN_RC_BOXED_H
#define KILN_RC_BOXED_H

/* The value bound to sym after the statement, or NULL when the binding is
   as typed code left it (still unbound, NULL for state 2, a formal's
   promise); *bad when the binding went away, was made active, or is now
   locked on a value typed code would assign past. */
static inline SEXP rc_tback(SEXP rho, SEXP sym, int state, int guard, int *bad)
{
    if (state == 0) {
        if (!R_existsVarInFrame(rho, sym)) return NULL;
        if (R_BindingIsActive(sym, rho)) {
            *bad = 1;
            return NULL;
        }
    }
    SEXP cur = Rf_findVarInFrame3(rho, sym, TRUE);
    if (cur == R_UnboundValue) {
        *bad = 1;
        return NULL;
    }
    /* lockBinding marks its value shared: only a shared value is asked about. */
    if (guard && rc_refcnt(cur) > 1 && R_BindingIsLocked(sym, rho)) {
        *bad = 1;
        return NULL;
    }
    if ((state == 3 || state == 4) && TYPEOF(cur) == PROMSXP) return NULL;
    if (state == 2 && cur == R_NilValue) return NULL;
    return cur;
}

/* A scalar of the type without attributes; R may have bound an ALTREP
   one, so it is read by element and never remembered as the box. */
static inline int rc_tback_scalar(SEXP cur, SEXPTYPE type)
{
    return TYPEOF(cur) == type && XLENGTH(cur) == 1 && ATTRIB(cur) == R_NilValue;
}

static inline void RC__tbackd(SEXP rho, SEXP sym, SEXP *box, int *state, double *v, int guard,
                              int *bad)
{
    *box = NULL;
    SEXP cur = rc_tback(rho, sym, *state, guard, bad);
    if (cur == NULL) return;
    if (!rc_tback_scalar(cur, REALSXP)) {
        *bad = 1;
        return;
    }
    *v = REAL_ELT(cur, 0);
    *state = 1;
    if (!ALTREP(cur)) *box = cur;
}

static inline void RC__tbacki(SEXP rho, SEXP sym, SEXP *box, int *state, int *v, SEXPTYPE type,
                              int guard, int *bad)
{
    *box = NULL;
    SEXP cur = rc_tback(rho, sym, *state, guard, bad);
    if (cur == NULL) return;
    if (!rc_tback_scalar(cur, type)) {
        *bad = 1;
        return;
    }
    *v = type == LGLSXP ? LOGICAL_ELT(cur, 0) : INTEGER_ELT(cur, 0);
    *state = 1;
    if (!ALTREP(cur)) *box = cur;
}

/* A mixed scalar takes any of the three kinds, its flag saying which. */
static inline void RC__tbackm(SEXP rho, SEXP sym, SEXP *box, int *state, double *v, int *flag,
                              int guard, int *bad)
{
    *box = NULL;
    SEXP cur = rc_tback(rho, sym, *state, guard, bad);
    if (cur == NULL) return;
    int kind = RC__tcall_ok(cur, 1);
    if (kind == 0) {
        *bad = 1;
        return;
    }
    *v = kind == 3 ? REAL_ELT(cur, 0) : RC__tdbl(kind == 2 ? INTEGER_ELT(cur, 0) : LOGICAL_ELT(cur, 0));
    *flag = kind;
    *state = 1;
}

/* A vector: the value now bound when it is another one of the type
   without attributes (a copy when its data cannot be read in place, see
   RC__tformal_vector), NULL when the binding still holds x or is as typed
   code left it. */
static inline SEXP RC__tbackv(SEXP rho, SEXP sym, int state, SEXP x, SEXPTYPE type, int guard,
                              int *bad)
{
    SEXP cur = rc_tback(rho, sym, state, guard, bad);
    if (cur == NULL || cur == x) return NULL;
    if (TYPEOF(cur) != type || ATTRIB(cur) != R_NilValue || XLENGTH(cur) > INT_MAX) {
        *bad = 1;
        return NULL;
    }
    cur = RC__tformal_vector(cur);
    if (cur == NULL) *bad = 1;
    return cur;
}

#endif
