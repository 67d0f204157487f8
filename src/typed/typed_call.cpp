// Calls of R code from typed code: a `.kiln_r(call)` of the lowered body
// (a user function, runif(1), a base function typed code does not do) is
// evaluated by R in the call's frame. The typed locals R code can see are
// bound there first and checked after; the value must be a scalar without
// attributes of the kind the call's place assumes, else the statement goes
// back to R with the value in place of the call (it never runs twice).
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Deepest call of R code looked into for names it must not hold.
constexpr int TYPED_MAX_CALL_DEPTH = 200;

// Calls typed code does itself, and the forms of the language.
static const char* const TYPED_HEADS[] = {
    "(",       "-",     "+",       "*",         "/",      "^",       "%%",       "%/%",
    "if",      "max",   "min",     "numeric",   "double", "integer", "logical",  "character",
    "matrix",  "nrow",  "ncol",    "[",         "[[",     "length",  "sqrt",     "exp",
    "log",     "sin",   "cos",     "tan",       "floor",  "ceiling", "trunc",    "abs",
    "!",       "is.na", "==",      "!=",        "<",      ">",       "<=",       ">=",
    "&&",      "||",    "&",       "|",         "{",      "<-",      "=",        "<<-",
    "for",     "while", "repeat",  "break",     "next",   "return",  "function", "switch",
    ".kiln_r", ":",     "seq_len", "seq_along", "[<-",    "[[<-",    "vector"};

// The heads typed code runs natively: TYPED_HEADS less the forms whose call
// it hands to R (`.kiln_r`, `<<-`, `function`). For kiln::supported().
int typed_native_heads(const char** out, int max) {
  int n = 0;
  for (const char* f : TYPED_HEADS)
    if (strcmp(f, ".kiln_r") && strcmp(f, "<<-") && strcmp(f, "function") && n < max) out[n++] = f;
  return n;
}

bool typed_is_r_call(SEXP e) {
  if (typed_is_call_n(e, ".kiln_r", 1)) return TYPEOF(CADR(e)) == LANGSXP;
  if (TYPEOF(e) != LANGSXP || TYPEOF(CAR(e)) != SYMSXP) return false;
  const char* name = CHAR(PRINTNAME(CAR(e)));
  for (const char* f : TYPED_HEADS)
    if (!strcmp(f, name)) return false;
  return true;
}

// runif(1) and rnorm(1) as the lowering left them (the functions of
// stats, called with values), the 1 a double or an integer.
bool typed_is_draw(SEXP e) {
  if (!(typed_is_call_n(e, "runif", 1) || typed_is_call_n(e, "rnorm", 1)) ||
      TAG(CDR(e)) != R_NilValue)
    return false;
  SEXP n = CADR(e);
  if (!Rf_isVectorAtomic(n) || XLENGTH(n) != 1 || ATTRIB(n) != R_NilValue) return false;
  if (TYPEOF(n) == REALSXP) return REAL(n)[0] == 1.0;
  return TYPEOF(n) == INTSXP && INTEGER(n)[0] == 1;
}

int typed_find_draw(typed_state* st, SEXP node) {
  for (int d = 0; d < st->n_draws; d++)
    if (st->draws[d] == node) return d;
  if (st->n_draws == TYPED_MAX_DRAWS) return -1;
  st->draws[st->n_draws]      = node;
  st->draw_point[st->n_draws] = -1;
  st->draw_kind[st->n_draws]  = TK_DBL;
  return st->n_draws++;
}

