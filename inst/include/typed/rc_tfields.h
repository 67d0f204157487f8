/* rc_tfields.h: fields of lists and data frames that R holds, read by
   typed code. A slot is one x$name, x[["name"]] or x itself (x a formal
   or local bound in rho): the vector found there, its type and data,
   fetched at its first read and again once any R code has run since
   (the unit's count _fgen against the slot's), because R code may rebind
   x or write it in place. The vector is kept on the protect stack while
   the slot holds it. A read typed code cannot answer exactly as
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
    PROTECT_INDEX pi;       /* where v is kept: the protect stack counts no reference,
                               so R still writes in place what only its binding holds */
} RC__tfslot;

/* What a name typed code does not hold is bound to in rho, as found at
   the count gen: typed code's own writes keep it up to date, any R code
   makes it stale. */
typedef struct {
    unsigned long long gen;
    int exists;   /* bound in rho itself */
    int bindable; /* an assignment may bind it: not active nor locked (nor a new
                     binding of a locked frame) */
    int promise;  /* bound to a promise: an assignment writes a copy of its value */
    SEXP x;       /* the value (a forced promise's), NULL when none can be read */
    PROTECT_INDEX pi;
    /* x's names, read at the first field looked up in it: their CHARSXPs
       (NULL when read by element), how many, how many from the first are
       known to be ASCII and not NA; nstate 0 until read. */
    int nstate;
    SEXP names;
    const SEXP *np;
    R_xlen_t nn, nascii;
} RC__tfname;

/* The unit's state of fields in one call: the count of calls of R code
   made (gen, raised before each), whether a data frame's methods are
   base's (df, asked once a call), the names' bindings. */
typedef struct {
    unsigned long long gen;
    int df[3]; /* a data frame's `$`, `[[` (reads) and `$`, `$<-` (writes) are base's */
    SEXP rho;
    RC__tfname *names;
} RC__tfctx;

static void rc_tf_name_fill(RC__tfctx *c, RC__tfname *b, SEXP sym)
{
    SEXP rho = c->rho;
    b->gen = c->gen;
    b->x = NULL;
    b->promise = 0;
    b->nstate = 0;
    b->exists = R_existsVarInFrame(rho, sym);
    int active = b->exists && R_BindingIsActive(sym, rho);
    b->bindable = b->exists ? !active && !R_BindingIsLocked(sym, rho) : !R_EnvironmentIsLocked(rho);
    if (b->exists && !active) {
        SEXP v = Rf_findVarInFrame3(rho, sym, TRUE);
        if (TYPEOF(v) == PROMSXP) {
            b->promise = 1;
            v = PRVALUE(v) == R_UnboundValue ? NULL : PRVALUE(v);
        }
        b->x = v;
    }
    REPROTECT(b->x != NULL ? b->x : R_NilValue, b->pi);
}

/* Name i's binding now. */
static inline RC__tfname *rc_tf_name(RC__tfctx *c, int i, SEXP sym)
{
    RC__tfname *b = &c->names[i];
    if (b->gen != c->gen) rc_tf_name_fill(c, b, sym);
    return b;
}

/* Name i is bound to v now, by typed code itself. */
static inline void rc_tf_name_set(RC__tfctx *c, int i, SEXP v)
{
    RC__tfname *b = &c->names[i];
    b->gen = c->gen;
    b->exists = 1;
    b->bindable = 1;
    b->promise = 0;
    b->nstate = 0;
    b->x = v;
    REPROTECT(v, b->pi);
}

/* Whether sym is bound in rho to a promise not forced yet. */
static inline int RC__tunforced(SEXP rho, SEXP sym)
{
    if (!R_existsVarInFrame(rho, sym) || R_BindingIsActive(sym, rho)) return 0;
    SEXP x = Rf_findVarInFrame3(rho, sym, TRUE);
    return TYPEOF(x) == PROMSXP && PRVALUE(x) == R_UnboundValue;
}

/* Whether the S3 method called name that dispatch from rho finds is
   base's own: no function of that name (nor a promise, which could be
   one) in rho's enclosures before base, where base binds it. */
