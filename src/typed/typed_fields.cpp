// Fields of lists and data frames read by typed code: x$name, x[["name"]]
// as numbers, their elements x$name[i], x$name[[i]], x[["name"]][i], and
// x[i], x[[k]] of a vector or list of numbers, where x is a formal or
// local R holds (a list has no typed kind: it lives in rho). Each distinct
// x and field is a slot of the unit (RC__tfslot, rc_tfields.h) that finds
// the field where x is bound at its first read and again after any R code
// ran (_fc.gen counts the calls of R code the unit makes), so a loop reads
// the field's data by pointer. The value is mixed: a double and the kind
// of R's value in a flag, as a value taken from R is. A read typed code
// cannot answer as R would sets _bad, and R runs the statement.
#include "core/text_format.h"
#include "typed/typed_state.h"
#include "typed/typed_walk.h"
#include <cstring>

constexpr int TYPED_MAX_FIELDS = 64;

// How a slot's vector is found from x: x itself, x$name or x[["name"]]
// (the numbers RC__tfread takes).
enum field_how { FH_SELF = 0, FH_DOLLAR = 1, FH_BRACKETS = 2 };

struct typed_fields {
  int n;
  int x[TYPED_MAX_FIELDS];     // the name's index
  SEXP name[TYPED_MAX_FIELDS]; // the field's CHARSXP (R_NilValue for x itself)
  int how[TYPED_MAX_FIELDS];
  bool* holder; // per name: the body takes a field of it (x$name, x@name)
  bool used;    // a read or write typed code does: the unit declares the slots
  int n_names;  // the field names, each a CHARSXP _fch[k] of the unit
  SEXP names[TYPED_MAX_FIELDS];
};

static typed_fields* fields_of(typed_state* st) {
  if (st->fields == nullptr) {
    st->fields = (typed_fields*)R_alloc(1, sizeof(typed_fields));
    memset(st->fields, 0, sizeof(typed_fields));
  }
  return st->fields;
}

static const char* stale_slots(typed_state* st, int x, SEXP name);
static void force_held(typed_state* st, int x);

// The C text of a field name's CHARSXP (_fch[k]), R_NilValue for none,
// or nullptr when there are too many names.
static const char* name_text(typed_state* st, SEXP name) {
  if (name == R_NilValue) return "R_NilValue";
  typed_fields* f = fields_of(st);
  int k           = 0;
  while (k < f->n_names && f->names[k] != name) k++;
  if (k == f->n_names) {
    if (k == TYPED_MAX_FIELDS) return nullptr;
    f->names[f->n_names++] = name;
  }
  return text_printf("_fch[%d]", k);
}

static bool ascii(const char* s) {
  for (; *s; s++)
    if ((unsigned char)*s > 127) return false;
  return true;
}

// The CHARSXP a field is named by (a symbol or a string constant), or
// nullptr when typed code leaves it to R (empty, NA, not ASCII).
static SEXP field_name(SEXP e, bool symbol_ok) {
  SEXP name = R_NilValue;
  if (TYPEOF(e) == STRSXP && XLENGTH(e) == 1 && ATTRIB(e) == R_NilValue)
    name = STRING_ELT(e, 0);
  else if (symbol_ok && TYPEOF(e) == SYMSXP)
    name = PRINTNAME(e);
  else
    return nullptr;
  if (name == NA_STRING || CHAR(name)[0] == 0 || !ascii(CHAR(name))) return nullptr;
  return name;
}

// The formal or local R holds that x names: its index, or -1.
static int held_name(typed_state* st, SEXP x) {
  if (TYPEOF(x) != SYMSXP) return -1;
  int i = typed_find(st, x);
  if (i < 0 || st->names[i].kind != TK_NONE || (!st->names[i].formal && !st->names[i].written))
    return -1;
  return i;
}

static bool untagged_args(SEXP e) {
  for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a))
    if (TAG(a) != R_NilValue) return false;
  return true;
}

// A field x$name or x[["name"]] of a held x: its parts, or false.
struct field_ref {
  int x;
  SEXP name;
  int how;
};

static bool field_of(typed_state* st, SEXP e, field_ref* out) {
  bool dollar = typed_is_call_n(e, "$", 2), brackets = typed_is_call_n(e, "[[", 2);
  if (!(dollar || brackets) || !untagged_args(e)) return false;
  SEXP name = field_name(CADDR(e), dollar);
  int x     = name == nullptr ? -1 : held_name(st, CADR(e));
  if (x < 0) return false;
  *out = {x, name, dollar ? FH_DOLLAR : FH_BRACKETS};
  return true;
}

