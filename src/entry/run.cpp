// kiln_run: the dispatcher every compiled function calls. Its byte code runs
//   .External2(<kiln namespace>$C_kiln_run, <handle>)
// and .External2 hands it the frame of that call, where the formals live.
#include "entry/hand_backs.h"
#include "entry/unit_record.h"
#include <cstring>

// The driver's R code kiln_run calls (loading a unit, building a typed
// version) calls base functions, and any of them may be a compiled
// function put in base's place. While such code runs, a compiled function
// builds nothing: a bound one runs its generic code, one not loaded yet
// runs f's R code. Otherwise loading as.name() would call as.name(), which
// would load as.name() again, without end.
static int driver_depth = 0;

static SEXP eval_driver_call(void* call) { return Rf_eval(static_cast<SEXP>(call), R_GlobalEnv); }

static void driver_call_done(void*, Rboolean) { driver_depth--; }

// Evaluates a call of the driver's R code with driver_depth raised, also
// when an error jumps out of it.
static void run_driver_call(SEXP call) {
  SEXP cont = PROTECT(R_MakeUnwindCont());
  driver_depth++;
  R_UnwindProtect(eval_driver_call, call, driver_call_done, nullptr, cont);
  UNPROTECT(1);
}

// kiln:::<name>, evaluated, not looked up: a namespace's bindings are
// promises until first used.
static SEXP driver_function(const char* name) {
  SEXP pkg = PROTECT(Rf_mkString("kiln"));
  SEXP ns  = PROTECT(R_FindNamespace(pkg));
  SEXP fun = Rf_eval(Rf_install(name), ns);
  if (TYPEOF(fun) != CLOSXP) Rf_error("kiln: %s() is missing from kiln's namespace", name);
  UNPROTECT(2);
  return fun;
}

// f's body as written, kept in the handle's payload, evaluated in the
// call's frame as R would evaluate f's.
static SEXP run_original(SEXP handle, SEXP rho) {
  SEXP payload = R_ExternalPtrProtected(handle);
  SEXP names   = Rf_getAttrib(payload, R_NamesSymbol);
  if (TYPEOF(payload) == VECSXP && TYPEOF(names) == STRSXP)
    for (R_xlen_t i = 0; i < XLENGTH(payload); i++)
      if (strcmp(CHAR(STRING_ELT(names, i)), "original") == 0)
        return Rf_eval(VECTOR_ELT(payload, i), rho);
  Rf_error("kiln: this compiled function was called while kiln was loading it, and it carries "
           "no R code to run instead; compile the R function again");
}
// R's visibility flag, which R's evaluator leaves as the value's (the
// generated units read it the same way).
extern "C" Rboolean R_Visible;

// Calls kiln:::attach_handle(handle), which loads the unit from the cache
// or rebuilds it from the source the handle carries, and binds the handle.
static unit_record* attach(SEXP handle) {
  SEXP fun  = PROTECT(driver_function("attach_handle"));
  SEXP call = PROTECT(Rf_lang2(fun, handle));
  run_driver_call(call);
  UNPROTECT(2);
  unit_record* record = handle_record(handle);
  if (record == nullptr) Rf_error("kiln: the compiled function's native code could not be loaded");
  return record;
}

// .External2 leaves visibility to the routine: the flag R's evaluator reads
// once the routine returns is set here directly (evaluating invisible()
// to clear it cost a call of R's evaluator per call).
static void set_visible(bool visible) { R_Visible = visible ? TRUE : FALSE; }

static bool value_visible(const unit_record* record) {
  switch (record->visibility) {
  case UNIT_VISIBLE: return true;
  case UNIT_INVISIBLE: return false;
  default: return record->visible() != 0;
  }
}

// The value a promise has without running anything: its value once
// forced; its code when that is a constant; the value of the symbol it
// names when that is bound, not actively, in its environment or an
// enclosure to a value or a forced promise. NULL otherwise.
// Enclosures searched for the binding of a promise's symbol.
constexpr int SIGNATURE_MAX_ENCLOSURES = 16;

// A promise naming a formal of its caller that is itself a promise not
// forced yet (`w <- function(v) g(v)`) has the value that one has, followed
// this many times at most.
constexpr int SIGNATURE_MAX_CHAIN = 16;

// A promise made for an argument passed on through ... holds the promise
// it passes on as its code.