// A draw runs natively while the name finds the function of stats from
// rho (_rng_ok, read once a call); else the statement is R's. It is made
// in the statement's pre, in R's order, and not once the statement has
// gone back to R (_bad); _drN says it was made, for the way back, which
// gives R its value:
//   if (!_bad) { _dv2 = _rng_ok ? RC__trunif(&_rng_live) : (_bad = 1, 0.0); _dr2 = !_bad; }
typed_value typed_draw(typed_state* st, SEXP e) {
  typed_value v{TK_DBL, false, -1, "0", false, nullptr, nullptr};
  int d = typed_find_draw(st, e);
  if (d < 0 || st->no_effects) {
    typed_refuse(st);
    return v;
  }
  st->uses_rng   = true;
  const char* fn = typed_is_call(e, "runif") ? "RC__trunif(&_rng_live)" : "RC__trnorm(&_rng_live)";
  if (st->emitting) st->draw_point[d] = st->cur_point;
  st->resets = text_printf("%s_dr%d = 0; ", st->resets, d);
  st->pre = text_printf("%sif (!_bad) { _dv%d = _rng_ok ? %s : (_bad = 1, 0.0); _dr%d = !_bad; }\n",
                        st->pre, d, fn, d);
  v.text  = text_printf("_dv%d", d);
  return v;
}

// The call R evaluates for a site node.
static SEXP site_call(SEXP node) { return typed_is_call(node, ".kiln_r") ? CADR(node) : node; }

// Calls whose effect on the frame typed code could not follow: beyond the
// names that reach the function's context, those that assign, make
// functions that could, jump out of the statement, or quote code.
static const char* const FRAME_CHANGERS[] = {
    "<-", "<<-", "=", "->", "->>", "function", "break", "next", "invisible", ".kiln_r", "quote"};

static bool frame_changer(SEXP sym) {
  if (typed_context_name(sym)) return true;
  const char* name = CHAR(PRINTNAME(sym));
  for (const char* f : FRAME_CHANGERS)
    if (!strcmp(f, name)) return true;
  return false;
}

// Whether R can evaluate e with the typed locals bound in rho: it names no
// function that changes the frame or reaches the function's context.
static bool callable(typed_state* st, SEXP e, int depth) {
  if (depth > TYPED_MAX_CALL_DEPTH) return false;
  if (TYPEOF(e) == SYMSXP) {
    if (frame_changer(e)) return false;
    return true;
  }
  if (TYPEOF(e) != LANGSXP) return TYPEOF(e) != PROMSXP && TYPEOF(e) != BCODESXP;
  for (SEXP a = e; a != R_NilValue; a = CDR(a))
    if (!callable(st, CAR(a), depth + 1)) return false;
  return true;
}

// Base functions whose value is a scalar of a known kind for a scalar n.
static const char* const DOUBLE_FNS[]  = {"runif",  "rnorm",    "rexp",  "rgamma",
                                          "rbeta",  "rchisq",   "rt",    "rcauchy",
                                          "rlnorm", "rweibull", "rlogis"};
static const char* const INTEGER_FNS[] = {"rbinom", "rpois", "rgeom", "rnbinom", "nchar"};

static int known_kind(SEXP call) {
  if (TYPEOF(CAR(call)) != SYMSXP) return TK_NONE;
  const char* name = CHAR(PRINTNAME(CAR(call)));
  for (const char* f : DOUBLE_FNS)
    if (!strcmp(f, name)) return TK_DBL;
  for (const char* f : INTEGER_FNS)
    if (!strcmp(f, name)) return TK_INT;
  return TK_NONE;
}

// Base functions whose value is never a scalar number: a statement using
// one's value runs through R as a whole (typed_boxed.cpp).
static const char* const NEVER_SCALAR[] = {
    "list",  "data.frame", "new.env", "lapply", "Map",      "split",   "strsplit",
    "paste", "paste0",     "sprintf", "format", "formatC",  "as.list", "as.character",
    "names", "toupper",    "tolower", "unlist", "setNames", "table",   "factor"};

static bool never_scalar(SEXP call) {
  if (TYPEOF(CAR(call)) != SYMSXP) return false;
  const char* name = CHAR(PRINTNAME(CAR(call)));
  for (const char* f : NEVER_SCALAR)
    if (!strcmp(f, name)) return true;
  return false;
}

