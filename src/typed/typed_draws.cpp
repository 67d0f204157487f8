// Draws of one number with arguments, made natively by typed code:
// rnorm(1, m, s), runif(1, a, b), rexp(1, r), rbinom(1, n, p), rpois(1, l),
// sample.int(n, 1) and sample(n, 1), named arguments matched as R matches
// them. The arguments are typed scalars computed in the order the function
// forces its formals; the draw itself is R's generator function
// (inst/include/rc_tdraws.h). A call that does not match one of these
// shapes stays a call of R code.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

constexpr int DRAW_MAX_FORMALS = 5;

struct draw_fn {
  const char* name;
  const char* formals[DRAW_MAX_FORMALS];  // in the order the function forces them
  const char* defaults[DRAW_MAX_FORMALS]; // C text of a default, nullptr when it has none
  int count;                              // the formal that must be the constant 1
  int nargs;                              // formals the runtime takes, after count
  int kind;                               // the kind of the value
  const char* runtime;
};

// The order of this table is the runtime's (RC__tdraw_names).
static const draw_fn DRAW_FNS[] = {
    {"runif", {"n", "min", "max"}, {nullptr, "0.0", "1.0"}, 0, 2, TK_DBL, "RC__tdunif"},
    {"rnorm", {"n", "mean", "sd"}, {nullptr, "0.0", "1.0"}, 0, 2, TK_DBL, "RC__tdnorm"},
    {"rexp", {"n", "rate"}, {nullptr, "1.0"}, 0, 1, TK_DBL, "RC__tdexp"},
    {"rbinom", {"n", "size", "prob"}, {nullptr, nullptr, nullptr}, 0, 2, TK_INT, "RC__tdbinom"},
    {"rpois", {"n", "lambda"}, {nullptr, nullptr}, 0, 1, TK_INT, "RC__tdpois"},
    // sample.int forces n (its stopifnot and useHash), then replace and
    // prob, then size; size is the constant 1, replace a logical constant.
    {"sample.int",
     {"n", "size", "replace", "prob", "useHash"},
     {nullptr, nullptr, nullptr, nullptr, nullptr},
     1,
     1,
     TK_INT,
     "RC__tdindex"},
    {"sample", {"x", "size", "replace", "prob"}, {nullptr, nullptr}, 1, 1, TK_INT, "RC__tdindex"},
};
constexpr int N_DRAW_FNS = sizeof(DRAW_FNS) / sizeof(DRAW_FNS[0]);

static int n_formals(const draw_fn* f) {
  int n = 0;
  while (n < DRAW_MAX_FORMALS && f->formals[n] != nullptr) n++;
  return n;
}

static const draw_fn* draw_fn_of(SEXP e, int* index) {
  if (TYPEOF(e) != LANGSXP || TYPEOF(CAR(e)) != SYMSXP) return nullptr;
  const char* name = CHAR(PRINTNAME(CAR(e)));
  for (int k = 0; k < N_DRAW_FNS; k++)
    if (!strcmp(DRAW_FNS[k].name, name)) {
      *index = k;
      return &DRAW_FNS[k];
    }
  return nullptr;
}

