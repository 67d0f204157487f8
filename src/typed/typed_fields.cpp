// Fields of lists and data frames read by typed code: x$name, x[["name"]]
// as numbers, their elements x$name[i], x$name[[i]], x[["name"]][i], and
// x[i], x[[k]] of a vector or list of numbers, where x is a formal or
// local R holds (a list has no typed kind: it lives in rho). Each distinct
// x and field is a slot of the unit (RC__tfslot, rc_tfields.h) that finds
// the field where x is bound at its first read and again after any R code
// ran (_fgen counts the calls of R code the unit makes), so a loop reads
// the field's data by pointer. The value is mixed: a double and the kind
// of R's value in a flag, as a value taken from R is. A read typed code
// cannot answer as R would sets _bad, and R runs the statement.
#include "core/text_format.h"
#include "typed/typed_state.h"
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
};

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

bool typed_field_form(typed_state* st, SEXP e) {
  field_read r;
  return read_form(st, e, &r);
}

static int slot_of(typed_state* st, const field_ref& ref) {
  if (st->fields == nullptr) {
    st->fields = (typed_fields*)R_alloc(1, sizeof(typed_fields));
    memset(st->fields, 0, sizeof(typed_fields));
  }
  typed_fields* f = st->fields;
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

//   int _ff3 = 0; double _fv3 = _bad ? 0 : RC__tfread(&_fs[0], _fgen, _rho, _sym[0], "a", 1, 0,
//       (double) _v1, &_ff3, _fdf, _fkeep, 0, &_bad);
typed_value typed_field_read(typed_state* st, SEXP e) {
  typed_value none{TK_NONE, false, -1, "0", false, nullptr, nullptr};
  field_read r;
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
  st->uses_fields   = true;
  const char* field = r.ref.name == R_NilValue ? "NULL" : c_string_literal(r.ref.name);
  const char* flag  = text_printf("_ff%d", ++st->n_temps);
  const char* value = text_printf("_fv%d", st->n_temps);
  st->pre = text_printf("%sint %s = 0; double %s = _bad ? 0 : RC__tfread(&_fs[%d], _fgen, _rho, "
                        "_sym[%d], %s, %d, %d, %s, &%s, _fdf, _fkeep, %d, &_bad);\n",
                        st->pre, flag, value, j, r.ref.x, field, r.ref.how, r.mode, ix, flag, j);
  typed_value v{TK_DBL, false, -1, value, false, nullptr, nullptr};
  v.flag = flag;
  return v;
}

bool typed_fields_used(typed_state* st) { return st->fields != nullptr && st->fields->n > 0; }

const char* typed_fields_stale(typed_state* st) { return typed_fields_used(st) ? "_fgen++; " : ""; }

// The slots, their count of calls of R code, the vectors they hold (kept
// in _fkeep), and whether a data frame's `$` and `[[` are base's (_fdf,
// asked once a call).
const char* typed_fields_declarations(typed_state* st) {
  if (!typed_fields_used(st)) return "";
  int n = st->fields->n;
  return text_printf("  RC__tfslot _fs[%d]; memset(_fs, 0, sizeof _fs);\n"
                     "  unsigned long long _fgen = 1; int _fdf[2] = {-1, -1};\n"
                     "  SEXP _fkeep = PROTECT(Rf_allocVector(VECSXP, %d));\n",
                     n, n);
}