static SEXP promise_value(SEXP p, int depth = 0) {
  if (PRVALUE(p) != R_UnboundValue) return PRVALUE(p);
  if (depth > SIGNATURE_MAX_CHAIN) return nullptr;
  SEXP code = PRCODE(p);
  if (TYPEOF(code) == PROMSXP) return promise_value(code, depth + 1);
  code = R_PromiseExpr(p);
  switch (TYPEOF(code)) {
  case LGLSXP:
  case INTSXP:
  case REALSXP:
  case STRSXP:
  case VECSXP:
  case NILSXP: return code;
  case SYMSXP: break;
  default: return nullptr;
  }
  SEXP env = PRENV(p);
  if (TYPEOF(env) != ENVSXP || code == R_DotsSymbol || code == R_MissingArg) return nullptr;
  // The symbol's binding as R would find it: the first of the environment
  // and its enclosures that binds it.
  int hops = 0;
  while (env != R_EmptyEnv && !R_existsVarInFrame(env, code)) {
    if (++hops > SIGNATURE_MAX_ENCLOSURES) return nullptr;
    env = ENCLOS(env);
  }
  if (env == R_EmptyEnv || R_BindingIsActive(code, env)) return nullptr;
  SEXP v = Rf_findVarInFrame3(env, code, TRUE);
  // Forcing a promise under evaluation is an error, which the signature
  // must not move to the call's start.
  if (TYPEOF(v) == PROMSXP) v = PRSEEN(v) ? nullptr : promise_value(v, depth + 1);
  if (v == nullptr || v == R_UnboundValue || v == R_MissingArg) return nullptr;
  return v;
}

// Whether v is a matrix typed code takes: an integer dim of two, and at
// most dimnames of both rows and columns besides (cor(), as.matrix() of a
// data frame with row names); typed code reads and writes elements in
// place, so what it keeps of the matrix keeps its dimnames too. With names
// of one dimension only, R names the element m[i, j] itself: such a
// matrix is R's.
static bool only_dim(SEXP v) {
  if (OBJECT(v)) return false;
  bool dim = false;
  int n    = 0;
  for (SEXP a = ATTRIB(v); a != R_NilValue; a = CDR(a), n++) {
    SEXP x = CAR(a);
    if (TAG(a) == R_DimSymbol)
      dim = TYPEOF(x) == INTSXP && XLENGTH(x) == 2;
    else if (TAG(a) != R_DimNamesSymbol || TYPEOF(x) != VECSXP || XLENGTH(x) != 2 ||
             VECTOR_ELT(x, 0) == R_NilValue || VECTOR_ELT(x, 1) == R_NilValue)
      return false;
  }
  return dim && n <= 2;
}

// The longest ALTREP vector without a data pointer (a compact sequence
// such as 1:n) that typed code takes: it reads a copy of it, made by
// region (RC__TCOPY_MAX in inst/include/typed/rc_typed.h). A longer one runs the
// generic code, which reads its elements where they are: a pointer to its
// data would expand the caller's object.
constexpr R_xlen_t TYPED_COPY_MAX = R_xlen_t(1) << 20;

static bool too_long_to_copy(SEXP v) {
  return ALTREP(v) && XLENGTH(v) > TYPED_COPY_MAX && DATAPTR_OR_NULL(v) == nullptr;
}

// A formal's signature code: its type (1 logical, 2 integer, 3 double),
// plus 4 for a vector without attributes of any length other than 1, or
// 12 for a matrix (a dim, and dimnames at most, its attributes); a character vector without
// attributes is 8 (length 1) or 12 (any other length, no type bits); 0
// when it cannot be known without forcing it or is anything else, but
// 4 for a list (a data frame too) or NULL, which typed code leaves in rho
// for R to read.
static int value_code(SEXP v) {
  if (TYPEOF(v) == VECSXP || v == R_NilValue) return 4;
  bool matrix = only_dim(v);
  if (!matrix && ATTRIB(v) != R_NilValue) return 0;
  int type;
  switch (TYPEOF(v)) {
  case LGLSXP: type = 1; break;
  case INTSXP: type = 2; break;
  case REALSXP: type = 3; break;
  case STRSXP:
    if (matrix || too_long_to_copy(v)) return 0;
    return XLENGTH(v) == 1 ? 8 : 12;
  default: return 0;
  }
  if (too_long_to_copy(v)) return 0;
  if (matrix) return type | 12;
  return XLENGTH(v) == 1 ? type : type | 4;
}

static int formal_code(SEXP v) {
  if (TYPEOF(v) == PROMSXP) v = promise_value(v);
  return v == nullptr ? 0 : value_code(v);
}

// A value's signature code, for explain(): what a formal holding it gives.
extern "C" SEXP kiln_value_code(SEXP v) { return Rf_ScalarInteger(formal_code(v)); }

// A promise not forced when the call starts has no value yet: the call's
// signature takes the code its value had when an earlier call of the
// function forced it (the record's feedback), and the typed version then
// forces it at its first read, as R does, and goes back to R if its value
// is of another kind. Those versions force no formal before its first read
// (their key has DEFERRED_KEY_BIT), so a promise with output, warnings or
// an error runs exactly where R runs it, and never when R never forces it.
constexpr int DEFERRED_KEY_BIT = 1 << (4 * SIGNATURE_MAX_FORMALS);