// e as a read typed code takes: its slot's parts, the index (nullptr for
// the field itself) and the mode of RC__tfread (0 x[i], 1 x[[i]], 2 the
// field as a number).
struct field_read {
  field_ref ref;
  SEXP index;
  int mode;
};

static bool read_form(typed_state* st, SEXP e, field_read* out) {
  if (field_of(st, e, &out->ref)) {
    out->index = nullptr;
    out->mode  = 2;
    return true;
  }
  bool single = typed_is_call_n(e, "[[", 2);
  if (!(single || typed_is_call_n(e, "[", 2)) || !untagged_args(e)) return false;
  SEXP ix = CADDR(e);
  // An index that names (a string) or selects (a logical constant) is R's.
  if (TYPEOF(ix) == STRSXP || TYPEOF(ix) == LGLSXP || ix == R_MissingArg) return false;
  SEXP of = CADR(e);
  if (!field_of(st, of, &out->ref)) {
    int x = held_name(st, of);
    if (x < 0) return false;
    out->ref = {x, R_NilValue, FH_SELF};
  }
  out->index = ix;
  out->mode  = single ? 1 : 0;
  return true;
}

// length(x) of a held x.
static bool length_form(typed_state* st, SEXP e) {
  return typed_is_call_n(e, "length", 1) && untagged_args(e) && held_name(st, CADR(e)) >= 0;
}

bool typed_field_form(typed_state* st, SEXP e) {
  field_read r;
  return length_form(st, e) || read_form(st, e, &r);
}

// length(x) read where x is bound (RC__tflen): an integer.
//   int _fv3 = _bad ? 0 : RC__tflen(&_fc, 0, _sym[0], &_bad);
static typed_value length_read(typed_state* st, SEXP e) {
  int x               = held_name(st, CADR(e));
  fields_of(st)->used = true;
  force_held(st, x);
  const char* value = text_printf("_fv%d", ++st->n_temps);
  st->pre = text_printf("%sint %s = _bad ? 0 : RC__tflen(&_fc, %d, _sym[%d], &_bad);\n", st->pre,
                        value, x, x);
  return typed_value{TK_INT, false, -1, value, false, nullptr, nullptr};
}

static int slot_of(typed_state* st, const field_ref& ref) {
  typed_fields* f = fields_of(st);
  f->used         = true;
  for (int j = 0; j < f->n; j++)
    if (f->x[j] == ref.x && f->name[j] == ref.name && f->how[j] == ref.how) return j;
  if (f->n == TYPED_MAX_FIELDS) return -1;
  f->x[f->n]    = ref.x;
  f->name[f->n] = ref.name;
  f->how[f->n]  = ref.how;
  return f->n++;
}

// A formal R holds is forced at its first read, as R forces it there.
static void force_held(typed_state* st, int x) {
  if (!st->names[x].formal || st->assigned[x]) return;
  if (st->emitting) st->pre = text_printf("%s%s", st->pre, typed_force_held(st, x));
  if (st->cond == 0) st->assigned[x] = true;
}

