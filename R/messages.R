# What kiln tells the user: progress through message() when verbose, and
# errors as classed conditions that say what to do.

# Shows lines through message() when verbose: suppressMessages() silences
# them, and nothing reaches standard output.
say <- function(verbose, ...) {
  if (isTRUE(verbose)) message(paste0(..., collapse = "\n"))
}

# Shows each line as a message of its own when verbose: one decision a
# message, for a handler as for the console.
say_lines <- function(verbose, lines) {
  if (isTRUE(verbose)) for (line in lines) message(line)
}

# Raises an error of class `class` (and "kiln_error"); fields go into the
# condition.
kiln_abort <- function(message, class, ...) {
  stop(structure(class = c(class, "kiln_error", "error", "condition"),
                 list(message = message, call = NULL, ...)))
}

# Warns with class `class` (and "kiln_warning").
kiln_warn <- function(message, class) {
  warning(structure(class = c(class, "kiln_warning", "warning", "condition"),
                    list(message = message, call = NULL)))
}
