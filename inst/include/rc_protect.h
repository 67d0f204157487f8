/* rc_protect.h: how values the generated code holds stay alive. The generated
   code never PROTECTs; every value a runtime entry returns is pushed here. */

/* Set by kiln_setup. Before it, R is running R_init_<name> at dyn.load, where
   a push would unbalance the protect stack; values made there are preserved
   by the generated code itself. */
static int rc_active = 0;

/* Keeps x on R's protect stack once the unit is active; returns x. */
static inline SEXP RC__keep(SEXP x)
{
    if (rc_active) Rf_protect(x);
    return x;
}

/* The current height of R's protect stack. R exposes it only as the index a
   push gets, so push nothing and take that push back. */
static inline int RC__top(void)
{
    PROTECT_INDEX top;
    R_ProtectWithIndex(R_NilValue, &top);
    Rf_unprotect(1);
    return top;
}

/* Unprotects back down to mark, a height RC__top gave. */
static inline void RC__unwind(int mark)
{
    PROTECT_INDEX top;
    R_ProtectWithIndex(R_NilValue, &top);
    Rf_unprotect(top >= mark ? top - mark + 1 : 1);
}