static int find_site(typed_state* st, SEXP node) {
  for (int k = 0; k < st->n_sites; k++)
    if (st->sites[k].node == node) return k;
  if (st->n_sites == TYPED_MAX_SITES) return -1;
  typed_site* s = &st->sites[st->n_sites];
  s->node       = node;
  s->lo         = TK_LGL;
  s->hi         = TK_NONE;
  s->exact      = false;
  s->any        = false;
  s->whole      = false;
  s->mixed      = false;
  return st->n_sites++;
}

int typed_site_index(typed_state* st, SEXP node) { return find_site(st, node); }

int typed_site_statement(typed_state* st, SEXP node) {
  int k = find_site(st, node);
  if (k < 0) return -1;
  typed_site_any(st, node);
  st->sites[k].whole = true;
  return k;
}

void typed_site_any(typed_state* st, SEXP node) {
  int k = find_site(st, node);
  if (k < 0) return;
  typed_site* s = &st->sites[k];
  if (!s->any) st->changed = true;
  s->any = true;
  s->lo = s->hi = TK_LGL;
}

void typed_site_hint(typed_state* st, const typed_value& v, int lo, int hi) {
  if (v.site < 0 || hi == TK_NONE) return;
  // A call's value typed code takes is a number.
  if (lo == TK_STR || hi == TK_STR) return typed_refuse(st);
  typed_site* s = &st->sites[v.site];
  if (s->any || s->mixed) return;
  int nlo = lo > s->lo ? lo : s->lo;
  int nhi = s->hi == TK_NONE || hi < s->hi ? hi : s->hi;
  if (nlo > nhi) return typed_give_up(st);
  if (nlo != s->lo || nhi != s->hi) st->changed = true;
  s->lo = nlo;
  s->hi = nhi;
}

bool typed_sites_default(typed_state* st) {
  bool any = false;
  for (int k = 0; k < st->n_sites; k++) {
    typed_site* s = &st->sites[k];
    if (s->hi != TK_NONE) continue;
    any = true;
    if (typed_direct_default(st, k)) continue;
    int kind = known_kind(site_call(s->node));
    s->hi    = kind == TK_NONE ? TK_DBL : kind;
    s->lo    = s->hi;
    s->exact = true;
    any      = true;
  }
  return any;
}

void typed_mark_residents(typed_state* st, SEXP env) {
  for (R_xlen_t i = 0; i < XLENGTH(env); i++) {
    if (STRING_ELT(env, i) == NA_STRING) continue;
    int k = typed_find(st, Rf_installChar(STRING_ELT(env, i)));
    if (k >= 0) st->names[k].resident = true;
  }
}

static const char* kind_letter(int kind) {
  return kind == TK_DBL ? "d" : kind == TK_STR ? "s" : "i";
}

// Whether the call names the typed name sym.
static bool mentions(SEXP e, SEXP sym, int depth) {
  if (e == sym) return true;
  if (TYPEOF(e) != LANGSXP || depth > TYPED_MAX_CALL_DEPTH) return false;
  for (SEXP a = e; a != R_NilValue; a = CDR(a))
    if (mentions(CAR(a), sym, depth + 1)) return true;
  return false;
}

// Eager base closures the lowering leaves to typed code that call a
// function they are handed, which may reach this frame (parent.frame(2),
// sys.frames()); do.call evaluates its call in it.
static const char* const HIGHER_ORDER[] = {"do.call", "lapply", "sapply", "vapply", "mapply",
                                           "Map",     "Reduce", "Filter", "outer"};