static inline int rc_tbase_method(SEXP rho, const char *name)
{
    SEXP sym = Rf_install(name);
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        if (!R_existsVarInFrame(env, sym)) continue;
        if (env == R_BaseEnv || env == R_BaseNamespace) return 1;
        if (R_BindingIsActive(sym, env)) return 0;
        SEXP v = Rf_findVarInFrame3(env, sym, TRUE);
        if (TYPEOF(v) == PROMSXP || Rf_isFunction(v)) return 0;
    }
    return 0;
}

/* R marks a CHARSXP whose bytes are all ASCII (its ASCII_MASK bit of
   LEVELS), which it then reads without translating. */
#define RC__TF_ASCII_BIT 64

/* The position of the first element named field (an ASCII name's
   CHARSXP: R keeps one CHARSXP for each ASCII string, whatever encoding
   it was made in) in the list name b is bound to, where R's `$`, `[[`,
   `$<-` and `[[<-` find an exact match; -1 when there is none, or when a
   name before it is NA or not ASCII (R would translate it: "bytes" is an
   error, and a translation may match). The names are read once while the
   binding stays (only R code, after which b is read again, or a new
   binding changes them), and the prefix known to be ASCII is not checked
   again. */
static inline R_xlen_t rc_tf_bposition(RC__tfname *b, SEXP field)
{
    if (!b->nstate) {
        b->nstate = 1;
        b->names = R_NilValue;
        for (SEXP a = ATTRIB(b->x); a != R_NilValue; a = CDR(a))
            if (TAG(a) == R_NamesSymbol) {
                b->names = CAR(a);
                break;
            }
        int str = TYPEOF(b->names) == STRSXP;
        b->nn = str ? XLENGTH(b->names) : 0;
        b->np = str && !ALTREP(b->names) ? STRING_PTR_RO(b->names) : NULL;
        b->nascii = 0;
    }
    for (R_xlen_t k = 0; k < b->nn; k++) {
        SEXP nm = b->np != NULL ? b->np[k] : STRING_ELT(b->names, k);
        if (nm == field) return k;
        if (k >= b->nascii) {
            if (nm == NA_STRING || !(LEVELS(nm) & RC__TF_ASCII_BIT)) return -1;
            b->nascii = k + 1;
        }
    }
    return -1;
}

/* The element of list x (b's value) named field, as x$field (how 1) or x[["field"]]
   (how 2) gives it when the name matches exactly (a data frame's `[[` is
   base's method, whose .subset2 does the same; `$` of a data frame has
   no method in base); NULL when typed code leaves the read to R (no
   exact match, an object whose class may have a method). c->df caches,
   per call, whether a data frame's methods are base's. */
static SEXP rc_tf_field(RC__tfctx *c, RC__tfname *b, SEXP field, int how)
{
    SEXP x = b->x;
    if (TYPEOF(x) != VECSXP) return NULL;
    if (OBJECT(x)) {
        if (IS_S4_OBJECT(x)) return NULL;
        SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
        if (TYPEOF(klass) != STRSXP || XLENGTH(klass) != 1 ||
            strcmp(CHAR(STRING_ELT(klass, 0)), "data.frame"))
            return NULL;
        int *ok = &c->df[how == 1 ? 0 : 1];
        if (*ok < 0)
            *ok = how == 1 ? rc_tno_method(c->rho, "$.data.frame") &&
                                 rc_tno_method(c->rho, "$.default")
                           : rc_tbase_method(c->rho, "[[.data.frame");
        if (!*ok) return NULL;
    }
    R_xlen_t k = rc_tf_bposition(b, field);
    return k < 0 ? NULL : VECTOR_ELT(x, k);
}

