/* rc_subassign.h: element assignment. The structured layout's RC__setelt
   and RC__setelt2 (below) change a value nothing else holds in place; the
   legacy layout's call sites are rc_site_native.h's. Everything else goes
   to R. */

/* In-place element assignment: x[i] <- v, x[[i]] <- v, m[i, j] <- v and
   m[i, ] <- v as the structured layout writes them, RC__setelt(x, i, v)
   and so on. A value nothing counted by R refers to is held by one C
   variable only (a second C holder marks it not mutable), so it is changed
   in place as R changes an unshared value; any other value is copied once,
   and the copy is then the local's own. Everything the fast path does not
   take goes to R's `[<-`. */

/* Longest growth past the end done here: beyond it R decides (and usually
   fails to allocate). */
#define RC__GROW_SLACK 1024

/* A value that lives in the call's environment and is being assigned an
   element: RC__envelt sets it when rho's own frame binds it directly and R
   counts that binding only, so that the element is set in place, as R's own
   assignment does there. rc_setelt takes it at once, so that no later
   assignment can mistake another holder of the value for the binding. */
RC__UNIT_STATE(SEXP, rc_env_owned, NULL);
RC__UNIT_STATE(SEXP, rc_env_owned_now, NULL);

static inline SEXP RC__envelt(SEXP rho, SEXP sym)
{
    SEXP v = RC__get(rho, sym);
    rc_env_owned = NULL;
    if (rc_refcnt(v) == 1 && R_existsVarInFrame(rho, sym) && !R_BindingIsActive(sym, rho) &&
        Rf_findVarInFrame3(rho, sym, TRUE) == v)
        rc_env_owned = v;
    return v;
}

/* x itself when nothing else refers to it (or only the binding RC__envelt
   found), else a copy of it. */
static inline int rc_unshared(SEXP x)
{
    return rc_refcnt(x) == 0 || (x == rc_env_owned_now && rc_refcnt(x) == 1);
}

static inline SEXP rc_owned(SEXP x)
{
    if (rc_unshared(x)) return x;
    return TYPEOF(x) == VECSXP ? Rf_shallow_duplicate(x) : Rf_duplicate(x);
}

/* The 0-based position a plain numeric scalar index names for an
   assignment, at or past the end included; -1 for what R decides (NA,
   zero, negative, names, logicals, vectors). Doubles are truncated. */
static inline R_xlen_t rc_assign_offset(SEXP i)
{
    if (rc_attrib(i) != R_NilValue || rc_altrep(i) || rc_std_length(i) != 1) return -1;
    if (rc_type(i) == INTSXP) {
        int k = rc_int0(i); /* NA is below 1 */
        return k >= 1 ? (R_xlen_t) k - 1 : -1;
    }
    if (rc_type(i) == REALSXP) {
        double d = *(const double *) rc_std_data(i); /* NaN fails the test */
        return (d >= 1 && d < 4503599627370496.0) ? (R_xlen_t) d - 1 : -1;
    }
    return -1;
}

/* Whether x is a vector the fast path writes: logical, integer, double,
   string or list, stored in the standard way, without a class. */
static inline int rc_settable(SEXP x)
{
    int t = rc_type(x);
    if (t != LGLSXP && t != INTSXP && t != REALSXP && t != STRSXP && t != VECSXP) return 0;
    return !rc_altrep(x) && !rc_object(x);
}

/* Whether v goes into element k of x (twice: by [[) without changing x's
   type: a scalar of the same or a lower type, or for a list by [[ any
   value but NULL (which deletes) and by [ a plain atomic scalar. */
static inline int rc_element_fits(SEXP x, SEXP v, int twice)
{
    /* x[[i]] <- x puts the list's old value in; done in place it would
       hold itself. */
    if (v == x) return 0;
    if (rc_type(x) == VECSXP) return twice ? v != R_NilValue : rc_assign_fits(x, v) || (rc_assign_rank(rc_type(v)) && rc_attrib(v) == R_NilValue && !rc_altrep(v) && rc_std_length(v) == 1);
    return rc_assign_fits(x, v);
}

/* Element k of x (owned, in range, of a fitting type) set to v. */
static inline void rc_put(SEXP x, R_xlen_t k, SEXP v)
{
    switch (rc_type(x)) {
    case LGLSXP:  LOGICAL(x)[k] = rc_int0(v); break;
    case INTSXP:  INTEGER(x)[k] = rc_int0(v); break;
    case REALSXP: REAL(x)[k] = rc_real0(v); break;
    case STRSXP:  SET_STRING_ELT(x, k, STRING_ELT(v, 0)); break;
    default:      SET_VECTOR_ELT(x, k, v); break;
    }
}

