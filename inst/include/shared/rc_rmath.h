/* rc_rmath.h: the few functions of R's math library the runtime calls,
   declared under the names libR exports. */

double R_pow(double x, double y);
double Rf_sign(double x);
double Rf_gammafn(double x);
double Rf_lgammafn(double x);
double Rf_digamma(double x);
double Rf_trigamma(double x);
double sinpi(double x);