/* Fills slot s from where name i is bound now (field NULL: x itself). */
static void rc_tf_fetch(RC__tfctx *c, RC__tfslot *s, int i, SEXP sym, SEXP field, int how)
{
    s->gen = c->gen;
    s->type = 0;
    s->p = NULL;
    s->n = 0;
    s->v = R_NilValue;
    RC__tfname *b = rc_tf_name(c, i, sym);
    SEXP x = b->x;
    if (x != NULL && field != R_NilValue) x = rc_tf_field(c, b, field, how);
    if (x == NULL || OBJECT(x)) {
        REPROTECT(R_NilValue, s->pi);
        return;
    }
    switch (TYPEOF(x)) {
    case LGLSXP: s->type = 1; break;
    case INTSXP: s->type = 2; break;
    case REALSXP: s->type = 3; break;
    case VECSXP: s->type = 4; break;
    default: REPROTECT(R_NilValue, s->pi); return;
    }
    REPROTECT(x, s->pi);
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
   truncated) of slot s of name i, fetched again first when R code ran
   since its fetch: mode 0 x[i], 1 x[[i]], 2 the field itself as a number
   (ix 1). Its kind goes to *flag (1, 2, 3), as a mixed local's does. */
static inline double RC__tfread(RC__tfctx *c, RC__tfslot *s, int i, SEXP sym, SEXP field,
                                int how, int mode, double ix, int *flag, int *bad)
{
    if (s->gen != c->gen) rc_tf_fetch(c, s, i, sym, field, how);
    if (s->type == 3 && s->p != NULL && ix >= 1 && ix < (double) s->n + 1 &&
        (mode == 1 || !s->attrs) && (mode != 2 || s->n == 1)) {
        *flag = 3;
        return ((const double *) s->p)[(R_xlen_t) ix - 1];
    }
    return rc_tf_read_slow(s, ix, mode, flag, bad);
}

/* length(x) of name i: a vector's or list's length without a class
   (which may have a length method), NULL's 0; anything else, or a length
   past INT_MAX (a double in R), sets *bad. */
static int RC__tflen(RC__tfctx *c, int i, SEXP sym, int *bad)
{
    SEXP x = rc_tf_name(c, i, sym)->x;
    if (x == R_NilValue) return 0;
    if (x == NULL || OBJECT(x) || !(Rf_isVectorAtomic(x) || TYPEOF(x) == VECSXP) ||
        XLENGTH(x) > INT_MAX) {
        *bad = 1;
        return 0;
    }
    return (int) XLENGTH(x);
}

/* The value name i is bound to, for the function's value: NULL when R
   must read it (no binding, a promise not forced, a missing argument). */
static SEXP RC__tfvalue(RC__tfctx *c, int i, SEXP sym)
{
    RC__tfname *b = rc_tf_name(c, i, sym);
    return !b->exists || b->x == R_MissingArg ? NULL : b->x;
}

/* The list an assignment to name i writes: its value, *shared when R
   would write a copy (another reference, or a formal's promise, whose
   value the caller may hold); NULL when the assignment is R's (a binding
   missing, locked or active, a promise not forced, a value that is not a
   plain list without a class). */
static SEXP rc_tf_target(RC__tfctx *c, int i, SEXP sym, int *shared)
{
    RC__tfname *b = rc_tf_name(c, i, sym);
    SEXP x = b->x;
    if (!b->exists || !b->bindable || x == NULL || TYPEOF(x) != VECSXP || OBJECT(x) || ALTREP(x))
        return NULL;
    *shared = b->promise || MAYBE_SHARED(x);
    return x;
}

/* As rc_tf_target, and also a data frame (its class only "data.frame")
   whose `$` finds no method from rho and whose `$<-` is base's. */
static SEXP rc_tf_target_frame(RC__tfctx *c, int i, SEXP sym, int *shared)
{
    RC__tfname *b = rc_tf_name(c, i, sym);
    SEXP x = b->x;
    if (!b->exists || !b->bindable || x == NULL || TYPEOF(x) != VECSXP || ALTREP(x)) return NULL;
    if (OBJECT(x)) {
        if (IS_S4_OBJECT(x)) return NULL;
        SEXP klass = Rf_getAttrib(x, R_ClassSymbol);
        if (TYPEOF(klass) != STRSXP || XLENGTH(klass) != 1 ||
            strcmp(CHAR(STRING_ELT(klass, 0)), "data.frame"))
            return NULL;
        if (c->df[2] < 0)
            c->df[2] = rc_tno_method(c->rho, "$.data.frame") && rc_tno_method(c->rho, "$.default") &&
                       rc_tbase_method(c->rho, "$<-.data.frame");
        if (!c->df[2]) return NULL;
    }
    *shared = b->promise || MAYBE_SHARED(x);
    return x;
}

