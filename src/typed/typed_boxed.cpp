// Statements typed code does not run itself, run by R inside typed code: R
// evaluates the statement's byte code in rho with the typed locals it names
// bound there, and each typed local it may assign is read back and checked
// against the local's kind; typed code goes on after it. A read-back of
// another kind, or a local R changed that it should not have, hands the
// rest of the function to R from after the statement (the statement is a
// site whose given value stands in its place), with rho holding every
// typed local as R left it. Locals only such statements assign have no
// kind and live in rho alone (boxed): R reads and writes them there.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Deepest nesting of a statement looked into.
constexpr int BOXED_MAX_DEPTH = 200;

// Beyond the names that reach the function's context, those that assign
// outside the frame or lock bindings a read-back would then write.
static const char* const REFUSED[] = {"<<-", "->>", "lockBinding", "unlockBinding",
                                      "lockEnvironment"};

// Calls that hand a function the frame may reach from (or keep rho, as a
// formula does): every typed local is bound and checked around them.
static const char* const REACHING[] = {"do.call", "lapply", "sapply",    "vapply",    "mapply",
                                       "Map",     "Reduce", "Filter",    "outer",     "apply",
                                       "tapply",  "~",      "Vectorize", "match.fun", ".kiln_r"};

static bool listed(SEXP sym, const char* const* table, int n) {
  const char* name = CHAR(PRINTNAME(sym));
  for (int k = 0; k < n; k++)
    if (!strcmp(table[k], name)) return true;
  return false;
}
#define LISTED(sym, table) listed(sym, table, (int)(sizeof table / sizeof table[0]))

// What a statement does to the typed names: which it names, which it may
// assign, whether R code in it may reach the frame.
struct boxed_scan {
  bool* named;
  bool* assigns;
  bool reaches;
  bool ok;
};

static void mark(typed_state* st, bool* flags, SEXP sym) {
  int i = typed_find(st, sym);
  if (i >= 0) flags[i] = true;
}

// The name `f(x, ...) <- v` assigns: the innermost first argument.
static SEXP target_root(SEXP target) {
  for (int d = 0; TYPEOF(target) == LANGSXP && d < BOXED_MAX_DEPTH; d++) target = CADR(target);
  if (TYPEOF(target) == STRSXP && XLENGTH(target) == 1 && STRING_ELT(target, 0) != NA_STRING)
    return Rf_installChar(STRING_ELT(target, 0));
  return TYPEOF(target) == SYMSXP ? target : R_NilValue;
}

static void scan(typed_state* st, SEXP e, int loops, int depth, boxed_scan* out) {
  if (!out->ok) return;
  if (depth > BOXED_MAX_DEPTH) {
    out->ok = false;
    return;
  }
  if (TYPEOF(e) == SYMSXP) {
    if (typed_context_name(e) || LISTED(e, REFUSED)) out->ok = false;
    if (LISTED(e, REACHING)) out->reaches = true;
    mark(st, out->named, e);
    return;
  }
  if (TYPEOF(e) == PROMSXP || TYPEOF(e) == BCODESXP) {
    out->ok = false;
    return;
  }
  if (TYPEOF(e) != LANGSXP) return;
  SEXP head = CAR(e);
  if (TYPEOF(head) == SYMSXP) {
    const char* f = CHAR(PRINTNAME(head));
    // A literal keeps rho as its environment: whatever it does later is
    // a frame reach; its own assignments are its frame's.
    if (!strcmp(f, "function")) {
      out->reaches = true;
      return;
    }
    if ((!strcmp(f, "break") || !strcmp(f, "next")) && loops == 0) {
      out->ok = false;
      return;
    }
    bool loop = !strcmp(f, "for") || !strcmp(f, "while") || !strcmp(f, "repeat");
    if (!strcmp(f, "for") && Rf_length(e) == 4) mark(st, out->assigns, CADR(e));
    if ((!strcmp(f, "<-") || !strcmp(f, "=")) && Rf_length(e) == 3) {
      SEXP root = target_root(CADR(e));
      if (root == R_NilValue) {
        out->ok = false;
        return;
      }
      mark(st, out->assigns, root);
      mark(st, out->named, root);
    }
    if (loop) loops++;
  }
  for (SEXP a = e; a != R_NilValue; a = CDR(a)) scan(st, CAR(a), loops, depth + 1, out);
}

