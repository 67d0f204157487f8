// The module's load routine: registers every routine R code calls, and
// nothing is found by name outside that table.
#include <climits>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include "entry/direct_call.h"
#include "entry/export.h"
#include "entry/vector_pool.h"

extern "C" {
SEXP c(SEXP body, SEXP name);
// The four parameters are what .External2 passes to a routine. Its table row gives -1 as the
// count, so R does not check the number of arguments.
SEXP kiln_run(SEXP call, SEXP op, SEXP args, SEXP rho);
SEXP kiln_unit_record(SEXP entry, SEXP visible, SEXP visibility);
SEXP kiln_handle_new(SEXP payload);
// Binding copies only the record's address, so it does not keep owner alive: owner must stay
// reachable while the handle is bound, because its finalizer frees the record.
SEXP kiln_handle_bind(SEXP handle, SEXP owner);
// R restores a serialized external pointer with a null address, so a handle read back from a file
// gives FALSE here until it is bound again.
SEXP kiln_handle_bound(SEXP handle);
SEXP kiln_handle_payload(SEXP handle);
SEXP kiln_function_handle(SEXP fun);
SEXP kiln_handle_points_to(SEXP handle, SEXP owner);
SEXP kiln_unit_setup(SEXP setup, SEXP sites, SEXP constants);
SEXP kiln_code_set_source(SEXP code, SEXP expr);
SEXP kiln_code_swap_calls(SEXP code, SEXP changed);
SEXP kiln_code_swap_literals(SEXP code, SEXP units);
SEXP kiln_code_with_constant(SEXP fun, SEXP x);
SEXP kiln_closure_code(SEXP fun);
SEXP kiln_op_table();
SEXP kiln_native_names();
SEXP kiln_callee_names(SEXP names);
SEXP kiln_typed_translate(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy);
SEXP kiln_typed_explain(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy);
// The first argument must be a tagged handle that is bound: handle_record stops with an error on
// the untagged pointer kiln_unit_record returns. With four keys held, a fifth distinct key gives
// FALSE and is not stored.
SEXP kiln_typed_add(SEXP owner, SEXP key, SEXP entry, SEXP visible, SEXP direct);
// An unbound handle gives empty vectors and zero counts, where kiln_typed_add stops with an error.
SEXP kiln_typed_versions(SEXP owner);
SEXP kiln_value_code(SEXP v);
SEXP kiln_typed_off(SEXP owner);
SEXP kiln_direct_calls();
SEXP kiln_resume_state(SEXP call, SEXP op, SEXP args, SEXP rho);
// Takes a plain int, so it cannot be a .Call routine; C code reaches it through the C-callable
// registered at load.
SEXP kiln_resume(SEXP rho, int point, SEXP positions, SEXP info, SEXP given);
}

// A routine's address as R stores it. Function pointers change type
// through void (*)(void), which -Wcast-function-type takes as generic.
template <typename F> static DL_FUNC routine(F* fn) {
  // The cast drops the parameter list, so the compiler cannot check the counts in the tables: each
  // must be kept equal to its declaration by hand, as 5 for kiln_typed_add.
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(fn));
}

// The .Call routines.
static const R_CallMethodDef CALL_ROUTINES[] = {
    {"c", routine(c), 2},
    {"kiln_unit_record", routine(kiln_unit_record), 3},
    {"kiln_unit_setup", routine(kiln_unit_setup), 3},
    {"kiln_handle_new", routine(kiln_handle_new), 1},
    {"kiln_handle_bind", routine(kiln_handle_bind), 2},
    {"kiln_handle_bound", routine(kiln_handle_bound), 1},
    {"kiln_handle_payload", routine(kiln_handle_payload), 1},
    {"kiln_function_handle", routine(kiln_function_handle), 1},
    {"kiln_handle_points_to", routine(kiln_handle_points_to), 2},
    {"kiln_code_set_source", routine(kiln_code_set_source), 2},
    {"kiln_code_swap_calls", routine(kiln_code_swap_calls), 2},
    {"kiln_code_swap_literals", routine(kiln_code_swap_literals), 2},
    {"kiln_code_with_constant", routine(kiln_code_with_constant), 2},
    {"kiln_closure_code", routine(kiln_closure_code), 1},
    {"kiln_op_table", routine(kiln_op_table), 0},
    {"kiln_native_names", routine(kiln_native_names), 0},
    {"kiln_callee_names", routine(kiln_callee_names), 1},
    {"kiln_typed_translate", routine(kiln_typed_translate), 5},
    {"kiln_typed_explain", routine(kiln_typed_explain), 5},
    {"kiln_typed_add", routine(kiln_typed_add), 5},
    {"kiln_typed_versions", routine(kiln_typed_versions), 1},
    {"kiln_value_code", routine(kiln_value_code), 1},
    {"kiln_typed_off", routine(kiln_typed_off), 1},
    {"kiln_direct_calls", routine(kiln_direct_calls), 0},
    {nullptr, nullptr, 0},
};

// kiln_run and kiln_resume_state are called through .External2, which
// hands them the frame the call is evaluated in.
static const R_ExternalMethodDef EXTERNAL_ROUTINES[] = {
    {"kiln_run", routine(kiln_run), -1},
    {"kiln_resume_state", routine(kiln_resume_state), -1},
    {nullptr, nullptr, 0},
};

// R calls this by its name when it loads the library. The check comes first so that a failed load
// registers nothing.
KILN_EXPORT void R_init_kiln(DllInfo* dll) {
  // Generated code spells NA_integer_ as INT_MIN (see basis.c).
  if (R_NaInt != INT_MIN)
    Rf_error("kiln: this R's NA_integer_ is not INT_MIN; kiln cannot run here");
  // The null arguments stand for the .C and .Fortran tables. R reads each table up to its row with
  // a null name, so that row must stay last.
  R_registerRoutines(dll, nullptr, CALL_ROUTINES, nullptr, EXTERNAL_ROUTINES);
  // Without this, R would fall back to searching the library's exported symbols for a name that is
  // not registered.
  R_useDynamicSymbols(dll, FALSE);
  R_RegisterCCallable("kiln", "kiln_alloc_vector", reinterpret_cast<DL_FUNC>(kiln_alloc_vector));
  R_RegisterCCallable("kiln", "kiln_resume", routine(kiln_resume));
  kiln_direct_register();
  // A failed pin does not stop the load: kiln_alloc_vector then uses R's own allocator. Once
  // pinned, double vectors from 131072 elements (1 MiB / 8) use the pool.
  kiln_vector_pool_pin();
}
