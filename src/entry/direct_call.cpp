// Direct calls between compiled functions (inst/include/typed/rc_tdirect.h):
// the state all units' direct calls share, and what a call site asks once
// per closure it meets: whether the closure is a compiled function whose
// formals take the call's arguments by position and which has a typed
// version of the arguments' kinds with a direct entry.
#include "entry/direct_call.h"
#include "entry/unit_record.h"
#include <cstring>
#include <cstdint>
#define CSTACK_DEFNS
#include <Rinterface.h>

extern "C" int R_interrupts_pending;
// The direction R found its C stack grows in (1: down), exported by R.
extern "C" int R_CStackDir;

// Mirrors RC__tdirect_state of rc_tdirect.h, which units compile against.
struct direct_state {
  int* pending;
  char* stack_edge;
  int stack_down;
  double calls;
  int* pp_top;
  int pp_room;
  unsigned ticks;
};

extern "C" int R_PPStackTop;
extern "C" int R_PPStackSize;

// Protect-stack entries kept free for R when a direct chain gives way.
constexpr int DIRECT_PROTECT_MARGIN = 10000;

// Direct levels go no deeper than this fraction of R's C stack: past it
// calls go through R, whose own check then gives R's error in time.
constexpr double DIRECT_STACK_SHARE = 0.5;

static direct_state state = {&R_interrupts_pending, nullptr, 1, 0, &R_PPStackTop, 0, 0};

static void find_stack_edge() {
  if (R_CStackLimit == (uintptr_t)-1 || R_CStackStart == (uintptr_t)-1) return;
  uintptr_t room   = (uintptr_t)(R_CStackLimit * DIRECT_STACK_SHARE);
  state.stack_down = R_CStackDir > 0;
  state.stack_edge = (char*)(state.stack_down ? R_CStackStart - room : R_CStackStart + room);
}

static direct_state* kiln_direct_state() {
  static bool known = false;
  if (!known) {
    find_stack_edge();
    state.pp_room = R_PPStackSize - DIRECT_PROTECT_MARGIN;
    known         = true;
  }
  return &state;
}

// The payload's lowered formals, in order (a character vector), or NULL.
static SEXP lowered_params(SEXP handle) {
  SEXP payload = R_ExternalPtrProtected(handle);
  SEXP names   = Rf_getAttrib(payload, R_NamesSymbol);
  if (TYPEOF(payload) != VECSXP || TYPEOF(names) != STRSXP) return nullptr;
  for (R_xlen_t i = 0; i < XLENGTH(payload); i++) {
    if (strcmp(CHAR(STRING_ELT(names, i)), "lowered") != 0) continue;
    SEXP lowered = VECTOR_ELT(payload, i);
    SEXP lnames  = Rf_getAttrib(lowered, R_NamesSymbol);
    if (TYPEOF(lowered) != VECSXP || TYPEOF(lnames) != STRSXP) return nullptr;
    for (R_xlen_t j = 0; j < XLENGTH(lowered); j++)
      if (strcmp(CHAR(STRING_ELT(lnames, j)), "params") == 0) {
        SEXP params = VECTOR_ELT(lowered, j);
        return TYPEOF(params) == STRSXP ? params : nullptr;
      }
  }
  return nullptr;
}

// Whether fun's formals are the unit's own, in order, n of them and no
// `...`: n positional arguments then bind formal i to argument i, and no
// default is evaluated. A closure given other formals (formals<-) keeps
// the handle but not the names its unit reads.
static bool formals_match(SEXP fun, SEXP params, int n) {
  if (params == nullptr || XLENGTH(params) != n) return false;
  int i = 0;
  for (SEXP f = FORMALS(fun); f != R_NilValue; f = CDR(f), i++) {
    if (i >= n || TAG(f) == R_DotsSymbol) return false;
    if (strcmp(CHAR(PRINTNAME(TAG(f))), CHAR(STRING_ELT(params, i))) != 0) return false;
  }
  return i == n;
}

extern "C" SEXP kiln_function_handle(SEXP fun);

static DL_FUNC function_cast_back(void (*fn)(void)) { return reinterpret_cast<DL_FUNC>(fn); }

// The direct entry of fun's typed version for key, or NULL. When fun is a
// compiled function that simply has no such version yet, *versions points
// at its record's count of versions and *seen is that count: the site asks
// again once it has changed.
static RC_direct_fn find_direct(const unit_record* record, int key) {
  for (int i = 0; i < record->n_typed; i++) {
    const typed_version* v = &record->typed[i];
    if ((v->key & ~DIRECT_DEFERRED_BIT) == key && v->direct != nullptr) return v->direct;
  }
  return nullptr;
}

static bool tried(const unit_record* record, int key) {
  for (int i = 0; i < record->n_typed; i++) {
    const typed_version* v = &record->typed[i];
    if ((v->key & ~DIRECT_DEFERRED_BIT) == key && (v->entry != nullptr || v->direct_tried))
      return true;
  }
  return false;
}

// A compiled callee without a version of the key gets one built, as its
// own first call of that signature would (it may run byte code as its
// body, and then no call of it ever does): this runs the driver's code,
// nothing of the program's.
static RC_direct_fn kiln_direct_resolve(SEXP fun, int n, int key, int depth, const int** versions,
                                        int* seen) {
  *versions   = nullptr;
  *seen       = 0;
  SEXP handle = kiln_function_handle(fun);
  if (handle == R_NilValue) return nullptr;
  if (!formals_match(fun, lowered_params(handle), n)) return nullptr;
  unit_record* record = (unit_record*)R_ExternalPtrAddr(handle);
  // Below the level R entered only a loaded unit builds (the driver's code
  // signals nothing then); loading it may fail with an error.
  if ((record == nullptr && depth == 1) || (record != nullptr && !tried(record, key))) {
    PROTECT(fun);
    record = direct_prepare(handle, CLOENV(fun), key, n);
    UNPROTECT(1);
  }
  if (record == nullptr) return nullptr;
  RC_direct_fn fn = find_direct(record, key);
  if (fn != nullptr) return fn;
  *versions = &record->generation;
  *seen     = record->generation;
  return nullptr;
}

void kiln_direct_register() {
  R_RegisterCCallable("kiln", "kiln_direct_state",
                      function_cast_back(reinterpret_cast<void (*)(void)>(kiln_direct_state)));
  R_RegisterCCallable("kiln", "kiln_direct_resolve",
                      function_cast_back(reinterpret_cast<void (*)(void)>(kiln_direct_resolve)));
}

// The direct calls made in this session (including those that handed back).
extern "C" SEXP kiln_direct_calls() { return Rf_ScalarReal(state.calls); }
