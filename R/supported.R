# What runs natively, read from the translator's tables, the runtime's
# headers as installed and the typed tier's tables, so that the list cannot
# drift from them.

#' What kiln runs natively
#'
#' Lists everything the native code runs itself, by its name in R, with the
#' tier that runs it. The generic code (the unit [compile()] builds) writes
#' control flow, assignment, arithmetic and one-argument math as C, and has
#' native entries for functions such as `length()`, `seq_len()`, indexing
#' and comparison. Typed versions (built at a call for the types of its
#' arguments, for a body with a loop or a vector expression worth fusing)
#' run a larger set natively, on logical, integer, double and ASCII string
#' scalars and vectors. Any other call is R's: a base function called with
#' its arguments' values, or any other code evaluated by R in the compiled
#' function's frame.
#'
#' The list is read from kiln as installed, so it is the one in use.
#'
#' @return A data frame with one row per name, sorted by kind and name:
#'   `name` (as written in R code), `kind` (`"control flow"`,
#'   `"assignment"`, `"arithmetic"`, `"comparison"`, `"logic"`,
#'   `"indexing"`, `"sequence"`, `"math"`, `"vector"`, `"string"`,
#'   `"random numbers"` or `"function"`) and `tier`: `"generic"` (only the
#'   generic code runs it natively), `"typed"` (only typed versions do) or
#'   `"both"`.
#' @examples
#' s <- supported()
#' s[s$kind == "control flow", ]
#' table(s$tier)
#' @export
supported <- function() {
  generic <- unique(c(translator_natives(), runtime_natives()))
  typed <- unique(.Call(C_kiln_native_names)$typed)
  names <- sort(unique(c(generic, typed)))
  names <- names[vapply(names, is_r_name, NA)]
  tier <- ifelse(names %in% generic & names %in% typed, "both", ifelse(names %in% generic, "generic", "typed"))
  table <- data.frame(name = names, kind = vapply(names, native_kind, ""), tier = tier,
                      stringsAsFactors = FALSE)
  table <- table[order(match(table$kind, NATIVE_KINDS), table$name), ]
  rownames(table) <- NULL
  table
}

# The translator's own forms: the rows of its operator table that it
# writes as C (not print, plot and show, which are always R's calls), the
# control forms and element assignment.
translator_natives <- function() {
  ops <- .Call(C_kiln_op_table)
  c(ops$name[ops$kind != "side effect, never folded"], .Call(C_kiln_native_names)$forms)
}

# The runtime's native entries: macros `#define RC_<callee>(...)` in its
# headers, named back to R by the translator's own encoding of the names
# of base R.
runtime_natives <- function() {
  files <- list.files(runtime_include_dir(), pattern = "[.](h|c)$", recursive = TRUE,
                      full.names = TRUE)
  lines <- unlist(lapply(files, readLines, warn = FALSE))
  callees <- unique(sub("^#define RC_([A-Za-z0-9_]+)\\(\\.\\.\\.\\).*$", "\\1",
                        grep("^#define RC_[A-Za-z0-9_]+\\(\\.\\.\\.\\)", lines, value = TRUE)))
  candidates <- ls(baseenv(), all.names = TRUE)
  encoded <- .Call(C_kiln_callee_names, candidates)
  found <- candidates[match(callees, encoded)]
  found[!is.na(found)]
}

# Whether a name is one R code can call: a function of base or stats. The
# translator's table also matches C names of R's math library (ceil,
# gammafn), which no R code calls.
is_r_name <- function(name) {
  exists(name, envir = baseenv(), mode = "function", inherits = FALSE) ||
    exists(name, envir = asNamespace("stats"), mode = "function", inherits = FALSE)
}

NATIVE_KINDS <- c("control flow", "assignment", "arithmetic", "comparison", "logic", "indexing",
                  "sequence", "math", "vector", "string", "random numbers", "function")

native_kind <- function(name) {
  groups <- list(
    "control flow" = c("{", "(", "if", "for", "while", "repeat", "break", "next", "return", "&&", "||",
                       "switch", "invisible"),
    "assignment" = c("<-", "=", "[<-", "[[<-"),
    "arithmetic" = c("+", "-", "*", "/", "^", "%%", "%/%"),
    "comparison" = c("==", "!=", "<", ">", "<=", ">="),
    "logic" = c("!", "&", "|", "is.na", "any", "all", "ifelse"),
    "indexing" = c("[", "[[", "$", "length", "nrow", "ncol"),
    "sequence" = c(":", "seq", "seq_len", "seq_along", "rep", "rev"),
    "vector" = c("numeric", "double", "integer", "logical", "character", "vector", "matrix",
                 "as.integer", "as.double", "as.numeric", "sum", "prod", "mean", "min", "max",
                 "pmin", "pmax"),
    "string" = c("nchar", "substr", "utf8ToInt", "strsplit"),
    "random numbers" = c("runif", "rnorm", "rexp", "rbinom", "rpois", "sample.int", "sample"))
  for (kind in names(groups)) if (name %in% groups[[kind]]) return(kind)
  if (name %in% c(.Call(C_kiln_op_table)$name, "log", "abs", "ceiling")) return("math")
  "function"
}
