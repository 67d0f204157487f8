/* rc_written.h: R evaluating the call as written. When the runtime hands an
   operation to R with its operands already computed, R's warnings and
   errors (and the call an S3 method sees) must name the call of the body,
   `x[[i]]`, not one built from the values, `1:3[[5L]]`. The unit names the
   call it runs (RC__AT); when every argument of that call is a name or a
   constant, R is given that very call, its names bound to the values the
   code computed: in the call's environment itself when it binds them to
   those values already, else in a new frame that binds them. An argument
   that is a call of its own cannot be given so (R would run it again): the
   caller then builds a call of the values as before. */

/* How argument a of the call as written, holding the value v, can be given
   to R: 1 by name or as itself, 2 only as a value the code computed (a call
   of its own), 3 only quoted in a call of the values (the empty symbol a
   call gave), 0 not at all. A name bound to the empty symbol is given by
   name: R reports it missing as it evaluates the call. */
static inline int rc_written_arg(SEXP a, SEXP v)
{
    if (a == R_MissingArg) return v == R_MissingArg;
    if (v == R_MissingArg) return TYPEOF(a) == SYMSXP ? 1 : 3;
    switch (TYPEOF(a)) {
    case SYMSXP:
        /* ... and ..1 are not names of one value */
        return strncmp(CHAR(PRINTNAME(a)), "..", 2) != 0;
    case NILSXP:
    case LGLSXP:
    case INTSXP:
    case REALSXP:
    case CPLXSXP:
    case STRSXP: return R_compute_identical(a, v, 16) ? 1 : 2;
    default: return 2;
    }
}

/* Whether call is fun's call with the n arguments (and the tags) of argv:
   1 when each argument can be given by name or as itself, 2 when some can
   be given only as a value, 3 when one must be quoted, 0 when the call is
   not this one. */
static inline int rc_written_matches(SEXP call, SEXP fun, SEXP tags, int n, const SEXP *argv)
{
    if (TYPEOF(call) != LANGSXP || TYPEOF(fun) != SYMSXP || CAR(call) != fun) return 0;
    int shape = 1;
    SEXP cell = CDR(call);
    for (int i = 0; i < n; i++, cell = CDR(cell)) {
        if (cell == R_NilValue) return 0;
        SEXP tag = tags != R_NilValue && i < XLENGTH(tags) ? VECTOR_ELT(tags, i) : R_NilValue;
        int how = TAG(cell) == tag ? rc_written_arg(CAR(cell), argv[i]) : 0;
        if (how == 0) return 0;
        if (how > shape) shape = how;
    }
    return cell == R_NilValue ? shape : 0;
}

/* Whether rho binds every name among the call's arguments, in its own
   frame and without an active binding, to the value the code holds. */
static inline int rc_written_rho_binds(SEXP call, SEXP rho, const SEXP *argv)
{
    int i = 0;
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell), i++) {
        SEXP a = CAR(cell);
        if (TYPEOF(a) != SYMSXP || a == R_MissingArg) continue;
        /* The binding R would find from rho: its own frame's, or an
           enclosure's (a global function passed as an argument). */
        SEXP env = rho;
        while (env != R_EmptyEnv && !R_existsVarInFrame(env, a)) env = ENCLOS(env);
        if (env == R_EmptyEnv || R_BindingIsActive(a, env)) return 0;
        SEXP v = Rf_findVarInFrame3(env, a, TRUE);
        if (TYPEOF(v) == PROMSXP) v = PRVALUE(v);
        if (v != argv[i]) return 0;
    }
    return 1;
}

/* A new frame, enclosed by parent, binding the call's names to the values;
   NULL when one name would stand for two values. */
static inline SEXP rc_written_frame(SEXP call, SEXP parent, int n, const SEXP *argv)
{
    SEXP frame = Rf_protect(R_NewEnv(parent, FALSE, n > 0 ? n : 1));
    int i = 0;
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell), i++) {
        SEXP a = CAR(cell);
        if (TYPEOF(a) != SYMSXP || a == R_MissingArg) continue;
        if (R_existsVarInFrame(frame, a)) {
            if (Rf_findVarInFrame3(frame, a, TRUE) != argv[i]) {
                Rf_unprotect(1);
                return NULL;
            }
            continue;
        }
        Rf_defineVar(a, argv[i], frame);
    }
    Rf_unprotect(1);
    return frame;
}

