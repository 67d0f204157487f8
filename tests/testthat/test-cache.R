# The build cache: where entries go, which entries are trusted, listing,
# clearing, the size cap and the fallback when the folder cannot be written.

skip_without_runtime()

test_that("cache_info() lists the entries, cache_clear() removes them and only them", {
  dir <- local_cache()
  expect_identical(kiln::cache_dir(), dir)
  g1 <- kiln::compile(fresh_function(1))
  g2 <- kiln::compile(fresh_function(2))
  info <- kiln::cache_info()
  expect_named(info, c("key", "bytes", "modified"))
  expect_identical(nrow(info), 2L)
  expect_true(all(grepl("^[0-9a-f]{32}$", info$key)))
  expect_true(all(info$bytes > 0 & info$bytes < 100e3))
  expect_s3_class(info$modified, "POSIXct")
  expect_identical(info$key[[1]], kiln:::bound_unit(g2)$key)
  # Another file in the folder is not the cache's to remove.
  writeLines("mine", file.path(dir, "notes.txt"))
  removed <- kiln::cache_clear()
  expect_setequal(removed$key, info$key)
  expect_identical(nrow(kiln::cache_info()), 0L)
  expect_identical(list.files(dir), "notes.txt")
  # Loaded functions keep working; compiling again builds again.
  expect_identical(g1(2), fresh_function(1)(2))
  builds <- kiln:::state$builds
  kiln::compile(fresh_function(2))
  expect_identical(kiln:::state$builds, builds)
})

test_that("KILN_CACHE_DIR chooses the folder when the option does not", {
  dir <- tempfile("kiln-env-cache-")
  withr::local_options(kiln.cache_dir = NULL)
  withr::local_envvar(KILN_CACHE_DIR = dir)
  expect_identical(kiln::cache_dir(), dir)
  withr::local_envvar(KILN_CACHE_DIR = "")
  expect_identical(kiln::cache_dir(), tools::R_user_dir("kiln", "cache"))
  withr::local_options(kiln.cache_dir = 1)
  expect_error(kiln::cache_dir(), class = "kiln_option_error")
})

test_that("the cache is trimmed to its cap, least recently used entries first", {
  local_cache()
  g1 <- kiln::compile(fresh_function(11))
  size <- kiln::cache_info()$bytes[[1]]
  g2 <- kiln::compile(fresh_function(12))
  # Entry 12 was last used an hour ago, entry 11 just now.
  Sys.setFileTime(file.path(kiln::cache_dir(), kiln:::bound_unit(g2)$key), Sys.time() - 3600)
  withr::local_options(kiln.cache_max_bytes = 2.5 * size)
  kiln::compile(fresh_function(13))
  left <- kiln::cache_info()$key
  expect_length(left, 2L)
  expect_false(kiln:::bound_unit(g2)$key %in% left)
  expect_true(kiln:::bound_unit(g1)$key %in% left)
  # A cap smaller than one entry keeps the newest.
  withr::local_options(kiln.cache_max_bytes = 0)
  g4 <- kiln::compile(fresh_function(14))
  expect_identical(kiln::cache_info()$key, kiln:::bound_unit(g4)$key)
  expect_error(withr::with_options(list(kiln.cache_max_bytes = -1), kiln::compile(fresh_function(15))),
               class = "kiln_option_error")
})

# A folder that exists and cannot be written, or NULL where none can be made.
unwritable_folder <- function() {
  dir <- tempfile("kiln-readonly-")
  dir.create(dir)
  Sys.chmod(dir, "0555")
  if (!kiln:::writable_dir(dir)) return(dir)
  # Whoever runs as root writes anywhere on disk; /proc takes no new files.
  if (dir.exists("/proc/self") && !kiln:::writable_dir("/proc/self")) return("/proc/self")
  NULL
}

