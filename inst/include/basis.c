/* basis.c: the runtime every kiln unit includes first. It brings in R's API
   and the runtime's parts in dependency order; all of it is static inline,
   so a unit pays only for what it calls. shared/ holds what both tiers use,
   generic/ what only the generic tier's code calls; a typed version
   includes typed/ after this. A header uses only the names of the headers
   included before it, and shared/ none of generic/ or typed/. */
#ifndef KILN_BASIS_C
#define KILN_BASIS_C

#include <R.h>
#include <Rinternals.h>
#include <Rversion.h>
#include <R_ext/Parse.h>
#include <R_ext/Rdynload.h>
#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

/* NA_integer_ (the NA of logicals too) is INT_MIN in every R (R_NaInt);
   spelt as the constant, the C compiler folds the NA tests that R's global
   would leave as a load on every operation. kiln's init checks the two. */
#undef NA_INTEGER
#define NA_INTEGER INT_MIN
#undef NA_LOGICAL
#define NA_LOGICAL INT_MIN

/* The runtime's state of a unit: one copy per loaded unit. A long body may
   be built as two C files linked into one library (the second one defines
   RC__SECOND_UNIT); they share the state, which is hidden from every other
   library. Parts of the body in the second file link the same way. */
#if defined(__GNUC__) && !defined(_WIN32)
#define RC__HIDDEN __attribute__((visibility("hidden")))
#else
#define RC__HIDDEN
#endif
#ifdef RC__SECOND_UNIT
#define RC__UNIT_STATE(type, name, init) extern type name
#else
#define RC__UNIT_STATE(type, name, init) RC__HIDDEN type name = init
#endif
#define RC__PART RC__HIDDEN

#include "shared/rc_rmath.h" /* instead of Rmath.h, whose short names (beta, sign) would take names from units */
#include "shared/rc_sexp.h"
#include "shared/rc_protect.h"
#include "shared/rc_control.h"
#include "shared/rc_frame.h"
#include "shared/rc_vector.h"
#include "shared/rc_sites.h"
#include "shared/rc_written.h"
#include "shared/rc_assignment_shown.h"
#include "shared/rc_scalar_index.h"
#include "shared/rc_site_native.h"
#include "shared/rc_callr.h"
#include "shared/rc_arith.h"
#include "shared/rc_compare.h"

#include "generic/rc_gamma_cody.h"
#include "generic/rc_math.h"
#include "generic/rc_loop.h"
#include "generic/rc_subset.h"
#include "generic/rc_subassign.h"
#include "generic/rc_seq.h"
#include "generic/rc_native.h"
#include "generic/rc_cold.h"
#include "generic/rc_constructors.h" /* last: the runtime itself uses R's own constructors */

#endif
