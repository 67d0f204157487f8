// Unit records and handles: the .Call entries the driver uses to make and
// bind them, and the checks kiln_run relies on.
#include "entry/unit_record.h"
#include <cstdlib>

SEXP handle_tag() {
  static SEXP tag = nullptr;
  if (tag == nullptr) tag = Rf_install("kiln_handle");
  return tag;
}

unit_record* handle_record(SEXP x) {
  if (TYPEOF(x) != EXTPTRSXP || R_ExternalPtrTag(x) != handle_tag())
    Rf_error("kiln: not the handle of a compiled function");
  return (unit_record*)R_ExternalPtrAddr(x);
}

static void free_record(SEXP owner) {
  void* record = R_ExternalPtrAddr(owner);
  R_ClearExternalPtr(owner);
  free(record);
}

static DL_FUNC native_address(SEXP symbol, const char* what) {
  if (TYPEOF(symbol) != EXTPTRSXP || R_ExternalPtrAddrFn(symbol) == nullptr)
    Rf_error("kiln: %s must be the address of a native symbol", what);
  return R_ExternalPtrAddrFn(symbol);
}

// The record of a loaded unit, owned by the external pointer returned: the
// record is freed when that pointer is collected.
extern "C" SEXP kiln_unit_record(SEXP entry, SEXP visible, SEXP visibility) {
  int mode = Rf_asInteger(visibility);
  if (mode < UNIT_VISIBLE || mode > UNIT_DYNAMIC) Rf_error("kiln: invalid visibility %d", mode);
  DL_FUNC entry_fn   = native_address(entry, "entry");
  DL_FUNC visible_fn = visible == R_NilValue ? nullptr : native_address(visible, "visible");
  if (mode == UNIT_DYNAMIC && visible_fn == nullptr)
    Rf_error("kiln: a unit of dynamic visibility needs kiln_visible");
  unit_record* record = (unit_record*)calloc(1, sizeof(unit_record));
  if (record == nullptr) Rf_error("kiln: out of memory for a unit record");
  record->entry      = function_cast<SEXP (*)(SEXP)>(entry_fn);
  record->visible    = function_cast<int (*)(void)>(visible_fn);
  record->visibility = mode;
  SEXP owner         = PROTECT(R_MakeExternalPtr(record, R_NilValue, R_NilValue));
  R_RegisterCFinalizerEx(owner, free_record, FALSE);
  UNPROTECT(1);
  return owner;
}

// A handle not yet bound to a loaded unit; payload is what loading or
// rebuilding the unit needs, and travels with the handle when it is
// serialized.
extern "C" SEXP kiln_handle_new(SEXP payload) {
  return R_MakeExternalPtr(nullptr, handle_tag(), payload);
}

// Points handle at the record owner holds (or at none: owner NULL).
extern "C" SEXP kiln_handle_bind(SEXP handle, SEXP owner) {
  handle_record(handle);
  if (owner == R_NilValue) {
    R_ClearExternalPtr(handle);
    return R_NilValue;
  }
  if (TYPEOF(owner) != EXTPTRSXP || R_ExternalPtrAddr(owner) == nullptr)
    Rf_error("kiln: invalid unit record");
  R_SetExternalPtrAddr(handle, R_ExternalPtrAddr(owner));
  return R_NilValue;
}

// Whether handle points at a loaded unit.
extern "C" SEXP kiln_handle_bound(SEXP handle) {
  return Rf_ScalarLogical(handle_record(handle) != nullptr);
}

// What the handle carries: the payload it was made with.
extern "C" SEXP kiln_handle_payload(SEXP handle) {
  handle_record(handle);
  return R_ExternalPtrProtected(handle);
}

// The handle a compiled function's body holds among its byte code's
// constants (or, in a plain-language body, among the call's arguments);
// NULL for any other function.
extern "C" SEXP kiln_function_handle(SEXP fun) {
  if (TYPEOF(fun) != CLOSXP) return R_NilValue;
  SEXP body = BODY(fun);
  if (TYPEOF(body) == BCODESXP) {
    SEXP consts = CDR(body);
    if (TYPEOF(consts) != VECSXP) return R_NilValue;
    for (R_xlen_t i = 0; i < XLENGTH(consts); i++) {
      SEXP x = VECTOR_ELT(consts, i);
      if (TYPEOF(x) == EXTPTRSXP && R_ExternalPtrTag(x) == handle_tag()) return x;
    }
    return R_NilValue;
  }
  if (TYPEOF(body) != LANGSXP) return R_NilValue;
  for (SEXP cell = CDR(body); cell != R_NilValue; cell = CDR(cell))
    if (TYPEOF(CAR(cell)) == EXTPTRSXP && R_ExternalPtrTag(CAR(cell)) == handle_tag())
      return CAR(cell);
  return R_NilValue;
}

