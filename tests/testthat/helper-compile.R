# Helpers for the tests of compile(): skipping without the runtime, and
# running an R function and its compiled twin side by side.

# Builds go to a cache of this test run, never the user's own.
Sys.setenv(R_USER_CACHE_DIR = file.path(tempdir(), "kiln-user-cache"))

# A body the native code would not run faster runs R's byte code of f;
# the tests prove the native code, so every compiled function here is
# native unless a test asks for byte code bodies itself.
options(kiln.byte_code_bodies = FALSE)

skip_without_runtime <- function() {
  if (!file.exists(system.file("include", "basis.c", package = "kiln")))
    skip("the runtime (include/basis.c) is not installed")
}

# The value (or the error message), the warnings and the printed output of
# one call.
run_recording <- function(fn, args) {
  warnings <- character()
  output <- utils::capture.output(value <- withCallingHandlers(
    tryCatch(do.call(fn, args), error = function(e) structure(conditionMessage(e), class = "error_text")),
    warning = function(w) {
      warnings <<- c(warnings, conditionMessage(w))
      invokeRestart("muffleWarning")
    }))
  list(value = value, warnings = warnings, output = output)
}

# Compiles f (with the global environment as its own, as the native code
# sees it) and checks that for every input list the compiled function's
# value, error, warnings and output are identical to f's.
expect_same_as_r <- function(f, inputs, label = paste(deparse(substitute(f)), collapse = " ")) {
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  for (k in seq_along(inputs)) {
    want <- run_recording(f, inputs[[k]])
    got <- run_recording(g, inputs[[k]])
    expect_identical(got, want, label = sprintf("%s on input %d", label, k))
  }
  invisible(g)
}