//   int _ff3 = 0; double _fv3 = _bad ? 0 : RC__tfread(&_fc, &_fs[0], 0, _sym[0], "a", 1, 0,
//       RC__tdbl(_v1), &_ff3, &_bad);
typed_value typed_field_read(typed_state* st, SEXP e) {
  typed_value none{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  field_read r;
  if (length_form(st, e) && !st->no_effects && !st->loop_head) return length_read(st, e);
  if (!read_form(st, e, &r) || st->no_effects || st->loop_head) {
    typed_refuse(st);
    return none;
  }
  int j = slot_of(st, r.ref);
  if (j < 0) {
    typed_why(st, "too many fields of lists read");
    typed_refuse(st);
    return none;
  }
  force_held(st, r.ref.x);
  const char* ix = "1.0";
  if (r.index != nullptr) {
    // R finds the field before it computes the index: an index with an
    // effect (a call of R code, a formal forced) could change what x holds.
    const char* mark = st->pre;
    typed_value i    = typed_not_logical(st, typed_expr(st, r.index));
    if (st->fail) return none;
    if (strcmp(mark, st->pre) != 0 || i.vec || i.kind == TK_NONE || i.kind == TK_STR ||
        i.kind == TK_LGL) {
      typed_refuse(st);
      return none;
    }
    ix = typed_convert(i, TK_DBL);
  }
  const char* field = name_text(st, r.ref.name);
  if (field == nullptr) {
    typed_refuse(st);
    return none;
  }
  st->uses_fields   = true;
  const char* flag  = text_printf("_ff%d", ++st->n_temps);
  const char* value = text_printf("_fv%d", st->n_temps);
  st->pre =
      text_printf("%sint %s = 0; double %s = _bad ? 0 : RC__tfread(&_fc, &_fs[%d], %d, "
                  "_sym[%d], %s, %d, %d, %s, &%s, &_bad);\n",
                  st->pre, flag, value, j, r.ref.x, r.ref.x, field, r.ref.how, r.mode, ix, flag);
  typed_value v{TK_DBL, false, -1, value, false, nullptr, nullptr};
  v.flag = flag;
  return v;
}

// A name the body takes a field of by `$` or `@` holds a list or an
// object: of a number, either is R's error. Typed code never gives it a kind,
// so its fields are read in place: `b <- l[[i]]` is then R's, not a
// number taken from the list.
void typed_mark_field_holders(typed_state* st, SEXP body) {
  typed_fields* f = fields_of(st);
  f->holder       = (bool*)R_alloc(st->n_names + 1, sizeof(bool));
  memset(f->holder, 0, (st->n_names + 1) * sizeof(bool));
  typed_walk w;
  typed_walk_start(&w, body, 256);
  int nodes = 0;
  while (w.top > 0 && nodes++ <= TYPED_MAX_NODES) {
    SEXP e = typed_walk_pop(&w);
    if (TYPEOF(e) != LANGSXP) continue;
    bool field = typed_is_call_n(e, "$", 2) || typed_is_call_n(e, "@", 2);
    if (field && TYPEOF(CADR(e)) == SYMSXP) {
      int k = typed_find(st, CADR(e));
      if (k >= 0) f->holder[k] = true;
    }
    typed_walk_push_parts(&w, e);
  }
}

bool typed_field_holder(typed_state* st, int i) {
  return i >= 0 && st->fields != nullptr && st->fields->holder != nullptr && st->fields->holder[i];
}

// x$name <- v and x[["name"]] <- v of a list R holds, v a number:
// written where x is bound (RC__tfset), as R's `$<-` and `[[<-` of a list
// without a class write an element that is already there; the slots of
// the field are fetched again after it unless it was written in place.
bool typed_field_store_form(typed_state* st, SEXP target) {
  field_ref ref;
  return field_of(st, target, &ref);
}

//   { double _t = v; int _tf = <flag>; if (_bad) <fallback>
//     if (!RC__tfset(&_fc, 2, _sym[2], _fch[1], _t, _tf, &_bad)) { _fs[3].gen = 0; }
//     if (_bad) <fallback> }
void typed_field_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  field_ref ref;
  if (tail || !field_of(st, target, &ref)) return typed_refuse(st);
  typed_value v = typed_expr(st, rhs);
  if (st->fail) return;
  if (v.vec || v.kind == TK_NONE || v.kind == TK_STR) return typed_refuse(st);
  fields_of(st)->used = true;
  const char* field   = name_text(st, ref.name);
  if (field == nullptr) return typed_refuse(st);
  force_held(st, ref.x); // after the value, as R finds x
  if (!st->emitting) return;
  const char* stale = stale_slots(st, ref.x, ref.name);
  typed_emit(st, "{ double _t = %s; int _tf = %s; if (_bad) %s\n", typed_convert(v, TK_DBL),
             typed_flag(v), typed_fallback(point));
  typed_emit(st, "if (!RC__tfset(&_fc, %d, _sym[%d], %s, _t, _tf, &_bad)) { %s}\nif (_bad) %s\n}\n",
             ref.x, ref.x, field, stale, typed_fallback(point));
}

// The C text of an index of a list element assigned or bound, as a double,
// or nullptr (refused) when it is not a number or has an effect, which R
// would run after it found the list.
static const char* index_text(typed_state* st, SEXP index) {
  const char* mark = st->pre;
  typed_value i    = typed_not_logical(st, typed_expr(st, index));
  if (st->fail) return nullptr;
  if (strcmp(mark, st->pre) != 0 || i.vec || i.kind == TK_NONE || i.kind == TK_STR ||
      i.kind == TK_LGL) {
    typed_refuse(st);
    return nullptr;
  }
  return typed_convert(i, TK_DBL);
}