// The promises of one call not forced when it starts, by formal: after
// the body has run, what they turned out to be is the record's feedback.
struct call_promises {
  SEXP promise[SIGNATURE_MAX_FORMALS];
  int n;
};

static bool unforced(SEXP v) { return TYPEOF(v) == PROMSXP && PRVALUE(v) == R_UnboundValue; }

// The signature code feedback holds for formal i, or 0.
static int feedback_code(const unit_record* record, int i) {
  return record->feedback[i] & FEEDBACK_SEEN ? record->feedback[i] & ~FEEDBACK_SEEN : 0;
}

// Why a formal of the frame rho holding v (whose code is 0) has no
// signature code: a default is a promise of rho itself.
static int untyped_reason_of(SEXP v, SEXP rho) {
  if (v == R_MissingArg) return UNTYPED_MISSING;
  if (TYPEOF(v) == PROMSXP && promise_value(v) == nullptr)
    return PRENV(v) == rho ? UNTYPED_MISSING : UNTYPED_PROMISE;
  return UNTYPED_VALUE;
}

// The call's signature from the frame (the formals, in order, before the
// body runs): false when some formal has no typed code, and then *failed
// is the first such formal (0-based) and *why the reason. *deferred says
// that some promise's code came from feedback.
static bool signature(SEXP rho, const unit_record* record, int* key, int* codes, int* n,
                      bool* deferred, call_promises* pending, int* failed, int* why) {
  *failed = -1;
  if (HASHTAB(rho) != R_NilValue) return false;
  *key      = 0;
  *n        = 0;
  *deferred = false;
  // Past a formal without a code the promises are still collected, so that
  // one call gives feedback for all of them.
  bool typed = true;
  for (SEXP cell = FRAME(rho); cell != R_NilValue; cell = CDR(cell)) {
    if (pending->n == SIGNATURE_MAX_FORMALS) {
      if (*failed < 0) {
        *failed = pending->n;
        *why    = UNTYPED_FORMALS;
      }
      return false;
    }
    SEXP v              = CAR(cell);
    int i               = pending->n++;
    bool lazy           = unforced(v);
    pending->promise[i] = lazy ? v : nullptr;
    if (!typed) continue;
    // Feedback only for a promise whose value cannot be known yet. A
    // default's promise (made in this frame) is forced at its first read
    // by every version.
    SEXP known = TYPEOF(v) == PROMSXP ? promise_value(v) : v;
    int code   = known != nullptr ? value_code(known) : 0;
    if (known == nullptr && lazy && (code = feedback_code(record, i)) != 0 && PRENV(v) != rho)
      *deferred = true;
    if (code == 0) {
      *failed = i;
      *why    = untyped_reason_of(v, rho);
      typed   = false;
      continue;
    }
    codes[i] = code;
    *key |= code << (4 * i);
  }
  *n = pending->n;
  return typed;
}

// Records what the call's promises turned out to be. One the call never
// forced says nothing of its kind; while nothing is known of a formal it
// is taken as a double scalar, which a version that reads it checks.
static void record_feedback(unit_record* record, const call_promises* pending) {
  for (int i = 0; i < pending->n; i++) {
    SEXP p = pending->promise[i];
    if (p == nullptr) continue;
    if (PRVALUE(p) != R_UnboundValue)
      record->feedback[i] = (signed char)(FEEDBACK_SEEN | value_code(PRVALUE(p)));
    else if (record->feedback[i] == 0)
      record->feedback[i] = (signed char)(FEEDBACK_SEEN | 3);
  }
}

static typed_version* find_version(unit_record* record, int key) {
  for (int i = 0; i < record->n_typed; i++)
    if (record->typed[i].key == key) return &record->typed[i];
  return nullptr;
}

// kiln:::build_typed(handle, codes, env): builds (or finds in the cache) the
// typed version of a signature and records it, or records the signature
// as generic. It signals no error. env is the function's environment,
// where the statements R runs inside typed code are compiled.
static void build_version(SEXP handle, const int* codes, int n, bool deferred, SEXP env,
                          bool direct = false) {
  SEXP fun = PROTECT(driver_function("build_typed"));
  SEXP sig = PROTECT(Rf_allocVector(INTSXP, n));
  for (int i = 0; i < n; i++) INTEGER(sig)[i] = codes[i];
  SEXP call = PROTECT(
      Rf_lang6(fun, handle, sig, Rf_ScalarLogical(deferred), env, Rf_ScalarLogical(direct)));
  run_driver_call(call);
  UNPROTECT(3);
}

