/* rc_tdirect.h: direct calls of compiled functions from typed code. A call
   `f(a, b)` whose arguments are typed scalars computed without effects
   finds f as R would (from the frame, skipping what is not a function);
   when f is a compiled closure whose typed version for the arguments'
   kinds runs no R code at all, that version's C function is called with
   the values, without R's closure call. Such a level has no frame R can
   see, so it never runs R code: whatever would (a hand-back, a callee
   that is not direct, the depth budget) makes it return NULL, every
   direct level below the caller unwinds, and the level entered from R
   makes the call through R, where nothing observable happened yet. The
   one exception is R_CheckUserInterrupt, every so many calls: an
   interrupt or a time limit ends the chain where it is, as R's own
   interrupt check ends a loop (its condition then names the call R
   entered, not the deepest call R would have made). */

/* A direct version's arguments, by formal: .d for a double, .i for an
   integer or a logical. */
typedef union {
    double d;
    int i;
} RC__targ;

/* A typed version's direct entry: (f's environment, the arguments, the
   direct depth of the level, where its visibility goes); NULL when it
   would hand back. */
typedef SEXP (*RC__tdirect_fn)(SEXP env, const RC__targ *args, int depth, int *vis);

/* What kiln keeps for all direct calls of the session (kiln's
   kiln_direct_state): R's pending interrupt, the C stack address beyond
   which no level goes direct, the protect stack's use and room, a tick
   count for R_CheckUserInterrupt. */
typedef struct {
    int *pending;       /* R_interrupts_pending */
    char *stack_edge;   /* NULL: the C stack is not known */
    int stack_down;     /* the C stack grows towards lower addresses */
    double calls;       /* direct calls that returned a value, in the session (tests) */
    int *pp_top;        /* R_PPStackTop: the protect stack in use */
    int pp_room;        /* the protect stack's size less what R needs after a hand-back */
    unsigned ticks;     /* direct calls tried, for the interrupt check */
} RC__tdirect_state;

/* Direct calls between two checks for an interrupt or a time limit, less one. */
#define RC__TDIRECT_TICK_MASK 0xFFFFu

/* Direct levels one chain may nest (every callee, not per function), as
   many as R's default limit of nested expressions: deeper recursion goes
   through R, whose own limits give R's errors. The C stack and the
   protect stack are checked besides (RC__tdroom). */
#define RC__TDIRECT_MAX_DEPTH 5000

/* One call site's cache (for one signature of its arguments, which a
   mixed argument may change): the closure it resolved, the value of a weak
   reference keyed on the closure's body (compiled functions have byte
   code as their body), which keeps the closure while its code lives and
   is nil after, so a freed closure never matches a new one at its
   address; and what it found: the direct entry, or none while the
   callee's record has not changed its versions (seen of *versions). */
typedef struct {
    SEXP key;
    int sig; /* the arguments' signature key it was resolved for */
    RC__tdirect_fn fn;
    const int *versions;
    int seen;
} RC__tdsite;

typedef RC__tdirect_state *(*RC__tdirect_state_fn)(void);
typedef RC__tdirect_fn (*RC__tdirect_resolve_fn)(SEXP fun, int nargs, int key, int depth,
                                                 const int **versions, int *seen);

static RC__tdirect_state *RC__tds __attribute__((unused)) = NULL;
static RC__tdirect_resolve_fn RC__tdresolve_fp __attribute__((unused)) = NULL;

static inline RC__tdirect_state *RC__tdirect_state_get(void)
{
    if (RC__tds == NULL) {
        RC__tds = ((RC__tdirect_state_fn) R_GetCCallable("kiln", "kiln_direct_state"))();
        RC__tdresolve_fp = (RC__tdirect_resolve_fn) R_GetCCallable("kiln", "kiln_direct_resolve");
    }
    return RC__tds;
}

/* Argument a of a mixed value v whose kind is kind (3 double). */
static inline void RC__tdarg(RC__targ *a, int kind, double v)
{
    if (kind == 3) a->d = v;
    else a->i = ISNAN(v) ? NA_INTEGER : (int) v;
}

