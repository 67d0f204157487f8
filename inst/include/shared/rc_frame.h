/* rc_frame.h: the compiled function's frame. `rho` is the environment of the
   call, made by R as for the original function: the formals live there as
   promises (or missing arguments), the locals R code can see are bound
   there, and free names are found through its enclosures. Locals only the
   native code sees are C variables; R_UnboundValue marks one that has not
   been assigned yet. */

/* The call of the body a runtime entry runs for, as R would show it in a
   warning or error ("In sqrt(x) : NaNs produced"): a unit compiled for
   compile() names it, by its index in the unit's constants, before each
   operation that can signal one (RC__AT). */
RC__UNIT_STATE(SEXP, rc_consts, NULL); /* the unit's constants, from kiln_setup */
RC__UNIT_STATE(int, rc_call_at, -1);
#define RC__AT(k) (rc_call_at = (k))
#define RC__CALL \
    (rc_call_at >= 0 && rc_consts != NULL ? VECTOR_ELT(rc_consts, rc_call_at) : R_NilValue)

/* The value R gives a name in rho: a local of rho, a formal (its promise
   forced), or a binding of an enclosure; R's own errors otherwise
   ("object 'x' not found", "argument "x" is missing, with no default").
   A value bound in rho itself is what R's evaluation of the name gives,
   without the cost of an evaluation. */
/* A name of rho bound to the empty symbol, read as an argument of the
   current call: R forces that argument in the closure's call, and its
   error names that call; elsewhere R's evaluation of the name says it. */
static inline void rc_missing_in_call(SEXP sym)
{
    SEXP call = RC__CALL;
    if (TYPEOF(call) != LANGSXP || TYPEOF(CAR(call)) != SYMSXP) return;
    SEXP f = Rf_findVarInFrame3(R_BaseEnv, CAR(call), TRUE);
    if (TYPEOF(f) == PROMSXP) f = PRVALUE(f);
    if (TYPEOF(f) != CLOSXP) return;
    for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a))
        if (CAR(a) == sym)
            Rf_errorcall(call, "argument \"%s\" is missing, with no default", CHAR(PRINTNAME(sym)));
}

static inline SEXP RC__get(SEXP rho, SEXP sym)
{
    SEXP value = Rf_findVarInFrame3(rho, sym, TRUE);
    if (value == R_MissingArg) rc_missing_in_call(sym);
    if (value == R_UnboundValue || value == R_MissingArg || TYPEOF(value) == PROMSXP)
        value = Rf_eval(sym, rho);
    return RC__keep(value);
}

/* A formal the native code holds in a C variable once forced. */
#define RC__formal(var, rho, sym) ((var) != R_UnboundValue ? (var) : ((var) = RC__get((rho), (sym))))

/* A local held in a C variable: until it is assigned, R would find the
   name in the enclosures instead. */
#define RC__local(var, rho, sym) ((var) != R_UnboundValue ? (var) : RC__get((rho), (sym)))

/* A local held in C read as a value: a name bound to the empty symbol is
   an error, R's own (evaluated in a frame binding it so, enclosed by rho,
   so that the error names the function's call). */
static inline void RC__present(SEXP value, SEXP sym, SEXP rho)
{
    if (value != R_MissingArg) return;
    SEXP frame = Rf_protect(R_NewEnv(rho, FALSE, 1));
    Rf_defineVar(sym, R_MissingArg, frame);
    Rf_eval(sym, frame);
    Rf_unprotect(1);
}

/* Assigns a local that lives in rho; returns the value. */
static inline SEXP RC__envset(SEXP rho, SEXP sym, SEXP value)
{
    Rf_defineVar(sym, value, rho);
    return value;
}

/* The closure a function literal of the body makes: code is the call
   `function`(formals, body, srcref) with the body compiled to byte code
   once, with the function; the closure's environment is rho, and it has
   the literal's srcref when the source was kept, as R's byte code makes
   it. */
static inline SEXP RC__make_closure(SEXP code, SEXP rho)
{
#if defined(R_VERSION) && R_VERSION >= R_Version(4, 5, 0)
    SEXP fun = PROTECT(R_mkClosure(CADR(code), CADDR(code), rho));
#else
    SEXP fun = PROTECT(Rf_allocSExp(CLOSXP));
    SET_FORMALS(fun, CADR(code));
    SET_BODY(fun, CADDR(code));
    SET_CLOENV(fun, rho);
#endif
    SEXP rest = CDDDR(code);
    if (rest != R_NilValue && CAR(rest) != R_NilValue)
        Rf_setAttrib(fun, Rf_install("srcref"), CAR(rest));
    UNPROTECT(1);
    return fun;
}

static inline SEXP RC__closure(SEXP code, SEXP rho)
{
    return RC__keep(RC__make_closure(code, rho));
}

/* Evaluates code (a call or name of the body, as written) in rho, as R
   would have evaluated it there; the value's visibility is R's. */
static inline SEXP RC__reval(SEXP code, SEXP rho)
{
    SEXP value = RC__keep(RC__taken(Rf_eval(code, rho)));
    rc_r_visible = R_Visible;
    return value;
}
