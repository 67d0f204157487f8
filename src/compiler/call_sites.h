// Calls that reach R's own functions: their C names, recorded for the driver.
#pragma once
#include "compiler/call_frame.h"

// The callee (after "RC_") of a call that is no operator or math row. A
// call with named arguments gets an entry of its own, "_named%d" numbered
// from 1 in each unit, so that the names reach R; any other call is named for its function.
const char* call_site_callee(call_frame* frame, compile_state* state);

// The recorded sites as a list named by C callee; each element holds the R
// function name followed, for a call with names, by every argument's name.
SEXP call_sites_list(compile_state* state);