static boxed_scan scan_statement(typed_state* st, SEXP s) {
  boxed_scan out;
  out.named   = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  out.assigns = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  memset(out.named, 0, (st->n_names + 1) * sizeof(bool));
  memset(out.assigns, 0, (st->n_names + 1) * sizeof(bool));
  out.reaches = false;
  out.ok      = true;
  scan(st, s, 0, 0, &out);
  if (!out.ok) return out;
  // Typed code reads back scalars and plain vectors of numbers and
  // vectors of strings; a matrix's dimensions or a string scalar's slot
  // it does not.
  for (int i = 0; i < st->n_names; i++) {
    typed_name* n = &st->names[i];
    if (out.assigns[i] && n->kind != TK_NONE && (n->mat || (n->kind == TK_STR && !n->vec)))
      out.ok = false;
  }
  return out;
}

bool typed_boxed_ok(typed_state* st, SEXP s) {
  if (st->hard || st->no_effects || typed_is_call(s, "return") || typed_is_call(s, "break") ||
      typed_is_call(s, "next"))
    return false;
  return scan_statement(st, s).ok;
}

static const char* letter(int kind) { return kind == TK_DBL ? "d" : kind == TK_STR ? "s" : "i"; }

static const char* data_of(int kind) {
  return kind == TK_DBL   ? "REAL"
         : kind == TK_INT ? "INTEGER"
         : kind == TK_STR ? "RC__tstrp"
                          : "LOGICAL";
}

// Binds typed local i in rho as typed code holds it.
static const char* put_text(typed_state* st, int i) {
  typed_name* n = &st->names[i];
  if (n->vec) return text_printf("RC__tputv(_rho, _sym[%d], _s%d, _x%d); ", i, i, i);
  if (n->mixed)
    return text_printf("RC__tputm(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, _t%d); ", i, i, i, i, i);
  return text_printf("RC__tput%s(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, %s); ", letter(n->kind), i,
                     i, i, i, typed_constructor_type(n->kind));
}

// Checks that R left typed local i as it was bound.
static const char* same_text(typed_state* st, int i) {
  typed_name* n = &st->names[i];
  int guard     = !n->formal || n->written ? 1 : 0;
  if (n->vec)
    return text_printf("RC__tsamev(_rho, _sym[%d], _s%d, _x%d, %d, &_o%d, &_bad, &_moved); ", i, i,
                       i, guard, i);
  if (n->mixed)
    return text_printf(
        "RC__tsamem(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, _t%d, %d, &_bad, &_moved); ", i, i, i, i,
        i, guard);
  return text_printf("RC__tsame%s(_rho, _sym[%d], &_bx[%d], _s%d, _v%d, %s, %d, &_bad, &_moved); ",
                     letter(n->kind), i, i, i, i, typed_constructor_type(n->kind), guard);
}

// Reads typed local i back from rho after R may have assigned it.
static const char* back_text(typed_state* st, int i) {
  typed_name* n    = &st->names[i];
  int guard        = !n->formal || n->written ? 1 : 0;
  const char* type = typed_constructor_type(n->kind);
  if (n->vec)
    return text_printf("{ SEXP _b = RC__tbackv(_rho, _sym[%d], _s%d, _x%d, %s, %d, &_bad); "
                       "if (_b != NULL) { REPROTECT(_x%d = _b, _pi%d); _p%d = %s(_b); "
                       "_n%d = XLENGTH(_b); _s%d = 1; _o%d = rc_refcnt(_b) <= 1; } "
                       "else if (_s%d == 1 && _o%d && rc_refcnt(_x%d) > 1) _o%d = 0; } ",
                       i, i, i, type, guard, i, i, i, data_of(n->kind), i, i, i, i, i, i, i);
  if (n->mixed)
    return text_printf("RC__tbackm(_rho, _sym[%d], &_bx[%d], &_s%d, &_v%d, &_t%d, %d, &_bad); ", i,
                       i, i, i, i, guard);
  if (n->kind == TK_DBL)
    return text_printf("RC__tbackd(_rho, _sym[%d], &_bx[%d], &_s%d, &_v%d, %d, &_bad); ", i, i, i,
                       i, guard);
  return text_printf("RC__tbacki(_rho, _sym[%d], &_bx[%d], &_s%d, &_v%d, %s, %d, &_bad); ", i, i, i,
                     i, type, guard);
}

