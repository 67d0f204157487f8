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
static inline SEXP RC__get(SEXP rho, SEXP sym)
{
    SEXP value = Rf_findVarInFrame3(rho, sym, TRUE);
    if (value == R_UnboundValue || value == R_MissingArg || TYPEOF(value) == PROMSXP)
        value = Rf_eval(sym, rho);
    return RC__keep(value);
}

/* A formal the native code holds in a C variable once forced. */
#define RC__formal(var, rho, sym) ((var) != R_UnboundValue ? (var) : ((var) = RC__get((rho), (sym))))

/* A local held in a C variable: until it is assigned, R would find the
   name in the enclosures instead. */
#define RC__local(var, rho, sym) ((var) != R_UnboundValue ? (var) : RC__get((rho), (sym)))

/* Assigns a local that lives in rho; returns the value. */
static inline SEXP RC__envset(SEXP rho, SEXP sym, SEXP value)
{
    Rf_defineVar(sym, value, rho);
    return value;
}

/* Evaluates code (a call or name of the body, as written) in rho, as R
   would have evaluated it there; the value's visibility is R's. */
static inline SEXP RC__reval(SEXP code, SEXP rho)
{
    SEXP value = RC__keep(Rf_eval(code, rho));
    rc_r_visible = R_Visible;
    return value;
}
