// The .Call entry kiln_typed_translate: a lowered body and a signature of
// its formals to the C unit of a typed version and the paths of its
// statements, or NULL when the body is not in the typed subset.
#include "typed/typed_state.h"
#include <cstring>

// A formal's code in a signature: its kind, plus SIG_VECTOR for a vector,
// and SIG_MATRIX besides for a matrix. A character formal has no kind bits:
// SIG_STRING alone is a string scalar, with SIG_VECTOR a character vector.
constexpr int SIG_VECTOR = 4;
constexpr int SIG_MATRIX = 8;
constexpr int SIG_STRING = 8;

static bool string_code(int code) {
  return code == SIG_STRING || code == (SIG_STRING | SIG_VECTOR);
}

// A list or NULL: the formal has no kind; R reads it in rho.
constexpr int SIG_BOXED = SIG_VECTOR;

static void check_arguments(SEXP params, SEXP env, SEXP signature, SEXP lazy) {
  if (TYPEOF(params) != STRSXP || TYPEOF(env) != STRSXP)
    Rf_error("kiln: typed translation needs the formals and frame names as character vectors");
  if (TYPEOF(lazy) != LGLSXP || XLENGTH(lazy) != XLENGTH(params))
    Rf_error("kiln: typed translation needs one logical per formal for its default");
  if (TYPEOF(signature) != INTSXP || XLENGTH(signature) != XLENGTH(params))
    Rf_error("kiln: a signature needs one integer code per formal");
  for (R_xlen_t i = 0; i < XLENGTH(signature); i++) {
    int code = INTEGER(signature)[i], kind = code & 3;
    if (!string_code(code) && code != SIG_BOXED &&
        (code == NA_INTEGER || kind == TK_NONE || (code & ~(SIG_MATRIX | SIG_VECTOR | 3)) != 0 ||
         ((code & SIG_MATRIX) && !(code & SIG_VECTOR))))
      Rf_error("kiln: invalid signature code %d", code);
    if (STRING_ELT(params, i) == NA_STRING) Rf_error("kiln: a formal's name is NA");
  }
}

static void add_formals(typed_state* st, SEXP params, SEXP signature, SEXP lazy) {
  for (R_xlen_t i = 0; i < XLENGTH(params); i++) {
    int k = typed_add(st, Rf_installChar(STRING_ELT(params, i)));
    if (k < 0) return;
    typed_name* n  = &st->names[k];
    int code       = INTEGER(signature)[i];
    bool str       = string_code(code);
    n->formal      = true;
    n->kind        = str ? TK_STR : code & 3;
    n->formal_kind = n->kind;
    n->lazy        = LOGICAL(lazy)[i] == TRUE;
    n->vec         = code != SIG_BOXED && (code & SIG_VECTOR) != 0;
    n->mat         = !str && (code & SIG_MATRIX) != 0;
    // lazy is TRUE for a default, forced in this frame, and NA for a
    // caller's promise that may run code, forced at its first read by a
    // version that forces no formal sooner.
    if (LOGICAL(lazy)[i] == NA_LOGICAL) st->deferred_formals = true;
  }
  st->n_formals = st->n_names;
}

static void start_pass(typed_state* st, bool emitting) {
  st->emitting    = emitting;
  st->changed     = false;
  st->depth       = 0;
  st->n_temps     = 0;
  st->n_flags     = 0;
  st->path_len    = 0;
  st->loop_depth  = 0;
  st->n_loops     = 0;
  st->n_points    = 0;
  st->typed_loops = 0;
  st->n_fused     = 0;
  st->n_str_temps = 0;
  st->n_reads     = 0;
  st->loop_uncond = false;
  st->stmt_site   = -1;
  st->loop_head   = false;
  st->pre         = "";
  st->resets      = "";
  st->cond        = 0;
  st->no_effects  = false;
  st->cur_point   = 0;
  // A formal counts as assigned once its promise is forced.
  for (int i = 0; i < st->n_names; i++)
    st->assigned[i] = emitting && st->eager_formals && st->names[i].formal && !st->names[i].lazy;
}

