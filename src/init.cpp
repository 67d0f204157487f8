// The module's load routine: registers every routine R code calls, and
// nothing is found by name outside that table.
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
#include "entry/export.h"

extern "C" {
SEXP c(SEXP body, SEXP name);
SEXP kiln_run(SEXP call, SEXP op, SEXP args, SEXP rho);
SEXP kiln_unit_record(SEXP entry, SEXP visible, SEXP visibility);
SEXP kiln_handle_new(SEXP payload);
SEXP kiln_handle_bind(SEXP handle, SEXP owner);
SEXP kiln_handle_bound(SEXP handle);
SEXP kiln_handle_payload(SEXP handle);
SEXP kiln_function_handle(SEXP fun);
SEXP kiln_handle_points_to(SEXP handle, SEXP owner);
SEXP kiln_unit_setup(SEXP setup, SEXP sites, SEXP constants);
SEXP kiln_code_set_source(SEXP code, SEXP expr);
SEXP kiln_op_table();
SEXP kiln_callee_names(SEXP names);
}

// The .Call routines: name, C function, number of arguments.
static const R_CallMethodDef CALL_ROUTINES[] = {
    {"c", (DL_FUNC)&c, 2},
    {"kiln_unit_record", (DL_FUNC)&kiln_unit_record, 3},
    {"kiln_unit_setup", (DL_FUNC)&kiln_unit_setup, 3},
    {"kiln_handle_new", (DL_FUNC)&kiln_handle_new, 1},
    {"kiln_handle_bind", (DL_FUNC)&kiln_handle_bind, 2},
    {"kiln_handle_bound", (DL_FUNC)&kiln_handle_bound, 1},
    {"kiln_handle_payload", (DL_FUNC)&kiln_handle_payload, 1},
    {"kiln_function_handle", (DL_FUNC)&kiln_function_handle, 1},
    {"kiln_handle_points_to", (DL_FUNC)&kiln_handle_points_to, 2},
    {"kiln_code_set_source", (DL_FUNC)&kiln_code_set_source, 2},
    {"kiln_op_table", (DL_FUNC)&kiln_op_table, 0},
    {"kiln_callee_names", (DL_FUNC)&kiln_callee_names, 1},
    {nullptr, nullptr, 0},
};

// kiln_run is called through .External2, which hands it the call's frame.
static const R_ExternalMethodDef EXTERNAL_ROUTINES[] = {
    {"kiln_run", (DL_FUNC)&kiln_run, -1},
    {nullptr, nullptr, 0},
};

KILN_EXPORT void R_init_kiln(DllInfo* dll) {
  R_registerRoutines(dll, nullptr, CALL_ROUTINES, nullptr, EXTERNAL_ROUTINES);
  R_useDynamicSymbols(dll, FALSE);
}
