# The tables the lowering decides by: which calls the translator takes as
# forms of its own, which base functions may be called with their
# arguments already evaluated, and which base constants may be folded.

# Forms the translator compiles as C control flow or as its own statements.
TRANSLATOR_FORMS <- c("{", "(", "<-", "=", "for", "while", "repeat", "if", "break", "next",
                      "return", "&&", "||", "switch")

# Calls the lowering enters through its walk's frames (see is_simple_call).
NOT_SIMPLE_CALLS <- c(TRANSLATOR_FORMS, "$", "@")

# Base specials that take their arguments as values once the field of `$`
# and `@` is a string; every other special (quote, missing, on.exit, ...)
# needs its arguments unevaluated and goes to R.
EAGER_SPECIALS <- c("[", "[[", "$", "@", "[<-", "[[<-", "$<-", "@<-", "log", "round", "signif",
                    "rep")

# Builtins that read the frame they are called from.
FRAME_BUILTINS <- c("nargs", "browser", "standardGeneric")

# Closures of base and stats that evaluate the arguments they are given, in
# order, and never look at their expressions (no substitute(), sys.call(),
# match.call() or deparse of an argument): called with values they give
# what R gives. Any other closure is called by R with promises.
EAGER_CLOSURES <- list(
  base = c("numeric", "integer", "logical", "character", "double", "complex", "vector", "matrix",
           "array", "rep_len", "rev", "sort", "order", "which", "which.max", "which.min", "paste",
           "paste0", "nchar", "substr", "substring", "strsplit", "toupper", "tolower", "sprintf",
           "trimws", "startsWith", "endsWith", "grepl", "sub", "gsub", "regexpr", "chartr",
           "utf8ToInt", "intToUtf8", "mean", "cat", "stop", "warning", "message", "set.seed",
           "sample", "sample.int", "nrow", "ncol", "NROW", "NCOL", "identical", "isTRUE", "isFALSE",
           "xor", "append", "setdiff", "union", "intersect", "unique", "duplicated", "%in%", "match",
           "tabulate", "seq", "lapply", "sapply", "vapply", "mapply", "Map", "Reduce", "Filter",
           "do.call", "unlist", "levels", "nlevels", "new.env", "Sys.time", "max.col", "rowSums",
           "colSums", "rowMeans", "colMeans", "outer", "crossprod", "diag", "t",
           "bitwAnd", "bitwOr", "bitwXor", "factorial", "choose", "rank"),
  stats = c("runif", "rnorm", "rbinom", "rpois", "rexp", "rgamma", "rbeta", "rgeom", "rchisq", "rt",
            "rcauchy", "rlogis", "rweibull", "rlnorm", "dnorm", "pnorm", "qnorm", "dbinom",
            "pbinom", "qbinom", "dpois", "ppois", "dunif", "punif", "qunif", "dexp", "pexp",
            "qexp", "median", "var", "sd", "cor"),
  utils = c("head", "tail")
)

# Base bindings whose value the body may have folded in when the function's
# own environment does not mask them.
BASE_CONSTANTS <- c("pi", "T", "F", "letters", "LETTERS", "month.abb", "month.name", ".Machine")

# Calls that can read or write the frame they are evaluated in (or a frame
# they are handed): with any of them in the body, every local lives in the
# call's environment. (textConnection(name, "w", local = TRUE) assigns the
# variable it names in the frame it is called from.)
FRAME_FUNCTIONS <- c("eval", "evalq", "get", "get0", "mget", "exists", "assign", "rm", "remove",
                     "ls", "objects", "environment", "sys.frame", "sys.frames", "local", "with",
                     "within", "delayedAssign", "makeActiveBinding", "list2env", "browser",
                     "sys.source", "source", "attach", "environment<-", "parent.env",
                     "textConnection")

# Calls whose arguments are never evaluated as code of this function.
QUOTING_FORMS <- c("quote", "bquote", "expression", "alist", "~", "substitute")

# The names the first walk of a body looks at twice: frame functions,
# quoting forms, literals, assignments and for loops.
WALK_SPECIAL_NAMES <- c(FRAME_FUNCTIONS, QUOTING_FORMS, "function", "<-", "=", "for")