test_that("a cache folder that cannot be written gives one warning and a session cache", {
  dir <- unwritable_folder()
  skip_if(is.null(dir), "no folder here refuses writes")
  withr::local_options(kiln.cache_dir = dir)
  rm(list = ls(kiln:::state$cache_checked, all.names = TRUE), envir = kiln:::state$cache_checked)
  warnings <- character()
  withCallingHandlers({
    g <- kiln::compile(fresh_function(21))
    h <- kiln::compile(fresh_function(22))
  }, warning = function(w) {
    expect_s3_class(w, "kiln_cache_unwritable")
    warnings <<- c(warnings, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  expect_length(warnings, 1L)
  expect_match(warnings, "cannot be written", fixed = TRUE)
  expect_match(warnings, "options(kiln.cache_dir = )", fixed = TRUE)
  expect_identical(g(1), fresh_function(21)(1))
  expect_true(startsWith(kiln:::bound_unit(h)$path, tempdir()))
})

test_that("an entry is used only when its source and object match", {
  local_cache()
  f <- fresh_function(31)
  g <- kiln::compile(f)
  unit <- kiln:::bound_unit(g)
  dir <- dirname(unit$path)
  source <- kiln::c_source(g)
  expect_identical(kiln:::verified_entry(dir, unit$name, source), unit$path)
  copy <- file.path(tempfile("kiln-entry-"), unit$key)
  dir.create(copy, recursive = TRUE)
  file.copy(list.files(dir, full.names = TRUE), copy)
  expect_null(kiln:::verified_entry(copy, unit$name, paste(source, "/* other */")))
  cat("/* changed */", file = file.path(copy, paste0(unit$name, ".c")), append = TRUE)
  expect_null(kiln:::verified_entry(copy, unit$name, source))
  file.copy(file.path(dir, paste0(unit$name, ".c")), copy, overwrite = TRUE)
  writeBin(as.raw(0), file.path(copy, basename(unit$path)))
  expect_null(kiln:::verified_entry(copy, unit$name, source))
})

test_that("units with constants are cached across sessions; those holding environments only in this one", {
  dir <- local_cache()
  h <- function(i) c(1.5, 2.5, 4)[i] + pi
  environment(h) <- globalenv()
  gh <- kiln::compile(h)
  expect_true(startsWith(kiln:::bound_unit(gh)$path, dir))
  expect_identical(gh(2:3), h(2:3))
  # A body built by R code can hold an environment itself.
  e <- function(i) NULL
  body(e) <- call("+", call("length", call("list", globalenv(), new.env())), quote(i))
  environment(e) <- globalenv()
  ge <- kiln::compile(e)
  expect_true(startsWith(kiln:::bound_unit(ge)$path, tempdir()))
  expect_false(startsWith(kiln:::bound_unit(ge)$path, dir))
  expect_identical(ge(1), e(1))
  # The same function with the same environments shares the build.
  expect_identical(kiln:::bound_unit(kiln::compile(e))$key, kiln:::bound_unit(ge)$key)
})

test_that("objects built with other compiler flags are other cache entries", {
  local_cache()
  f <- fresh_function(41)
  g1 <- kiln::compile(f)
  makevars <- tempfile("Makevars-")
  writeLines("PKG_CPPFLAGS += -DKILN_OTHER_BUILD=1", makevars)
  withr::local_envvar(R_MAKEVARS_USER = makevars)
  builds <- kiln:::state$builds
  g2 <- kiln::compile(f)
  expect_identical(kiln:::state$builds, builds + 1L)
  expect_false(identical(kiln:::bound_unit(g1)$key, kiln:::bound_unit(g2)$key))
  expect_identical(g2(1:3), f(1:3))
})

test_that("the runtime's hash covers every header of its folders, by path and content", {
  dir <- withr::local_tempdir()
  dir.create(file.path(dir, "shared"))
  dir.create(file.path(dir, "typed"))
  writeLines("/* basis */", file.path(dir, "basis.c"))
  writeLines("int a;", file.path(dir, "shared", "rc_a.h"))
  before <- kiln:::tree_md5(dir)
  writeLines("int a, b;", file.path(dir, "shared", "rc_a.h"))
  edited <- kiln:::tree_md5(dir)
  file.rename(file.path(dir, "shared", "rc_a.h"), file.path(dir, "typed", "rc_a.h"))
  moved <- kiln:::tree_md5(dir)
  expect_false(anyDuplicated(c(before, edited, moved)) > 0L)
  # The runtime installed with kiln is hashed so, its folders included.
  include <- kiln:::runtime_include_dir()
  expect_true(any(grepl("/", list.files(include, recursive = TRUE), fixed = TRUE)))
  expect_identical(kiln:::runtime_md5(), kiln:::tree_md5(include))
})
