/* rc_control.h: what the C control flow of a unit asks of R values: the
   truth of an if or while condition, the operands of && and ||, the
   alternative a switch takes, the visibility of the function's value and
   the interrupt check of every loop pass. Errors and warnings carry the
   source call, a constant of the unit, as R's own do. */

/* R's visibility flag: R sets it after every evaluation. */
extern Rboolean R_Visible;

/* The visibility of the value the unit's function last returned (read by
   kiln_visible), and of the last value a call through R gave. */
RC__UNIT_STATE(int, rc_visible, 1);
static int rc_r_visible __attribute__((unused)) = 1;

/* R's own TRUE, FALSE and NA, which live for the whole session; kiln_setup
   checks that Rf_ScalarLogical gives them. */
extern SEXP R_TrueValue, R_FalseValue, R_LogicalNAValue;
RC__UNIT_STATE(int, rc_shared_logicals, 0);

static inline int rc_check_shared_logicals(void)
{
    return Rf_ScalarLogical(1) == R_TrueValue && Rf_ScalarLogical(0) == R_FalseValue &&
           Rf_ScalarLogical(NA_LOGICAL) == R_LogicalNAValue;
}

/* A logical scalar without a call or a push. */
static inline SEXP rc_logical_value(int v)
{
    if (!rc_shared_logicals) return RC__keep(Rf_ScalarLogical(v));
    return v == NA_LOGICAL ? R_LogicalNAValue : v ? R_TrueValue : R_FalseValue;
}

/* Loop passes between two interrupt checks: a power of two, so the test is
   a mask. A pass of generic code takes tens of nanoseconds at least, so a
   check comes well within a millisecond, and R_CheckUserInterrupt (which
   also enforces setTimeLimit) costs a fraction of a nanosecond per pass. */
#define RC__TICK_MASK 1023u
static unsigned rc_ticks __attribute__((unused)) = 0;

#define RC__tick()                                                  \
    do {                                                            \
        if ((++rc_ticks & RC__TICK_MASK) == 0) R_CheckUserInterrupt(); \
    } while (0)

/* A value that a second C variable now holds: R cannot count that holder,
   so the value may no longer be changed in place by either. */
static inline SEXP RC__alias(SEXP x)
{
    if (x == R_NilValue || rc_type(x) == SYMSXP) return x;
    /* The reference count at its maximum, as MARK_NOT_MUTABLE sets it. */
    if (rc_layout_ok)
        ((rc_vector_header *) x)->info |= (uint64_t) 0xffffu << RC__REFCNT_SHIFT;
    else
        MARK_NOT_MUTABLE(x);
    return x;
}

/* A value C takes from something R counts (a list's element, what R code
   returned while something else still holds it): that holder may let go
   of it while two C variables hold it, after which R would count nothing,
   so it is never changed in place. A value R counts nothing for is the
   taker's own. */
static inline SEXP RC__taken(SEXP x)
{
    return rc_refcnt(x) > 0 ? RC__alias(x) : x;
}

/* The truth of a condition as if and while take it (R 4.2): one element,
   not NA; strings "TRUE"/"true"/"T"/"True" and their FALSE forms count. */
static inline int RC__cond(SEXP s, SEXP call)
{
    int t = rc_type(s);
    if (t == LGLSXP && rc_attrib(s) == R_NilValue && !rc_altrep(s) && rc_std_length(s) == 1) {
        int v = *(const int *) rc_std_data(s);
        if (v != NA_LOGICAL) return v;
    }
    R_xlen_t len = Rf_xlength(s);
    if (len > 1) Rf_errorcall(call, "the condition has length > 1");
    int cond = NA_LOGICAL;
    if (len > 0) {
        switch (TYPEOF(s)) {
        case LGLSXP: cond = LOGICAL_ELT(s, 0); break;
        case INTSXP: cond = INTEGER_ELT(s, 0) == NA_INTEGER ? NA_LOGICAL : INTEGER_ELT(s, 0) != 0; break;
        default:     cond = Rf_asLogical(s); break;
        }
    }
    if (cond == NA_LOGICAL)
        Rf_errorcall(call, len == 0 ? "argument is of length zero"
                           : Rf_isLogical(s) ? "missing value where TRUE/FALSE needed"
                                             : "argument is not interpretable as logical");
    return cond;
}

/* The first element of an operand of && or || as a logical: numbers,
   logicals and strings as R coerces them; a longer operand warns (R 4.2). */
static inline int rc_logical1(SEXP s, SEXP call)
{
    R_xlen_t len = XLENGTH(s);
    if (len < 1) return NA_LOGICAL;
    if (len > 1)
        Rf_warningcall(call, "'length(x) = %lld > 1' in coercion to '%s'", (long long) len, "logical(1)");
    return Rf_asLogical(s);
}

/* An operand of x && y or x || y (which = 'x' or 'y'): a number, a logical
   or a complex, as R's isNumber takes them (factors are not). */
