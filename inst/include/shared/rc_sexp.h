/* rc_sexp.h: inline reads of an object's header and data for the hot paths.
   R's API offers these only as functions in libR; the runtime reads the
   header directly in the layout R 4 uses, once kiln_setup has checked that
   this R lays objects out that way, and calls the API's functions if not. */

/* The header of a vector as R 4 lays it out (64-bit). The first word packs
   type:5 scalar:1 obj:1 alt:1 gp:16 mark:1 debug:1 trace:1 spare:1 gcgen:1
   gccls:3 named:16 extra:13, low bits first. */
typedef struct {
    uint64_t info;
    SEXP attrib;
    SEXP gc_next, gc_prev;
    R_xlen_t length, truelength;
} rc_vector_header;

#define RC__TYPE_MASK 31u  /* info bits of the type */
#define RC__ALT_BIT   7    /* info bit set for ALTREP objects */
#define RC__OBJ_BIT   6    /* info bit set for objects with a class */
#define RC__REFCNT_SHIFT 32 /* info bits 32-47: the reference count */

/* Set by kiln_setup when the layout above is this R's. */
RC__UNIT_STATE(int, rc_layout_ok, 0);

static inline const rc_vector_header *rc_header(SEXP x)
{
    return (const rc_vector_header *) x;
}

static inline int rc_type(SEXP x)
{
    return rc_layout_ok ? (int) (rc_header(x)->info & RC__TYPE_MASK) : TYPEOF(x);
}

static inline SEXP rc_attrib(SEXP x)
{
    return rc_layout_ok ? rc_header(x)->attrib : ATTRIB(x);
}

static inline int rc_altrep(SEXP x)
{
    return rc_layout_ok ? (int) ((rc_header(x)->info >> RC__ALT_BIT) & 1) : ALTREP(x);
}

static inline int rc_object(SEXP x)
{
    return rc_layout_ok ? (int) ((rc_header(x)->info >> RC__OBJ_BIT) & 1) : OBJECT(x);
}

/* How many references R counts to x (a value held only by C variables has
   none). */
static inline int rc_refcnt(SEXP x)
{
    return rc_layout_ok ? (int) ((rc_header(x)->info >> RC__REFCNT_SHIFT) & 0xffffu) : REFCNT(x);
}

/* Whether a cons cell can be made one that counts no references to its
   CAR, as R's own cells for a builtin's evaluated arguments are (the spare
   bit of the header); checked by kiln_setup. */
#define RC__UNTRACKED_BIT 27
RC__UNIT_STATE(int, rc_untracked_cells, 0);

static inline void rc_cell_untracked(SEXP cell)
{
    ((rc_vector_header *) cell)->info |= (uint64_t) 1 << RC__UNTRACKED_BIT;
}

/* Whether an untracked cell leaves its CAR's reference count alone here. */
static inline int rc_check_untracked(void)
{
    SEXP cell = Rf_protect(Rf_cons(R_NilValue, R_NilValue));
    SEXP v = Rf_protect(Rf_allocVector(REALSXP, 1));
    rc_cell_untracked(cell);
    SETCAR(cell, v);
    int ok = REFCNT(v) == 0;
    SETCAR(cell, R_NilValue);
    ok = ok && REFCNT(v) == 0;
    SEXP tracked = Rf_protect(Rf_cons(v, R_NilValue));
    ok = ok && REFCNT(v) == 1 && tracked != NULL;
    Rf_unprotect(3);
    return ok;
}

/* The length of a vector that is not ALTREP. */
static inline R_xlen_t rc_std_length(SEXP x)
{
    return rc_layout_ok ? rc_header(x)->length : XLENGTH(x);
}

/* The data of a vector that is not ALTREP: it follows the header. */
static inline void *rc_std_data(SEXP x)
{
    return rc_layout_ok ? (void *) (rc_header(x) + 1) : DATAPTR(x);
}

/* Whether the inline reads agree with R's API on objects of each kind. */
static inline int rc_layout_matches(SEXP x)
{
    const rc_vector_header *h = rc_header(x);
    if ((int) (h->info & RC__TYPE_MASK) != TYPEOF(x)) return 0;
    if (h->attrib != ATTRIB(x)) return 0;
    if ((int) ((h->info >> RC__OBJ_BIT) & 1) != (OBJECT(x) != 0)) return 0;
    if ((int) ((h->info >> RC__ALT_BIT) & 1) != (ALTREP(x) != 0)) return 0;
    if ((int) ((h->info >> RC__REFCNT_SHIFT) & 0xffffu) != REFCNT(x)) return 0;
    if (ALTREP(x) || !Rf_isVector(x)) return 1;
    return h->length == XLENGTH(x) && (void *) (h + 1) == DATAPTR(x);
}

/* Checks the layout on a sample of objects: plain and classed vectors of
   the basic types, an ALTREP sequence, NULL and a symbol. */
static inline int rc_check_layout(void)
{
    static const char *const probe =
        "list(1.5, 2L, TRUE, c('a', 'b'), list(1, 2), structure(1:3, class = 'k'),"
        " c(a = 1), 1:10, NULL, quote(s), numeric(0), as.raw(1), 1i)";
    ParseStatus status;
    SEXP text = Rf_protect(Rf_mkString(probe));
    SEXP expr = Rf_protect(R_ParseVector(text, 1, &status, R_NilValue));
    if (status != PARSE_OK) {
        Rf_unprotect(2);
        return 0;
    }
    SEXP objs = Rf_protect(Rf_eval(VECTOR_ELT(expr, 0), R_BaseEnv));
    int ok = sizeof(rc_vector_header) == 48;
    for (R_xlen_t i = 0; ok && i < XLENGTH(objs); i++) ok = rc_layout_matches(VECTOR_ELT(objs, i));
    Rf_unprotect(3);
    return ok;
}
