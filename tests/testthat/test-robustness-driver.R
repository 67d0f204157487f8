# Hostile input to compile(), and what the driver leaves behind: unsupported
# functions are R errors, failed compilations register, load and keep
# nothing, and only a shared object built from the very source is loaded.

skip_if_not(exists("compile", envir = asNamespace("kiln")), "kiln::compile is not available yet")

# Builds of this file go to a cache of its own.
withr::local_envvar(R_USER_CACHE_DIR = tempfile("kiln-cache-"), .local_envir = environment())

quiet_compile <- function(f) {
  sink(nullfile())
  on.exit(sink())
  suppressMessages(kiln::compile(f))
}

with_body <- function(body) {
  f <- function(x) NULL
  body(f) <- body
  f
}

build_folders <- function() list.files(tempdir(), pattern = "^kiln-build-")
unit_dlls <- function() Filter(function(name) startsWith(name, "kiln_"), names(getLoadedDLLs()))

test_that("compile() refuses everything but a closure with an R error", {
  for (f in list(NULL, NA, 1, "f", quote(f), list(function(x) x), globalenv(), sum, `if`))
    expect_error(quiet_compile(f), "must be an R function \\(a closure\\)", info = class(f)[1])
})

test_that("bodies that are constants of any type, symbols or NULL compile to R's result", {
  for (body in list(1, 2L, "a", NA, TRUE, NULL, quote(x), quote((x)), 1i, list(1), as.raw(1), c(1, 2),
                    quote(x + 1i)))
    expect_identical(quiet_compile(with_body(body))(3), with_body(body)(3), info = deparse(body))
})

test_that("bodies nested beyond 5000 calls, up to 100,000, end in an R error", {
  nest <- list(
    call  = function(depth) Reduce(function(e, i) call("sqrt", e), seq_len(depth), quote(x)),
    plus  = function(depth) Reduce(function(e, i) call("+", e, quote(x)), seq_len(depth), quote(x)),
    brace = function(depth) Reduce(function(e, i) call("{", e), seq_len(depth - 1), quote(x + 1)),
    paren = function(depth) Reduce(function(e, i) call("(", e), seq_len(depth - 1), quote(x + 1)),
    loop  = function(depth) Reduce(function(e, i) call("for", quote(i), quote(x), e),
                                   seq_len(depth - 1), quote(x + 1))
  )
  too_deep <- "nested more than 5000 calls deep|nested too deeply: more than 5000 levels"
  for (form in names(nest)) for (depth in c(5001, 1e5))
    expect_error(quiet_compile(with_body(nest[[form]](depth))), too_deep, info = paste(form, depth))
})

# Failures from inside a compilation: forcing the function a call names,
# the lowering's refusals and the translator's own checks. (Free names are
# read when the function runs, so a global that fails fails then.)
local_failing_functions <- function(env = parent.frame()) {
  delayedAssign("boom_promise", stop("boom from a promise"), assign.env = globalenv())
  withr::defer(rm("boom_promise", envir = globalenv()), envir = env)
  deep <- with_body(Reduce(function(e, i) call("sqrt", e), seq_len(5001), quote(x)))
  list(
    list(function(x) boom_promise(x) + 1,                             "boom from a promise"),
    list(function(x) for (i in x) tryCatch(break, error = identity),  "cannot compile `break`"),
    list(function(x) { a.b <- x; a_b <- 2 * x; a.b + a_b },           "would share the C name"),
    list(deep,                                                        "nested more than 5000")
  )
}

test_that("an R error in the middle of compile() loads, registers and leaves nothing", {
  cases <- local_failing_functions()
  dlls <- unit_dlls()
  folders <- build_folders()
  for (case in cases) expect_error(suppressWarnings(quiet_compile(case[[1]])), case[[2]])
  expect_identical(unit_dlls(), dlls)
  expect_identical(build_folders(), folders)
})

test_that("10,000 failed compilations in a row do not grow R's memory", {
  cases <- local_failing_functions()
  fail_all <- function(rounds)
    for (r in seq_len(rounds)) for (case in cases)
      try(suppressWarnings(kiln::compile(case[[1]])), silent = TRUE)
  sink(nullfile())
  on.exit(sink())
  fail_all(20)
  before <- gc(full = TRUE)[, "used"]
  fail_all(10000 / length(cases))
  after <- gc(full = TRUE)[, "used"]
  # One object left behind per failure would be 10,000 cells.
  expect_lt(after[["Ncells"]] - before[["Ncells"]], 2000)
  expect_lt(after[["Vcells"]] - before[["Vcells"]], 20000)
})

test_that("a failed build leaves no build folder, no cache entry and no loaded object", {
  makevars <- tempfile("Makevars-")
  writeLines("CFLAGS += -include kiln-no-such-header.h", makevars)
  f <- function(x) x * 3 + 0.25
  folders <- build_folders()
  dlls <- unit_dlls()
  withr::with_envvar(c(R_MAKEVARS_USER = makevars),
                     expect_error(quiet_compile(f), class = "kiln_build_error"))
  expect_identical(build_folders(), folders)
  expect_identical(unit_dlls(), dlls)
  # Built properly afterwards, the same function gives R's result.
  expect_identical(quiet_compile(f)(2), f(2))
  expect_identical(build_folders(), folders)
})

# A fresh R session with this kiln and this file's cache.
in_session <- function(.code, ...) {
  callr::r(.code, args = list(...), libpath = .libPaths(),
           env = c(callr::rcmd_safe_env(), R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
}

test_that("a cached shared object is loaded only when its source and its hash match", {
  skip_if_not_installed("callr")
  f <- function(x) x * 2 + 1
  h <- function(x) x * 100
  environment(f) <- environment(h) <- globalenv()
  # One session builds both; each later session finds f's entry tampered with.
  built <- in_session(function(f, h) {
    paths <- lapply(list(f, h), function(fun) kiln:::bound_unit(kiln::compile(fun))$path)
    list(f = paths[[1]], h = paths[[2]])
  }, f = f, h = h)
  dir <- dirname(built$f)
  source <- list.files(dir, pattern = "[.]c$", full.names = TRUE)
  pristine <- lapply(list(so = built$f, c = source, md5 = file.path(dir, "so.md5")),
                     function(p) readBin(p, "raw", file.size(p)))
  restore <- function() for (k in names(pristine))
    writeBin(pristine[[k]], switch(k, so = built$f, c = source, md5 = file.path(dir, "so.md5")))
  tamperings <- list(
    # (Whoever rewrites the object and its recorded hash together can write
    # the user's files anyway: the hash guards against mix-ups and damage.)
    other_object   = function() file.copy(built$h, built$f, overwrite = TRUE),
    edited_hash    = function() writeLines(strrep("0", 32), file.path(dir, "so.md5")),
    edited_source  = function() cat("\n/* edited */\n", file = source, append = TRUE),
    truncated      = function() writeBin(raw(16), built$f)
  )
  for (k in names(tamperings)) {
    restore()
    tamperings[[k]]()
    result <- in_session(function(f) kiln::compile(f)(5), f = f)
    expect_identical(result, f(5), info = k)
  }
  # Untouched, the entry is reused: no build in the new session.
  builds <- in_session(function(f) {
    kiln::compile(f)
    get("state", asNamespace("kiln"))$builds
  }, f = f)
  expect_identical(builds, 0L)
})
