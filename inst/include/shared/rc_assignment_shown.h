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

/* The value argument a of a call the runtime built stands for. */
static inline SEXP rc_assignment_unquoted(SEXP a)
{
    return TYPEOF(a) == LANGSXP && CAR(a) == R_QuoteSymbol ? CADR(a) : a;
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
    return OBJECT(rc_assignment_unquoted(CADR(call))) ? NULL : shown;
}

/* An object with a class is changed by its method, which R calls as
   `[<-.factor`(`*tmp*`, i, value = v): R binds the object to `*tmp*` in
   the function's frame for the time of the call. Here the same: the call
   names `*tmp*`, and each index the assignment wrote as a name that rho
   binds to the very value computed (else the value itself), so that the
   method's call, sys.call() and conditions read as R's. */
typedef struct {
    SEXP call, env;
} rc_tmp_call;

static SEXP rc_tmp_eval(void *data)
{
    rc_tmp_call *c = (rc_tmp_call *) data;
    return Rf_eval(c->call, c->env);
}

static void rc_tmp_clean(void *data, Rboolean jump)
{
    (void) jump;
    rc_tmp_call *c = (rc_tmp_call *) data;
    static SEXP tmp;
    if (tmp == NULL) tmp = Rf_install("*tmp*");
    if (R_existsVarInFrame(c->env, tmp)) R_removeVarFromFrame(tmp, c->env);
}

/* Whether rho binds the name a, in its own frame and without an active
   binding or a promise not yet forced, to v itself. */
static inline int rc_assignment_binds(SEXP rho, SEXP a, SEXP v)
{
    if (TYPEOF(a) != SYMSXP || a == R_MissingArg || !R_existsVarInFrame(rho, a) ||
        R_BindingIsActive(a, rho))
        return 0;
    SEXP bound = Rf_findVarInFrame3(rho, a, TRUE);
    if (TYPEOF(bound) == PROMSXP) bound = PRVALUE(bound);
    return bound == v;
}

/* The call with `*tmp*` for the object and, where the assignment's
   target is this call's (the same function, as many arguments), its
   indices as written when rho binds them to the same values; NULL when
   rho is not a function's frame. */
static inline SEXP rc_tmp_call_of(SEXP call, SEXP shown, SEXP rho)
{
    if (rho == R_GlobalEnv || rho == R_BaseEnv || rho == R_EmptyEnv) return NULL;
    static SEXP tmp;
    if (tmp == NULL) tmp = Rf_install("*tmp*");
    SEXP out = Rf_protect(Rf_shallow_duplicate(call));
    SETCADR(out, tmp);
    /* The level of the target this call changes: x[[k]] in x[[k]][5] <- v
       for `[[<-`, the first from the outside of its function. */
    for (SEXP target = CADR(shown); TYPEOF(target) == LANGSXP && CDR(target) != R_NilValue;
         target = CADR(target)) {
        if (TYPEOF(CAR(target)) != SYMSXP || TYPEOF(CAR(call)) != SYMSXP) break;
        const char *f = CHAR(PRINTNAME(CAR(target))), *g = CHAR(PRINTNAME(CAR(call)));
        size_t n = strlen(f);
        if (strlen(g) != n + 2 || strncmp(f, g, n) != 0 || Rf_length(target) + 1 != Rf_length(call))
            continue;
        SEXP a = CDDR(target), cell = CDDR(out);
        for (; a != R_NilValue; a = CDR(a), cell = CDR(cell))
            if (rc_assignment_binds(rho, CAR(a), rc_assignment_unquoted(CAR(cell))))
                SETCAR(cell, CAR(a));
        break;
    }
    Rf_unprotect(1);
    return out;
}

static inline SEXP rc_eval_method_assignment(SEXP call, SEXP env)
{
    SEXP shown = rc_assignment_call();
    if (shown == NULL || CDR(call) == R_NilValue || !rc_assignment_primitive(CAR(call)))
        return NULL;
    SEXP x = rc_assignment_unquoted(CADR(call));
    if (!OBJECT(x)) return NULL;
    SEXP tmp_call = rc_tmp_call_of(call, shown, env);
    if (tmp_call == NULL) return NULL;
    Rf_protect(tmp_call);
    SEXP cont = Rf_protect(R_MakeUnwindCont());
    Rf_defineVar(Rf_install("*tmp*"), x, env);
    rc_tmp_call data = {tmp_call, env};
    SEXP value = R_UnwindProtect(rc_tmp_eval, &data, rc_tmp_clean, &data, cont);
    Rf_unprotect(2);
    return value;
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
    if (shown == NULL) {
        SEXP value = rc_eval_method_assignment(call, env);
        return value != NULL ? value : Rf_eval(call, env);
    }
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
