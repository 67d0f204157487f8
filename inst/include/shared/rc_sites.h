/* rc_sites.h: the unit's table of call sites, which the calls that go to
   R (rc_callr.h) and R evaluating the call as written (rc_written.h)
   both read. */

#define RC__MAX_ARGS 16 /* the most arguments one call site passes */

/* The preserved site table: list(sites as given, per-site list(fun, tag
   symbols, native handler, whether fun is a base primitive), the calls'
   byte code (rc_written.h), the call's environment of the run in
   progress). */
RC__UNIT_STATE(SEXP, rc_sites, NULL);