/* x itself, or the copy of it bound to name i when it is shared. */
static SEXP rc_tf_own(RC__tfctx *c, int i, SEXP sym, SEXP x, int shared)
{
    if (!shared) return x;
    x = PROTECT(Rf_shallow_duplicate(x));
    Rf_defineVar(sym, x, c->rho);
    rc_tf_name_set(c, i, x);
    UNPROTECT(1);
    return x;
}

/* x$field <- v or x[["field"]] <- v (v of kind flag) where x (name i) is
   a list without a class whose element field exists (its first exact
   match): the element is replaced, in x itself when nothing else refers
   to it, else in a copy bound to the name, as R's `$<-` and `[[<-` of a
   list do. An element only x refers to that is a number of the kind takes
   v in place, which no one else can see, and the slots reading it stay
   as they are (1 is returned); else they are stale (0). Anything else (an
   object, which may have a method, a field R would add) sets *bad and R
   runs the assignment. */
static int RC__tfset(RC__tfctx *c, int i, SEXP sym, SEXP field, double v, int flag, int *bad)
{
    int shared = 0;
    SEXP x = rc_tf_target(c, i, sym, &shared);
    R_xlen_t k = x == NULL ? -1 : rc_tf_bposition(&c->names[i], field);
    if (k < 0) {
        *bad = 1;
        return 0;
    }
    SEXP old = VECTOR_ELT(x, k);
    SEXPTYPE type = flag == 3 ? REALSXP : flag == 2 ? INTSXP : LGLSXP;
    if (!shared && TYPEOF(old) == type && XLENGTH(old) == 1 && ATTRIB(old) == R_NilValue &&
        !ALTREP(old) && rc_refcnt(old) <= 1) {
        if (type == REALSXP) REAL(old)[0] = v;
        else if (type == INTSXP) INTEGER(old)[0] = RC__tint(v);
        else LOGICAL(old)[0] = RC__tint(v);
        return 1;
    }
    SEXP val = PROTECT(RC__tboxm(v, flag));
    SET_VECTOR_ELT(rc_tf_own(c, i, sym, x, shared), k, val);
    UNPROTECT(1);
    return 0;
}

/* y <- x[[ix]] (y name iy, x name ixs) for a list x without a class and ix
   within it: y is bound to the element itself, as R binds the value `[[`
   gives. */
static void RC__tfbind(RC__tfctx *c, int iy, SEXP ysym, int ixs, SEXP xsym, double ix, int *bad)
{
    if (*bad) return;
    SEXP x = rc_tf_name(c, ixs, xsym)->x;
    if (x == NULL || TYPEOF(x) != VECSXP || OBJECT(x) || ISNAN(ix) || ix < 1 ||
        ix >= (double) XLENGTH(x) + 1 || !rc_tf_name(c, iy, ysym)->bindable) {
        *bad = 1;
        return;
    }
    SEXP v = VECTOR_ELT(x, (R_xlen_t) ix - 1);
    Rf_defineVar(ysym, v, c->rho);
    rc_tf_name_set(c, iy, v);
}

/* x[[ix]] <- y (x name ixs, y name iy) for a list x without a class, ix within it and y's value
   not NULL (which would delete the element) nor x itself: the element is
   replaced in x, or in a copy bound to x's name when x is shared. A list
   that held x in it would have made x shared, so no cycle is made. */
static void RC__tfstore(RC__tfctx *c, int ixs, SEXP xsym, double ix, int iy, SEXP ysym, int *bad)
{
    if (*bad) return;
    RC__tfname *b = rc_tf_name(c, iy, ysym);
    SEXP y = b->exists ? b->x : NULL;
    int shared = 0;
    SEXP x = y == NULL || y == R_NilValue ? NULL : rc_tf_target(c, ixs, xsym, &shared);
    if (x == NULL || x == y || ISNAN(ix) || ix < 1 || ix >= (double) XLENGTH(x) + 1) {
        *bad = 1;
        return;
    }
    SET_VECTOR_ELT(rc_tf_own(c, ixs, xsym, x, shared), (R_xlen_t) ix - 1, y);
}

