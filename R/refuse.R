# What kiln refuses to compile, and the errors that say so: constructs whose
# meaning the native function (which evaluates every argument first) would lose.

# Construct                     why the eager native call cannot keep its meaning
refused_constructs <- c(
  "function"            = "a function's body is not evaluated where it is written",
  "<<-"                 = "it assigns outside the function",
  "->>"                 = "it assigns outside the function",
  "~"                   = "a formula keeps its expressions unevaluated",
  "::"                  = "it names a binding without evaluating it",
  ":::"                 = "it names a binding without evaluating it",
  "quote"               = "its argument must stay unevaluated",
  "bquote"              = "its argument must stay unevaluated",
  "substitute"          = "it reads the function's unevaluated arguments",
  "expression"          = "its arguments must stay unevaluated",
  "alist"               = "its arguments must stay unevaluated",
  "missing"             = "it inspects the function's own arguments",
  "nargs"               = "it inspects the function's own arguments",
  "match.arg"           = "it inspects the function's own arguments",
  "match.call"          = "it inspects the function's own call",
  "sys.call"            = "it inspects the function's own call",
  "sys.function"        = "it inspects the function's own call",
  "parent.frame"        = "it inspects the calling frames",
  "environment"         = "it inspects the function's own frame",
  "on.exit"             = "its expression runs when the function's frame ends",
  "Recall"              = "it calls the function it appears in",
  "UseMethod"           = "it dispatches on the function's own arguments",
  "NextMethod"          = "it dispatches on the function's own arguments",
  "eval"                = "it evaluates in the function's frame",
  "evalq"               = "it evaluates in the function's frame",
  "local"               = "its expression must stay unevaluated",
  "assign"              = "it assigns in the function's frame",
  "get"                 = "it reads the function's frame",
  "get0"                = "it reads the function's frame",
  "mget"                = "it reads the function's frame",
  "exists"              = "it reads the function's frame",
  "rm"                  = "it removes from the function's frame",
  "library"             = "its argument must stay unevaluated",
  "require"             = "its argument must stay unevaluated",
  "with"                = "its expression must stay unevaluated",
  "within"              = "its expression must stay unevaluated",
  "subset"              = "its conditions must stay unevaluated",
  "transform"           = "its arguments must stay unevaluated",
  "try"                 = "its expression must stay unevaluated",
  "tryCatch"            = "its expression must stay unevaluated",
  "withCallingHandlers" = "its expression must stay unevaluated",
  "suppressWarnings"    = "its expression must stay unevaluated",
  "suppressMessages"    = "its expression must stay unevaluated",
  "system.time"         = "its expression must stay unevaluated"
)

# Characters of an expression shown in an error; longer ones are cut.
MAX_SHOWN_EXPR <- 80L

# One line of R source for an error message, cut to a readable length.
shown_expr <- function(expr) {
  text <- paste(trimws(deparse(expr, width.cutoff = 60L, nlines = 4L)), collapse = " ")
  if (nchar(text) > MAX_SHOWN_EXPR) text <- paste0(substr(text, 1L, MAX_SHOWN_EXPR - 3L), "...")
  text
}

# Raises kiln's refusal: a classed R error naming the construct and the
# expression it appears in.
refuse <- function(construct, reason, expr) {
  msg <- sprintf("kiln cannot compile `%s`: %s, in `%s`", construct, reason, shown_expr(expr))
  stop(errorCondition(msg, class = "kiln_refused", call = NULL))
}

# Raises a kiln error that is not about one construct.
kiln_stop <- function(msg, class = "kiln_error") {
  stop(errorCondition(msg, class = class, call = NULL))
}

# Refuses a call whose function is one of the table's constructs.
refuse_construct <- function(name, call) {
  reason <- refused_constructs[name]
  if (!is.na(reason)) refuse(name, reason, call)
}
