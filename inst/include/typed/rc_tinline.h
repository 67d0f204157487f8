/* rc_tinline.h: the check before typed code computes a call of a local
   function made from a literal by the literal's body itself, inlined. The
   call is inlined only while the name finds, by R's lookup of a function
   from rho, the very closure the literal made: its compiled body, its
   formals, and as its environment the frame the literal ran in. Anything
   else makes the statement R's, which calls whatever the name finds. */
#ifndef RC_TINLINE_H
#define RC_TINLINE_H

#include "rc_tfree.h"

/* Whether fun's formals are those of info's literal (names only: the
   literals inlined have no defaults). */
static inline int RC__tinline_formals(SEXP fun, SEXP formals)
{
    SEXP a = FORMALS(fun), b = formals;
    for (; a != R_NilValue && b != R_NilValue; a = CDR(a), b = CDR(b))
        if (TAG(a) != TAG(b) || CAR(a) != R_MissingArg) return 0;
    return a == R_NilValue && b == R_NilValue;
}

/* info is list(name, formals, body, up, expression): the literal's frame
   is `up` levels above rho (0: the body that made it; 1: a literal made
   beside it, whose frame's enclosure is that body's frame). A promise or
   an active binding on the way, or a function that is not the literal's,
   is R's to call. */
static inline int RC__tinline_ok(SEXP info, SEXP rho)
{
    SEXP sym = VECTOR_ELT(info, 0);
    int up = INTEGER(VECTOR_ELT(info, 3))[0];
    SEXP home = rho;
    for (int k = 0; k < up; k++) {
        if (home == R_EmptyEnv) return 0;
        home = ENCLOS(home);
    }
    for (SEXP env = rho; env != R_EmptyEnv; env = ENCLOS(env)) {
        SEXP v = R_NilValue;
        int found = RC__tinline_binding(env, sym, &v);
        if (found < 0) return 0;
        if (found > 0) {
            switch (TYPEOF(v)) {
            case CLOSXP:
                return CLOENV(v) == home && BODY(v) == VECTOR_ELT(info, 2) &&
                       RC__tinline_formals(v, VECTOR_ELT(info, 1));
            case PROMSXP:
            case BUILTINSXP:
            case SPECIALSXP: return 0;
            default: break; /* R's lookup of a function passes other values by */
            }
        }
        if (env == home) return 0;
    }
    return 0;
}

/* RC__tinline_ok, asked again only once R code may have run since it held
   (*held is rc_r_runs + 1 then; 0 at the function's start): nothing but R
   code changes the frames the check reads. */
static inline int RC__tinline_held(SEXP info, SEXP rho, unsigned long long *held)
{
    if (*held == rc_r_runs + 1) return 1;
    if (!RC__tinline_ok(info, rho)) return 0;
    *held = rc_r_runs + 1;
    return 1;
}

#endif