// Whether the code a site runs may reach this function's frame: any call
// the lowering handed to R (a user function, a closure not known to leave
// its caller's frame alone) but a frame-safe local's, or a base call that
// calls a function.
static bool site_reaches_frame(SEXP node) {
  // The lowering marks a call of a local made from a literal that leaves
  // frames alone (R/lower_literal_calls.R).
  if (typed_is_call(node, ".kiln_r"))
    return Rf_getAttrib(node, Rf_install("kiln.frame_safe")) == R_NilValue;
  if (TYPEOF(node) != LANGSXP || TYPEOF(CAR(node)) != SYMSXP) return true;
  const char* name = CHAR(PRINTNAME(CAR(node)));
  for (const char* f : HIGHER_ORDER)
    if (!strcmp(f, name)) return true;
  return false;
}

// Binding the typed locals R code can see (those R code sees anywhere and
// those the call names, or all of them when the call may reach the frame)
// before the call and checking them after it:
//   RC__tputd(_rho, _sym[2], &_bx[2], _s2, _v2, REALSXP); ... RC__tsamed(...);
// a vector is bound as it is, and is no longer the typed code's own to
// write in place when something besides its binding refers to it.
static const char* resident_text(typed_state* st, SEXP call, bool after, bool all) {
  const char* text = "";
  for (int i = 0; i < st->n_names; i++) {
    typed_name* n = &st->names[i];
    if (n->kind == TK_NONE || !(all || n->resident || mentions(call, n->sym, 0))) continue;
    // A lock matters only on a name typed code assigns.
    int guard = !n->formal || n->written ? 1 : 0;
    if (n->vec) {
      if (after)
        text = text_printf("%sRC__tsamev(_rho, _sym[%d], _s%d, _x%d, %d, &_o%d, &_bad, &_moved); ",
                           text, i, i, i, guard, i);
      else
        text = text_printf("%sRC__tputv(_rho, _sym[%d], _s%d, _x%d); ", text, i, i, i);
      continue;
    }
    if (n->mixed) {
      text = after ? text_printf("%sRC__tsamem(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, _t%d, %d, "
                                 "&_bad, &_moved); ",
                                 text, i, i, i, i, i, guard)
                   : text_printf("%sRC__tputm(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, _t%d); ", text,
                                 i, i, i, i, i);
      continue;
    }
    if (after)
      text = text_printf("%sRC__tsame%s(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, %s, %d, &_bad, "
                         "&_moved); ",
                         text, kind_letter(n->kind), i, i, i, i, typed_constructor_type(n->kind),
                         guard);
    else
      text = text_printf("%sRC__tput%s(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, %s); ", text,
                         kind_letter(n->kind), i, i, i, i, typed_constructor_type(n->kind));
  }
  return text;
}

// After a call that may reach the frame: rho locked, or a binding of a
// typed name made locked or active, is R's from here (an assignment must
// fail or call the binding as R's would), and so is rho with every typed
// local bound there when anything changed (_moved 2). _synced asks for the
// locals to be in rho when the function ends, for whoever kept the frame.
static const char* frame_check_text(typed_state* st, SEXP call) {
  return text_printf("RC__tframe(_rho, &_bad, &_moved); if (!_moved) { %s} if (_moved) _moved = 2; "
                     "_synced = 1; ",
                     resident_text(st, call, true, true));
}