//   _ran[k] = 0;
//   { RC__trng_put(&_rng_live); <bind>; SEXP _r = PROTECT(Rf_eval(_site[k], _rho));
//     _cvis = R_Visible; <read back, check>
//     if (_bad) { SET_VECTOR_ELT(_cv, k, _r); _ran[k] = 1; UNPROTECT(1); <bind the rest>;
//                 _moved = 2; <fallback> }
//     UNPROTECT(1); }
// The value is kept for the way back only: held by _cv too, a vector R
// just assigned would count as shared.
void typed_boxed_stmt(typed_state* st, SEXP s, int point, bool tail) {
  boxed_scan sc = scan_statement(st, s);
  int k         = typed_site_statement(st, s);
  if (k < 0) {
    typed_why(st, "too many calls of R code");
    return typed_give_up(st);
  }
  if (sc.reaches) st->frame_sites = true;
  if (!st->emitting) return;
  st->point_site[point]  = k;
  st->point_boxed[point] = true;
  st->site_boxed[k]      = true;
  const char *put = "", *after = "", *rest = "";
  // The weight of the statement in its loop (typed_boxed_worth): a
  // quarter under an if of the loop's body.
  st->point_weight[point] = st->loop_uncond ? 8 : 2;
  for (int i = 0; i < st->n_names; i++) {
    if (st->names[i].kind == TK_NONE) continue;
    bool bound = sc.reaches || sc.named[i];
    if (!bound) {
      rest = text_printf("%s%s", rest, put_text(st, i));
      continue;
    }
    st->point_weight[point] += st->loop_uncond ? 4 : 1;
    // R writes a vector in place when only its binding refers to it;
    // one typed code does not own may be held by another C variable too.
    if (sc.assigns[i] && st->names[i].vec)
      put = text_printf("%sif (_s%d == 1 && !_o%d) MARK_NOT_MUTABLE(_x%d); ", put, i, i, i);
    put   = text_printf("%s%s", put, put_text(st, i));
    after = text_printf("%s%s", after, sc.assigns[i] ? back_text(st, i) : same_text(st, i));
  }
  if (sc.reaches) after = text_printf("RC__tframe(_rho, &_bad, &_moved); %s_synced = 1; ", after);
  typed_emit(st, "_ran[%d] = 0;\n{ RC__trng_put(&_rng_live); %s%s\n", k, typed_fields_stale(st),
             put);
  typed_emit(st, "SEXP _r = PROTECT(Rf_eval(_site[%d], _rho)); _cvis = R_Visible;\n%s\n", k, after);
  typed_emit(st,
             "if (_bad) { SET_VECTOR_ELT(_cv, %d, _r); _ran[%d] = 1; UNPROTECT(1); %s_moved = 2; "
             "%s }\n",
             k, k, rest, typed_fallback(point));
  if (tail)
    typed_emit(st, "UNPROTECT(1); _ret = _r; _vis = _cvis; goto _done; }\n");
  else
    typed_emit(st, "UNPROTECT(1); }\n");
}

// A value typed code takes from R: a field, an element or the size of a
// value it does not hold (a list, a data frame, a local or formal that
// lives in rho only, a free variable), or an element of such a value's
// part (d$a[i], l[[i]][j]). R computes it from the expression's byte code,
// a call of R code whose value is checked as any other.
static bool sized(const char* f) {
  return !strcmp(f, "length") || !strcmp(f, "nrow") || !strcmp(f, "ncol") || !strcmp(f, "NROW") ||
         !strcmp(f, "NCOL");
}