/* The frame's bindings let go of the values, so that they do not look
   shared to the next in-place write. */
static inline void rc_written_release(SEXP call, SEXP frame)
{
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell))
        if (TYPEOF(CAR(cell)) == SYMSXP && CAR(cell) != R_MissingArg)
            Rf_defineVar(CAR(cell), R_NilValue, frame);
}

/* The symbol standing for argument i (from 1) in the byte code of a call. */
static inline SEXP rc_written_slot(int i)
{
    static SEXP slots[RC__MAX_ARGS + 1];
    if (i < 1 || i > RC__MAX_ARGS) return NULL;
    if (slots[i] == NULL) {
        char name[32];
        snprintf(name, sizeof name, ".kiln_arg%d", i);
        slots[i] = Rf_install(name);
    }
    return slots[i];
}

/* The call with each argument (but an empty one) replaced by its slot. */
static inline SEXP rc_written_stand_in(SEXP call)
{
    SEXP stand = Rf_protect(Rf_shallow_duplicate(call));
    int i = 1;
    for (SEXP cell = CDR(stand); cell != R_NilValue; cell = CDR(cell), i++) {
        SEXP slot = rc_written_slot(i);
        if (slot == NULL) {
            Rf_unprotect(1);
            return NULL;
        }
        if (CAR(cell) != R_MissingArg) SETCAR(cell, slot);
    }
    Rf_unprotect(1);
    return stand;
}

/* Whether byte code takes its arguments' values from its own instructions:
   a special called as such (CALLSPECIAL) would evaluate the call's
   arguments as written instead. */
static inline int rc_written_code_ok(SEXP code, SEXP ns)
{
    /* .Internal(disassemble(quote(code))) lists the instructions as
       numbers; the compiler's bcDecode names them. */
    SEXP quoted = Rf_protect(Rf_lang2(R_QuoteSymbol, code));
    SEXP inner = Rf_protect(Rf_lang2(Rf_install("disassemble"), quoted));
    SEXP request = Rf_protect(Rf_lang2(Rf_install(".Internal"), inner));
    SEXP listing = Rf_protect(Rf_eval(request, R_BaseEnv));
    int ok = TYPEOF(listing) == VECSXP && XLENGTH(listing) >= 2;
    SEXP ops = R_NilValue;
    if (ok) {
        SEXP decode = Rf_findFun(Rf_install("bcDecode"), ns);
        SEXP decoding = Rf_protect(Rf_lang2(decode, VECTOR_ELT(listing, 1)));
        ops = Rf_eval(decoding, R_BaseEnv);
        Rf_unprotect(1);
    }
    Rf_protect(ops);
    ok = ok && TYPEOF(ops) == VECSXP;
    for (R_xlen_t k = 0; ok && k < XLENGTH(ops); k++) {
        SEXP op = VECTOR_ELT(ops, k);
        if (TYPEOF(op) == SYMSXP && strcmp(CHAR(PRINTNAME(op)), "CALLSPECIAL.OP") == 0) ok = 0;
    }
    Rf_unprotect(5);
    return ok;
}

/* R's byte code of the stand-in call, with the call as written as the
   constant its instructions name in conditions and hand to S3 dispatch;
   made once per call of the unit (the site table keeps it). NULL when
   the byte compiler does not give one. */