//   ({ double _rv = 0; if (!_bad) { <bind>; SEXP _r = Rf_eval(_site[3], _rho);
//      SET_VECTOR_ELT(_cv, 3, _r); _ran[3] = 1; <check>; _rv = RC__tcalld(_r, 2, &_bad); } _rv; })
typed_value typed_r_call(typed_state* st, SEXP e) {
  typed_value none{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  SEXP call = site_call(e);
  if (st->loop_head || st->no_effects || !callable(st, call, 0)) {
    typed_refuse(st);
    return none;
  }
  int k       = find_site(st, e);
  bool direct = k >= 0 && typed_direct_site(st, e, k);
  if (k < 0 || (!direct && (st->stmt_direct > 0 || (st->stmt_site >= 0 && st->stmt_site != k)))) {
    typed_refuse(st);
    return none;
  }
  if (!direct) st->stmt_site = k;
  typed_site* s = &st->sites[k];
  if (st->boxed_value && !s->mixed) {
    // R's value of any numeric kind, which a flag tells: next to no operand
    // does its kind follow from the code.
    s->mixed = true;
    s->lo    = TK_LGL;
    s->hi    = TK_DBL;
  }
  if (s->whole || (!s->any && never_scalar(call))) {
    typed_why(st, "a call whose value is not a number");
    typed_refuse(st);
    return none;
  }
  if (s->hi == TK_NONE) {
    if (st->emitting) typed_refuse(st);
    none.site = k;
    return none;
  }
  const char* check = s->any     ? "0"
                      : s->mixed ? text_printf("RC__tcallm(_r, &_sf[%d], &_bad)", k)
                      : s->hi == TK_DBL
                          ? text_printf("RC__tcalld(_r, %d, &_bad)", s->lo)
                          : text_printf("RC__tcalli(_r, %d, %d, &_bad)", s->lo, s->hi);
  typed_value v{s->hi, false, -1, "0", false, nullptr, nullptr};
  v.site   = k;
  bool all = site_reaches_frame(e);
  if (all) st->frame_sites = true;
  const char* after = all ? frame_check_text(st, call) : resident_text(st, call, true, false);
  // Not run once what R evaluates before it has gone back to R (_bad):
  // R then runs the whole statement, the call in its place.
  const char* r_path = text_printf(
      "RC__trng_put(&_rng_live); %s%sSEXP _r = Rf_eval(_site[%d], _rho); "
      "_cvis = R_Visible; SET_VECTOR_ELT(_cv, %d, _r); _ran[%d] = 1; %s_rv = %s;",
      typed_fields_stale(st), resident_text(st, call, false, all), k, k, k, after, check);
  v.text =
      direct ? typed_direct_text(st, e, k, typed_c_type(s->hi), r_path, check)
             : text_printf("({ %s _rv = 0; if (!_bad) { %s } _rv; })", typed_c_type(s->hi), r_path);
  typed_value h = typed_hoist(st, v);
  if (s->mixed) h.flag = text_printf("_sf[%d]", k);
  return h;
}

// A formal with a default is forced in this frame, by the function's own
// code, which may assign its locals or reach the frame as a call does; a
// caller's promise is evaluated where the caller wrote it.
//   if (!_bad && _s3 == 4) { RC__trng_put(&_rng_live); <bind>; SEXP _f = Rf_eval(_sym[3], _rho);
//     <check>; if (<not the signature's kind>) _bad = 1; else { <take>; _s3 = 3; }
//     if (_bad) _fz = 3; }
const char* typed_force(typed_state* st, int i) { return typed_force_or(st, i, "_bad = 1;"); }

const char* typed_force_or(typed_state* st, int i, const char* mismatch) {
  bool all = st->names[i].lazy;
  if (all) st->frame_sites = true;
  const char* after =
      all ? frame_check_text(st, R_NilValue) : resident_text(st, R_NilValue, true, false);
  return text_printf(
      "if (!_bad && _s%d == 4) { RC__trng_put(&_rng_live); %s%sSEXP _f = Rf_eval(_sym[%d], _rho); "
      "%s%s if (_bad) _fz = %d; }\n",
      i, typed_fields_stale(st), resident_text(st, R_NilValue, false, all), i, after,
      typed_formal_take(st, i, mismatch), i);
}

// A formal R holds (a list, no C variable) forced by typed code at its
// first read, as R forces it there: every typed local is bound around it
// and checked after, as around a call that may reach the frame.
const char* typed_force_held(typed_state* st, int i) {
  st->frame_sites = true;
  return text_printf("if (!_bad && RC__tunforced(_rho, _sym[%d])) { RC__trng_put(&_rng_live); "
                     "%s%s(void) Rf_eval(_sym[%d], _rho); %s}\n",
                     i, typed_fields_stale(st), resident_text(st, R_NilValue, false, true), i,
                     frame_check_text(st, R_NilValue));
}
