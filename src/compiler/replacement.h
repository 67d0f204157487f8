// Replacement assignment: f(x, ...) <- v is x <- `f<-`(x, ..., value = v).
#pragma once
#include <Rinternals.h>

// The plain assignment that the replacement assignment `call` means; its
// target may itself be a call, which the caller rewrites in turn.
SEXP replacement_rewrite(SEXP call, SEXP target, SEXP value);

// The assignment of the body that the replacement call `update` (or an
// assignment rewritten from it) runs for, as the source wrote it, or
// R_NilValue: R names it in the conditions of the replacement functions.
SEXP replacement_shown(SEXP update);

// Marks update as running for the assignment shown.
void replacement_mark(SEXP update, SEXP shown);
