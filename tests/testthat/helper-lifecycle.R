# Helpers for the tests of the compiled function's life: messages caught,
# a cache of the test's own, and functions that each need a build of their
# own.

# The messages expr gives, muffled; expr's value is thrown away.
messages_of <- function(expr) {
  msgs <- character()
  withCallingHandlers(expr, message = function(m) {
    msgs <<- c(msgs, conditionMessage(m))
    invokeRestart("muffleMessage")
  })
  msgs
}

# A cache folder of the calling test's own.
local_cache <- function(env = parent.frame()) {
  dir <- tempfile("kiln-cache-")
  withr::local_options(kiln.cache_dir = dir, .local_envir = env)
  dir
}

# function(x) x * <k + offset> + 1: one distinct function per k.
fresh_function <- function(k, offset = 0.125) {
  f <- function(x) NULL
  body(f) <- substitute(x * K + 1, list(K = k + offset))
  environment(f) <- globalenv()
  f
}
