/* rc_tfree.h: reads of the enclosing function's names by a literal kiln
   compiled, and the look at one frame's binding they and the inlined
   calls' check (rc_tinline.h) share: nothing runs R code. */
#ifndef RC_TFREE_H
#define RC_TFREE_H

/* The binding of sym in env's own frame, read without running anything:
   0 for none, 1 with its value in *value, -1 for one R must read (an
   active binding). */
static inline int RC__tinline_binding(SEXP env, SEXP sym, SEXP *value)
{
    if (!R_existsVarInFrame(env, sym)) return 0;
    if (R_BindingIsActive(sym, env)) return -1;
    *value = Rf_findVarInFrame3(env, sym, TRUE);
    return 1;
}

/* The value R's lookup of sym from rho finds, read without running
   anything: a promise not forced yet, an active binding, a missing
   argument or no binding set *bad (R reads the name then). */
static inline SEXP RC__tfree(SEXP sym, SEXP rho, int* bad)
{
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        SEXP v = R_NilValue;
        int found = RC__tinline_binding(env, sym, &v);
        if (found == 0) continue;
        if (found < 0) break;
        if (TYPEOF(v) == PROMSXP) v = PRVALUE(v);
        if (v == R_UnboundValue || v == R_MissingArg) break;
        return v;
    }
    *bad = 1;
    return R_NilValue;
}

#endif
