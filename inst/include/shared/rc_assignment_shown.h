/* rc_assignment_shown.h: a replacement function run for an assignment of
   the body, x[i] <- v or names(x) <- v. R's primitives there signal most
   of their errors and warnings without a call of their own ("replacement
   has length zero"), and R names the call it is running for them: the
   assignment as written. Evaluated straight from the runtime, they would
   name the compiled function's call instead; evaluated here, inside a call
   of a closure whose call is the assignment, they name the assignment. */

/* The assignment the unit names as its current call (RC__AT), or NULL. */
static inline SEXP rc_assignment_call(void)
{
    static SEXP assign_sym, equal_sym;
    if (assign_sym == NULL) {
        assign_sym = Rf_install("<-");
        equal_sym = Rf_install("=");
    }
    SEXP call = RC__CALL;
    if (TYPEOF(call) != LANGSXP || (CAR(call) != assign_sym && CAR(call) != equal_sym)) return NULL;
    return call;
}

/* Whether fun (a symbol or a function) is a primitive, so that the frame
   of the closure around it is seen by no R code: a closure would see it as
   its caller's frame. */
static inline int rc_assignment_primitive(SEXP fun)
{
    if (TYPEOF(fun) == SYMSXP) fun = Rf_findVarInFrame3(R_BaseEnv, fun, TRUE);
    return TYPEOF(fun) == BUILTINSXP || TYPEOF(fun) == SPECIALSXP;
}

/* The assignment whose conditions the call `call` (a primitive's, the
   object it changes first) signals, or NULL when it is evaluated as it
   is: no assignment is current, or the object has a class (a method sees
   its own call and frames, as R gives them). */
static inline SEXP rc_assignment_shown(SEXP call)
{
    SEXP shown = rc_assignment_call();
    if (shown == NULL || CDR(call) == R_NilValue) return NULL;
    if (!rc_assignment_primitive(CAR(call))) return NULL;
    SEXP x = CADR(call);
    if (TYPEOF(x) == LANGSXP && CAR(x) == R_QuoteSymbol) x = CADR(x);
    return OBJECT(x) ? NULL : shown;
}

/* The closure whose call shows the assignment: no formals, so that its
   frame binds nothing (the call's arguments are values already). One a
   unit, kept for good; each use sets its body and environment before R
   reads them, and a use inside another (a warning handler's) leaves the
   outer one's body held by its caller. */
RC__UNIT_STATE(SEXP, rc_shown_fun, NULL);

/* call evaluated in env; inside a call of that closure, called as the
   assignment, when one is shown. */
static inline SEXP rc_eval_assignment(SEXP call, SEXP env)
{
    SEXP shown = rc_assignment_shown(call);
    if (shown == NULL) return Rf_eval(call, env);
    if (rc_shown_fun == NULL) {
        SEXP fun = Rf_allocSExp(CLOSXP);
        R_PreserveObject(fun);
        SET_FORMALS(fun, R_NilValue);
        rc_shown_fun = fun;
    }
    SET_BODY(rc_shown_fun, call);
    SET_CLOENV(rc_shown_fun, env);
    SEXP value = Rf_applyClosure(shown, rc_shown_fun, R_NilValue, env, R_NilValue);
    SET_BODY(rc_shown_fun, R_NilValue);
    SET_CLOENV(rc_shown_fun, R_EmptyEnv);
    return value;
}
