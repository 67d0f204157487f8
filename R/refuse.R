# The errors kiln raises when it cannot compile a function, and how they
# show the R code they are about.

# Lines of an expression shown in an error; a longer one ends in "...".
MAX_SHOWN_LINES <- 12L

# R source of an expression for an error message: one line in backticks
# when it is short, else its deparsed lines on lines of their own.
shown_expr <- function(expr) {
  lines <- deparse(expr, width.cutoff = 72L, control = c("keepInteger", "niceNames", "showAttributes"))
  if (length(lines) == 1L && nchar(lines) <= 72L) return(sprintf("`%s`", lines))
  if (length(lines) > MAX_SHOWN_LINES) lines <- c(lines[seq_len(MAX_SHOWN_LINES)], "...")
  paste0("\n", paste0("    ", lines, collapse = "\n"), "\n")
}

# Raises kiln's refusal: a classed R error naming the construct, why it
# cannot be compiled, the code it appears in, and what to do instead.
refuse <- function(construct, reason, expr, advice = NULL) {
  msg <- sprintf("kiln cannot compile `%s`: %s, in %s", construct, reason, shown_expr(expr))
  if (!is.null(advice)) msg <- paste0(sub("\n$", "", msg), if (endsWith(msg, "\n")) "\n" else ". ", advice)
  kiln_abort(msg, "kiln_refused")
}