/* The function sym names from env, found as R finds a called function:
   the first binding that is a function, a promise already forced to one
   counting; NULL where finding it would run R code (an active binding,
   a promise not forced yet) or R would signal an error. */
static inline SEXP RC__tdfind(SEXP env, SEXP sym)
{
    for (; env != R_EmptyEnv; env = ENCLOS(env)) {
        SEXP v = Rf_findVarInFrame3(env, sym, FALSE);
        if (v == R_UnboundValue) continue;
        if (R_BindingIsActive(sym, env)) return NULL;
        v = Rf_findVarInFrame3(env, sym, TRUE);
        if (TYPEOF(v) == PROMSXP) {
            if (PRVALUE(v) == R_UnboundValue) return NULL;
            v = PRVALUE(v);
        }
        if (v == R_MissingArg) return NULL;
        if (TYPEOF(v) == CLOSXP || TYPEOF(v) == BUILTINSXP || TYPEOF(v) == SPECIALSXP) return v;
    }
    return NULL;
}

/* The closure a site's weak reference keeps, or nil once its code died. */
static inline SEXP RC__tdkept(SEXP w)
{
    SEXP box = R_WeakRefValue(w);
    return TYPEOF(box) == VECSXP ? VECTOR_ELT(box, 0) : R_NilValue;
}

/* Whether this level may go direct: within the budget, with room on the
   C stack and the protect stack. A chain stopped by the budget hands back
   to the level R entered, whose call through R starts the next chain from
   there: a recursion deeper than the budget redoes at most a budget's
   worth of calls at each level R runs, and R's own limits end an
   infinite one. */
static inline int RC__tdroom(RC__tdirect_state *s, int depth)
{
    char here;
    /* An interrupt or a time limit stops the chain where it is: the
       levels below hold nothing that needs undoing. */
    if (*s->pending || (++s->ticks & RC__TDIRECT_TICK_MASK) == 0) R_CheckUserInterrupt();
    if (depth > RC__TDIRECT_MAX_DEPTH || *s->pp_top > s->pp_room) return 0;
    return s->stack_edge == NULL || (s->stack_down ? &here >= s->stack_edge : &here <= s->stack_edge);
}

/* The direct call of the closure sym finds from env with n arguments of
   the signature key, or NULL: the call goes through R (at the level R
   entered, depth 1) or the level hands back (below it). keep is the
   unit's list of its sites' weak references, read after the resolution:
   building the callee's version may set the unit up again (another
   function with the same code), which makes a new one. */
static inline SEXP RC__tdirect(RC__tdsite *site, SEXP *keep, int slot, SEXP env, SEXP sym, int key,
                               int n, const RC__targ *args, int depth, int *vis)
{
    RC__tdirect_state *s = RC__tdirect_state_get();
    SEXP r = NULL;
    if (RC__tdroom(s, depth)) {
        SEXP fun = RC__tdfind(env, sym);
        if (fun != NULL && TYPEOF(fun) == CLOSXP && TYPEOF(BODY(fun)) == BCODESXP) {
            if (site->key == NULL || RC__tdkept(site->key) != fun || site->sig != key ||
                (site->fn == NULL && site->versions != NULL && *site->versions != site->seen)) {
                site->fn = RC__tdresolve_fp(fun, n, key, depth, &site->versions, &site->seen);
                site->sig = key;
                /* R copies a weak reference's value when something else
                   refers to it: the closure goes in a new list. */
                SEXP box = PROTECT(Rf_allocVector(VECSXP, 1));
                SET_VECTOR_ELT(box, 0, fun);
                site->key = R_MakeWeakRef(BODY(fun), box, R_NilValue, FALSE);
                SET_VECTOR_ELT(*keep, slot, site->key);
                UNPROTECT(1);
            }
            if (site->fn != NULL && (r = site->fn(CLOENV(fun), args, depth, vis)) != NULL)
                s->calls++;
        }
    }
    return r;
}
