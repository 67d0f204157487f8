/* rc_callr.h: calls that go to R. The unit's site table (set by kiln_setup)
   names the R function of each call site; the runtime's own fallbacks name
   theirs directly. Arguments are passed as values, never evaluated again. */

/* The number of a macro's arguments, 0 to RC__MAX_ARGS. */
#define RC__NARGS(...) \
    RC__NARGS_(0, ##__VA_ARGS__, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)
#define RC__NARGS_(z, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, \
                   n, ...)                                                                   \
    n

/* A macro's arguments as a C array; the leading slot keeps it non-empty. */
#define RC__ARGV(...) (((SEXP[]){R_NilValue, ##__VA_ARGS__}) + 1)

/* The call's environment of the run in progress, which the runtime's own
   way to R evaluates in (S3 methods are found from there, as R finds
   them); NULL before the unit is set up. The slot keeps it alive: after
   an error that R code caught, a run may go on with its caller's. */
static inline SEXP rc_current_rho(void)
{
    SEXP rho = rc_sites != NULL ? VECTOR_ELT(rc_sites, 3) : R_NilValue;
    return rho != R_NilValue ? rho : NULL;
}

/* kiln_entry around a run: the environment it runs for, and back. The
   one it replaces is kept (on the protect stack, down to the run's mark)
   while only the run holds it. */
static inline SEXP RC__enter(SEXP rho)
{
    if (rc_sites == NULL) return R_NilValue;
    SEXP outer = RC__keep(VECTOR_ELT(rc_sites, 3));
    SET_VECTOR_ELT(rc_sites, 3, rho);
    return outer;
}

static inline void RC__leave(SEXP outer)
{
    if (rc_sites != NULL) SET_VECTOR_ELT(rc_sites, 3, outer);
}

/* A value as a call argument that evaluates to itself. The empty symbol
   stays as it is: it is an empty argument, as in x[, 1]. */
static inline SEXP rc_quoted(SEXP v)
{
    switch (TYPEOF(v)) {
    case SYMSXP:
        if (v == R_MissingArg) return v;
        return Rf_lang2(R_QuoteSymbol, v);
    case LANGSXP:
    case PROMSXP:
    case BCODESXP:
    case DOTSXP:
        return Rf_lang2(R_QuoteSymbol, v);
    default:
        return v;
    }
}

/* Calls fun with the n values in argv, in env, and keeps the result. tags
   is R_NilValue or a list of symbols (R_NilValue: no tag). */
static inline SEXP rc_call_r_in(SEXP env, SEXP fun, SEXP tags, int n, const SEXP *argv)
{
    SEXP args = Rf_protect(Rf_allocList(n));
    SEXP call = Rf_protect(Rf_lcons(fun, args));
    SEXP cell = args;
    for (int i = 0; i < n; i++, cell = CDR(cell)) {
        /* The empty symbol as a value reaches R quoted. */
        if (argv[i] == R_MissingArg && !rc_written_empty_at(fun, n, i))
            SETCAR(cell, Rf_lang2(R_QuoteSymbol, R_MissingArg));
        else
            SETCAR(cell, rc_quoted(argv[i]));
        if (tags != R_NilValue && i < XLENGTH(tags) && VECTOR_ELT(tags, i) != R_NilValue)
            SET_TAG(cell, VECTOR_ELT(tags, i));
    }
    SEXP value = Rf_protect(rc_eval_assignment(call, env));
    rc_r_visible = R_Visible;
    /* The call's cells counted references to the values; cleared, they no
       longer make a local look shared to its next in-place write. A call a
       warning or condition kept is left as it is. */
    if (!MAYBE_REFERENCED(call))
        for (cell = args; cell != R_NilValue; cell = CDR(cell)) SETCAR(cell, R_NilValue);
    Rf_unprotect(3);
    return RC__keep(RC__taken(value));
}

/* The same, in R's global environment. */
static inline SEXP rc_call_r(SEXP fun, SEXP tags, int n, const SEXP *argv)
{
    return rc_call_r_in(R_GlobalEnv, fun, tags, n, argv);
}

/* rc_call_r_in for a value that may be one of the arguments itself (R code
   can return its argument): that value then has a second C holder. */