// The typed version for this call, building it at the first call of a new
// signature while the unit has tried fewer than TYPED_MAX_VERSIONS; NULL
// when the generic code runs. A deferred version serves every call of its
// codes, so a call that needs none takes it when it is the one built.
static typed_version* typed_for(SEXP handle, unit_record* record, SEXP rho,
                                call_promises* pending) {
  int key, n, codes[SIGNATURE_MAX_FORMALS], failed, why;
  bool deferred;
  if (record->typed_off || driver_depth > 0) return nullptr;
  if (!signature(rho, record, &key, codes, &n, &deferred, pending, &failed, &why)) {
    if (failed >= 0) {
      record->untyped_calls++;
      record->untyped_formal = failed + 1;
      record->untyped_reason = why;
    }
    return nullptr;
  }
  typed_version* v = deferred ? nullptr : find_version(record, key);
  if (v == nullptr) v = find_version(record, key | DEFERRED_KEY_BIT);
  if (v == nullptr && record->n_typed < TYPED_MAX_VERSIONS) {
    build_version(handle, codes, n, deferred, ENCLOS(rho));
    v = find_version(record, deferred ? key | DEFERRED_KEY_BIT : key);
  }
  return v != nullptr && v->entry != nullptr ? v : nullptr;
}

unit_record* direct_prepare(SEXP handle, SEXP env, int key, int n) {
  if (driver_depth > 0) return handle_record(handle);
  unit_record* record = handle_record(handle);
  if (record == nullptr) record = attach(handle);
  typed_version* v = find_version(record, key);
  if (v == nullptr) v = find_version(record, key | DEFERRED_KEY_BIT);
  // A signature a call from R found generic is asked again, once: its
  // version may be typed only for direct calls.
  if (v != nullptr && (v->entry != nullptr || v->direct_tried)) return record;
  if (v != nullptr) v->direct_tried = 1;
  if (v == nullptr && record->n_typed >= TYPED_MAX_VERSIONS) return record;
  int codes[SIGNATURE_MAX_FORMALS];
  for (int i = 0; i < n; i++) codes[i] = (key >> (4 * i)) & 15;
  build_version(handle, codes, n, false, env, true);
  return handle_record(handle);
}

// The payload's byte code of f's body that runs where the typed code does
// not (see R/byte_code_body.R), or NULL. compile() makes it the payload's
// last field, which is looked at first.
static SEXP generic_code(SEXP handle) {
  SEXP payload = R_ExternalPtrProtected(handle);
  if (TYPEOF(payload) != VECSXP || XLENGTH(payload) == 0) return nullptr;
  SEXP names = Rf_getAttrib(payload, R_NamesSymbol);
  if (TYPEOF(names) != STRSXP) return nullptr;
  R_xlen_t last = XLENGTH(payload) - 1;
  if (strcmp(CHAR(STRING_ELT(names, last)), "generic") == 0) {
    SEXP code = VECTOR_ELT(payload, last);
    return TYPEOF(code) == BCODESXP ? code : nullptr;
  }
  for (R_xlen_t i = last - 1; i >= 0; i--) {
    if (strcmp(CHAR(STRING_ELT(names, i)), "generic") == 0) {
      SEXP code = VECTOR_ELT(payload, i);
      return TYPEOF(code) == BCODESXP ? code : nullptr;
    }
  }
  return nullptr;
}

// args is (the routine, the handle); rho is the compiled function's frame.
extern "C" SEXP kiln_run(SEXP, SEXP, SEXP args, SEXP rho) {
  SEXP handle         = CADR(args);
  unit_record* record = handle_record(handle);
  if (record == nullptr && driver_depth > 0) return run_original(handle, rho);
  if (record == nullptr) record = attach(handle);
  call_promises pending;
  pending.n        = 0;
  typed_version* v = typed_for(handle, record, rho, &pending);
  // The body may remove a formal's binding: the promises stay protected
  // until their values are read.
  for (int i = 0; i < pending.n; i++)
    if (pending.promise[i] != nullptr) PROTECT(pending.promise[i]);
  int kept = 0;
  for (int i = 0; i < pending.n; i++) kept += pending.promise[i] != nullptr;
  SEXP value;
  bool visible;
  SEXP code;
  if (v != nullptr) {
    int outer        = kiln_handed_back;
    kiln_handed_back = 0;
    value            = PROTECT(v->entry(rho));
    visible          = v->visible() != 0;
    count_typed_call(v, kiln_handed_back != 0);
    kiln_handed_back = outer;
  } else if ((code = generic_code(handle)) != nullptr) {
    // R's byte code of the body, run in the frame as R runs a closure's.
    value   = PROTECT(Rf_eval(code, rho));
    visible = R_Visible != 0;
  } else {
    value   = PROTECT(record->entry(rho));
    visible = value_visible(record);
  }
  if (kept > 0) record_feedback(record, &pending);
  set_visible(visible);
  UNPROTECT(1 + kept);
  return value;
}
