# What runs natively, read from the translator's operator table and the
# runtime's headers as installed, so that the list cannot drift from them.

#' What kiln compiles natively
#'
#' Lists the constructs and functions the native code runs itself: the rows
#' of the translator's operator table (blocks, loops, assignment,
#' arithmetic, one-argument math functions) and the runtime's native
#' entries (functions such as `length()` and `seq_len()`, indexing and
#' comparison). Both are read from kiln as installed, so the list is always
#' the one in use. Any other call goes to R, with its arguments evaluated.
#'
#' @return A data frame with one row per name: `name` (as written in R
#'   code), `kind` (what it is) and `by` (`"translator"` for the operator
#'   table, `"runtime"` for a native entry of the runtime).
#' @examples
#' s <- supported()
#' head(s)
#' table(s$by)
#' @export
supported <- function() {
  ops <- .Call(C_kiln_op_table)
  table <- data.frame(name = ops$name, kind = ops$kind, by = "translator", stringsAsFactors = FALSE)
  rbind(table, runtime_natives())
}

# The runtime's native entries: macros `#define RC_<callee>(...)` in its
# headers, named back to R by the translator's own encoding of the names
# of base R.
runtime_natives <- function() {
  files <- list.files(runtime_include_dir(), pattern = "[.](h|c)$", full.names = TRUE)
  lines <- unlist(lapply(files, readLines, warn = FALSE))
  callees <- unique(sub("^#define RC_([A-Za-z0-9_]+)\\(\\.\\.\\.\\).*$", "\\1",
                        grep("^#define RC_[A-Za-z0-9_]+\\(\\.\\.\\.\\)", lines, value = TRUE)))
  candidates <- ls(baseenv(), all.names = TRUE)
  encoded <- .Call(C_kiln_callee_names, candidates)
  found <- candidates[match(callees, encoded)]
  found <- sort(found[!is.na(found)])
  data.frame(name = found,
             kind = ifelse(grepl("^[A-Za-z.]", found), "native function", "native operator"),
             by = rep("runtime", length(found)), stringsAsFactors = FALSE)
}
