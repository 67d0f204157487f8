// Direct calls from typed code (inst/include/typed/rc_tdirect.h): a call of
// R code `f(a, b)` whose arguments are typed scalars computed without
// effects tries f's direct entry first, and a version that runs no R code
// itself gets a direct entry, which callers reach without R's closure call.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Deepest argument looked into for the form of a direct call.
constexpr int TYPED_DIRECT_MAX_DEPTH = 64;

// Operators and functions an argument of a direct call may use: typed code
// computes each without effects (a failure sets _bad, before the call).
static const char* const ARG_HEADS[] = {
    "+",  "-",  "*", "/",  "^",  "%%",  "%/%",  "(",   "<",   ">",     "<=",      ">=",
    "==", "!=", "!", "&&", "||", "abs", "sqrt", "exp", "log", "floor", "ceiling", "trunc"};

static bool arg_head(SEXP head) {
  if (TYPEOF(head) != SYMSXP) return false;
  const char* name = CHAR(PRINTNAME(head));
  for (const char* f : ARG_HEADS)
    if (!strcmp(f, name)) return true;
  return false;
}

static SEXP direct_call_of(SEXP e) { return typed_is_call(e, ".kiln_r") ? CADR(e) : e; }

static bool plain_arg(typed_state* st, SEXP a, SEXP head, int depth);

// f(a, ...) by position, f a name that is no typed local, at most as many
// arguments as a signature holds, each plain (plain_arg).
static bool direct_form(typed_state* st, SEXP call, int depth) {
  if (TYPEOF(call) != LANGSXP || TYPEOF(CAR(call)) != SYMSXP || depth > TYPED_DIRECT_MAX_DEPTH)
    return false;
  SEXP head = CAR(call);
  // A function of base runs R code (or reaches the frame) whatever it is.
  if (head == R_DotsSymbol || typed_find(st, head) >= 0 || !typed_is_r_call(call) ||
      Rf_findVarInFrame3(R_BaseEnv, head, FALSE) != R_UnboundValue)
    return false;
  int n = 0;
  for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a), n++)
    if (TAG(a) != R_NilValue || n == TYPED_MAX_DIRECT_ARGS || !plain_arg(st, CAR(a), head, depth))
      return false;
  return true;
}

// A number, a typed local, an operator of plain operands, or a direct call
// of the same function (tak(tak(x - 1, y, z), ...)).
static bool plain_arg(typed_state* st, SEXP a, SEXP head, int depth) {
  switch (TYPEOF(a)) {
  case LGLSXP:
  case INTSXP:
  case REALSXP: return XLENGTH(a) == 1 && ATTRIB(a) == R_NilValue;
  case SYMSXP: return a != R_DotsSymbol && a != R_MissingArg && typed_find(st, a) >= 0;
  case LANGSXP: break;
  default: return false;
  }
  if (CAR(a) == head) return direct_form(st, a, depth + 1);
  if (!arg_head(CAR(a))) return false;
  for (SEXP b = CDR(a); b != R_NilValue; b = CDR(b))
    if (TAG(b) != R_NilValue || !plain_arg(st, CAR(b), head, depth + 1)) return false;
  return true;
}

// The formals the arguments read that may not be forced yet: R forces a
// caller's promise only where the callee reads it, so the direct call is
// made only when each has its value already (state 3, as a signature
// that read it from the frame gives, and every direct call's formals):
//   && (_s2 & 1) && (_s0 & 1)
// They count as assigned while the arguments are translated, which forces
// nothing; lazy marks them, for restoring.
static const char* unforced_formals(typed_state* st, SEXP e, int depth, bool* lazy) {
  if (TYPEOF(e) == SYMSXP) {
    int i = typed_find(st, e);
    if (i < 0 || !st->names[i].formal || st->assigned[i] || lazy[i]) return "";
    lazy[i] = st->assigned[i] = true;
    return text_printf(" && (_s%d & 1)", i);
  }
  if (TYPEOF(e) != LANGSXP || depth > TYPED_DIRECT_MAX_DEPTH) return "";
  const char* text = "";
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    text = text_printf("%s%s", text, unforced_formals(st, CAR(a), depth + 1, lazy));
  return text;
}

