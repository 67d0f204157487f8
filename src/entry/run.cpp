// kiln_run: the dispatcher every compiled function calls. Its byte code runs
//   .External2(<kiln namespace>$C_kiln_run, <handle>)
// and .External2 hands it the frame of that call, where the formals live.
#include "entry/unit_record.h"

// Calls kiln:::attach_handle(handle), which loads the unit from the cache
// or rebuilds it from the source the handle carries, and binds the handle.
static unit_record* attach(SEXP handle) {
  SEXP name = PROTECT(Rf_mkString("kiln"));
  SEXP ns   = PROTECT(R_FindNamespace(name));
  // Evaluated, not looked up: a namespace's bindings are promises until
  // first used.
  SEXP fun = PROTECT(Rf_eval(Rf_install("attach_handle"), ns));
  if (TYPEOF(fun) != CLOSXP) Rf_error("kiln: attach_handle() is missing from kiln's namespace");
  SEXP call = PROTECT(Rf_lang2(fun, handle));
  Rf_eval(call, R_GlobalEnv);
  UNPROTECT(4);
  unit_record* record = handle_record(handle);
  if (record == nullptr) Rf_error("kiln: the compiled function's native code could not be loaded");
  return record;
}

// A call of the builtin invisible() itself, made once: evaluating it is how
// C code leaves the value invisible through R's API.
static SEXP invisible_call() {
  static SEXP call = nullptr;
  if (call == nullptr) {
    SEXP fun = PROTECT(Rf_findFun(Rf_install("invisible"), R_BaseEnv));
    call     = Rf_lcons(fun, R_NilValue);
    R_PreserveObject(call);
    UNPROTECT(1);
  }
  return call;
}

// .External2 leaves visibility to the routine. R's evaluator sets it:
// evaluating NULL makes the value visible, invisible() hides it.
static void set_visible(bool visible) {
  Rf_eval(visible ? R_NilValue : invisible_call(), R_BaseEnv);
}

static bool value_visible(const unit_record* record) {
  switch (record->visibility) {
  case UNIT_VISIBLE: return true;
  case UNIT_INVISIBLE: return false;
  default: return record->visible() != 0;
  }
}

// args is (the routine, the handle); rho is the compiled function's frame.
extern "C" SEXP kiln_run(SEXP, SEXP, SEXP args, SEXP rho) {
  SEXP handle         = CADR(args);
  unit_record* record = handle_record(handle);
  if (record == nullptr) record = attach(handle);
  SEXP value = PROTECT(record->entry(rho));
  set_visible(value_visible(record));
  UNPROTECT(1);
  return value;
}
