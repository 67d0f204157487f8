/* rc_cold.h: out-of-line forms of the entries whose fast path is inlined.
   A part of a long body that has no loop runs its statements once per
   call; written with these (rc_cold_begin.h maps the entries to them, and
   rc_cold_end.h maps them back), it costs the C compiler a call per
   operation instead of an inlined fast path, at the same speed. */

static __attribute__((noinline, unused)) SEXP rc_ar2_cold(int op, SEXP x, SEXP y)
{
    return RC__ar2(op, x, y);
}

static __attribute__((noinline, unused)) SEXP rc_ar1_cold(int op, SEXP x)
{
    return RC__ar1(op, x);
}

static __attribute__((noinline, unused)) SEXP rc_compare_cold(int op, int n, const SEXP *argv)
{
    return rc_compare(op, n, argv);
}

static __attribute__((noinline, unused)) SEXP rc_index_cold(int n, const SEXP *argv)
{
    return rc_index(n, argv);
}

static __attribute__((noinline, unused)) SEXP rc_setelt_cold(int twice, int n, const SEXP *argv)
{
    return rc_setelt(twice, n, argv);
}

/* The main function of a body written in parts sets the frame up (a store
   per local, which gcc's full optimisation of a long body spends seconds
   on) and runs the first statements before calling the parts: it is
   optimised lightly. */
#if defined(__GNUC__) && !defined(__clang__)
#define RC__MAIN_OF_PARTS __attribute__((optimize("O1")))
#else
#define RC__MAIN_OF_PARTS
#endif
