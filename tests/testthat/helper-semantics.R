# Running an R function and its compiled twin under the same name and
# recording everything a user can observe: value, visibility, printed
# output, messages, warnings and the error, each condition with its call.

# What calling fn with args gives, fn bound to `fn` in a fresh environment
# so that the calls conditions carry read the same for both functions.
observe <- function(fn, args) {
  env <- new.env(parent = globalenv())
  env$fn <- fn
  call <- as.call(c(as.name("fn"), args))
  conditions <- list()
  note <- function(c) {
    conditions[[length(conditions) + 1L]] <<- list(class = class(c)[1L], message = conditionMessage(c),
                                                   call = deparse(conditionCall(c)))
  }
  result <- NULL
  output <- utils::capture.output(result <- withCallingHandlers(
    tryCatch(withVisible(eval(call, env)), error = function(e) {
      note(e)
      NULL
    }),
    warning = function(w) {
      note(w)
      invokeRestart("muffleWarning")
    },
    message = function(m) {
      note(m)
      invokeRestart("muffleMessage")
    }))
  list(value = result$value, visible = result$visible, output = output, conditions = conditions)
}

# Compiles f and checks, for each argument list, that the compiled
# function's observations are identical() to f's. Calls that change state
# (a counter, the random seed) see the same state before each side.
expect_same_observed <- function(f, inputs, setup = function() NULL,
                                 label = paste(deparse(f), collapse = " ")) {
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    setup()
    want <- observe(f, inputs[[k]])
    setup()
    got <- observe(g, inputs[[k]])
    testthat::expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  invisible(g)
}