static inline SEXP rc_call_r_value_in(SEXP env, SEXP fun, SEXP tags, int n, const SEXP *argv)
{
    SEXP value = rc_call_r_in(env, fun, tags, n, argv);
    for (int i = 0; i < n; i++)
        if (value == argv[i]) return RC__alias(value);
    return value;
}

static inline SEXP rc_call_r_value(SEXP fun, SEXP tags, int n, const SEXP *argv)
{
    return rc_call_r_value_in(R_GlobalEnv, fun, tags, n, argv);
}

/* Calls the function named name, found as a call site's is (from the
   call's environment of the run, else R's global environment); its symbol
   is installed once into *sym. */
static inline SEXP rc_call_base(SEXP *sym, const char *name, int n, const SEXP *argv)
{
    if (*sym == NULL) *sym = Rf_install(name);
    SEXP rho = rc_current_rho();
    SEXP value = rc_call_written(rho, 1, *sym, R_NilValue, n, argv);
    if (value != NULL) return value;
    return rc_call_r_value_in(rho != NULL ? rho : R_GlobalEnv, *sym, R_NilValue, n, argv);
}

/* A runtime entry's way back to R: the call of the R function name, with
   a symbol of the entry's own, installed once. */
#define RC__FALLBACK(name, n, argv)           \
    __extension__({                           \
        static SEXP rc_sym_;                  \
        rc_call_base(&rc_sym_, name, n, argv); \
    })

/* Calls site number site of the unit's site table, in env: the call's
   environment of a compiled function, so that the function called sees
   it as its caller's frame, as it would in R. */
static inline SEXP rc_callr_in(SEXP env, int site, int n, const SEXP *argv)
{
    if (rc_sites == NULL) Rf_error("kiln: the unit's call sites are not set up (kiln_setup)");
    SEXP table = VECTOR_ELT(rc_sites, 1);
    if (site < 0 || site >= XLENGTH(table)) Rf_error("kiln: call site %d is not in the site table", site);
    SEXP entry = VECTOR_ELT(table, site);
    int handler = INTEGER(VECTOR_ELT(entry, 2))[0];
    if (handler != RC__SITE_R) {
        SEXP value = rc_site_native(handler, n, argv);
        if (value != NULL) return RC__keep(value);
    }
    SEXP fun = VECTOR_ELT(entry, 0), tags = VECTOR_ELT(entry, 1);
    SEXP value = rc_call_written(env, INTEGER(VECTOR_ELT(entry, 3))[0], fun, tags, n, argv);
    return value != NULL ? value : rc_call_r_value_in(env, fun, tags, n, argv);
}

static inline SEXP rc_callr(int site, int n, const SEXP *argv)
{
    return rc_callr_in(R_GlobalEnv, site, n, argv);
}

#define RC__callr(site, ...) rc_callr((site), RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))
/* A call site of a unit compiled for compile(), whose function has _rho. */
#define RC__callr_rho(site, ...) rc_callr_in(_rho, (site), RC__NARGS(__VA_ARGS__), RC__ARGV(__VA_ARGS__))

/* Finds element name of the list site, or R_NilValue. */
static inline SEXP rc_site_field(SEXP site, const char *name)
{
    SEXP names = Rf_getAttrib(site, R_NamesSymbol);
    for (R_xlen_t i = 0; i < XLENGTH(site) && names != R_NilValue; i++)
        if (strcmp(CHAR(STRING_ELT(names, i)), name) == 0) return VECTOR_ELT(site, i);
    return R_NilValue;
}

/* The tags of one site as symbols: R_NilValue for none, else a list with
   R_NilValue for each untagged argument. */
static inline SEXP rc_site_tags(SEXP tags, R_xlen_t k)
{
    if (tags == R_NilValue) return R_NilValue;
    if (TYPEOF(tags) != STRSXP) Rf_error("kiln_setup: tags of site %d must be a character vector", (int) k);
    SEXP syms = Rf_protect(Rf_allocVector(VECSXP, XLENGTH(tags)));
    for (R_xlen_t i = 0; i < XLENGTH(tags); i++) {
        SEXP tag = STRING_ELT(tags, i);
        if (tag != NA_STRING && CHAR(tag)[0] != '\0')
            SET_VECTOR_ELT(syms, i, Rf_installTrChar(tag));
    }
    Rf_unprotect(1);
    return syms;
}

