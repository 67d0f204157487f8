/* Hand-written C versions of the benchmark kernels, called through .Call:
 * what a careful C programmer would write, the practical limit for kiln. */
#include <math.h>
#include <R.h>
#include <Rinternals.h>

/* s <- 0; for (i in x) s <- s + i * i */
SEXP c_accumulate(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  double s = 0;
  for (R_xlen_t i = 0; i < n; i++) s = s + p[i] * p[i];
  return ScalarReal(s);
}

/* s <- 0; for (i in seq_along(x)) s <- s + sqrt(x[i]) */
SEXP c_index_sqrt(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  double s = 0;
  for (R_xlen_t i = 0; i < n; i++) s = s + sqrt(p[i]);
  return ScalarReal(s);
}

/* s <- 0; for (i in x) s <- s + sin(i) * exp(-i * 1e-6) */
SEXP c_math(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  double s = 0;
  for (R_xlen_t i = 0; i < n; i++) s = s + sin(p[i]) * exp(-p[i] * 1e-6);
  return ScalarReal(s);
}

/* sqrt(x * x + 1) * 2 */
SEXP c_vector_expr(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  SEXP r = PROTECT(allocVector(REALSXP, n));
  double *q = REAL(r);
  for (R_xlen_t i = 0; i < n; i++) q[i] = sqrt(p[i] * p[i] + 1) * 2;
  UNPROTECT(1);
  return r;
}

/* sum(sqrt(x) * 2 + 1): one pass, no vector made */
SEXP c_vector_sum(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  double s = 0;
  for (R_xlen_t i = 0; i < n; i++) s += sqrt(p[i]) * 2 + 1;
  return ScalarReal(s);
}

/* s <- 0; for (i in x) s <- s + f(i), with f an R closure: one R call per
 * element, evaluated by R, through a call object built once. */
SEXP c_call_r(SEXP x, SEXP f) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  SEXP call = PROTECT(lang2(f, R_NilValue));
  double s = 0;
  for (R_xlen_t i = 0; i < n; i++) {
    SETCADR(call, ScalarReal(p[i]));
    s = s + asReal(eval(call, R_GlobalEnv));
  }
  UNPROTECT(1);
  return ScalarReal(s);
}

/* x + 1 for a double vector x */
SEXP c_trivial(SEXP x) {
  R_xlen_t n = XLENGTH(x);
  SEXP r = PROTECT(allocVector(REALSXP, n));
  const double *p = REAL(x);
  double *q = REAL(r);
  for (R_xlen_t i = 0; i < n; i++) q[i] = p[i] + 1;
  UNPROTECT(1);
  return r;
}

/* out <- numeric(length(x)); for (i in seq_along(x)) out[i] <- x[i] * 2 */
SEXP c_fill(SEXP x) {
  R_xlen_t n = XLENGTH(x);
  SEXP r = PROTECT(allocVector(REALSXP, n));
  const double *p = REAL(x);
  double *q = REAL(r);
  for (R_xlen_t i = 0; i < n; i++) q[i] = p[i] * 2;
  UNPROTECT(1);
  return r;
}

/* The Collatz steps of every start value in x, summed. */
SEXP c_collatz(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t len = XLENGTH(x);
  double s = 0;
  for (R_xlen_t i = 0; i < len; i++) {
    double n = p[i];
    while (n != 1) {
      n = fmod(n, 2) == 0 ? n / 2 : 3 * n + 1;
      s = s + 1;
    }
  }
  return ScalarReal(s);
}

/* m <- -Inf; for (v in x) if (v > m) m <- v */
SEXP c_running_max(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x);
  double m = R_NegInf;
  for (R_xlen_t i = 0; i < n; i++) if (p[i] > m) m = p[i];
  return ScalarReal(m);
}

/* The edit distance of a = as.integer(x) %% 7 and b = rev(a) %% 5, over an
   (n + 1) x (m + 1) integer matrix stored by column, as R's. */
SEXP c_edit_distance(SEXP x) {
  const double *p = REAL(x);
  R_xlen_t n = XLENGTH(x), m = n, rows = n + 1;
  int *a = (int *) R_alloc(n, sizeof(int)), *b = (int *) R_alloc(m, sizeof(int));
  for (R_xlen_t i = 0; i < n; i++) a[i] = ((int) p[i]) % 7;
  for (R_xlen_t j = 0; j < m; j++) b[j] = a[n - 1 - j] % 5;
  int *d = (int *) R_alloc((size_t) rows * (m + 1), sizeof(int));
  for (R_xlen_t i = 0; i <= n; i++) d[i] = (int) i;
  for (R_xlen_t j = 0; j <= m; j++) d[j * rows] = (int) j;
  for (R_xlen_t i = 1; i <= n; i++)
    for (R_xlen_t j = 1; j <= m; j++) {
      int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      int up = d[(i - 1) + j * rows] + 1, left = d[i + (j - 1) * rows] + 1;
      int diag = d[(i - 1) + (j - 1) * rows] + cost;
      int v = up < left ? up : left;
      d[i + j * rows] = v < diag ? v : diag;
    }
  return ScalarInteger(d[n + m * rows]);
}