/* x (attribute-free) lengthened to len with R's fill (NA, or NULL in a
   list), kept growable as R's growable vectors are, so that a vector that
   grows by one element a pass is copied only now and then. R keeps room
   for 5% more; each copy costs the allocation (a list's is filled with
   NULL) and the move of every element, about 20 per element grown, which
   is most of a pass that appends a small value. Below RC__GROW_DOUBLE
   elements the room is doubled instead (two moves per element, at most
   that many spare slots); above it R's 5% keeps the spare memory small. */
#define RC__GROW_DOUBLE ((R_xlen_t) 1 << 20)

static inline R_xlen_t rc_grown_capacity(R_xlen_t len)
{
    return len < RC__GROW_DOUBLE ? 2 * len : len + len / 20;
}

static inline SEXP rc_grown(SEXP x, R_xlen_t len)
{
    R_xlen_t n = XLENGTH(x);
    SEXP r = x;
    if (!(rc_unshared(x) && IS_GROWABLE(x) && XTRUELENGTH(x) >= len)) {
        R_xlen_t cap = rc_grown_capacity(len);
        r = Rf_protect(Rf_allocVector(TYPEOF(x), cap));
        switch (TYPEOF(x)) {
        case LGLSXP:  memcpy(LOGICAL(r), LOGICAL(x), n * sizeof(int)); break;
        case INTSXP:  memcpy(INTEGER(r), INTEGER(x), n * sizeof(int)); break;
        case REALSXP: memcpy(REAL(r), REAL(x), n * sizeof(double)); break;
        case STRSXP:  for (R_xlen_t k = 0; k < n; k++) SET_STRING_ELT(r, k, STRING_ELT(x, k)); break;
        default:      for (R_xlen_t k = 0; k < n; k++) SET_VECTOR_ELT(r, k, VECTOR_ELT(x, k)); break;
        }
        if (cap > len) {
            SETLENGTH(r, len);
            SET_TRUELENGTH(r, cap);
            SET_GROWABLE_BIT(r);
        }
        Rf_unprotect(1);
    } else {
        SETLENGTH(r, len);
    }
    for (R_xlen_t k = n; k < len; k++) {
        switch (TYPEOF(r)) {
        case LGLSXP:  LOGICAL(r)[k] = NA_LOGICAL; break;
        case INTSXP:  INTEGER(r)[k] = NA_INTEGER; break;
        case REALSXP: REAL(r)[k] = NA_REAL; break;
        case STRSXP:  SET_STRING_ELT(r, k, NA_STRING); break;
        default:      SET_VECTOR_ELT(r, k, R_NilValue); break;
        }
    }
    return r;
}

/* x[i] <- v (twice: x[[i]] <- v) done here, or NULL. */
static inline SEXP rc_setelt_vector(SEXP x, SEXP i, SEXP v, int twice)
{
    if (!rc_settable(x) || !rc_element_fits(x, v, twice)) return NULL;
    R_xlen_t k = rc_assign_offset(i), n = rc_std_length(x);
    if (k < 0) return NULL;
    if (k >= n) {
        if (rc_attrib(x) != R_NilValue || k - n > n + RC__GROW_SLACK) return NULL;
        SEXP r = Rf_protect(rc_grown(x, k + 1));
        rc_put(r, k, v);
        Rf_unprotect(1);
        return r;
    }
    SEXP r = Rf_protect(rc_owned(x));
    rc_put(r, k, v);
    Rf_unprotect(1);
    return r;
}

/* m[i, j] <- v (twice: m[[i, j]] <- v) for a matrix with in-range indices,
   or NULL. */
static inline SEXP rc_setelt_matrix(SEXP m, SEXP i, SEXP j, SEXP v, int twice)
{
    if (!rc_settable(m) || !rc_element_fits(m, v, twice)) return NULL;
    SEXP dim = Rf_getAttrib(m, R_DimSymbol);
    if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) return NULL;
    R_xlen_t nrow = INTEGER(dim)[0], ncol = INTEGER(dim)[1];
    R_xlen_t r = rc_scalar_offset(i, nrow), c = rc_scalar_offset(j, ncol);
    if (r < 0 || c < 0) return NULL;
    SEXP out = Rf_protect(rc_owned(m));
    rc_put(out, r + c * nrow, v);
    Rf_unprotect(1);
    return out;
}

/* Whether the atomic vector v fills a row of m (of ncol columns) as R's
   m[i, ] <- v does without changing m's type: one element a column, of
   the same or a lower type, v without attributes. */
