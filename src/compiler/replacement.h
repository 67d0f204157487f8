// Replacement assignment: f(x, ...) <- v is x <- `f<-`(x, ..., value = v).
#pragma once
#include <Rinternals.h>

// The plain assignment that the replacement assignment `call` means; its
// target may itself be a call, which the caller rewrites in turn.
SEXP replacement_rewrite(SEXP call, SEXP target, SEXP value);