// R's matching of the call's arguments to f's formals (none of them is
// `...`): exact names, then unique partial names, then positions. False
// where R would stop (an unused or twice-matched argument) or an argument
// is empty: the call is then R's, which says so.
static bool match_args(const draw_fn* f, SEXP e, SEXP* out) {
  int nf = n_formals(f);
  for (int k = 0; k < nf; k++) out[k] = nullptr;
  int na = Rf_length(e) - 1;
  if (na > nf) return false;
  SEXP args[DRAW_MAX_FORMALS];
  bool used[DRAW_MAX_FORMALS] = {false};
  int i                       = 0;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a), i++) {
    if (CAR(a) == R_MissingArg) return false;
    args[i] = a;
  }
  for (int pass = 0; pass < 2; pass++)
    for (i = 0; i < na; i++) {
      SEXP tag = TAG(args[i]);
      if (used[i] || tag == R_NilValue) continue;
      const char* t = CHAR(PRINTNAME(tag));
      size_t len    = strlen(t);
      int hit       = -1;
      for (int k = 0; k < nf; k++) {
        bool same = pass == 0 ? !strcmp(t, f->formals[k]) : !strncmp(t, f->formals[k], len);
        if (!same) continue;
        if (out[k] != nullptr || hit >= 0) {
          if (pass == 0 || hit >= 0) return false;
          continue;
        }
        hit = k;
      }
      if (hit < 0) {
        if (pass == 1 || len == 0) return false;
        continue;
      }
      out[hit] = CAR(args[i]);
      used[i]  = true;
    }
  int k = 0;
  for (i = 0; i < na; i++) {
    if (used[i]) continue;
    if (TAG(args[i]) != R_NilValue) return false;
    while (k < nf && out[k] != nullptr) k++;
    if (k == nf) return false;
    out[k] = CAR(args[i]);
  }
  return true;
}

static bool is_one(SEXP v) {
  if (v == nullptr || !Rf_isVectorAtomic(v) || XLENGTH(v) != 1 || ATTRIB(v) != R_NilValue)
    return false;
  if (TYPEOF(v) == REALSXP) return REAL(v)[0] == 1.0;
  return TYPEOF(v) == INTSXP && INTEGER(v)[0] == 1;
}

// sample.int's and sample's replace and prob: absent, a logical constant
// (either draws one index alike) and NULL; no useHash.
static bool plain_sample_args(const draw_fn* f, SEXP* args) {
  if (f->count != 1) return true;
  SEXP replace = args[2], prob = args[3];
  if (replace != nullptr && (TYPEOF(replace) != LGLSXP || XLENGTH(replace) != 1 ||
                             ATTRIB(replace) != R_NilValue || LOGICAL(replace)[0] == NA_LOGICAL))
    return false;
  if (prob != nullptr && prob != R_NilValue) return false;
  return n_formals(f) < 5 || args[4] == nullptr;
}

// Whether e calls R code or draws: a draw with such an argument is a call
// of R code as a whole, whose value R's rest would be given.
static bool has_effect_call(SEXP e, int depth) {
  if (TYPEOF(e) != LANGSXP) return false;
  if (depth > TYPED_MAX_DEPTH || typed_is_r_call(e) || typed_is_draw(e)) return true;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (has_effect_call(CAR(a), depth + 1)) return true;
  return false;
}

static bool draw_shape(SEXP e, const draw_fn** fn, int* index, SEXP* args) {
  const draw_fn* f = draw_fn_of(e, index);
  if (f == nullptr || !match_args(f, e, args) || !is_one(args[f->count])) return false;
  if (!plain_sample_args(f, args)) return false;
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (has_effect_call(CAR(a), 0)) return false;
  // The formals the runtime takes follow count, in order (sample's
  // population comes first: its count is the second formal).
  int first = f->count == 0 ? 1 : 0;
  for (int k = first; k < first + f->nargs; k++)
    if (args[k] == nullptr && f->defaults[k] == nullptr) return false;
  *fn = f;
  return true;
}

bool typed_is_draw_call(SEXP e) {
  const draw_fn* f;
  int index;
  SEXP args[DRAW_MAX_FORMALS];
  return draw_shape(e, &f, &index, args);
}

// An argument as the double R's function takes, or nullptr (refused).
static const char* draw_arg(typed_state* st, const draw_fn* f, SEXP arg, bool* unknown) {
  typed_value a = typed_expr(st, arg);
  typed_site_hint(st, a, TK_LGL, TK_DBL);
  if (a.kind == TK_NONE) {
    *unknown = true;
    return "0";
  }
  // sample(x, 1) is sample.int(x, 1) for a number only: a logical x is
  // x[sample.int(1, 1)].
  bool number_only = !strcmp(f->name, "sample");
  if (a.vec || a.kind == TK_STR || (number_only && (a.kind == TK_LGL || a.flag != nullptr))) {
    typed_refuse(st);
    return nullptr;
  }
  return typed_convert(a, TK_DBL);
}

