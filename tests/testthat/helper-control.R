# Running an R function and its compiled twin with everything R shows of a
# call: the value and its visibility, the printed output, the warnings and
# the error, each condition with the call it names.

# One call of fn: list(value, visible, output, messages, warnings, error).
run_shown <- function(fn, args) {
  warnings <- character()
  messages <- character()
  error <- NULL
  result <- list(value = NULL, visible = NA)
  output <- utils::capture.output(withCallingHandlers(
    tryCatch(result <- withVisible(do.call(fn, args)), error = function(e) error <<- conditionMessage(e)),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      messages <<- c(messages, conditionMessage(m))
      invokeRestart("muffleMessage")
    }))
  list(value = result$value, visible = result$visible, output = output, messages = messages,
       warnings = warnings, error = error)
}

# Compiles f and checks, for every input list, that the compiled function
# shows exactly what f shows.
expect_shown_as_r <- function(f, inputs, label = paste(deparse(substitute(f)), collapse = " ")) {
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    want <- run_shown(f, inputs[[k]])
    got <- run_shown(g, inputs[[k]])
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  invisible(g)
}

# The condition a call raises, as "message | call" (NULL when none).
condition_shown <- function(expr) {
  tryCatch({ force(expr); NULL },
           condition = function(c) paste(conditionMessage(c), "|", paste(deparse(conditionCall(c)), collapse = " ")))
}