// Kinds are learnt by walking the body until no name learns a new one; a
// name that would need two kinds ends it.
// Calls of R code that nothing around them gave a kind then take their
// default one, and the walks go on.
static void infer(typed_state* st, SEXP body) {
  for (int pass = 0; pass < TYPED_MAX_PASSES; pass++) {
    start_pass(st, false);
    typed_stmt(st, body, true);
    if (st->fail) return;
    if (!st->changed && !typed_sites_default(st)) return;
  }
  typed_give_up(st);
}

static bool slices_unwritten(typed_state* st) {
  for (int i = 0; i < st->n_names; i++)
    if (st->names[i].slice_walked && st->names[i].written) return false;
  return true;
}

static SEXP point_paths(typed_state* st) {
  SEXP paths = PROTECT(Rf_allocVector(VECSXP, st->n_points));
  for (int p = 0; p < st->n_points; p++) {
    typed_point* pt = &st->points[p];
    SEXP path       = Rf_allocVector(INTSXP, pt->depth);
    SET_VECTOR_ELT(paths, p, path);
    if (pt->depth > 0) memcpy(INTEGER(path), pt->path, pt->depth * sizeof(int));
  }
  UNPROTECT(1);
  return paths;
}

// The calls of R code, by site: what the unit evaluates in rho.
static SEXP site_calls(typed_state* st) {
  SEXP calls = PROTECT(Rf_allocVector(VECSXP, st->n_sites));
  for (int k = 0; k < st->n_sites; k++) SET_VECTOR_ELT(calls, k, st->sites[k].node);
  UNPROTECT(1);
  return calls;
}

// Which sites are statements R runs as a whole: the driver compiles each.
static SEXP boxed_sites(typed_state* st) {
  SEXP out = PROTECT(Rf_allocVector(LGLSXP, st->n_sites));
  for (int k = 0; k < st->n_sites; k++) LOGICAL(out)[k] = st->site_boxed[k];
  UNPROTECT(1);
  return out;
}

// The formals and locals of the body, which R's compiler must not take
// for base functions when it compiles those statements.
static SEXP name_table(typed_state* st) {
  SEXP out = PROTECT(Rf_allocVector(STRSXP, st->n_names));
  for (int i = 0; i < st->n_names; i++) SET_STRING_ELT(out, i, PRINTNAME(st->names[i].sym));
  UNPROTECT(1);
  return out;
}

// The statements that assign compiled literals, by index: the unit's _lit.
static SEXP literal_statements(typed_state* st) {
  SEXP out = PROTECT(Rf_allocVector(VECSXP, st->n_literals));
  for (int k = 0; k < st->n_literals; k++) SET_VECTOR_ELT(out, k, st->literals[k]);
  UNPROTECT(1);
  return out;
}

// The indices (as e[[i]], from 2 for a call's first argument) from root
// down to node, into path; false when node is not within depth levels.
static bool node_path(SEXP root, SEXP node, int* path, int* len, int depth) {
  if (root == node) return true;
  if (TYPEOF(root) != LANGSXP || *len == depth) return false;
  int index = 1;
  for (SEXP a = root; a != R_NilValue; a = CDR(a), index++) {
    path[(*len)++] = index;
    if (node_path(CAR(a), node, path, len, depth)) return true;
    (*len)--;
  }
  return false;
}

// Where each operand kept for the way back stands in its statement (see
// typed_read): a path, NULL where it is not found, or for a name the name
// itself, which is one object wherever it is written (typed_given finds
// the places).
static SEXP read_paths(typed_state* st) {
  SEXP paths = PROTECT(Rf_allocVector(VECSXP, st->n_reads));
  int path[TYPED_MAX_DEPTH + 1];
  for (int r = 0; r < st->n_reads; r++) {
    int len = 0;
    if (TYPEOF(st->reads[r].node) == SYMSXP) {
      SET_VECTOR_ELT(paths, r, st->reads[r].node);
      continue;
    }
    if (!node_path(st->points[st->reads[r].point].node, st->reads[r].node, path, &len,
                   TYPED_MAX_DEPTH))
      continue;
    SEXP v = Rf_allocVector(INTSXP, len);
    SET_VECTOR_ELT(paths, r, v);
    if (len > 0) memcpy(INTEGER(v), path, len * sizeof(int));
  }
  UNPROTECT(1);
  return paths;
}