static bool boxed_value(typed_state* st, SEXP e, int depth) {
  if (TYPEOF(e) != LANGSXP || TYPEOF(CAR(e)) != SYMSXP || Rf_length(e) < 2 ||
      depth > BOXED_MAX_DEPTH)
    return false;
  const char* f = CHAR(PRINTNAME(CAR(e)));
  bool access   = !strcmp(f, "[") || !strcmp(f, "[[");
  if (!strcmp(f, "$")) return Rf_length(e) == 3;
  if (!access && !(sized(f) && Rf_length(e) == 2)) return false;
  SEXP x = CADR(e);
  if (TYPEOF(x) == LANGSXP) return access && boxed_value(st, x, depth + 1);
  if (TYPEOF(x) != SYMSXP) return false;
  int i = typed_find(st, x);
  return i < 0 || st->names[i].kind == TK_NONE;
}

bool typed_boxed_value(typed_state* st, SEXP e) { return boxed_value(st, e, 0); }

// x[i] and x[[i]] of a local or formal R holds, i a typed local or a
// number: the index's C text, or nullptr when the element is left to R.
static bool ascii(const char* s) {
  for (; *s; s++)
    if ((unsigned char)*s > 127) return false;
  return true;
}

// The local or formal R holds that x names, directly or as x$name with
// an ASCII name (*field its C literal): its index, or -1.
static int fast_object(typed_state* st, SEXP x, const char** field) {
  *field = "NULL";
  if (typed_is_call_n(x, "$", 2)) {
    SEXP name = CADDR(x);
    if (TYPEOF(name) == STRSXP && XLENGTH(name) == 1)
      name = STRING_ELT(name, 0);
    else if (TYPEOF(name) == SYMSXP)
      name = PRINTNAME(name);
    else
      return -1;
    if (name == NA_STRING || !ascii(CHAR(name)) || CHAR(name)[0] == 0) return -1;
    *field = c_string_literal(name);
    x      = CADR(x);
  }
  if (TYPEOF(x) != SYMSXP) return -1;
  int i = typed_find(st, x);
  if (i < 0 || st->names[i].kind != TK_NONE || (!st->names[i].formal && !st->names[i].written))
    return -1;
  return i;
}

static const char* fast_index(typed_state* st, SEXP e) {
  if (!(typed_is_call_n(e, "[", 2) || typed_is_call_n(e, "[[", 2)) || TAG(CDDR(e)) != R_NilValue)
    return nullptr;
  const char* field;
  if (fast_object(st, CADR(e), &field) < 0) return nullptr;
  SEXP ix = CADDR(e);
  if ((TYPEOF(ix) == REALSXP || TYPEOF(ix) == INTSXP) && XLENGTH(ix) == 1 &&
      ATTRIB(ix) == R_NilValue)
    return TYPEOF(ix) == REALSXP          ? text_printf("%.17g", REAL(ix)[0])
           : INTEGER(ix)[0] == NA_INTEGER ? nullptr
                                          : text_printf("%d.0", INTEGER(ix)[0]);
  if (TYPEOF(ix) != SYMSXP) return nullptr;
  int i = typed_find(st, ix);
  if (i < 0 || st->names[i].vec || st->names[i].mixed || st->names[i].kind == TK_NONE ||
      st->names[i].kind == TK_STR || (st->names[i].formal && !st->assigned[i]))
    return nullptr;
  const char* v = text_printf("_v%d", i);
  if (st->names[i].kind != TK_DBL) v = text_printf("RC__tdbl(%s)", v);
  return text_printf("((_s%d & 1) ? %s : NA_REAL)", i, v);
}

