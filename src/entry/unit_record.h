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

// What kiln_run needs of a loaded unit. One record per loaded shared
// object; it lives (malloc'd, freed by its owner's finalizer) as long as the
// driver keeps the shared object loaded.
struct unit_record {
  SEXP (*entry)(SEXP rho); // kiln_entry: runs the function for the call's frame
  int (*visible)(void);    // kiln_visible, or none
  int visibility;          // one of unit_visibility
  // Typed versions, specialised on argument types, are looked up here
  // before the generic entry; none are built yet.
  int n_typed;
  void* typed;
};

// The handle's tag: a handle is an external pointer with this tag whose
// address is a unit_record (or NULL until the unit is loaded here).
SEXP handle_tag();

// The record a handle points to, or NULL; an error if x is no handle.
unit_record* handle_record(SEXP x);
