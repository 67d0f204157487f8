# Compiled functions in place of the base functions kiln's own R code calls
# (as a user does with assignInNamespace()): loading or building one must
# not call itself without end. Each case runs in a child process, since it
# changes base.

skip_without_runtime()
skip_if_not_installed("callr")

# In a child: compiles each of fnames (or reads the compiled functions from
# the file saved, unbound until their first call, with a cache of its own
# that lacks their builds), puts it in base's place, then evaluates code at
# top level; the values, or the error.
swapped_run <- function(fnames, code, saved = NULL) {
  callr::r(function(fnames, code, saved) {
    if (is.null(saved)) {
      compiled <- lapply(fnames, function(n) kiln::compile(get(n, envir = baseenv())))
    } else {
      options(kiln.cache_dir = tempfile("kiln-reentry-cache-"))
      compiled <- readRDS(saved)
    }
    for (i in seq_along(fnames)) {
      env <- baseenv()
      locked <- bindingIsLocked(fnames[[i]], env)
      if (locked) unlockBinding(fnames[[i]], env)
      assign(fnames[[i]], compiled[[i]], envir = env)
      if (locked) lockBinding(fnames[[i]], env)
    }
    tryCatch(lapply(code, eval, envir = globalenv()), error = function(e) conditionMessage(e))
  }, args = list(fnames, code, saved), libpath = .libPaths())
}

REENTRY_CODE <- list(
  quote(1:3 %in% c(2L, 5L)),
  quote((function() parent.frame())()),
  quote(as.name("abc")),
  quote(local({ h <- function() parent.frame(); identical(h(), environment()) })),
  quote(vapply(list("a", "b"), function(s) as.character(as.name(s)), ""))
)
REENTRY_WANT <- list(c(FALSE, TRUE, FALSE), globalenv(), as.name("abc"), TRUE, c("a", "b"))

test_that("compiled parent.frame, %in% and as.name in base's place run at top level", {
  for (fname in c("parent.frame", "%in%", "as.name"))
    expect_identical(swapped_run(fname, REENTRY_CODE), REENTRY_WANT, label = fname)
  expect_identical(swapped_run(c("parent.frame", "%in%", "as.name"), REENTRY_CODE), REENTRY_WANT)
})

test_that("read back in another process, their first calls build them while kiln's code calls them", {
  fnames <- c("parent.frame", "%in%", "as.name")
  saved <- tempfile(fileext = ".rds")
  saveRDS(lapply(fnames, function(n) kiln::compile(get(n, envir = baseenv()))), saved)
  code <- c(REENTRY_CODE, quote(kiln:::state$builds))
  expect_identical(swapped_run(fnames, code, saved), c(REENTRY_WANT, list(3L)))
})