static inline SEXP rc_written_code(SEXP call)
{
    if (rc_sites == NULL || rc_consts == NULL || rc_call_at < 0) return NULL;
    SEXP cache = VECTOR_ELT(rc_sites, 2);
    if (cache == R_NilValue) {
        cache = Rf_allocVector(VECSXP, XLENGTH(rc_consts));
        SET_VECTOR_ELT(rc_sites, 2, cache);
    }
    if (rc_call_at >= XLENGTH(cache)) return NULL;
    SEXP code = VECTOR_ELT(cache, rc_call_at);
    if (code != R_NilValue) return TYPEOF(code) == BCODESXP ? code : NULL;
    SEXP stand = rc_written_stand_in(call);
    if (stand == NULL) return NULL;
    Rf_protect(stand);
    SEXP ns = Rf_protect(R_FindNamespace(Rf_mkString("compiler")));
    SEXP compile = Rf_protect(Rf_findFun(Rf_install("compile"), ns));
    SEXP options = Rf_protect(Rf_allocVector(VECSXP, 1));
    SET_VECTOR_ELT(options, 0, Rf_ScalarLogical(TRUE));
    Rf_setAttrib(options, R_NamesSymbol, Rf_mkString("suppressAll"));
    /* Compiled inside { }, the call is a constant of its own, apart from the
       code's source (element 0), which R evaluates instead where byte code
       is disabled: that stays the stand-in. */
    SEXP block = Rf_protect(Rf_lang2(R_BraceSymbol, stand));
    SEXP quoted = Rf_protect(Rf_lang2(R_QuoteSymbol, block));
    SEXP request = Rf_protect(Rf_lang4(compile, quoted, R_GlobalEnv, options));
    SET_TAG(CDDR(request), Rf_install("env"));
    SET_TAG(CDR(CDDR(request)), Rf_install("options"));
    code = Rf_protect(Rf_eval(request, R_GlobalEnv));
    if (TYPEOF(code) == BCODESXP && TYPEOF(CDR(code)) == VECSXP && rc_written_code_ok(code, ns)) {
        SEXP consts = CDR(code);
        for (R_xlen_t k = 1; k < XLENGTH(consts); k++)
            if (TYPEOF(VECTOR_ELT(consts, k)) == LANGSXP &&
                R_compute_identical(VECTOR_ELT(consts, k), stand, 16))
                SET_VECTOR_ELT(consts, k, call);
        SET_VECTOR_ELT(cache, rc_call_at, code);
    } else {
        SET_VECTOR_ELT(cache, rc_call_at, R_FalseValue);
        code = NULL;
    }
    Rf_unprotect(8);
    return code;
}

/* A new frame, enclosed by parent, binding each argument's slot to its
   value. */
static inline SEXP rc_written_slot_frame(SEXP call, SEXP parent, const SEXP *argv)
{
    SEXP frame = Rf_protect(R_NewEnv(parent, FALSE, RC__MAX_ARGS));
    int i = 0;
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell), i++)
        if (CAR(cell) != R_MissingArg) Rf_defineVar(rc_written_slot(i + 1), argv[i], frame);
    Rf_unprotect(1);
    return frame;
}

static inline void rc_written_slot_release(SEXP call, SEXP frame)
{
    int i = 1;
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell), i++)
        if (CAR(cell) != R_MissingArg) Rf_defineVar(rc_written_slot(i), R_NilValue, frame);
}

/* Whether R's byte code may take the values of fun's call: a builtin
   evaluates its arguments before it runs, so it sees only the values, a
   closure promises of them; of
   the specials, those the byte compiler gives instructions of their own,
   without named arguments: log, and [ and [[ of a value without a class
   (one with a class dispatches on the arguments as written). */
static inline int rc_written_by_code(SEXP call, SEXP fun, int n, const SEXP *argv)
{
    SEXP f = Rf_findVarInFrame3(R_BaseEnv, fun, TRUE);
    if (TYPEOF(f) == BUILTINSXP) return 1;
    /* A closure (of the eager list) gets promises of the slots. */
    if (TYPEOF(f) != SPECIALSXP) return 1;
    if (n < 1) return 0;
    for (SEXP cell = CDR(call); cell != R_NilValue; cell = CDR(cell))
        if (TAG(cell) != R_NilValue) return 0;
    const char *name = CHAR(PRINTNAME(fun));
    if (strcmp(name, "log") == 0) return n <= 2;
    return (strcmp(name, "[") == 0 || strcmp(name, "[[") == 0) && !OBJECT(argv[0]);
}

