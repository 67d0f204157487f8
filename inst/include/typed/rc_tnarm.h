/* rc_tnarm.h: min and max of scalars with na.rm = TRUE in typed code: the
   values that are not NA (nor NaN) folded one at a time. The typed unit
   includes it after rc_typed.h. */
#ifndef KILN_RC_TNARM_H
#define KILN_RC_TNARM_H

static inline double RC__tnextd(double acc, int *have, double v, int is_max)
{
    if (ISNAN(v)) return acc;
    if (!*have || (is_max ? v > acc : v < acc)) {
        *have = 1;
        return v;
    }
    return acc;
}

static inline int RC__tnexti(int acc, int *have, int v, int is_max)
{
    if (v == NA_INTEGER) return acc;
    if (!*have || (is_max ? v > acc : v < acc)) {
        *have = 1;
        return v;
    }
    return acc;
}

#endif
