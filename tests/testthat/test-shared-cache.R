# Processes that share a cache folder build each unit once: several R
# processes started together on an empty cache, each compiling and calling
# the same function (its generic unit and a typed version), count one
# build of each unit between them, and all get R's result.

skip_without_runtime()

shared_cache_function <- function() {
  f <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i] * 2
    s
  }
  environment(f) <- globalenv()
  f
}

test_that("processes started together on an empty cache build each unit once", {
  skip_on_os("windows")
  cache <- tempfile("kiln-shared-")
  dir.create(cache)
  f <- shared_cache_function()
  x <- c(1.5, 2, 4)
  got <- parallel::mclapply(1:6, function(i) {
    old <- options(kiln.cache_dir = cache)
    on.exit(options(old))
    before <- kiln:::state$builds
    g <- kiln::compile(f)
    list(value = g(x), builds = kiln:::state$builds - before)
  }, mc.cores = 6L)
  values <- lapply(got, `[[`, "value")
  for (v in values) expect_identical(v, f(x))
  builds <- vapply(got, function(r) r$builds, 0L)
  # One generic unit and one typed version between all six processes.
  expect_identical(sum(builds), 2L)
  expect_length(list.files(cache, pattern = "[.]lock$"), 0L)
})

test_that("a lock left by a process that ended is taken over", {
  cache <- tempfile("kiln-stale-")
  dir.create(cache)
  f <- shared_cache_function()
  old <- options(kiln.cache_dir = cache)
  on.exit(options(old))
  g <- kiln::compile(f)
  key <- kiln::cache_info()$key
  kiln::cache_clear()
  # A lock whose owner is a process id no process has.
  lock <- file.path(cache, paste0(key, ".lock"))
  dir.create(lock)
  writeLines(c(Sys.info()[["nodename"]], "2147483646"), file.path(lock, "owner"))
  payload <- kiln:::handle_payload(kiln:::function_handle(g))
  source <- payload$source
  name <- payload$name
  built <- FALSE
  path <- kiln:::cached_object(cache, key, name, source, function(dir) {
    built <<- TRUE
    kiln:::build_unit(source, name, function(b) kiln:::install_entry(b, cache, key, name, source))
  })
  expect_true(built)
  expect_true(file.exists(path))
  expect_false(dir.exists(lock))
})

test_that("a function compiled with kiln.carry_objects runs where no toolchain is, and only its own build", {
  skip_if_not_installed("callr")
  f <- shared_cache_function()
  old <- options(kiln.carry_objects = TRUE)
  g <- kiln::compile(f)
  options(old)
  plain <- kiln::compile(function(x) x * 3 + 1)
  path <- tempfile(fileext = ".rds")
  saveRDS(list(g = g, plain = plain), path)
  got <- callr::r(function(path, cache) {
    options(kiln.cache_dir = cache)
    fns <- readRDS(path)
    plain <- tryCatch(fns$plain(2), error = function(e) class(e))
    list(value = fns$g(c(1, 2.5)), builds = kiln:::state$builds, plain = plain)
  }, args = list(path, tempfile("kiln-empty-")), libpath = .libPaths(),
  env = c(callr::rcmd_safe_env(), MAKE = "kiln-no-such-make"))
  expect_identical(got$value, f(c(1, 2.5)))
  expect_identical(got$builds, 0L)
  # Without a carried object the worker needs the toolchain, and says so.
  expect_true("kiln_toolchain_error" %in% got$plain)
  old <- options(kiln.carry_objects = "yes")
  on.exit(options(old))
  expect_error(kiln::compile(f), class = "kiln_option_error")
})

test_that("a carried object is not loaded when it is damaged or was built under another key", {
  f <- shared_cache_function()
  old <- options(kiln.carry_objects = TRUE)
  on.exit(options(old))
  g <- kiln::compile(f)
  payload <- kiln:::handle_payload(kiln:::function_handle(g))
  expect_true(kiln:::carried_object_fits(payload, payload$object_key))
  expect_false(kiln:::carried_object_fits(payload, paste(rev(strsplit(payload$object_key, "")[[1]]), collapse = "")))
  damaged <- payload
  damaged$object[100] <- as.raw(bitwXor(as.integer(damaged$object[100]), 1L))
  expect_false(kiln:::carried_object_fits(damaged, payload$object_key))
})