static inline int rc_row_fits(SEXP m, SEXP v, R_xlen_t ncol)
{
    int rm = rc_assign_rank(rc_type(m)), rv = rc_assign_rank(rc_type(v));
    if (rm == 0 || rv == 0 || rv > rm || (rm == 4) != (rv == 4)) return 0;
    return ncol > 0 && rc_attrib(v) == R_NilValue && !rc_altrep(v) && rc_std_length(v) == ncol;
}

/* m[i, ] <- v for an atomic matrix and an in-range row, or NULL: row i of
   m (or of its copy) set to v, converted as R converts a lower type (an
   NA stays NA). */
static inline SEXP rc_setelt_row(SEXP m, SEXP i, SEXP v)
{
    if (!rc_settable(m) || rc_type(m) == VECSXP) return NULL;
    SEXP dim = Rf_getAttrib(m, R_DimSymbol);
    if (TYPEOF(dim) != INTSXP || XLENGTH(dim) != 2) return NULL;
    R_xlen_t nrow = INTEGER(dim)[0], ncol = INTEGER(dim)[1];
    R_xlen_t r = rc_scalar_offset(i, nrow);
    if (r < 0 || !rc_row_fits(m, v, ncol)) return NULL;
    SEXP out = Rf_protect(rc_owned(m));
    int same = rc_type(v) == rc_type(out);
    for (R_xlen_t c = 0; c < ncol; c++) {
        R_xlen_t k = r + c * nrow;
        switch (rc_type(out)) {
        case LGLSXP:  LOGICAL(out)[k] = LOGICAL(v)[c]; break;
        case INTSXP:  INTEGER(out)[k] = same ? INTEGER(v)[c] : LOGICAL(v)[c]; break;
        case REALSXP: {
            int n = same ? 0 : (rc_type(v) == INTSXP ? INTEGER(v)[c] : LOGICAL(v)[c]);
            REAL(out)[k] = same ? REAL(v)[c] : (n == NA_INTEGER ? NA_REAL : (double) n);
            break;
        }
        default:      SET_STRING_ELT(out, k, STRING_ELT(v, c)); break;
        }
    }
    Rf_unprotect(1);
    return out;
}

/* R's own `[<-` or `[[<-` with the last argument as value:
   `[<-`(x, i, ..., value = v). The cell that holds x counts no reference
   (as the cells R's own evaluator builds for a builtin's arguments), so
   that R changes an x nothing else holds in place, growing it as its
   growable vectors do, instead of copying it on every pass. */
static inline SEXP rc_setelt_in_r(int twice, int n, const SEXP *argv)
{
    static SEXP syms[2], value_sym;
    if (syms[twice] == NULL) syms[twice] = Rf_install(twice ? "[[<-" : "[<-");
    if (value_sym == NULL) value_sym = Rf_install("value");
    SEXP args = Rf_protect(Rf_allocList(n));
    SEXP call = Rf_protect(Rf_lcons(syms[twice], args));
    if (rc_untracked_cells) rc_cell_untracked(args);
    SEXP cell = args;
    for (int i = 0; i < n; i++, cell = CDR(cell)) SETCAR(cell, rc_quoted(argv[i]));
    SET_TAG(Rf_nthcdr(args, n - 1), value_sym);
    SEXP rho = rc_current_rho();
    SEXP value = Rf_protect(rc_eval_assignment(call, rho != NULL ? rho : R_GlobalEnv));
    /* A call a warning kept is left as it is. */
    if (!MAYBE_REFERENCED(call))
        for (cell = args; cell != R_NilValue; cell = CDR(cell)) SETCAR(cell, R_NilValue);
    Rf_unprotect(3);
    /* A method may give back what something else holds. */
    return RC__keep(RC__taken(value));
}

static inline SEXP rc_setelt(int twice, int n, const SEXP *argv)
{
    rc_env_owned_now = rc_env_owned == argv[0] ? argv[0] : NULL;
    rc_env_owned = NULL;
    /* m[i, ] <- v: the empty column index reaches here as the empty symbol. */
    int row = n == 4 && !twice && argv[2] == R_MissingArg;
    SEXP r = n == 3   ? rc_setelt_vector(argv[0], argv[1], argv[2], twice)
             : row    ? rc_setelt_row(argv[0], argv[1], argv[3])
             : n == 4 ? rc_setelt_matrix(argv[0], argv[1], argv[2], argv[3], twice)
                      : NULL;
    rc_env_owned_now = NULL;
    return r ? RC__keep(r) : rc_setelt_in_r(twice, n, argv);
}

#define RC__setelt(...)  rc_setelt(0, RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))
#define RC__setelt2(...) rc_setelt(1, RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))
