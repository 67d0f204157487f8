// Building value records.
#include "core/value_record.h"

SEXP make_record(SEXP value, int flags) {
  // Protected because each later Rf_cons() allocates and may start a garbage collection.
  SEXP word   = PROTECT(Rf_ScalarInteger(flags));
  SEXP tail   = PROTECT(Rf_cons(word, R_NilValue));
  SEXP record = Rf_cons(value, tail);
  UNPROTECT(2);
  return record;
}
