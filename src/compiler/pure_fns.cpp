// The table of pure, deterministic base functions: only their calls are
// folded at compile time. Every other call runs each time its statement
// runs, so random draws, the clock, printing and conditions keep happening.
#include "compiler/pure_fns.h"
#include <cstring>

// Grouped by kind; one name a string, in no particular order.
static const char* const PURE_FUNCTIONS[] = {
    // arithmetic, comparison, logic, grouping
    "+", "-", "*", "/", "^", "%%", "%/%", "==", "!=", "<", ">", "<=", ">=", "!", "&", "|", "xor",
    "(", ":", "[", "[[", "[<-", "[[<-",
    // math
    "abs", "sqrt", "exp", "expm1", "log", "log1p", "log2", "log10", "sin", "cos", "tan", "asin",
    "acos", "atan", "atan2", "sinh", "cosh", "tanh", "asinh", "acosh", "atanh", "sinpi", "cospi",
    "tanpi", "floor", "ceiling", "trunc", "round", "signif", "sign", "gamma", "lgamma", "digamma",
    "trigamma", "beta", "lbeta", "choose", "lchoose", "factorial", "lfactorial",
    // predicates
    "is.na", "is.nan", "is.finite", "is.infinite", "is.numeric", "is.integer", "is.double",
    "is.character", "is.logical", "is.complex", "is.null", "is.vector", "is.atomic", "is.list",
    "isTRUE", "isFALSE", "identical",
    // coercion and construction of basic types
    "as.integer", "as.double", "as.numeric", "as.character", "as.logical", "as.complex", "as.raw",
    "integer", "numeric", "double", "character", "logical", "c", "list", "vector", "as.name",
    "as.symbol", "identity",
    // fixed environments
    "globalenv", "emptyenv", "baseenv",
    // sequences, lengths and reductions
    "length", "seq_len", "seq_along", "seq", "seq.int", "rep", "rep_len", "rev", "sum", "prod", "max", "min", "range",
    "mean", "cumsum", "cumprod", "cummax", "cummin", "pmin", "pmax", "any", "all", "which",
    // strings
    "nchar", "paste", "paste0", "toupper", "tolower", "substr", "substring", "strtoi", "chartr",
};

bool is_pure_function(const char* name) {
  for (const char* pure : PURE_FUNCTIONS)
    if (strcmp(pure, name) == 0) return true;
  return false;
}
