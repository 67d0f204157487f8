/* rc_boxed.h: typed code beside values R holds. Typed code binds the
   locals a statement names in rho, R evaluates the statement there, and
   each typed local the statement may assign is read back from its
   binding: a value of the local's kind and shape becomes the C variable's,
   anything else (another type, attributes, a removed or locked binding)
   sets *bad, and the rest of the function is R's. Values typed code takes
   from what R holds (an element, a column, a length, a for sequence) are
   checked the same way. The typed unit includes it after rc_typed.h. */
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
    if (cur == NULL) return NULL;
    if (cur == x) {
        /* R wrote the vector in place: names(x) <- v gives it attributes */
        if (ATTRIB(cur) != R_NilValue) *bad = 1;
        return NULL;
    }
    if (TYPEOF(cur) != type || ATTRIB(cur) != R_NilValue || XLENGTH(cur) > INT_MAX) {
        *bad = 1;
        return NULL;
    }
    cur = RC__tformal_vector(cur);
    if (cur == NULL) *bad = 1;
    return cur;
}

/* A value typed code took from R (x$a[i], l[[i]]): a number of any kind,
   held as a double, its kind (1, 2, 3) in *flag, as a mixed local is. */
static inline double RC__tcallm(SEXP r, int *flag, int *bad)
{
    switch (RC__tcall_ok(r, 1)) {
    case 1: *flag = 1; return RC__tdbl(LOGICAL_ELT(r, 0));
    case 2: *flag = 2; return RC__tdbl(INTEGER_ELT(r, 0));
    case 3: *flag = 3; return REAL_ELT(r, 0);
    }
    *bad = 1;
    return 0.0;
}

/* Whether S3 dispatch from rho finds no method called name: no function
   (nor a promise, which could be one) bound to it in rho's enclosures, and
   none registered in base's table, where methods of base's generics go. */
static inline int rc_tno_method(SEXP rho, const char *name)
{
    SEXP sym = Rf_install(name);
    SEXP table = Rf_findVarInFrame3(R_BaseNamespace, Rf_install(".__S3MethodsTable__."), TRUE);
    if (TYPEOF(table) == PROMSXP) table = Rf_eval(table, R_BaseEnv); /* lazy-loaded */
    if (TYPEOF(table) != ENVSXP || R_existsVarInFrame(table, sym)) return 0;
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        if (!R_existsVarInFrame(env, sym)) continue;
        if (R_BindingIsActive(sym, env)) return 0;
        SEXP v = Rf_findVarInFrame3(env, sym, TRUE);
        if (TYPEOF(v) == PROMSXP || Rf_isFunction(v)) return 0;
    }
    return 1;
}

/* x$field, for a plain list or a data frame whose $ has no S3 method
   (*dfok, asked once a call): R's own $ then takes the element named
   field exactly; NULL when there is none (R's partial matching, and its
   warning for a data frame, are R's). */
static inline SEXP rc_tfield(SEXP rho, SEXP x, const char *field, int *dfok)
{
    if (TYPEOF(x) != VECSXP) return NULL;
    if (OBJECT(x)) {
        SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
        if (TYPEOF(klass) != STRSXP || XLENGTH(klass) != 1 ||
            strcmp(CHAR(STRING_ELT(klass, 0)), "data.frame"))
            return NULL;
        if (*dfok < 0) *dfok = rc_tno_method(rho, "$.data.frame") && rc_tno_method(rho, "$.default");
        if (!*dfok) return NULL;
    }
    SEXP names = Rf_getAttrib(x, R_NamesSymbol);
    if (TYPEOF(names) != STRSXP) return NULL;
    R_xlen_t n = XLENGTH(names);
    for (R_xlen_t k = 0; k < n; k++) {
        SEXP nm = STRING_ELT(names, k);
        /* field is ASCII: the same bytes are the same name in any encoding */
        if (nm != NA_STRING && !strcmp(CHAR(nm), field)) return VECTOR_ELT(x, k);
    }
    return NULL;
}

/* x[[i]] (single) or x[i] of a plain vector or list R holds in rho (or of
   its element x$field), read where it is when the element is R's number
   without attributes at a whole index within it (*fast); anything else
   (an object, a promise not forced yet, NA or a fraction or an index
   outside it, a list element that is not such a number) is left to R,
   which gives its value or error. */
static inline double RC__tboxelt(SEXP rho, SEXP sym, const char *field, double ix, int single,
                                 int *flag, int *fast, int *dfok)
{
    SEXP x = Rf_findVarInFrame3(rho, sym, TRUE);
    if (TYPEOF(x) == PROMSXP) {
        if (PRVALUE(x) == R_UnboundValue) return 0;
        x = PRVALUE(x);
    }
    if (field != NULL && (x = rc_tfield(rho, x, field, dfok)) == NULL) return 0;
    int type = TYPEOF(x);
    if (type != VECSXP && type != LGLSXP && type != INTSXP && type != REALSXP) return 0;
    if (OBJECT(x) || ISNAN(ix) || ix < 1 || ix > (double) XLENGTH(x)) return 0;
    R_xlen_t k = (R_xlen_t) ix;
    if ((double) k != ix) return 0;
    k--;
    if (type == VECSXP) {
        if (!single) return 0;
        x = VECTOR_ELT(x, k);
        type = TYPEOF(x);
        if ((type != LGLSXP && type != INTSXP && type != REALSXP) || XLENGTH(x) != 1 ||
            ATTRIB(x) != R_NilValue)
            return 0;
        k = 0;
    } else if (!single && ATTRIB(x) != R_NilValue) {
        return 0; /* x[i] keeps names */
    }
    *fast = 1;
    switch (type) {
    case LGLSXP: *flag = 1; return RC__tdbl(LOGICAL_ELT(x, k));
    case INTSXP: *flag = 2; return RC__tdbl(INTEGER_ELT(x, k));
    default: *flag = 3; return REAL_ELT(x, k);
    }
}

/* The vector R computed for a for loop (NULL when it did not run): one
   of type without attributes is looped over (a copy of a compact one too
   long to read in place is R's); anything else sets *bad, and the loop,
   that value given, is R's (an empty vector of the type stands for it
   until then). */
static inline SEXP RC__tseqr(SEXP v, SEXPTYPE type, int *bad)
{
    SEXP r = NULL;
    if (!*bad && v != NULL && TYPEOF(v) == type && ATTRIB(v) == R_NilValue)
        r = RC__tformal_vector(v);
    if (r == NULL) {
        *bad = 1;
        return Rf_allocVector(type, 0);
    }
    return r;
}

/* seq_along(x) of a value R holds in rho: its length, a formal's promise
   forced as R forces it; an object (which may have a length method), a
   name not bound there or a length past INT_MAX is R's (*bad). */
static inline R_xlen_t RC__tboxlen(SEXP rho, SEXP sym, int *bad)
{
    if (*bad) return 0;
    if (!R_existsVarInFrame(rho, sym) || R_BindingIsActive(sym, rho)) {
        *bad = 1;
        return 0;
    }
    SEXP v = Rf_findVarInFrame3(rho, sym, TRUE);
    if (TYPEOF(v) == PROMSXP) {
        RC__R_MAY_RUN();
        v = Rf_eval(sym, rho);
    }
    if (v == R_MissingArg || OBJECT(v) || Rf_xlength(v) > INT_MAX) {
        *bad = 1;
        return 0;
    }
    return Rf_xlength(v);
}

#endif