bool typed_direct_site(typed_state* st, SEXP e, int k) {
  // Calls the lowering hands to R (user functions), and the calls of the
  // same function inside their arguments.
  bool nested = st->stmt_direct > 0 && CAR(direct_call_of(e)) == st->stmt_direct_head;
  if (!(typed_is_call(e, ".kiln_r") || nested) || !direct_form(st, direct_call_of(e), 0))
    return false;
  // A call R runs in the statement already: this one is R's too. Direct
  // calls of one statement call one function (fib(n - 1) + fib(n - 2)).
  if (st->stmt_site >= 0 && !st->site_direct[st->stmt_site]) return false;
  if (st->stmt_direct > 0 && CAR(direct_call_of(e)) != st->stmt_direct_head) return false;
  st->stmt_direct_head = CAR(direct_call_of(e));
  st->site_direct[k]   = true;
  if (st->site_serial[k] == st->stmt_serial) return true;
  st->site_serial[k] = st->stmt_serial;
  // One direct call may go through R in the statement's place; with more
  // the statement goes back to R when one of them cannot be direct.
  st->stmt_site = ++st->stmt_direct == 1 ? k : -1;
  return true;
}

void typed_direct_statement(typed_state* st, int* saved_serial, int* saved_count) {
  *saved_serial        = st->stmt_serial;
  *saved_count         = st->stmt_direct;
  st->stmt_serial      = ++st->n_serials;
  st->stmt_direct      = 0;
  st->stmt_direct_head = R_NilValue;
}

const char* typed_direct_reset(typed_state* st, int point, const char* reset, int saved_serial,
                               int saved_count) {
  bool multi      = st->stmt_direct > 1;
  st->stmt_serial = saved_serial;
  st->stmt_direct = saved_count;
  return multi && st->emitting ? text_printf("_dm[%d] = 1; %s", point, reset) : reset;
}

// The arguments' values into _daK and the key of their kinds, or nullptr
// when some argument is not a typed scalar (the call is then R's):
//   _da3[0].d = _v0 - 1; _da3[1].i = _v1;     key 0x23
// a mixed value passes its kind at run time (RC__tdarg).
static const char* argument_text(typed_state* st, SEXP call, int k, const char** key) {
  const char* text = "";
  int fixed        = 0;
  const char* dyn  = "";
  int i            = 0;
  for (SEXP a = CDR(call); a != R_NilValue; a = CDR(a), i++) {
    typed_value v = typed_expr(st, CAR(a));
    if (st->fail || v.vec || v.kind == TK_NONE || v.kind == TK_STR) return nullptr;
    if (v.flag != nullptr) {
      text = text_printf("%sRC__tdarg(&_da%d[%d], %s, %s); ", text, k, i, v.flag, v.text);
      dyn  = text_printf("%s | ((%s) << %d)", dyn, v.flag, 4 * i);
      continue;
    }
    fixed |= v.kind << (4 * i);
    text = text_printf("%s_da%d[%d].%s = %s; ", text, k, i, v.kind == TK_DBL ? "d" : "i", v.text);
  }
  *key = text_printf("(%d%s)", fixed, dyn);
  return text;
}

//   ({ double _rv = 0; if (!_bad) { RC__targ _da3[2]; <arguments>;
//      SEXP _dr = _bad ? NULL : RC__tdirect(&_dsite[3], &_dkeep, 3, _rho, _dsym[3], <key>, 2,
//                                           _da3, _ddepth + 1, &_dvis);
//      if (_dr != NULL) { SEXP _r = _dr; _cvis = _dvis; <kept for the way back>; <check> }
//      else if (_bad || _dargs != NULL || _dm[P]) _bad = 1; else { <the call through R> } } _rv; })
const char* typed_direct_text(typed_state* st, SEXP e, int k, const char* c_type,
                              const char* r_path, const char* check) {
  SEXP call       = direct_call_of(e);
  int n           = Rf_length(call) - 1;
  const char* key = nullptr;
  bool* lazy      = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  memset(lazy, 0, (st->n_names + 1) * sizeof(bool));
  // The outermost direct call's guard covers the formals its nested calls
  // read too, so that none of them runs when it cannot be made.
  const char* outer = st->direct_guard;
  const char* forced =
      text_printf("%s%s", outer != nullptr ? outer : "", unforced_formals(st, call, 0, lazy));
  st->direct_guard = forced;
  const char* args = argument_text(st, call, k, &key);
  st->direct_guard = outer;
  for (int i = 0; i < st->n_names; i++)
    if (lazy[i]) st->assigned[i] = false;
  const char* attempt =
      args == nullptr
          ? "SEXP _dr = NULL;"
          : text_printf("RC__targ _da%d[%d]; %sSEXP _dr = _bad || !(1%s) ? NULL : "
                        "RC__tdirect(&_dsite[%d], &_dkeep, %d, _rho, _dsym[%d], %s, %d, _da%d, "
                        "_ddepth + 1, &_dvis);",
                        k, n > 0 ? n : 1, args, forced, k, k, k, key, n, k);
  st->direct_sites = true;
  return text_printf(
      "({ %s _rv = 0; if (!_bad) { %s if (_dr != NULL) { SEXP _r = _dr; _cvis = _dvis; if (_dargs "
      "== NULL) { SET_VECTOR_ELT(_cv, %d, _r); _ran[%d] = 1; } _rv = %s; } else if (_bad || _dargs "
      "!= NULL || _dm[%d]) _bad = 1; else { %s } } _rv; })",
      c_type, attempt, k, k, check, st->cur_point, r_path);
}