/* The number of rows of a data frame as .row_names_info(x, 2L) gives it,
   read from its row.names attribute without expanding a compact one; -1
   when there is none. */
static R_xlen_t rc_tf_rows(SEXP x)
{
    for (SEXP a = ATTRIB(x); a != R_NilValue; a = CDR(a)) {
        if (TAG(a) != R_RowNamesSymbol) continue;
        SEXP rn = CAR(a);
        if (TYPEOF(rn) == INTSXP && XLENGTH(rn) == 2 && INTEGER(rn)[0] == NA_INTEGER)
            return INTEGER(rn)[1] == NA_INTEGER ? -1 : (R_xlen_t) abs(INTEGER(rn)[1]);
        return Rf_xlength(rn);
    }
    return -1;
}

/* A data frame's class moved to the end of its attributes, where base's
   `$<-.data.frame` leaves it (class(x) <- NULL, then class(x) <- cl). */
static void rc_tf_class_last(SEXP x)
{
    SEXP a = ATTRIB(x);
    for (; a != R_NilValue && TAG(a) != R_ClassSymbol; a = CDR(a));
    if (a == R_NilValue || CDR(a) == R_NilValue) return;
    SEXP cl = PROTECT(CAR(a));
    Rf_setAttrib(x, R_ClassSymbol, R_NilValue);
    Rf_setAttrib(x, R_ClassSymbol, cl);
    UNPROTECT(1);
}

/* x$field[ix] <- v (single 0) or x$field[[ix]] <- v (single 1) where x
   (name i) is a plain list or a data frame whose `$` has no method from rho
   and whose `$<-` is base's, its column field a vector without attributes
   of v's kind or one R converts v to (a double takes an integer), as long
   as the frame has rows, and ix within it: the element
   is written, into a copy of the column when it is shared (and of x, bound
   to the name, when x is), as R's `[<-` and `$<-` of it do; a data frame's
   class then goes last, as base's method leaves it. Returns 1 when the
   column was written in place (slots reading it stay as they are). Anything
   else (a column R would coerce to v's kind, a growth, an object) sets
   *bad and R runs the assignment. */
static int RC__tfcolset(RC__tfctx *c, int i, SEXP sym, SEXP field, double ix, double v, int flag,
                        int *bad)
{
    int shared = 0;
    SEXP x = rc_tf_target_frame(c, i, sym, &shared);
    R_xlen_t k = x == NULL ? -1 : rc_tf_bposition(&c->names[i], field);
    SEXP col = k < 0 ? R_NilValue : VECTOR_ELT(x, k);
    SEXPTYPE type = TYPEOF(col);
    int kind = type == REALSXP ? 3 : type == INTSXP ? 2 : type == LGLSXP ? 1 : 0;
    int frame = x != NULL && OBJECT(x);
    if (k < 0 || kind < flag || ATTRIB(col) != R_NilValue || ALTREP(col) ||
        (frame && rc_tf_rows(x) != XLENGTH(col)) || ISNAN(ix) || ix < 1 ||
        ix >= (double) XLENGTH(col) + 1) {
        *bad = 1;
        return 0;
    }
    R_xlen_t e = (R_xlen_t) ix - 1;
    int in_place = !shared && rc_refcnt(col) <= 1;
    if (!in_place) {
        x = rc_tf_own(c, i, sym, x, shared);
        col = PROTECT(Rf_duplicate(col));
        SET_VECTOR_ELT(x, k, col);
        UNPROTECT(1);
    }
    if (type == REALSXP) REAL(col)[e] = v;
    else if (type == INTSXP) INTEGER(col)[e] = RC__tint(v);
    else LOGICAL(col)[e] = RC__tint(v);
    if (frame) rc_tf_class_last(x);
    return in_place;
}

#endif