// Where each effect stands in its statement, for the way back that puts
// its value there: a path, or NULL for an effect no statement makes.
static SEXP effect_paths(typed_state* st, bool draws) {
  int n      = draws ? st->n_draws : st->n_sites;
  SEXP paths = PROTECT(Rf_allocVector(VECSXP, n));
  int path[TYPED_MAX_DEPTH + 1];
  for (int k = 0; k < n; k++) {
    int point = -1;
    if (draws) point = st->draw_point[k];
    for (int p = 0; !draws && p < st->n_points; p++)
      if (st->point_site[p] == k) point = p;
    int len = 0;
    if (point < 0 || !node_path(st->points[point].node, draws ? st->draws[k] : st->sites[k].node,
                                path, &len, TYPED_MAX_DEPTH))
      continue;
    SEXP v = Rf_allocVector(INTSXP, len);
    SET_VECTOR_ELT(paths, k, v);
    if (len > 0) memcpy(INTEGER(v), path, len * sizeof(int));
  }
  UNPROTECT(1);
  return paths;
}

static void emit(typed_state* st, SEXP body) {
  start_pass(st, true);
  memset(st->point_boxed, 0, sizeof st->point_boxed);
  memset(st->point_soft, 0, sizeof st->point_soft);
  st->body_head = st->body = chunk_new_document();
  typed_new_point(st); // point 0: the whole body, before anything ran
  st->point_site[0] = -1;
  typed_stmt(st, body, true);
}

typed_state* typed_run(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy) {
  typed_state* st = (typed_state*)R_alloc(1, sizeof(typed_state));
  memset(st, 0, sizeof(typed_state));
  if (XLENGTH(params) > TYPED_MAX_FORMALS) {
    typed_why(st, "more formals than a typed version takes");
    typed_give_up(st);
    return st;
  }
  add_formals(st, params, signature, lazy);
  typed_collect_locals(st, body);
  if (st->fail) return st;
  typed_mark_indexed(st, body);
  typed_mark_field_holders(st, body);
  typed_mark_residents(st, env);
  st->assigned = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  st->nulled   = (int*)R_alloc(st->n_names + 1, sizeof(int));
  memset(st->nulled, 0, (st->n_names + 1) * sizeof(int));
  infer(st, body);
  if (st->fail) return st;
  if (!slices_unwritten(st)) {
    typed_why(st, "a vector a for loop walks a slice of is also written");
    typed_give_up(st);
    return st;
  }
  st->eager_formals = st->n_sites == 0 && !st->deferred_formals;
  emit(st, body);
  // A statement first run through R while writing (it reads a boxed
  // local) is R code before a formal's first read: write again, forcing
  // formals at their first reads.
  if (!st->fail && st->eager_formals && st->n_sites > 0) {
    st->eager_formals = false;
    emit(st, body);
  }
  if (!st->fail && !typed_boxed_worth(st)) st->fail = true;
  st->direct_entry = !st->fail && typed_direct_entry_ok(st);
  // Typed code pays for itself in loops and in vector expressions computed
  // in one loop; without either the generic code runs, unless the version
  // runs no R code, which callers then call directly.
  if (!st->fail && st->typed_loops == 0 && st->n_fused == 0 && !st->direct_entry) {
    typed_why(st, "no loop or vector expression runs typed, so the generic code runs");
    st->fail = true;
  }
  return st;
}