// The slots of name x (of its field name only, when given), fetched
// again at their next read. A field written leaves the others as they
// are: a copy of a shared x holds the same elements.
static const char* stale_slots(typed_state* st, int x, SEXP name) {
  const char* stale = "";
  typed_fields* f   = st->fields;
  for (int j = 0; j < f->n; j++)
    if (f->x[j] == x && (name == R_NilValue || f->name[j] == name || f->how[j] == FH_SELF))
      stale = text_printf("%s_fs[%d].gen = 0; ", stale, j);
  return stale;
}

// x[[k]] of a held x, k not a name or a logical constant.
static bool list_element(typed_state* st, SEXP e, int* x, SEXP* index) {
  if (!typed_is_call_n(e, "[[", 2) || !untagged_args(e)) return false;
  SEXP ix = CADDR(e);
  if (TYPEOF(ix) == STRSXP || TYPEOF(ix) == LGLSXP || ix == R_MissingArg) return false;
  *x     = held_name(st, CADR(e));
  *index = ix;
  return *x >= 0;
}

// b <- l[[i]] where b is a list the body takes fields of: b is bound to the
// element where R holds both (RC__tfbind):
//   { double _ix = <i>; if (_bad) <fallback>
//     RC__tfbind(&_fc, 3, _sym[3], 0, _sym[0], _ix, &_bad); if (_bad) <fallback> <stale b> }
void typed_list_bind(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  int x, y = typed_find(st, target);
  SEXP index;
  if (tail || y < 0 || st->names[y].kind != TK_NONE || !list_element(st, rhs, &x, &index))
    return typed_refuse(st);
  fields_of(st)->used = true;
  force_held(st, x);
  const char* ix = index_text(st, index);
  if (ix == nullptr || !st->emitting) return;
  const char* back = typed_fallback(point);
  typed_emit(st,
             "{ double _ix = %s; if (_bad) %s\nRC__tfbind(&_fc, %d, _sym[%d], %d, _sym[%d], _ix, "
             "&_bad); if (_bad) %s\n%s}\n",
             ix, back, y, y, x, x, back, stale_slots(st, y, R_NilValue));
}

bool typed_list_store_form(typed_state* st, SEXP target, SEXP rhs) {
  int x;
  SEXP index;
  return list_element(st, target, &x, &index) && held_name(st, rhs) >= 0;
}

// l[[i]] <- b of lists R holds: the element replaced where l is bound
// (RC__tfstore), in a copy when l is shared:
//   { double _ix = <i>; if (_bad) <fallback>
//     RC__tfstore(&_fc, 0, _sym[0], _ix, 3, _sym[3], &_bad); if (_bad) <fallback> <stale l> }
void typed_list_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  int x;
  SEXP index;
  int y = held_name(st, rhs);
  if (tail || y < 0 || !list_element(st, target, &x, &index)) return typed_refuse(st);
  fields_of(st)->used = true;
  force_held(st, x);
  const char* ix = index_text(st, index);
  if (ix == nullptr || !st->emitting) return;
  const char* back = typed_fallback(point);
  typed_emit(st,
             "{ double _ix = %s; if (_bad) %s\nRC__tfstore(&_fc, %d, _sym[%d], _ix, %d, _sym[%d], "
             "&_bad); if (_bad) %s\n%s}\n",
             ix, back, x, x, y, y, back, stale_slots(st, x, R_NilValue));
}

// x$name[i] <- v and x$name[[i]] <- v of a list or data frame R holds, v
// a number: written where x is bound (RC__tfcolset), as R's `[<-` of the
// column and `$<-` (base's for a data frame) of x do.
bool typed_column_store_form(typed_state* st, SEXP target) {
  field_ref ref;
  return (typed_is_call_n(target, "[", 2) || typed_is_call_n(target, "[[", 2)) &&
         untagged_args(target) && typed_is_call_n(CADR(target), "$", 2) &&
         field_of(st, CADR(target), &ref) && TYPEOF(CADDR(target)) != STRSXP &&
         TYPEOF(CADDR(target)) != LGLSXP && CADDR(target) != R_MissingArg;
}

