// The record of a loaded unit and the handle a compiled function holds.
#pragma once
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

// A native address as the function type it has. Function pointers change
// type through void (*)(void), which -Wcast-function-type takes as generic.
template <typename T> T function_cast(DL_FUNC fn) {
  return reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(fn));
}

// How the value of a unit's entry is shown at the console.
enum unit_visibility {
  UNIT_VISIBLE,   // always visible
  UNIT_INVISIBLE, // always invisible
  UNIT_DYNAMIC    // as the unit's kiln_visible() says after each call
};

// Formals a signature key holds: four bits each in an int.
constexpr int SIGNATURE_MAX_FORMALS = 7;

// A formal's feedback once a call has told something of it: FEEDBACK_SEEN
// plus the signature code (0 when the value has none).
constexpr int FEEDBACK_SEEN = 32;

// Typed versions one unit tries, built or found generic; later signatures
// run the generic code.
constexpr int TYPED_MAX_VERSIONS = 4;

// The bit of a key whose version forces no formal before its first read
// (kiln_run's DEFERRED_KEY_BIT).
constexpr int SIGNATURE_DEFERRED_BIT = 1 << (4 * SIGNATURE_MAX_FORMALS);
constexpr int DIRECT_DEFERRED_BIT    = SIGNATURE_DEFERRED_BIT;

// A typed version's direct entry (RC__tdirect_fn of rc_tdirect.h): its
// function called with the arguments' values, NULL when it would hand back.
typedef SEXP (*RC_direct_fn)(SEXP env, const void* args, int depth, int* vis);

// One signature tried: its key (3 bits a formal, see kiln_run) and the
// typed version's entry, or none when the signature runs the generic code.
struct typed_version {
  int key;
  SEXP (*entry)(SEXP rho); // kiln_typed_entry, or NULL: generic
  int (*visible)(void);    // kiln_typed_visible
  RC_direct_fn direct;     // kiln_typed_direct, or NULL: it may run R code
  int direct_tried;        // a direct call asked for it (see direct_prepare)
  // Calls in the current window and how many went back to R; retired: the
  // version handed back at nearly all of them and no longer runs (entry
  // NULL). See entry/hand_backs.h.
  int window_calls;
  int window_backs;
  int retired;
};

// What kiln_run needs of a loaded unit. One record per loaded shared
// object; it lives (malloc'd, freed by its owner's finalizer) as long as the
// driver keeps the shared object loaded.
struct unit_record {
  SEXP (*entry)(SEXP rho); // kiln_entry: runs the function for the call's frame
  int (*visible)(void);    // kiln_visible, or none
  int visibility;          // one of unit_visibility
  // Typed versions, specialised on argument types, looked up here before
  // the generic entry: a short array searched linearly.
  int n_typed;
  typed_version typed[TYPED_MAX_VERSIONS];
  // Counts the changes of typed[]: a direct call site that found no
  // direct entry asks again once it has changed.
  int generation;
  // No signature can have a typed version (the body has no loop): calls
  // no longer read their signature.
  int typed_off;
  // Calls whose arguments gave no signature, and for the last of them the
  // formal (1-based) that had none and why (one of untyped_reason), for
  // explain().
  int untyped_calls;
  int untyped_formal;
  int untyped_reason;
  // Per formal, what its promise turned out to be at the last call that
  // forced it (see kiln_run): the signature of a call whose promise is not
  // forced yet.
  signed char feedback[SIGNATURE_MAX_FORMALS];
};

// Why a formal gave a call no signature.
enum untyped_reason {
  UNTYPED_PROMISE = 1, // an argument R had not evaluated yet (code, not a value)
  UNTYPED_MISSING,     // no argument, or a default not evaluated yet
  UNTYPED_VALUE,       // a value of another type, with attributes, or too long
  UNTYPED_FORMALS      // more formals than a signature holds
};

// The handle's tag: a handle is an external pointer with this tag whose
// address is a unit_record (or NULL until the unit is loaded here).
SEXP handle_tag();

// The record a handle points to, or NULL; an error if x is no handle.
unit_record* handle_record(SEXP x);

// For a direct call (src/entry/direct_call.cpp): the handle's unit loaded
// and the typed version of key (n formals) tried, as kiln_run would at a
// first call, also for a body whose calls read no signature (typed_off: a
// version only direct calls use); env is the function's environment. The
// record, or NULL while the driver's own code runs.
unit_record* direct_prepare(SEXP handle, SEXP env, int key, int n);
