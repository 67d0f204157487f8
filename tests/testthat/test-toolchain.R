# A missing or broken C toolchain is found before the first build, and the
# error says how to get one.

skip_without_runtime()

# Runs expr as if no build had been checked yet in this session.
with_fresh_toolchain_check <- function(expr) {
  state <- kiln:::state
  old <- state$toolchain
  state$toolchain <- NULL
  on.exit(state$toolchain <- old, add = TRUE)
  expr
}

test_that("no make, or a compiler that does not run, is a kiln_toolchain_error saying what to install", {
  f <- fresh_function(101)
  local_cache()
  err <- with_fresh_toolchain_check(withr::with_envvar(c(MAKE = "kiln-no-such-make"),
    expect_error(kiln::compile(f), class = "kiln_toolchain_error")))
  expect_match(conditionMessage(err), "`kiln-no-such-make`", fixed = TRUE)
  expect_match(conditionMessage(err), "r-base-dev|xcode-select|Rtools")
  # make is there, the C compiler R is configured with is not: named, with
  # the same hint, before make runs.
  makevars <- tempfile("Makevars-")
  writeLines("CC = kiln-no-such-cc -std=gnu99", makevars)
  err <- with_fresh_toolchain_check(withr::with_envvar(c(R_MAKEVARS_USER = makevars),
    expect_error(kiln::compile(f), class = "kiln_toolchain_error")))
  expect_identical(conditionMessage(err), paste0(
    "kiln needs R's C toolchain to compile functions, and it does not work here: the C compiler ",
    "`kiln-no-such-cc`, which R builds native code with (`R CMD config CC`), is not installed\n",
    kiln:::toolchain_hint()))
  # A compiler that is there but does not build: the probe's output says so.
  writeLines("CC = false", makevars)
  err <- with_fresh_toolchain_check(withr::with_envvar(c(R_MAKEVARS_USER = makevars),
    expect_error(kiln::compile(f), class = "kiln_toolchain_error")))
  expect_match(conditionMessage(err), "building a one-line C file failed", fixed = TRUE)
  # Nothing was built or cached; with the toolchain back, f compiles.
  expect_identical(nrow(kiln::cache_info()), 0L)
  expect_identical(kiln::compile(f)(2), f(2))
})