//   { double _t = v; int _tf = <flag>; if (_bad) <fallback>
//     double _ix = <i>; if (_bad) <fallback>
//     if (!RC__tfcolset(&_fc, 0, _sym[0], _fch[2], _ix, _t, _tf, &_bad)) { <stale> }
//     if (_bad) <fallback> }
// R computes v, then finds x, then the index.
void typed_column_store(typed_state* st, SEXP target, SEXP rhs, int point, bool tail) {
  field_ref ref;
  if (tail || !field_of(st, CADR(target), &ref)) return typed_refuse(st);
  typed_value v = typed_expr(st, rhs);
  if (st->fail) return;
  if (v.vec || v.kind == TK_NONE || v.kind == TK_STR) return typed_refuse(st);
  fields_of(st)->used = true;
  const char* field   = name_text(st, ref.name);
  if (field == nullptr) return typed_refuse(st);
  force_held(st, ref.x);
  const char* ix = index_text(st, CADDR(target));
  if (ix == nullptr || !st->emitting) return;
  const char* back = typed_fallback(point);
  typed_emit(st, "{ double _t = %s; int _tf = %s; if (_bad) %s\n", typed_convert(v, TK_DBL),
             typed_flag(v), back);
  typed_emit(st, "double _ix = %s; if (_bad) %s\n", ix, back);
  typed_emit(st,
             "if (!RC__tfcolset(&_fc, %d, _sym[%d], %s, _ix, _t, _tf, &_bad)) { %s}\nif (_bad) "
             "%s\n}\n",
             ref.x, ref.x, field, stale_slots(st, ref.x, ref.name), back);
}

// A held name as the function's value (`x`, or `(x)` as the lowering
// writes a name's value): the value bound where R would read it.
static int held_value(typed_state* st, SEXP e) {
  if (typed_is_call_n(e, "(", 1)) e = CADR(e);
  return TYPEOF(e) == SYMSXP ? held_name(st, e) : -1;
}

bool typed_held_value_form(typed_state* st, SEXP e) { return held_value(st, e) >= 0; }

//   { SEXP _hv = RC__tfvalue(&_fc, 0, _sym[0]); if (_hv == NULL) <fallback>
//     _ret = _hv; _vis = 1; goto _done; }
// A promise not forced yet, or no binding, is R's (which forces it, or
// gives its error).
void typed_held_return(typed_state* st, SEXP e, int point) {
  int x               = held_value(st, e);
  fields_of(st)->used = true;
  if (!st->emitting) return;
  typed_emit(st,
             "{ SEXP _hv = RC__tfvalue(&_fc, %d, _sym[%d]); if (_hv == NULL) %s\n"
             "_ret = _hv; _vis = 1; goto _done; }\n",
             x, x, typed_fallback(point));
}

bool typed_fields_used(typed_state* st) { return st->fields != nullptr && st->fields->used; }

const char* typed_fields_stale(typed_state* st) {
  return typed_fields_used(st) ? "_fc.gen++; " : "";
}

// Each field name's CHARSXP (_fch[k]), a symbol's name, which R never
// collects: looked up once, when the unit is set up.
const char* typed_fields_statics(typed_state* st) {
  if (!typed_fields_used(st)) return "";
  return text_printf("static SEXP _fch[%d]; /* the field names */\n", st->fields->n_names + 1);
}

const char* typed_fields_setup(typed_state* st) {
  if (!typed_fields_used(st)) return "";
  typed_fields* f  = st->fields;
  const char* text = "";
  for (int k = 0; k < f->n_names; k++)
    text = text_printf("%s  _fch[%d] = PRINTNAME(Rf_install(%s));\n", text, k,
                       c_string_literal(f->names[k]));
  return text;
}

// The slots and the names' bindings (their values kept on the protect
// stack: typed_fields_protected() entries), and the state they share.
const char* typed_fields_declarations(typed_state* st) {
  if (!typed_fields_used(st)) return "";
  int n = st->fields->n + 1, m = st->n_names + 1;
  return text_printf(
      "  RC__tfslot _fs[%d]; memset(_fs, 0, sizeof _fs);\n"
      "  for (int _j = 0; _j < %d; _j++) PROTECT_WITH_INDEX(R_NilValue, &_fs[_j].pi);\n"
      "  RC__tfname _fn[%d]; memset(_fn, 0, sizeof _fn);\n"
      "  for (int _j = 0; _j < %d; _j++) PROTECT_WITH_INDEX(R_NilValue, &_fn[_j].pi);\n"
      "  RC__tfctx _fc = {1, {-1, -1, -1}, _rho, _fn};\n",
      n, n, m, m);
}

int typed_fields_protected(typed_state* st) {
  return typed_fields_used(st) ? st->fields->n + 1 + st->n_names + 1 : 0;
}