/* fun(argv) evaluated by R as the unit's current call, or NULL when that
   call is not fun's or cannot be given with these values. rho is the
   call's environment, or NULL (before the unit is set up: R's global
   environment). A new frame is enclosed by rho: a closure
   of the eager list (primitive 0) sees it as its caller's frame, which it
   only reads through, and may keep promises of it, so that frame keeps
   its bindings; a primitive's lets go of the values after the call. */
/* Whether fun is a closure that calls a function it is given (lapply's
   FUN, do.call's what, Reduce's f): that function may reach its caller's
   caller through parent.frame(), which must then be the call's frame
   itself, not a frame made for the call. */
static inline int rc_written_passes_function(SEXP fun)
{
    SEXP f = Rf_findVarInFrame3(R_BaseEnv, fun, TRUE);
    /* base's closures are lazily loaded: a binding may be a promise yet */
    if (TYPEOF(f) == PROMSXP) f = Rf_eval(f, R_BaseEnv);
    if (TYPEOF(f) != CLOSXP) return 0;
    for (SEXP a = FORMALS(f); a != R_NilValue; a = CDR(a)) {
        const char *name = CHAR(PRINTNAME(TAG(a)));
        if (!strcmp(name, "FUN") || !strcmp(name, "f") || !strcmp(name, "what")) return 1;
    }
    return 0;
}

static inline SEXP rc_call_written(SEXP rho, int primitive, SEXP fun, SEXP tags, int n,
                                   const SEXP *argv)
{
    SEXP call = RC__CALL;
    int shape = call == R_NilValue ? 0 : rc_written_matches(call, fun, tags, n, argv);
    if (shape == 0 || shape == 3) return NULL;
    /* A name bound to the empty symbol is the values path's error, which
       names the call as R does. */
    if (!primitive) {
        int i = 0;
        for (SEXP cell = CDR(call); cell != R_NilValue && i < n; cell = CDR(cell), i++)
            if (argv[i] == R_MissingArg && TYPEOF(CAR(cell)) == SYMSXP && CAR(cell) != R_MissingArg)
                return NULL;
    }
    SEXP frame = NULL, code = NULL, parent = rho != NULL ? rho : R_GlobalEnv;
    if (shape == 1 && rho != NULL && rc_written_rho_binds(call, rho, argv)) {
        frame = rho;
    } else if (!primitive && rc_written_passes_function(fun)) {
        return NULL;
    } else if (shape == 1) {
        frame = rc_written_frame(call, parent, n, argv);
    } else if (shape == 2 && rc_written_by_code(call, fun, n, argv)) {
        code = rc_written_code(call);
        if (code != NULL) frame = rc_written_slot_frame(call, parent, argv);
    }
    if (frame == NULL) return NULL;
    Rf_protect(frame);
    SEXP value = Rf_protect(Rf_eval(code != NULL ? code : call, frame));
    rc_r_visible = R_Visible;
    if (primitive && code != NULL)
        rc_written_slot_release(call, frame);
    else if (primitive && frame != rho)
        rc_written_release(call, frame);
    Rf_unprotect(2);
    value = RC__keep(value);
    for (int i = 0; i < n; i++)
        if (value == argv[i]) return RC__alias(value);
    return value;
}

/* What the empty symbol as argument i of the call the values path builds
   stands for: 1 an empty argument (x[, 1]), 0 a value a call gave (e[[2]]
   of quote(f(, 1))); a name bound to it is R's error, missing. The
   call as written tells, when it is fun's call with n arguments; else it
   is taken as an empty argument. */
static inline int rc_written_empty_at(SEXP fun, int n, int i)
{
    SEXP call = RC__CALL;
    if (TYPEOF(call) != LANGSXP || CAR(call) != fun || Rf_length(CDR(call)) != n) return 1;
    SEXP a = CAR(Rf_nthcdr(CDR(call), i));
    if (a == R_MissingArg) return 1;
    if (TYPEOF(a) == SYMSXP) {
        /* R forces the argument of an eager closure in the closure's call. */
        Rf_errorcall(call, "argument \"%s\" is missing, with no default", CHAR(PRINTNAME(a)));
    }
    return 0;
}