bool typed_direct_default(typed_state* st, int k) {
  if (!st->site_direct[k]) return false;
  // The callee's value may be of any kind: a flag says which.
  typed_site* s = &st->sites[k];
  s->mixed      = true;
  s->lo         = TK_LGL;
  s->hi         = TK_DBL;
  return true;
}

// A version runs no R code (so it may have a direct entry) when all its
// calls are direct ones, it draws nothing, makes no closure, reads no
// field, and its formals are typed scalars a direct call passes.
bool typed_direct_entry_ok(typed_state* st) {
  if (st->n_draws > 0 || st->uses_rng || st->draw_mask || st->n_literals > 0 || st->uses_fields ||
      typed_fields_used(st) || st->n_formals > TYPED_MAX_DIRECT_ARGS)
    return false;
  for (int k = 0; k < st->n_sites; k++)
    if (!st->site_direct[k] || st->site_boxed[k]) return false;
  for (int i = 0; i < st->n_formals; i++) {
    typed_name* n = &st->names[i];
    if (n->vec || n->formal_kind < TK_LGL || n->formal_kind > TK_DBL) return false;
  }
  return true;
}

// The formals of a direct call, from its arguments:
//   if (_dargs != NULL) { _v0 = _dargs[0].d; _s0 = 3; ... } else {
const char* typed_direct_formals(typed_state* st) {
  const char* text = "  if (_dargs != NULL) {";
  for (int i = 0; i < st->n_formals; i++) {
    typed_name* n     = &st->names[i];
    const char* field = n->formal_kind == TK_DBL ? "d" : "i";
    if (n->kind == TK_NONE) continue; // never read: no C variable
    // A mixed formal holds its value as a double (an integer's NA as NA_real_).
    if (n->mixed)
      text = text_printf("%s _v%d = %s(_dargs[%d].%s); _t%d = %d;", text, i,
                         n->formal_kind == TK_DBL ? "" : "RC__tdbl", i, field, i, n->formal_kind);
    else
      text = text_printf("%s _v%d = _dargs[%d].%s;", text, i, i, field);
    text = text_printf("%s _s%d = 3;", text, i);
  }
  return text_printf("%s\n  } else {\n", text);
}

// The unit's statics for its direct call sites, and their setup:
//   static RC__tdsite _dsite[3]; static SEXP _dsym[3]; static SEXP _dkeep = NULL;
const char* typed_direct_statics(typed_state* st) {
  int n = st->n_sites > 0 ? st->n_sites : 1;
  return text_printf("static RC__tdsite _dsite[%d]; /* the direct calls' caches */\n"
                     "static SEXP _dsym[%d]; /* the functions they call */\n"
                     "static SEXP _dkeep = NULL; /* the caches' weak references, in info */\n",
                     n, n);
}

const char* typed_direct_setup(typed_state* st) {
  int n            = st->n_sites > 0 ? st->n_sites : 1;
  const char* text = text_printf(
      "  memset(_dsite, 0, sizeof _dsite);\n  _dkeep = PROTECT(Rf_allocVector(VECSXP, %d));\n"
      "  Rf_setAttrib(info, Rf_install(\"kiln.direct\"), _dkeep);\n  UNPROTECT(1);\n",
      n);
  for (int k = 0; k < st->n_sites; k++) {
    if (!st->site_direct[k]) continue;
    SEXP head = CAR(direct_call_of(st->sites[k].node));
    text      = text_printf("%s  _dsym[%d] = Rf_install(%s);\n", text, k,
                            c_string_literal(PRINTNAME(head)));
  }
  return text;
}
