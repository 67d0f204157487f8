/* rc_tdraws.h: the draws with arguments typed code makes itself
   (rnorm(1, m, s), runif(1, a, b), rexp(1, r), rbinom(1, n, p),
   rpois(1, l), sample.int(n, 1), sample(n, 1)). Each calls R's own
   generator function, so the stream is R's. R's functions check their
   arguments before they draw: an argument R answers with NaN (and the
   warning "NAs produced") or an error leaves the generator untouched, and
   the draw returns NaN, which sends the statement to R. The typed unit
   includes it after rc_typed.h. */
#ifndef KILN_RC_TDRAWS_H
#define KILN_RC_TDRAWS_H

/* R's math library under the names libR exports (see rc_rmath.h). */
double Rf_rnorm(double mu, double sigma);
double Rf_runif(double a, double b);
double Rf_rexp(double scale);
double Rf_rbinom(double n, double p);
double Rf_rpois(double mu);

/* The functions drawn, in the order of the unit's table _draw_fn and of
   the bits of the mask RC__tdraws_ok reads. */
#define RC__TDRAW_COUNT 7
static const char *const RC__tdraw_names[RC__TDRAW_COUNT] = {
    "runif", "rnorm", "rexp", "rbinom", "rpois", "sample.int", "sample"};

/* The table of the functions themselves: stats' and base's. */
static inline void RC__tdraws_setup(SEXP *fns, int mask)
{
    for (int k = 0; k < RC__TDRAW_COUNT; k++) {
        if (!(mask & (1 << k))) continue;
        if (k < 5) {
            fns[k] = RC__tstats_fn(RC__tdraw_names[k]);
        } else {
            SEXP f = Rf_findVarInFrame3(R_BaseNamespace, Rf_install(RC__tdraw_names[k]), TRUE);
            fns[k] = TYPEOF(f) == PROMSXP ? Rf_eval(f, R_BaseNamespace) : f;
        }
    }
}

/* Whether each function of the mask, called from rho, is stats' or base's. */
static inline int RC__tdraws_ok(SEXP rho, SEXP *fns, int mask)
{
    for (int k = 0; k < RC__TDRAW_COUNT; k++)
        if ((mask & (1 << k)) && RC__tfun_at(rho, Rf_install(RC__tdraw_names[k])) != fns[k])
            return 0;
    return 1;
}

/* The arguments stats hands its generators are doubles; NA of any kind is
   NA_real_ (the unit converts with RC__tdbl). */
static inline double RC__tdnorm(int *live, double mu, double sigma)
{
    RC__trng_get(live);
    return Rf_rnorm(mu, sigma);
}

static inline double RC__tdunif(int *live, double a, double b)
{
    RC__trng_get(live);
    return Rf_runif(a, b);
}

/* rexp(1, rate) is stats' .Call(C_rexp, n, 1/rate). */
static inline double RC__tdexp(int *live, double rate)
{
    RC__trng_get(live);
    return Rf_rexp(1 / rate);
}

static inline double RC__tdbinom(int *live, double n, double p)
{
    RC__trng_get(live);
    return Rf_rbinom(n, p);
}

static inline double RC__tdpois(int *live, double mu)
{
    RC__trng_get(live);
    return Rf_rpois(mu);
}

/* sample.int(n, 1): one index drawn by R_unif_index, as both of base's
   algorithms draw a single element (the plain one and the hashed one taken
   for n > 1e7). A population R refuses (not finite, below 1, the error
   "cannot take a sample larger than the population") or one whose index is
   a double (beyond INT_MAX) is R's. Up to 1e7 base samples from the
   population truncated to an integer (sample.int(2.5, 1) is one of 1, 2). */
static inline double RC__tdindex(int *live, double n)
{
    if (!R_FINITE(n) || n < 1 || n > INT_MAX) return R_NaN;
    /* The hashed algorithm (n > 1e7) does not truncate: R's. */
    if (n > 1e7 && n != floor(n)) return R_NaN;
    RC__trng_get(live);
    return (double) (int) (R_unif_index((double) (int) n) + 1);
}

/* The value of an integer draw as R gives it: an integer, or a double
   beyond INT_MAX (rpois(1, 1e10)). */
static inline SEXP RC__tdraw_box(double v)
{
    return v <= INT_MAX ? Rf_ScalarInteger((int) v) : Rf_ScalarReal(v);
}

#endif
