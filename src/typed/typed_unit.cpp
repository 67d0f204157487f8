// The C unit of a typed version: the names' C variables, the formals read
// from the call's frame, the statements, and the way back to R that binds
// the typed locals in the frame and lets R run the rest.
#include "core/text_format.h"
#include "typed/typed_state.h"

static text_chunk* put(text_chunk* at, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
static text_chunk* put(text_chunk* at, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const char* text = text_vprintf(format, args);
  va_end(args);
  return chunk_append(at, text);
}

//   if (_strv == NULL) { _strv = Rf_allocVector(STRSXP, 2); R_PreserveObject(_strv); }
//   SET_STRING_ELT(_strv, 0, Rf_mkChar("a")); _strk[0] = STRING_ELT(_strv, 0); ...
static text_chunk* string_constants(typed_state* st, text_chunk* at) {
  if (st->n_str_consts == 0) return at;
  at = put(
      at, "  if (_strv == NULL) { _strv = Rf_allocVector(STRSXP, %d); R_PreserveObject(_strv); }\n",
      st->n_str_consts);
  for (int k = 0; k < st->n_str_consts; k++)
    at = put(at, "  SET_STRING_ELT(_strv, %d, Rf_mkChar(%s)); _strk[%d] = STRING_ELT(_strv, %d);\n",
             k, c_string_literal(st->str_consts[k]), k, k);
  return at;
}

// A unit whose function a direct call may enter, or that makes direct
// calls: its function takes the direct arguments and depth.
static bool direct_unit(typed_state* st) { return st->direct_sites || st->direct_entry; }

//   static SEXP _sym[3];
//   SEXP kiln_typed_setup(SEXP info) { ...; _sym[0] = Rf_install("x"); ... }
static text_chunk* prelude(typed_state* st, text_chunk* at) {
  if (typed_inline_slots(st) > 0) at = put(at, "#define RC__TINLINE_UNIT 1\n");
  at =
      put(at, "#include \"basis.c\"\n#include \"typed/rc_alloc.h\"\n#include \"typed/rc_typed.h\"\n"
              "#include \"typed/rc_tstring.h\"\n#include \"typed/rc_tdraws.h\"\n"
              "#include \"typed/rc_tnarm.h\"\n#include \"typed/rc_tgrowth.h\"\n"
              "#include \"typed/rc_boxed.h\"\n"
              "#include \"typed/rc_fused.h\"\n");
  if (typed_fields_used(st)) at = put(at, "#include \"typed/rc_tfields.h\"\n");
  at = put(at, direct_unit(st) ? "#include \"typed/rc_tdirect.h\"\n\n" : "\n");
  at = put(at, "static SEXP kiln_typed_info = NULL; /* list(body, points, sites, code, literals, "
               "rests, counts, site_paths, draw_paths) for the way back */\n");
  at = put(at, "static SEXP _sym[%d];\nstatic int kiln_typed_vis = 1;\n", st->n_names + 1);
  at = put(at, "static SEXP _site[%d]; /* the calls of R code, in info */\n", st->n_sites + 1);
  if (st->n_literals > 0)
    at = put(at, "static SEXP _lit[%d]; /* the compiled function literals, in info */\n",
             st->n_literals);
  at = put(at, "static SEXP _rng_fn[2]; /* runif and rnorm of stats */\n");
  at = chunk_append(at, typed_fields_statics(st));
  if (st->direct_sites) at = chunk_append(at, typed_direct_statics(st));
  if (st->draw_mask)
    at = put(at,
             "static SEXP _draw_fn[RC__TDRAW_COUNT]; /* the functions drawn with arguments */\n");
  if (st->n_str_consts > 0)
    at = put(at,
             "static SEXP _strk[%d]; /* the string constants, kept in _strv */\n"
             "static SEXP _strv = NULL;\n",
             st->n_str_consts);
  at = put(at, "\n");
  at = put(
      at,
      "SEXP kiln_typed_setup(SEXP sites, SEXP info) {\n  (void) sites;\n  R_PreserveObject(info);\n"
      "  if (kiln_typed_info != NULL) R_ReleaseObject(kiln_typed_info);\n"
      "  kiln_typed_info = info;\n");
  for (int i = 0; i < st->n_names; i++)
    at =
        put(at, "  _sym[%d] = Rf_install(%s);\n", i, c_string_literal(PRINTNAME(st->names[i].sym)));
  if (st->uses_rng)
    at = put(
        at, "  _rng_fn[0] = RC__tstats_fn(\"runif\");\n  _rng_fn[1] = RC__tstats_fn(\"rnorm\");\n");
  if (st->draw_mask) at = put(at, "  RC__tdraws_setup(_draw_fn, %d);\n", st->draw_mask);
  for (int k = 0; k < st->n_sites; k++)
    at = put(at, "  _site[%d] = VECTOR_ELT(VECTOR_ELT(info, 3), %d);\n", k, k);
  for (int k = 0; k < st->n_literals; k++)
    at = put(at, "  _lit[%d] = VECTOR_ELT(VECTOR_ELT(info, 4), %d);\n", k, k);
  at = string_constants(st, at);
  at = chunk_append(at, typed_fields_setup(st));
  if (st->direct_sites) at = chunk_append(at, typed_direct_setup(st));
  at = put(
      at, "  return R_NilValue;\n}\n\nint kiln_typed_visible(void) { return kiln_typed_vis; }\n\n");
  return at;
}

static const char* c_type(int kind) { return typed_c_type(kind); }
static const char* c_sexptype(int kind) { return typed_constructor_type(kind); }
// A formal's data, read only: the typed code copies a formal before its
// first write, and R's writable accessors would change what the caller
// holds (a wrapper such as sort() makes copies what it wraps).
static const char* c_data(int kind) {
  return kind == TK_DBL   ? "(double*)REAL_RO"
         : kind == TK_INT ? "(int*)INTEGER_RO"
         : kind == TK_STR ? "RC__tstrp"
                          : "(int*)LOGICAL_RO";
}

static const char* c_elt(int kind) {
  return kind == TK_DBL   ? "REAL_ELT"
         : kind == TK_INT ? "INTEGER_ELT"
         : kind == TK_STR ? "STRING_ELT"
                          : "LOGICAL_ELT";
}

// The objects the function keeps protected: its vectors, and _strs.
static int count_vectors(typed_state* st) {
  int n = (typed_string_slots(st) > 0 ? 1 : 0) + typed_fields_protected(st);
  for (int i = 0; i < st->n_names; i++)
    if (st->names[i].kind != TK_NONE && st->names[i].vec) n++;
  for (int j = 0; j < st->n_loops; j++)
    if (st->loop_made[j]) n++;
  return n;
}

static text_chunk* declarations(typed_state* st, text_chunk* at) {
  // _fz: the formal whose forcing sent the call back to R, or -1.
  at = put(at, "  int _bad = 0, _point = 0, _vis = 1, _moved = 0, _synced = 0, _fz = -1;\n"
               "  SEXP _ret = R_NilValue;\n");
  // The value of each call of R code, kept for the way back; _ran[k] is
  // whether site k ran in its statement's current pass. Without calls
  // nothing is kept, and a call allocates nothing for it.
  if (st->n_sites > 0 && direct_unit(st))
    at = put(at,
             "  SEXP _cv = PROTECT(_dargs != NULL ? R_NilValue : Rf_allocVector(VECSXP, %d)); "
             "int _ran[%d] = {0};\n",
             st->n_sites, st->n_sites + 1);
  else if (st->n_sites > 0)
    at = put(at, "  SEXP _cv = PROTECT(Rf_allocVector(VECSXP, %d)); int _ran[%d] = {0};\n",
             st->n_sites, st->n_sites + 1);
  else
    at = put(at, "  SEXP _cv = PROTECT(R_NilValue); int _ran[1] = {0};\n");
  at = put(at, "  int _rng_live = 0; /* draws made since .Random.seed was read */\n");
  // Per slot of _lit, when an inlined call's check last held (typed_inline.cpp).
  if (typed_inline_slots(st) > 0)
    at = put(at, "  unsigned long long _ilk[%d] = {0}; (void) _ilk;\n", st->n_literals);
  // A slot a string local and a string temporary: what the body makes stays
  // protected while a C variable holds it.
  int slots = typed_string_slots(st);
  if (slots > 0) at = put(at, "  SEXP _strs = PROTECT(Rf_allocVector(VECSXP, %d));\n", slots);
  // The loops' interrupt counter lives in a register: the unit's static
  // counter would put a load and a store on every pass.
  at = put(at, "  unsigned _ticks = 0; (void) _ticks;\n");
  at = put(at,
           "  int _cvis = 1; /* the visibility of the last call of R code */\n  (void) _cvis;\n");
  // The value bound to each typed scalar in rho when the last check of a
  // call of R code found it unchanged, or NULL (see RC__tbound).
  at = put(at, "  SEXP _bx[%d] = {NULL};\n", st->n_names + 1);
  // The kind of each value typed code took from R (a flag, see RC__tcallm).
  bool mixed_sites = false;
  for (int k = 0; k < st->n_sites; k++) mixed_sites = mixed_sites || st->sites[k].mixed;
  if (mixed_sites) at = put(at, "  int _sf[%d] = {0}; (void) _sf;\n", st->n_sites + 1);
  // Whether $ of a data frame finds no S3 method from rho, asked
  // once a call at the first x$a[i] read in place (RC__tboxelt).
  if (st->uses_fields) at = put(at, "  int _dfok = -1; (void) _dfok;\n");
  at = chunk_append(at, typed_fields_declarations(st));
  at = put(at, "  (void) _moved; (void) _synced; (void) _bx; (void) _ran; (void) _rng_live;\n");
  // Which statements hold several direct calls (a failed one hands the
  // statement back to R), and the visibility of a direct call's value.
  if (st->direct_sites)
    at = put(at, "  int _dm[%d] = {0}; int _dvis = 1; (void) _dm; (void) _dvis;\n",
             st->n_points + 1);
  for (int i = 0; i < st->n_names; i++) {
    typed_name* n = &st->names[i];
    if (n->kind == TK_NONE) continue;
    if (n->mat) at = put(at, "  R_xlen_t _nr%d = 0, _nc%d = 0;\n", i, i);
    if (n->vec)
      at = put(
          at,
          "  SEXP _x%d = R_NilValue; %s* _p%d = NULL; R_xlen_t _n%d = 0; int _s%d = 0, _o%d = 0; "
          "PROTECT_INDEX _pi%d;\n  PROTECT_WITH_INDEX(_x%d, &_pi%d);\n",
          i, c_type(n->kind), i, i, i, i, i, i, i);
    else if (n->mixed)
      at = put(at, "  double _v%d = 0; int _s%d = 0, _t%d = 3;\n", i, i, i);
    else
      at = put(at, "  %s _v%d = 0; int _s%d = 0;\n", c_type(n->kind), i, i);
  }
  for (int k = 0; k < st->n_flags; k++) at = put(at, "  int _fl%d = 3; (void) _fl%d;\n", k, k);
  for (int r = 0; r < st->n_reads; r++)
    at = put(at, "  %s _hr%d = 0; (void) _hr%d;\n", c_type(st->reads[r].kind), r, r);
  for (int d = 0; d < st->n_draws; d++)
    at = put(at, "  double _dv%d = 0; int _dr%d = 0; (void) _dv%d; (void) _dr%d;\n", d, d, d, d);
  for (int j = 0; j < st->n_loops; j++) {
    at = put(at, "  R_xlen_t _k%d = 0, _c%d = 0; int _f%d = 0, _st%d = 0;\n", j, j, j, j);
    if (st->loop_kinds[j] == TL_VECTOR)
      at = put(at, "  SEXP _q%d = R_NilValue; const %s* _qp%d = NULL;\n", j,
               c_type(st->loop_elem[j]), j);
    if (st->loop_made[j])
      at = put(at, "  PROTECT_INDEX _qi%d; PROTECT_WITH_INDEX(_q%d, &_qi%d);\n", j, j, j);
    at = put(at, "  (void) _k%d; (void) _c%d; (void) _f%d; (void) _st%d;\n", j, j, j, j);
  }
  return at;
}

const char* typed_formal_take(typed_state* st, int i, const char* mismatch) {
  typed_name* n = &st->names[i];
  int kind      = n->formal_kind;
  const char* test =
      n->mat
          ? text_printf("TYPEOF(_f) != %s || !RC__tmatrix(_f, &_nr%d, &_nc%d)", c_sexptype(kind), i,
                        i)
          : text_printf("TYPEOF(_f) != %s || ATTRIB(_f) != R_NilValue || XLENGTH(_f) > INT_MAX%s",
                        c_sexptype(kind), n->vec ? "" : " || XLENGTH(_f) != 1");
  // A vector is read where it is, or copied when reading its data would
  // expand it (RC__tformal_vector); a scalar by its element accessor.
  if (n->vec)
    return text_printf("if (%s || (_f = RC__tformal_vector(_f)) == NULL) %s else { "
                       "REPROTECT(_x%d = _f, _pi%d); _p%d = %s(_f); _n%d = XLENGTH(_f); _o%d = 0; "
                       "_s%d = 3; }",
                       test, mismatch, i, i, i, c_data(kind), i, i, i);
  const char* take;
  if (n->mixed)
    take = text_printf("_v%d = %s(%s(_f, 0)); _t%d = %d;", i, kind == TK_DBL ? "" : "RC__tdbl",
                       c_elt(kind), i, kind);
  else
    take = text_printf("_v%d = %s(_f, 0);", i, c_elt(kind));
  return text_printf("if (%s) %s else { %s _s%d = 3; }", test, mismatch, take, i);
}

// Each formal from the frame: a value (or a forced promise's) is checked
// against the signature now, and one that is not what the signature said
// is R's from the start; a promise not forced yet waits for its first use
// (state TB_LAZY), as R forces it there. Without calls of R code in the
// body nothing R does could tell the first read from the start, where
// formals without a default are then forced (eager_formals).
static text_chunk* formals(typed_state* st, text_chunk* at) {
  if (st->direct_entry) at = chunk_append(at, typed_direct_formals(st));
  for (int i = 0; i < st->n_formals; i++) {
    const char* fail = "{ _point = 0; goto _fallback; }";
    if (st->names[i].formal_kind == TK_NONE) { // a list R reads in rho
      // whose fields typed code reads: forced now with the others
      if (st->eager_formals && !st->names[i].lazy && typed_fields_used(st))
        at = put(at, "  if (RC__tformal_eager(_rho, _sym[%d]) == NULL) %s\n", i, fail);
      continue;
    }
    if (st->eager_formals && !st->names[i].lazy)
      at = put(
          at,
          "  { SEXP _f = RC__tformal_eager(_rho, _sym[%d]);\n    if (_f == NULL) %s else %s }\n", i,
          fail, typed_formal_take(st, i, fail));
    else
      at = put(at,
               "  { SEXP _f = RC__tformal_now(_rho, _sym[%d]);\n    if (_f == NULL) _s%d = 4; else "
               "%s }\n",
               i, i, typed_formal_take(st, i, fail));
  }
  if (st->direct_entry) at = put(at, "  }\n");
  return at;
}

// The positions of the loops around each statement, for R's rest:
//   case 7: _pos = PROTECT(Rf_allocVector(VECSXP, 2));
//           SET_VECTOR_ELT(_pos, 0, RC__trange_pos(_k0, _f0, _st0, _c0)); ... break;
static text_chunk* positions(typed_state* st, text_chunk* at) {
  at = put(at, "    switch (_point) {\n");
  for (int p = 0; p < st->n_points; p++) {
    typed_point* pt = &st->points[p];
    if (pt->nloops == 0) continue;
    at = put(at, "    case %d: _pos = PROTECT(Rf_allocVector(VECSXP, %d));\n", p, pt->nloops);
    for (int m = 0; m < pt->nloops; m++) {
      int j = pt->loops[m];
      if (st->loop_kinds[j] == TL_RANGE)
        at = put(at, "      SET_VECTOR_ELT(_pos, %d, RC__trange_pos(_k%d, _f%d, _st%d, _c%d));\n",
                 m, j, j, j, j);
      else if (st->loop_kinds[j] == TL_VECTOR && st->loop_slice[j])
        at = put(at,
                 "      SET_VECTOR_ELT(_pos, %d, RC__tslice_pos(_k%d, _q%d, _f%d, _st%d, _c%d));\n",
                 m, j, j, j, j, j);
      else if (st->loop_kinds[j] == TL_VECTOR)
        at = put(at, "      SET_VECTOR_ELT(_pos, %d, RC__tvec_pos(_k%d, _q%d));\n", m, j, j);
    }
    at = put(at, "      break;\n");
  }
  return put(at, "    default: _pos = PROTECT(Rf_allocVector(VECSXP, 0));\n    }\n");
}

// The values of the statement's effects that ran (its call of R code, its
// draws), which R's rest holds in place of their calls:
//   case 4: _given = PROTECT(Rf_allocVector(VECSXP, 2));
//           if (_ran[1]) SET_VECTOR_ELT(_given, 0, RC__tgiven(0, 1, VECTOR_ELT(_cv, 1), _cvis));
//           if (_dr0) SET_VECTOR_ELT(_given, 1, RC__tgiven(1, 0, Rf_ScalarReal(_dv0), 1)); break;
// and, once its call of R code ran, the operands computed before it (see
// typed_read), which R's rest keeps where they come before the call. A
// statement whose forcing of a formal went back to R (the default's code
// assigned a local the statement reads; its call of R code, if any, ran
// before or not at all) gives that formal (type 3, a slot for each formal)
// and the operands computed before it in the same way:
//   case 5: _given = PROTECT(Rf_allocVector(VECSXP, 3));
//           if (_fz == 0) SET_VECTOR_ELT(_given, 0, RC__tgiven(3, 0, R_NilValue, 1));
//           if (_fz == 1) SET_VECTOR_ELT(_given, 1, RC__tgiven(3, 1, R_NilValue, 1));
//           if (_fz >= 0) SET_VECTOR_ELT(_given, 2, RC__tgiven(2, 0, Rf_ScalarReal(_hr0), 1));
static const char* read_box(int kind) {
  return kind == TK_DBL   ? "Rf_ScalarReal"
         : kind == TK_INT ? "Rf_ScalarInteger"
                          : "Rf_ScalarLogical";
}

static text_chunk* given(typed_state* st, text_chunk* at) {
  at = put(at, "    SEXP _given = R_NilValue;\n    switch (_point) {\n");
  for (int p = 0; p < st->n_points; p++) {
    int k = st->point_site[p], n = k >= 0 ? 1 : 0;
    for (int d = 0; d < st->n_draws; d++)
      if (st->draw_point[d] == p) n++;
    int reads = 0;
    for (int r = 0; r < st->n_reads; r++)
      if (st->reads[r].point == p) reads++;
    n += reads > 0 ? reads + st->n_formals : 0;
    if (n == 0) continue;
    at       = put(at, "    case %d: _given = PROTECT(Rf_allocVector(VECSXP, %d));\n", p, n);
    int slot = 0;
    if (k >= 0)
      at = put(
          at,
          "      if (_ran[%d]) SET_VECTOR_ELT(_given, %d, RC__tgiven(0, %d, VECTOR_ELT(_cv, %d), "
          "_cvis));\n",
          k, slot++, k, k);
    for (int d = 0; d < st->n_draws; d++)
      if (st->draw_point[d] == p)
        at = put(at,
                 "      if (_dr%d) SET_VECTOR_ELT(_given, %d, RC__tgiven(1, %d, %s(_dv%d), 1));\n",
                 d, slot++, d, st->draw_kind[d] == TK_INT ? "RC__tdraw_box" : "Rf_ScalarReal", d);
    const char* ran = k >= 0 ? text_printf("(_ran[%d] || _fz >= 0)", k) : "_fz >= 0";
    // One slot a formal: which one was forced is the use's shape.
    for (int i = 0; reads > 0 && i < st->n_formals; i++)
      at = put(
          at,
          "      if (_fz == %d) SET_VECTOR_ELT(_given, %d, RC__tgiven(3, %d, R_NilValue, 1));\n", i,
          slot++, i);
    for (int r = 0; r < st->n_reads; r++)
      if (st->reads[r].point == p)
        at = put(at, "      if (%s) SET_VECTOR_ELT(_given, %d, RC__tgiven(2, %d, %s(_hr%d), 1));\n",
                 ran, slot++, r, read_box(st->reads[r].kind), r);
    at = put(at, "      UNPROTECT(1); break;\n");
  }
  return put(at, "    default: break;\n    }\n    PROTECT(_given);\n");
}

// Every typed local bound in rho as R would have it:
//   RC__tstore(_rho, _sym[1], _s1, _s1 == 1 ? Rf_ScalarReal(_v1) : R_NilValue);
// on the way back, a call of R code that changed what R code sees left
// rho as R's: the names it could see (_moved 1: the residents; 2: all).
static text_chunk* store_locals(typed_state* st, text_chunk* at, bool back) {
  for (int i = 0; i < st->n_names; i++) {
    typed_name* n = &st->names[i];
    if (n->kind == TK_NONE) continue;
    if (back) at = put(at, n->resident ? "    if (!_moved)" : "    if (_moved != 2)");
    if (n->vec)
      at = put(at, "    RC__tstore(_rho, _sym[%d], _s%d, _x%d);\n", i, i, i);
    else
      at = put(at, "    RC__tstore(_rho, _sym[%d], _s%d, _s%d == 1 ? %s : R_NilValue);\n", i, i, i,
               n->mixed ? text_printf("RC__tboxm(_v%d, _t%d)", i, i)
                        : typed_box(n->kind, text_printf("_v%d", i)));
  }
  return at;
}

static text_chunk* fallback(typed_state* st, text_chunk* at, int nvec) {
  at = put(at, "_fallback: RC__TBACK_LABEL;\n");
  // A direct call hands back: its caller makes the call through R.
  if (st->direct_entry)
    at = put(at, "  if (_dargs != NULL) { UNPROTECT(%d); return NULL; }\n", nvec + 1);
  at = put(at, "  {\n    SEXP _pos;\n");
  at = put(at, "    RC__trng_put(&_rng_live);\n");
  at = positions(st, at);
  at = store_locals(st, at, true);
  at = given(st, at);
  at = put(at, "    _ret = RC__tresume(_rho, _point, _pos, kiln_typed_info, _given, &_vis);\n");
  return put(at, "    UNPROTECT(%d);\n    kiln_typed_vis = _vis;\n    return _ret;\n  }\n",
             nvec + 3);
}

const char* typed_unit_text(typed_state* st) {
  text_chunk* head = chunk_new_document();
  text_chunk* at   = prelude(st, head);
  int nvec         = count_vectors(st);
  at = put(at, direct_unit(st) ? "static SEXP kiln_typed_fn(SEXP _rho, const RC__targ* "
                                 "_dargs, int _ddepth, int* _dvisp) {\n  (void) _ddepth;\n"
                               : "static SEXP kiln_typed_fn(SEXP _rho) {\n");
  at = declarations(st, at);
  at = formals(st, at);
  if (st->uses_rng && st->draw_mask)
    at = put(at,
             "  int _rng_ok = RC__trng_ok(_rho, _rng_fn) && RC__tdraws_ok(_rho, _draw_fn, %d);\n",
             st->draw_mask);
  else if (st->uses_rng)
    at = put(at, "  int _rng_ok = RC__trng_ok(_rho, _rng_fn);\n");
  else if (st->draw_mask)
    at = put(at, "  int _rng_ok = RC__tdraws_ok(_rho, _draw_fn, %d);\n", st->draw_mask);
  at = chunk_append(at, chunk_flatten(st->body_head));
  at = put(at, "  _ret = R_NilValue; _vis = 1;\n_done: __attribute__((unused));\n");
  at = put(at, "  if (_rng_live) { PROTECT(_ret); RC__trng_put(&_rng_live); UNPROTECT(1); }\n");
  // A call that could reach the frame may have kept it (sys.frames(), a
  // closure's environment): it holds the locals' last values, as R's does.
  if (st->frame_sites) {
    at = put(at, "  if (_synced) {\n    PROTECT(_ret);\n");
    at = store_locals(st, at, false);
    at = put(at, "    UNPROTECT(1);\n  }\n");
  }
  if (direct_unit(st)) at = put(at, "  if (_dvisp != NULL) *_dvisp = _vis;\n");
  at = put(at, "  UNPROTECT(%d);\n  kiln_typed_vis = _vis;\n  return _ret;\n", nvec + 1);
  at = fallback(st, at, nvec);
  if (!direct_unit(st))
    at = put(at, "}\n\nSEXP kiln_typed_entry(SEXP rho) { return kiln_typed_fn(rho); }\n");
  else
    at = put(
        at, "}\n\nSEXP kiln_typed_entry(SEXP rho) { return kiln_typed_fn(rho, NULL, 0, NULL); }\n");
  if (st->direct_entry)
    at = put(at, "SEXP kiln_typed_direct(SEXP env, const RC__targ* args, int depth, int* vis) {\n"
                 "  return kiln_typed_fn(env, args, depth, vis);\n}\n");
  return chunk_flatten(head);
}
