/* rc_fused.h: the element and length operations of fused vector
   expressions in typed versions (one loop computes a whole expression).
   Like rc_typed.h, an operation R would warn about sets *bad (or the
   caller's _bad) and the statement goes back to R. Included after
   rc_typed.h. */
#ifndef KILN_RC_FUSED_H
#define KILN_RC_FUSED_H

/* ---- lengths: R's recycling rule ---- */

/* The length of an element-wise result: 0 when an operand is empty, else
   the longer. */
static inline R_xlen_t RC__vlen(R_xlen_t a, R_xlen_t b)
{
    if (a == 0 || b == 0) return 0;
    return a > b ? a : b;
}

/* Arithmetic, comparison and logic warn when the result (n) is not a
   multiple of an operand's length (a), both non-empty. */
static inline int RC__vwarn(R_xlen_t n, R_xlen_t a)
{
    return n > 0 && a > 0 && n % a != 0;
}

/* pmin and pmax: "an argument will be fractionally recycled". */
static inline int RC__vfrac(R_xlen_t n, R_xlen_t a)
{
    return n > 0 && a > 0 && n % a != 0;
}

/* ---- elements ---- */

/* as.integer of a double: NaN is NA; outside int, R's warning. */
static inline int RC__vasint(double x, int *bad)
{
    if (ISNAN(x)) return NA_INTEGER;
    if (x >= 2147483648.0 || x <= -2147483648.0) {
        *bad = 1;
        return 0;
    }
    return (int) x;
}

/* pmax and pmin of doubles: a NaN (NA or NaN) of the later argument wins,
   one of the earlier stays; on a tie the earlier value. */
static inline double RC__vpmaxd(double cur, double x)
{
    return (ISNAN(x) || x > cur) ? x : cur;
}

static inline double RC__vpmind(double cur, double x)
{
    return (ISNAN(x) || x < cur) ? x : cur;
}

static inline int RC__vpmaxi(int cur, int x)
{
    if (cur == NA_INTEGER || x == NA_INTEGER) return NA_INTEGER;
    return x > cur ? x : cur;
}

static inline int RC__vpmini(int cur, int x)
{
    if (cur == NA_INTEGER || x == NA_INTEGER) return NA_INTEGER;
    return x < cur ? x : cur;
}

/* The type R's ifelse() returns: logical, raised to yes's type if some
   test was TRUE and to no's if some was FALSE (kinds 1 logical, 2
   integer, 3 double). */
static inline int RC__vifkind(int used_yes, int yes_kind, int used_no, int no_kind)
{
    int k = 1;
    if (used_yes && yes_kind > k) k = yes_kind;
    if (used_no && no_kind > k) k = no_kind;
    return k;
}

/* ---- reductions ---- */

/* A long-double sum or product as a double: beyond double, infinite. */
static inline double RC__vld(long double s)
{
    if (s > DBL_MAX) return R_PosInf;
    if (s < -DBL_MAX) return R_NegInf;
    return (double) s;
}

#include "rc_tslice.h"

#endif