typed_value typed_boxed_call(typed_state* st, SEXP e) {
  const char* ix  = fast_index(st, e);
  const char* pre = st->pre;
  st->boxed_value = true;
  typed_value v   = typed_r_call(st, e);
  st->boxed_value = false;
  if (v.site < 0) return v;
  st->site_boxed[v.site] = true;
  if (ix == nullptr || st->fail || v.flag == nullptr) return v;
  // The element read where R holds the vector or list, when that is a
  // plain one and the index a whole number within it; else R's value:
  //   double _h4 = ({ int _fast = 0; double _rv = RC__tboxelt(...); _fast ? _rv : <R's>; });
  const char* hoisted = st->pre + strlen(pre);
  const char* eq      = strchr(hoisted, '=');
  if (strncmp(hoisted, "double ", 7) != 0 || eq == nullptr) return v;
  const char* field;
  int x = fast_object(st, CADR(e), &field);
  if (strcmp(field, "NULL")) st->uses_fields = true;
  st->pre = text_printf(
      "%s%.*s= ({ int _fast = 0; double _fv = _bad ? 0 : RC__tboxelt(_rho, _sym[%d], %s, "
      "%s, %d, &_sf[%d], &_fast, %s); _fast ? _fv : %s",
      pre, (int)(eq - hoisted), hoisted, x, field, ix, typed_is_call(e, "[[") ? 1 : 0, v.site,
      strcmp(field, "NULL") ? "&_dfok" : "NULL", eq + 1);
  // The hoisted statement ends "...;\n": close the new braces before it.
  size_t n = strlen(st->pre);
  if (n >= 2 && st->pre[n - 1] == '\n' && st->pre[n - 2] == ';')
    st->pre = text_printf("%.*s; });\n", (int)(n - 2), st->pre);
  else
    st->pre = text_printf("%s%s", pre, hoisted); // not the shape written: R's value only
  return v;
}

// seq_along(x) counts R's length(x), read where x is bound (a formal's
// promise forced as R forces it); an object (a length method) or a name
// not bound in rho goes back to R at the loop:
//   _c2 = RC__tboxlen(_rho, _sym[1], &_bad); _f2 = 1; _st2 = 1;
const char* typed_boxed_length(typed_state* st, SEXP x, int j) {
  int i = typed_find(st, x);
  if (i < 0 || st->names[i].kind != TK_NONE || (st->names[i].formal && st->names[i].lazy))
    return nullptr;
  if (!st->names[i].formal && !st->names[i].written) return nullptr;
  return text_printf("%s_c%d = RC__tboxlen(_rho, _sym[%d], &_bad); _f%d = 1; _st%d = 1;",
                     typed_fields_stale(st), j, i, j, j);
}

// Calls whose value is an integer vector; any other sequence R computes is
// taken for doubles. The kind is checked when the loop starts: another
// hands the loop, its sequence given, to R.
static const char* const INTEGER_SEQUENCES[] = {"seq_len", "seq_along", "which", "order", ":",
                                                "sample",  "rank",      "match", "nchar"};

static int sequence_kind(typed_state* st, SEXP seq) {
  for (int d = 0; d < BOXED_MAX_DEPTH && TYPEOF(seq) == LANGSXP; d++) {
    if (TYPEOF(CAR(seq)) != SYMSXP) return TK_DBL;
    const char* f = CHAR(PRINTNAME(CAR(seq)));
    for (const char* g : INTEGER_SEQUENCES)
      if (!strcmp(f, g)) return TK_INT;
    // x[-1], rev(x), sort(x), unique(x), cumsum(x) keep the kind of x (a
    // logical one's sum is an integer).
    static const char* const KEEP[] = {"[",      "rev",    "sort",   "unique",
                                       "cumsum", "cummax", "cummin", ".kiln_r"};
    bool keeps                      = false;
    for (const char* g : KEEP) keeps = keeps || !strcmp(f, g);
    if (!keeps || CDR(seq) == R_NilValue) return TK_DBL;
    seq = CADR(seq);
  }
  int i = TYPEOF(seq) == SYMSXP ? typed_find(st, seq) : -1;
  if (i >= 0 && st->names[i].vec && (st->names[i].kind == TK_INT || st->names[i].kind == TK_LGL))
    return TK_INT;
  return TK_DBL;
}