/* Whether tags are none, or "" "" "value" as in x[i] <- v. */
static inline int rc_assignment_tags(SEXP tags)
{
    if (tags == R_NilValue) return 1;
    if (TYPEOF(tags) != STRSXP || XLENGTH(tags) != 3) return 0;
    return CHAR(STRING_ELT(tags, 0))[0] == '\0' && CHAR(STRING_ELT(tags, 1))[0] == '\0' &&
           strcmp(CHAR(STRING_ELT(tags, 2)), "value") == 0;
}

/* The native handler of a site calling fun with tags. */
static inline int rc_site_handler(SEXP fun, SEXP tags)
{
    if (TYPEOF(fun) != SYMSXP || !rc_assignment_tags(tags)) return RC__SITE_R;
    const char *name = CHAR(PRINTNAME(fun));
    if (strcmp(name, "[<-") == 0) return RC__SITE_SUBASSIGN;
    if (strcmp(name, "[[<-") == 0) return RC__SITE_SUBASSIGN2;
    return RC__SITE_R;
}

/* Whether fun names a primitive of base (the lowering hands a site only
   base's own functions and those of stats and utils). */
static inline int rc_site_primitive(SEXP fun)
{
    if (TYPEOF(fun) != SYMSXP) return 0;
    SEXP f = Rf_findVarInFrame3(R_BaseEnv, fun, TRUE);
    return TYPEOF(f) == BUILTINSXP || TYPEOF(f) == SPECIALSXP;
}

/* The site table in the form rc_callr reads. */
static inline SEXP rc_site_table(SEXP sites)
{
    SEXP table = Rf_protect(Rf_allocVector(VECSXP, XLENGTH(sites)));
    for (R_xlen_t k = 0; k < XLENGTH(sites); k++) {
        SEXP site = VECTOR_ELT(sites, k);
        if (TYPEOF(site) != VECSXP) Rf_error("kiln_setup: site %d must be a list(fun, tags)", (int) k);
        SEXP fun = rc_site_field(site, "fun");
        if (TYPEOF(fun) != SYMSXP && !Rf_isFunction(fun))
            Rf_error("kiln_setup: fun of site %d must be a symbol", (int) k);
        SEXP tags = rc_site_field(site, "tags");
        SEXP entry = Rf_allocVector(VECSXP, 4);
        SET_VECTOR_ELT(table, k, entry);
        SET_VECTOR_ELT(entry, 0, fun);
        SET_VECTOR_ELT(entry, 1, rc_site_tags(tags, k));
        SET_VECTOR_ELT(entry, 2, Rf_ScalarInteger(rc_site_handler(fun, tags)));
        SET_VECTOR_ELT(entry, 3, Rf_ScalarInteger(rc_site_primitive(fun)));
    }
    Rf_unprotect(1);
    return table;
}

/* Installs the unit's site table and makes the unit active (RC__keep
   protects from now on), choosing the inline reads where this R allows
   them. Called once by the driver after dyn.load. The second unit of a
   long body shares the first one's table. */
#ifndef RC__SECOND_UNIT
__attribute__((visibility("default"))) SEXP kiln_setup(SEXP sites)
{
    if (TYPEOF(sites) != VECSXP && sites != R_NilValue) Rf_error("kiln_setup: sites must be a list");
    SEXP holder = Rf_protect(Rf_allocVector(VECSXP, 4)); /* and the calls' byte code, rho */
    SET_VECTOR_ELT(holder, 0, sites);
    SET_VECTOR_ELT(holder, 1, sites == R_NilValue ? Rf_allocVector(VECSXP, 0) : rc_site_table(sites));
    R_PreserveObject(holder);
    Rf_unprotect(1);
    if (rc_sites != NULL) R_ReleaseObject(rc_sites);
    rc_sites = holder;
#ifndef KILN_API_ONLY /* a build that uses R's API functions only, for testing them */
    rc_layout_ok = rc_check_layout();
    rc_untracked_cells = rc_layout_ok && rc_check_untracked();
    rc_shared_logicals = rc_check_shared_logicals();
    rc_keep_mode = rc_check_stack() ? RC__KEEP_INLINE : RC__KEEP_API;
#else
    rc_keep_mode = RC__KEEP_API;
#endif
    return R_NilValue;
}
#endif
