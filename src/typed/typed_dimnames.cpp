// matrix(v, nrow, ncol, dimnames = list(rows, cols)) in typed code, where
// rows and cols are NULL or strings written in the body ("S", c("S", "I",
// "R")): the matrix is made as without dimnames and given R's dimnames
// (Rf_dimnamesgets, as matrix() does), built from the unit's string
// constants. A length that does not match the matrix's extent is R's error
// at the assignment, before anything ran. A matrix with names of one
// dimension only names the element m[i, j] that R gives: its name is marked
// so that such reads stay R's (rows and columns check dimnames as they run).
#include "core/text_format.h"
#include "typed/typed_state.h"
#include <cstring>

// Most names of one dimension written out in typed code.
constexpr int TYPED_MAX_DIMNAMES = 64;

// The strings of one dimension as C text filling the STRSXP `var`, their
// count in *n; nullptr (refused) for anything but NULL, a string constant
// or c() of string constants. "" in *fill with *n == -1 for NULL.
static bool dimension_names(typed_state* st, SEXP e, const char* var, int* n, const char** fill) {
  *fill = "";
  if (e == R_NilValue) {
    *n = -1;
    return true;
  }
  SEXP strings[TYPED_MAX_DIMNAMES];
  int k = 0;
  if (TYPEOF(e) == STRSXP && ATTRIB(e) == R_NilValue && XLENGTH(e) <= TYPED_MAX_DIMNAMES) {
    for (R_xlen_t j = 0; j < XLENGTH(e); j++) strings[k++] = STRING_ELT(e, j);
  } else if (TYPEOF(e) == LANGSXP && CAR(e) == Rf_install("c") &&
             Rf_length(e) - 1 <= TYPED_MAX_DIMNAMES) {
    for (SEXP a = CDR(e); a != R_NilValue; a = CDR(a)) {
      SEXP s = CAR(a);
      if (TAG(a) != R_NilValue || TYPEOF(s) != STRSXP || XLENGTH(s) != 1 || ATTRIB(s) != R_NilValue)
        return false;
      strings[k++] = STRING_ELT(s, 0);
    }
  } else {
    return false;
  }
  if (k == 0) return false; // c() is NULL
  for (int j = 0; j < k; j++) {
    if (strings[j] == NA_STRING) return false;
    SEXP one            = PROTECT(Rf_ScalarString(strings[j]));
    typed_value literal = typed_expr(st, one);
    UNPROTECT(1);
    if (st->fail || literal.kind != TK_STR) return false;
    *fill = text_printf("%sSET_STRING_ELT(%s, %d, %s); ", *fill, var, j, literal.text);
  }
  *n = k;
  return true;
}

const typed_dimnames* typed_matrix_dimnames(typed_state* st, SEXP arg) {
  if (!typed_is_call_n(arg, "list", 2) || TAG(CDR(arg)) != R_NilValue ||
      TAG(CDDR(arg)) != R_NilValue)
    return nullptr;
  int nr = 0, nc = 0;
  const char *rows, *cols;
  if (!dimension_names(st, CADR(arg), "_dnr", &nr, &rows) ||
      !dimension_names(st, CADDR(arg), "_dnc", &nc, &cols))
    return nullptr;
  typed_dimnames* d = (typed_dimnames*)R_alloc(1, sizeof(typed_dimnames));
  // R accepts a dimension's names of the extent's length, or none at all.
  d->check     = text_printf("(%s && %s)", nr > 0 ? text_printf("_nr == %d", nr) : "1",
                         nc > 0 ? text_printf("_nc == %d", nc) : "1");
  d->one_named = (nr > 0) != (nc > 0);
  d->build     = text_printf(
          "{ SEXP _dn = PROTECT(Rf_allocVector(VECSXP, 2));%s%s",
      nr >= 0 ? text_printf(" SEXP _dnr = Rf_allocVector(STRSXP, %d); SET_VECTOR_ELT(_dn, 0, "
                                    "_dnr); %s",
                                nr, rows)
                  : "",
      nc >= 0 ? text_printf(" SEXP _dnc = Rf_allocVector(STRSXP, %d); SET_VECTOR_ELT(_dn, 1, "
                                    "_dnc); %s",
                                nc, cols)
                  : "");
  return d;
}

//   { SEXP _dn = ...; Rf_dimnamesgets(_x3, _dn); UNPROTECT(1); }
const char* typed_dimnames_set(const typed_dimnames* d, int i) {
  return text_printf("%s Rf_dimnamesgets(_x%d, _dn); UNPROTECT(1); }", d->build, i);
}
