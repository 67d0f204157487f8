/* rc_protect.h: how values the generated code holds stay alive. The generated
   code never PROTECTs; every value a runtime entry returns is pushed on R's
   protect stack here, and loops and the entry trampoline pop back to a mark. */

/* R's protect stack itself. R's API reaches it only through functions; the
   runtime pushes and pops inline, once kiln_setup has checked that these
   are the stack R's own functions use. */
extern SEXP *R_PPStack;
extern int R_PPStackTop;
extern int R_PPStackSize;

/* How RC__keep works, set by kiln_setup. Before it, R is running
   R_init_<name> at dyn.load, where a push would unbalance the protect
   stack; values made there are preserved by the generated code itself. */
enum {
    RC__KEEP_OFF,    /* before kiln_setup: keep returns its argument */
    RC__KEEP_API,    /* through R_ProtectWithIndex and Rf_unprotect */
    RC__KEEP_INLINE  /* on R_PPStack directly */
};
RC__UNIT_STATE(int, rc_keep_mode, RC__KEEP_OFF);

/* Keeps x on R's protect stack once the unit is active; returns x. A full
   stack goes through Rf_protect, which raises R's overflow error. */
static inline SEXP RC__keep(SEXP x)
{
    if (rc_keep_mode == RC__KEEP_INLINE && R_PPStackTop < R_PPStackSize)
        R_PPStack[R_PPStackTop++] = x;
    else if (rc_keep_mode != RC__KEEP_OFF)
        Rf_protect(x);
    return x;
}

/* The current height of R's protect stack. Through the API it is the index
   a push gets, so push nothing and take that push back. */
static inline int RC__top(void)
{
    if (rc_keep_mode == RC__KEEP_INLINE) return R_PPStackTop;
    PROTECT_INDEX top;
    R_ProtectWithIndex(R_NilValue, &top);
    Rf_unprotect(1);
    return top;
}

/* Unprotects back down to mark, a height RC__top gave. */
static inline void RC__unwind(int mark)
{
    if (rc_keep_mode == RC__KEEP_INLINE) {
        if (mark <= R_PPStackTop) R_PPStackTop = mark;
        return;
    }
    PROTECT_INDEX top;
    R_ProtectWithIndex(R_NilValue, &top);
    Rf_unprotect(top >= mark ? top - mark + 1 : 1);
}

/* Whether R_PPStack and R_PPStackTop are the stack R's API pushes on. */
static inline int rc_check_stack(void)
{
    PROTECT_INDEX i;
    R_ProtectWithIndex(R_GlobalEnv, &i);
    int ok = R_PPStackTop == i + 1 && R_PPStack[i] == R_GlobalEnv && R_PPStackSize > R_PPStackTop;
    Rf_unprotect(1);
    return ok && R_PPStackTop == i;
}