static inline int RC__andor_operand(SEXP s, SEXP call, int is_and, const char *which)
{
    int t = TYPEOF(s);
    int number = (t == INTSXP && !Rf_inherits(s, "factor")) || t == LGLSXP || t == REALSXP || t == CPLXSXP;
    if (!number) Rf_errorcall(call, "invalid '%s' type in 'x %s y'", which, is_and ? "&&" : "||");
    return rc_logical1(s, call);
}

/* Whether x && y (is_and) or x || y needs y, given x's truth x1. */
static inline int RC__andor_needs_y(int is_and, int x1)
{
    return is_and ? x1 != FALSE : x1 != TRUE;
}

/* The result once y is known: R's three-valued logic. */
static inline int RC__andor_result(int is_and, int x1, int x2)
{
    if (is_and) return x1 == NA_LOGICAL ? ((x2 == NA_LOGICAL || x2) ? NA_LOGICAL : x2) : x2;
    return x1 == NA_LOGICAL ? ((x2 == NA_LOGICAL || !x2) ? NA_LOGICAL : x2) : x2;
}

/* An expression deparsed on one line, as R's own messages show it. */
static inline SEXP rc_deparse_line(SEXP expr)
{
    SEXP q = Rf_protect(Rf_lang2(R_QuoteSymbol, expr));
    SEXP call = Rf_protect(Rf_lang3(Rf_install("deparse1"), q, Rf_mkString("")));
    SET_TAG(CDDR(call), Rf_install("collapse"));
    SEXP text = Rf_eval(call, R_BaseEnv);
    Rf_unprotect(2);
    return text;
}

/* Sets *dflt to the alternative cell w, or raises R's error for a second
   default. */
static inline void rc_switch_default(SEXP w, SEXP *dflt)
{
    if (*dflt == NULL) {
        *dflt = w;
        return;
    }
    SEXP a = Rf_protect(rc_deparse_line(CAR(*dflt)));
    SEXP b = Rf_protect(rc_deparse_line(CAR(w)));
    Rf_error("duplicate 'switch' defaults: '%s' and '%s'", CHAR(STRING_ELT(a, 0)), CHAR(STRING_ELT(b, 0)));
}

/* The 0-based number of the alternative of call = switch(EXPR, ...) that R
   evaluates for the value x of EXPR, or -1 when none is (the value is then
   an invisible NULL). The alternatives are read from the call itself, with
   their tags and empty ones, exactly as R's switch reads its arguments. */
static inline int RC__switch(SEXP x, SEXP call)
{
    SEXP alts = CDDR(call);
    if (!Rf_isVector(x) || LENGTH(x) != 1) Rf_errorcall(call, "EXPR must be a length 1 vector");
    if (Rf_isFactor(x))
        Rf_warningcall(call, "EXPR is a \"factor\", treated as integer.\n"
                             " Consider using '%s' instead.", "switch(as.character( * ), ...)");
    if (alts == R_NilValue) {
        Rf_warningcall(call, "'switch' with no alternatives");
        return -1;
    }
    if (Rf_isString(x)) {
        /* As R's byte-code compiles it: unnamed alternatives need a number. */
        int named = 0;
        for (SEXP w = alts; w != R_NilValue; w = CDR(w)) named |= TAG(w) != R_NilValue;
        if (!named && CDR(alts) != R_NilValue)
            Rf_errorcall(call, "numeric EXPR required for 'switch' without named alternatives");
        SEXP dflt = NULL;
        const char *key = Rf_translateChar(STRING_ELT(x, 0));
        int k = 0;
        for (SEXP w = alts; w != R_NilValue; w = CDR(w), k++) {
            if (TAG(w) == R_NilValue) {
                rc_switch_default(w, &dflt);
                continue;
            }
            if (strcmp(key, Rf_translateChar(PRINTNAME(TAG(w)))) != 0) continue;
            /* The next alternative that is not empty; none: NULL. */
            while (CAR(w) == R_MissingArg) {
                w = CDR(w);
                k++;
                if (w == R_NilValue) return -1;
                if (TAG(w) == R_NilValue) rc_switch_default(w, &dflt);
            }
            for (SEXP z = CDR(w); z != R_NilValue; z = CDR(z))
                if (TAG(z) == R_NilValue) rc_switch_default(z, &dflt);
            return k;
        }
        if (dflt == NULL) return -1;
        k = 0;
        for (SEXP w = alts; w != dflt; w = CDR(w)) k++;
        return k;
    }
    int arg = Rf_asInteger(x);
    if (arg != NA_INTEGER && arg >= 1 && arg <= Rf_length(alts)) {
        if (CAR(Rf_nthcdr(alts, arg - 1)) == R_MissingArg) Rf_error("empty alternative in numeric switch");
        return arg - 1;
    }
    return -1;
}