//   int _h3 = <the call, its value in _cv>;
//   REPROTECT(_q2 = RC__tseqr(_ran[1] ? VECTOR_ELT(_cv, 1) : NULL, INTSXP, &_bad), _qi2);
//   _qp2 = (const int*) DATAPTR(_q2); _c2 = XLENGTH(_q2);
const char* typed_boxed_sequence(typed_state* st, SEXP seq, int j, int* kind) {
  if (TYPEOF(seq) != LANGSXP || typed_is_call(seq, "function")) return nullptr;
  typed_site_any(st, seq);
  typed_value v = typed_r_call(st, seq);
  if (st->fail || v.site < 0) return nullptr;
  st->site_boxed[v.site] = true;
  *kind                  = sequence_kind(st, seq);
  return text_printf(
      "REPROTECT(_q%d = RC__tseqr(_ran[%d] ? VECTOR_ELT(_cv, %d) : NULL, %s, &_bad), "
      "_qi%d); _qp%d = (const %s*) DATAPTR(_q%d); _c%d = XLENGTH(_q%d);",
      j, v.site, v.site, typed_constructor_type(*kind), j, j, typed_c_type(*kind), j, j, j);
}

// Whether point q lies inside the statement at point p (its path extends p's).
static bool inside(const typed_point* p, const typed_point* q) {
  if (q->depth <= p->depth) return false;
  return memcmp(p->path, q->path, p->depth * sizeof(int)) == 0;
}

static bool control_form(SEXP s) {
  return typed_is_call(s, "{") || typed_is_call(s, "if") || typed_is_call(s, "for") ||
         typed_is_call(s, "while") || typed_is_call(s, "repeat");
}

// A statement R runs inside a loop costs a pass more than R's byte code of
// it: the evaluator runs it, and each typed local it names is boxed and
// bound before it (a fresh scalar whenever typed code changed it) and read
// back or checked after it. A typed statement saves a pass less than that
// (R's byte code does scalar arithmetic without the evaluator too). So a
// statement R runs weighs two plus the locals bound around it, a quarter
// of that under an if of the loop's body (it may run on few passes), a
// typed statement one, and a loop whose statements R runs weigh as much as
// its typed ones is left to R's byte code or the native growth code
// (bench/gradual.R: row_store, the sir model's row written each pass after
// five scalar statements, ran 1.3x byte code's time typed; grow_vec 1.03x
// against 0.45x natively). Weights are kept in quarters (point_weight).
// Statements are counted in their innermost loop, each once (those inside
// a statement R runs, or inside one that hands the rest to R, are R's). A
// loop with a typed loop inside it is worth it whatever it runs through
// R: the inner loop repeats its typed statements many times a pass.
bool typed_boxed_worth(typed_state* st) {
  int n = st->n_points;
  if (n == 0) return true;
  int* typed  = (int*)R_alloc(st->n_loops + 1, sizeof(int));
  int* boxed  = (int*)R_alloc(st->n_loops + 1, sizeof(int));
  bool* inner = (bool*)R_alloc(st->n_loops + 1, sizeof(bool));
  memset(typed, 0, (st->n_loops + 1) * sizeof(int));
  memset(boxed, 0, (st->n_loops + 1) * sizeof(int));
  memset(inner, 0, (st->n_loops + 1) * sizeof(bool));
  bool any = false;
  for (int p = 0; p < n; p++) {
    const typed_point* pt = &st->points[p];
    if (pt->nloops == 0) continue;
    bool under_r = false;
    for (int b = 0; b < p && !under_r; b++)
      under_r = (st->point_boxed[b] || st->point_soft[b]) && inside(&st->points[b], pt);
    // A statement that hands the rest to R is neither: it ends the pass.
    if (under_r || st->point_soft[p]) continue;
    int loop = pt->loops[pt->nloops - 1];
    if (loop < 0 || loop > st->n_loops) continue;
    if (st->point_boxed[p]) {
      boxed[loop] += st->point_weight[p];
      any = true;
    } else if (!control_form(pt->node)) {
      typed[loop] += 4;
      for (int d = 0; d + 1 < pt->nloops; d++)
        if (pt->loops[d] >= 0 && pt->loops[d] <= st->n_loops) inner[pt->loops[d]] = true;
    }
  }
  if (!any) return true;
  for (int j = 0; j <= st->n_loops; j++)
    if (boxed[j] > 0 && !inner[j] && boxed[j] >= typed[j]) {
      typed_why(st, "most of a loop's work would run through R, where R's byte code is faster");
      return false;
    }
  return true;
}
