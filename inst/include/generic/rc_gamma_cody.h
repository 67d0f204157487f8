/* rc_gamma_cody.h: W. J. Cody's gamma function (rational approximation on
   [1, 2], recurrence below 12, Stirling's series above), the one R's Bessel
   code uses. R does not export it, so the runtime carries its own. */

#define RC__CODY_XBIG   171.624     /* gamma(x) overflows beyond this */
#define RC__CODY_XMININ 2.23e-308   /* 1 / x overflows below this */
#define RC__CODY_EPS    2.22e-16    /* below this gamma(x) is 1 / x */
#define RC__CODY_LNSQRT2PI .9189385332046727417803297 /* log(sqrt(2 pi)) */

/* gamma(x) on [1, 2] from z = x - 1, by Cody's rational approximation. */
static inline double rc_cody_core(double z)
{
    static const double p[8] = {-1.71618513886549492533811,  24.7656508055759199108314,
                                -379.804256470945635097577,  629.331155312818442661052,
                                866.966202790413211295064,   -31451.2729688483675254357,
                                -36144.4134186911729807069,  66456.1438202405440627855};
    static const double q[8] = {-30.8402300119738975254353,  315.350626979604161529144,
                                -1015.15636749021914166146,  -3107.77167157231109440444,
                                22538.1184209801510330112,   4755.84627752788110767815,
                                -134659.959864969306392456,  -115132.259675553483497211};
    double num = 0., den = 1.;
    for (int i = 0; i < 8; i++) {
        num = (num + p[i]) * z;
        den = den * z + q[i];
    }
    return num / den + 1.;
}

/* gamma(y) for y >= 12 by Stirling's series; Inf past RC__CODY_XBIG. */
static inline double rc_cody_stirling(double y)
{
    static const double c[7] = {-.001910444077728,          8.4171387781295e-4,
                                -5.952379913043012e-4,      7.93650793500350248e-4,
                                -.002777777777777681622553, .08333333333333333331554247,
                                .0057083835261};
    if (y > RC__CODY_XBIG) return R_PosInf;
    double ysq = y * y, sum = c[6];
    for (int i = 0; i < 6; i++) sum = sum / ysq + c[i];
    sum = sum / y - y + RC__CODY_LNSQRT2PI + (y - .5) * log(y);
    return exp(sum);
}

/* gamma(y) for y > 0. */
static inline double rc_cody_positive(double y)
{
    if (y < RC__CODY_EPS) return y >= RC__CODY_XMININ ? 1. / y : R_PosInf;
    if (y >= 12.) return rc_cody_stirling(y);
    if (y < 1.) return rc_cody_core(y) / y; /* gamma(y) = gamma(y + 1) / y */
    int n = (int) y - 1;                     /* reduce to [1, 2), then climb back */
    double base = y - (double) n, res = rc_cody_core(base - 1.);
    for (int i = 0; i < n; i++, base += 1.) res *= base;
    return res;
}

/* Cody's gamma: negative arguments by the reflection formula, poles (zero
   and the negative integers) give +Inf, NA and NaN come back unchanged. */
static inline double rc_gamma_cody(double x)
{
    if (ISNAN(x)) return x;
    if (x > 0.) return rc_cody_positive(x);
    double y = -x, whole = trunc(y), frac = y - whole;
    if (frac == 0.) return R_PosInf;
    int odd = whole != trunc(whole * .5) * 2.;
    double res = rc_cody_positive(y + 1.);
    if (odd) res = -res;
    return (-M_PI / sinpi(frac)) / res;
}