extern "C" SEXP kiln_typed_translate(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy) {
  check_arguments(params, env, signature, lazy);
  typed_state* st = typed_run(body, params, env, signature, lazy);
  if (st->fail) return R_NilValue;
  SEXP result = PROTECT(Rf_allocVector(VECSXP, 11));
  SET_VECTOR_ELT(result, 0, Rf_mkString(typed_unit_text(st)));
  SET_VECTOR_ELT(result, 1, point_paths(st));
  SET_VECTOR_ELT(result, 2, site_calls(st));
  SET_VECTOR_ELT(result, 3, literal_statements(st));
  SET_VECTOR_ELT(result, 4, effect_paths(st, false));
  SET_VECTOR_ELT(result, 5, effect_paths(st, true));
  SET_VECTOR_ELT(result, 6, read_paths(st));
  SET_VECTOR_ELT(result, 7, boxed_sites(st));
  SET_VECTOR_ELT(result, 8, name_table(st));
  SET_VECTOR_ELT(result, 9, Rf_ScalarLogical(st->direct_entry));
  // Typed only for direct calls: no loop or vector expression runs typed.
  SET_VECTOR_ELT(result, 10, Rf_ScalarLogical(st->typed_loops == 0 && st->n_fused == 0));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, 11));
  SET_STRING_ELT(names, 0, Rf_mkChar("code"));
  SET_STRING_ELT(names, 1, Rf_mkChar("points"));
  SET_STRING_ELT(names, 2, Rf_mkChar("sites"));
  SET_STRING_ELT(names, 3, Rf_mkChar("literals"));
  SET_STRING_ELT(names, 4, Rf_mkChar("site_paths"));
  SET_STRING_ELT(names, 5, Rf_mkChar("draw_paths"));
  SET_STRING_ELT(names, 6, Rf_mkChar("read_paths"));
  SET_STRING_ELT(names, 7, Rf_mkChar("boxed"));
  SET_STRING_ELT(names, 8, Rf_mkChar("names"));
  SET_STRING_ELT(names, 9, Rf_mkChar("direct"));
  SET_STRING_ELT(names, 10, Rf_mkChar("direct_only"));
  Rf_setAttrib(result, R_NamesSymbol, names);
  UNPROTECT(2);
  return result;
}

// For explain(): whether the body is typed for the signature; if so, each
// point's path, its site (-1 for none) and whether it always goes back to
// R; if not, the path of the statement where the translation failed and
// the reason, where one is known ("" otherwise).
extern "C" SEXP kiln_typed_explain(SEXP body, SEXP params, SEXP env, SEXP signature, SEXP lazy) {
  check_arguments(params, env, signature, lazy);
  typed_state* st      = typed_run(body, params, env, signature, lazy);
  bool typed           = !st->fail;
  const char* fields[] = {"typed",    "points", "point_sites", "point_soft",
                          "why_path", "why",    "sites",       "point_boxed"};
  SEXP result          = PROTECT(Rf_allocVector(VECSXP, 8));
  SEXP names           = PROTECT(Rf_allocVector(STRSXP, 8));
  for (int i = 0; i < 8; i++) SET_STRING_ELT(names, i, Rf_mkChar(fields[i]));
  Rf_setAttrib(result, R_NamesSymbol, names);
  SET_VECTOR_ELT(result, 0, Rf_ScalarLogical(typed));
  int n = typed ? st->n_points : 0;
  SET_VECTOR_ELT(result, 1, typed ? point_paths(st) : Rf_allocVector(VECSXP, 0));
  SEXP sites = Rf_allocVector(INTSXP, n);
  SET_VECTOR_ELT(result, 2, sites);
  SEXP soft = Rf_allocVector(LGLSXP, n);
  SET_VECTOR_ELT(result, 3, soft);
  SEXP boxed = Rf_allocVector(LGLSXP, n);
  SET_VECTOR_ELT(result, 7, boxed);
  for (int p = 0; p < n; p++) {
    INTEGER(sites)[p] = st->point_site[p];
    LOGICAL(soft)[p]  = st->point_soft[p];
    LOGICAL(boxed)[p] = st->point_boxed[p];
  }
  int len   = st->why_set && !typed ? st->why_len : 0;
  SEXP path = Rf_allocVector(INTSXP, len);
  SET_VECTOR_ELT(result, 4, path);
  if (len > 0) memcpy(INTEGER(path), st->why_path, len * sizeof(int));
  SET_VECTOR_ELT(result, 5, Rf_mkString(!typed && st->why != nullptr ? st->why : ""));
  SET_VECTOR_ELT(result, 6, typed ? site_calls(st) : Rf_allocVector(VECSXP, 0));
  UNPROTECT(2);
  return result;
}
