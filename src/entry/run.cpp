// kiln_run: the dispatcher every compiled function calls. Its byte code runs
//   .External2(<kiln namespace>$C_kiln_run, <handle>)
// and .External2 hands it the frame of that call, where the formals live.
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

// The value a promise has without running anything: its value once
// forced; its code when that is a constant; the value of the symbol it
// names when that is bound, not actively, in its environment or an
// enclosure to a value or a forced promise. NULL otherwise.
// Enclosures searched for the binding of a promise's symbol.
constexpr int SIGNATURE_MAX_ENCLOSURES = 16;

// A promise made for an argument passed on through ... holds the promise
// it passes on as its code.
static SEXP promise_value(SEXP p) {
  if (PRVALUE(p) != R_UnboundValue) return PRVALUE(p);
  SEXP code = PRCODE(p);
  if (TYPEOF(code) == PROMSXP) return promise_value(code);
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
  if (TYPEOF(v) == PROMSXP) v = PRVALUE(v);
  if (v == R_UnboundValue || v == R_MissingArg) return nullptr;
  return v;
}

// Whether v's only attribute is an integer dim of two.
static bool only_dim(SEXP v) {
  SEXP a = ATTRIB(v);
  return a != R_NilValue && CDR(a) == R_NilValue && TAG(a) == R_DimSymbol &&
         TYPEOF(CAR(a)) == INTSXP && XLENGTH(CAR(a)) == 2 && !OBJECT(v);
}

// The longest ALTREP vector without a data pointer (a compact sequence
// such as 1:n) that typed code takes: it reads a copy of it, made by
// region (RC__TCOPY_MAX in inst/include/rc_typed.h). A longer one runs the
// generic code, which reads its elements where they are: a pointer to its
// data would expand the caller's object.
constexpr R_xlen_t TYPED_COPY_MAX = R_xlen_t(1) << 20;

static bool too_long_to_copy(SEXP v) {
  return ALTREP(v) && XLENGTH(v) > TYPED_COPY_MAX && DATAPTR_OR_NULL(v) == nullptr;
}

// A formal's signature code: its type (1 logical, 2 integer, 3 double),
// plus 4 for a vector without attributes of any length other than 1, or
// 12 for a matrix (a dim its only attribute); a character vector without
// attributes is 8 (length 1) or 12 (any other length, no type bits); 0
// when it cannot be known without forcing it or is anything else, but
// 4 for a list (a data frame too) or NULL, which typed code leaves in rho
// for R to read.
static int formal_code(SEXP v) {
  if (TYPEOF(v) == PROMSXP) v = promise_value(v);
  if (v == nullptr) return 0;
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

// A value's signature code, for explain(): what a formal holding it gives.
extern "C" SEXP kiln_value_code(SEXP v) { return Rf_ScalarInteger(formal_code(v)); }

// Formals a signature key holds: four bits each in an int.
constexpr int SIGNATURE_MAX_FORMALS = 7;

// The call's signature from the frame (the formals, in order, before the
// body runs): false when some formal has no typed code.
static bool signature(SEXP rho, int* key, int* codes, int* n) {
  if (HASHTAB(rho) != R_NilValue) return false;
  *key = 0;
  *n   = 0;
  for (SEXP cell = FRAME(rho); cell != R_NilValue; cell = CDR(cell)) {
    int code = formal_code(CAR(cell));
    if (code == 0 || *n == SIGNATURE_MAX_FORMALS) return false;
    codes[*n] = code;
    *key |= code << (4 * *n);
    (*n)++;
  }
  return true;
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
static void build_version(SEXP handle, const int* codes, int n, SEXP env) {
  SEXP fun = PROTECT(driver_function("build_typed"));
  SEXP sig = PROTECT(Rf_allocVector(INTSXP, n));
  for (int i = 0; i < n; i++) INTEGER(sig)[i] = codes[i];
  SEXP call = PROTECT(Rf_lang4(fun, handle, sig, env));
  run_driver_call(call);
  UNPROTECT(3);
}

// The typed version for this call, building it at the first call of a new
// signature while the unit has tried fewer than TYPED_MAX_VERSIONS; NULL
// when the generic code runs.
static typed_version* typed_for(SEXP handle, unit_record* record, SEXP rho) {
  int key, n, codes[SIGNATURE_MAX_FORMALS];
  if (record->typed_off || driver_depth > 0 || !signature(rho, &key, codes, &n)) return nullptr;
  typed_version* v = find_version(record, key);
  if (v == nullptr && record->n_typed < TYPED_MAX_VERSIONS) {
    build_version(handle, codes, n, ENCLOS(rho));
    v = find_version(record, key);
  }
  return v != nullptr && v->entry != nullptr ? v : nullptr;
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
  typed_version* v = typed_for(handle, record, rho);
  if (v != nullptr) {
    SEXP value = PROTECT(v->entry(rho));
    set_visible(v->visible() != 0);
    UNPROTECT(1);
    return value;
  }
  SEXP code = generic_code(handle);
  if (code != nullptr) {
    // R's byte code of the body, run in the frame as R runs a closure's.
    SEXP value = PROTECT(Rf_eval(code, rho));
    set_visible(R_Visible != 0);
    UNPROTECT(1);
    return value;
  }
  SEXP value = PROTECT(record->entry(rho));
  set_visible(value_visible(record));
  UNPROTECT(1);
  return value;
}