//   if (!_bad) { _dv4 = _rng_ok ? RC__tdnorm(&_rng_live, _h1, RC__tdbl(_v2)) : R_NaN;
//     if (ISNAN(_dv4)) _bad = 1; else { _dr4 = 1; } }
// an integer draw beyond INT_MAX (a double in R) also sets _bad, made.
typed_value typed_draw_call(typed_state* st, SEXP e) { return typed_draw_call_at(st, e, e); }

// Whether every argument of the call is a name or a constant.
static bool plain_arguments(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TYPEOF(CAR(a)) == LANGSXP) return false;
  return true;
}

// .kiln_r(draw): the lowering leaves a call to R whose named arguments R
// would force in another order than written; the draw forces them in its
// function's order itself, so one of names and constants is still drawn
// here.
bool typed_is_draw_left_to_r(SEXP e) {
  return typed_is_call_n(e, ".kiln_r", 1) && TYPEOF(CADR(e)) == LANGSXP &&
         typed_is_draw_call(CADR(e)) && plain_arguments(CADR(e));
}

// The draw e, standing at node in its statement (e itself, or the call
// that hands it to R), which the way back gives its value.
typed_value typed_draw_call_at(typed_state* st, SEXP e, SEXP node) {
  typed_value none{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  const draw_fn* f;
  int index;
  SEXP args[DRAW_MAX_FORMALS];
  draw_shape(e, &f, &index, args);
  int d = typed_find_draw(st, node);
  // A draw inside another's arguments, or a call of R code there, would be
  // given to R's rest inside a call given as a whole.
  if (d < 0 || st->no_effects || st->in_draw) {
    typed_refuse(st);
    return none;
  }
  st->draw_kind[d] = f->kind;
  int site_before  = st->stmt_site;
  st->in_draw      = true;
  int first        = f->count == 0 ? 1 : 0;
  const char* texts[DRAW_MAX_FORMALS];
  bool unknown = false;
  for (int k = first; k < first + f->nargs; k++) {
    const char* mark = st->pre;
    if (args[k] == nullptr) {
      texts[k] = f->defaults[k];
      continue;
    }
    texts[k] = draw_arg(st, f, args[k], &unknown);
    if (texts[k] == nullptr) break;
    // What an earlier argument reads is read before a later one's effects.
    for (int j = first; j < k && st->emitting && mark != nullptr && st->pre != nullptr; j++) {
      if (args[j] == nullptr || strlen(st->pre) == strlen(mark)) continue;
      typed_value h{TK_DBL, false, -1, texts[j], false, nullptr, nullptr};
      texts[j] = typed_hoist_before(st, h, mark).text;
    }
  }
  st->in_draw = false;
  if (st->fail) return none;
  if (st->stmt_site != site_before) {
    typed_refuse(st);
    return none;
  }
  if (unknown) return none;
  st->draw_mask |= 1 << index;
  if (st->emitting) st->draw_point[d] = st->cur_point;
  const char* call = text_printf("%s(&_rng_live", f->runtime);
  for (int k = first; k < first + f->nargs; k++) call = text_printf("%s, %s", call, texts[k]);
  st->resets = text_printf("%s_dr%d = 0; ", st->resets, d);
  st->pre    = text_printf("%sif (!_bad) { _dv%d = _rng_ok ? %s) : R_NaN; if (ISNAN(_dv%d)) _bad = "
                              "1; else { _dr%d = 1;%s } }\n",
                           st->pre, d, call, d, d,
                        f->kind == TK_INT ? text_printf(" if (_dv%d > INT_MAX) _bad = 1;", d) : "");
  typed_value v{f->kind, false, -1, "", false, nullptr, nullptr};
  v.text = f->kind == TK_INT ? text_printf("((int) _dv%d)", d) : text_printf("_dv%d", d);
  return v;
}