// Whether handle points at the record owner holds.
extern "C" SEXP kiln_handle_points_to(SEXP handle, SEXP owner) {
  unit_record* record = handle_record(handle);
  bool same = TYPEOF(owner) == EXTPTRSXP && record != nullptr && R_ExternalPtrAddr(owner) == record;
  return Rf_ScalarLogical(same);
}

// Calls a loaded unit's kiln_setup(sites, constants): setup is the address
// R resolved for it.
extern "C" SEXP kiln_unit_setup(SEXP setup, SEXP sites, SEXP constants) {
  DL_FUNC fn = native_address(setup, "setup");
  return function_cast<SEXP (*)(SEXP, SEXP)>(fn)(sites, constants);
}

// Records the version tried for a signature key: entry and visible are the
// addresses of its kiln_typed_entry and kiln_typed_visible, or NULL for a
// signature that runs the generic code; direct is its kiln_typed_direct, or
// NULL. Beyond the cap nothing is recorded.
extern "C" SEXP kiln_typed_add(SEXP handle, SEXP key, SEXP entry, SEXP visible, SEXP direct) {
  unit_record* record = handle_record(handle);
  if (record == nullptr) Rf_error("kiln: the compiled function is not loaded");
  if (TYPEOF(key) != INTSXP || XLENGTH(key) != 1) Rf_error("kiln: a signature key is one integer");
  typed_version v = {INTEGER(key)[0], nullptr, nullptr, nullptr, 0, 0, 0, 0};
  if (entry != R_NilValue) {
    v.entry   = function_cast<SEXP (*)(SEXP)>(native_address(entry, "entry"));
    v.visible = function_cast<int (*)(void)>(native_address(visible, "visible"));
    if (direct != R_NilValue)
      v.direct = function_cast<RC_direct_fn>(native_address(direct, "direct"));
  }
  // A signature a call from R found generic may get the version a direct
  // call asks for (one typed only for direct calls) in its place.
  for (int i = 0; i < record->n_typed; i++) {
    typed_version* old = &record->typed[i];
    if (old->key != v.key) continue;
    if (old->entry != nullptr || v.entry == nullptr) return Rf_ScalarLogical(FALSE);
    v.direct_tried = old->direct_tried;
    *old           = v;
    record->generation++;
    return Rf_ScalarLogical(TRUE);
  }
  if (record->n_typed >= TYPED_MAX_VERSIONS) return Rf_ScalarLogical(FALSE);
  record->typed[record->n_typed++] = v;
  record->generation++;
  return Rf_ScalarLogical(TRUE);
}

// Marks the handle's unit as one no typed version can serve.
extern "C" SEXP kiln_typed_off(SEXP handle) {
  unit_record* record = handle_record(handle);
  if (record == nullptr) Rf_error("kiln: the compiled function is not loaded");
  record->typed_off = 1;
  return R_NilValue;
}

// The signature keys a handle's unit has tried, which of them are typed,
// the calls no signature served, and which versions were retired.
extern "C" SEXP kiln_typed_versions(SEXP handle) {
  unit_record* record = handle_record(handle);
  int n               = record == nullptr ? 0 : record->n_typed;
  SEXP keys           = PROTECT(Rf_allocVector(INTSXP, n));
  SEXP typed          = PROTECT(Rf_allocVector(LGLSXP, n));
  for (int i = 0; i < n; i++) {
    INTEGER(keys)[i]  = record->typed[i].key;
    LOGICAL(typed)[i] = record->typed[i].entry != nullptr;
  }
  SEXP retired = PROTECT(Rf_allocVector(LGLSXP, n));
  for (int i = 0; i < n; i++) LOGICAL(retired)[i] = record->typed[i].retired;
  SEXP untyped        = PROTECT(Rf_allocVector(INTSXP, 3));
  INTEGER(untyped)[0] = record == nullptr ? 0 : record->untyped_calls;
  INTEGER(untyped)[1] = record == nullptr ? 0 : record->untyped_formal;
  INTEGER(untyped)[2] = record == nullptr ? 0 : record->untyped_reason;
  SEXP out            = PROTECT(Rf_allocVector(VECSXP, 4));
  SET_VECTOR_ELT(out, 0, keys);
  SET_VECTOR_ELT(out, 1, typed);
  SET_VECTOR_ELT(out, 2, untyped);
  SET_VECTOR_ELT(out, 3, retired);
  UNPROTECT(5);
  return out;
}
