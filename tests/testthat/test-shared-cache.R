# Processes that share a cache folder build each unit once: several R
# processes started together on an empty cache, each compiling and calling
# the same function (its generic unit and a typed version), count one
# build of each unit between them, and all get R's result.

skip_without_runtime()

shared_cache_function <- function(k = 2) {
  f <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i] * K
    s
  }
  body(f) <- do.call(substitute, list(body(f), list(K = k)))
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

# What a worker runs: with the cache folder given (and, when make is
# given, that make program in place of R's), call g on x and count the
# builds. Made in the global environment so that no test environment
# travels with it.
worker_call <- function(g, x, cache, make = NULL) {
  # x is a value here, not the promise of one, so that the call has a
  # signature and builds its typed version.
  force(x)
  options(kiln.cache_dir = cache)
  if (!is.null(make)) Sys.setenv(MAKE = make)
  before <- kiln:::state$builds
  list(value = g(x), builds = kiln:::state$builds - before, pid = Sys.getpid())
}
environment(worker_call) <- globalenv()

test_that("the workers of a PSOCK cluster called together on one empty cache build each unit once", {
  f <- shared_cache_function(3)
  g <- kiln::compile(f)
  cache <- tempfile("kiln-cluster-")
  dir.create(cache)
  cl <- parallel::makePSOCKcluster(4L)
  on.exit(parallel::stopCluster(cl), add = TRUE)
  set_libs <- function(libs) invisible(.libPaths(libs))
  environment(set_libs) <- globalenv()
  parallel::clusterCall(cl, set_libs, .libPaths())
  x <- c(1.5, 2, 4)
  # clusterCall sends the call to every worker before it waits for any.
  got <- parallel::clusterCall(cl, worker_call, g, x, cache)
  for (r in got) expect_identical(r$value, f(x))
  expect_length(unique(vapply(got, `[[`, 0L, "pid")), 4L)
  # The generic unit and the typed version, once each between four workers.
  expect_identical(sum(vapply(got, `[[`, 0L, "builds")), 2L)
  expect_length(list.files(cache, pattern = "[.]lock$"), 0L)
})

test_that("future multisession workers without make run a function that carries its build", {
  skip_if_not_installed("future")
  f <- shared_cache_function(4)
  withr::local_options(kiln.carry_objects = TRUE)
  g <- kiln::compile(f)
  old <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(old), add = TRUE)
  x <- c(3, 0.5)
  jobs <- lapply(1:2, function(k) future::future(worker_call(g, x, cache, "kiln-no-such-make"),
    globals = list(worker_call = worker_call, g = g, x = x, cache = tempfile("kiln-empty-"))))
  got <- lapply(jobs, future::value)
  for (r in got) {
    expect_identical(r$value, f(x))
    expect_identical(r$builds, 0L)
  }
})

test_that("mirai daemons run the compiled function, built once in their shared cache", {
  skip_if_not_installed("mirai")
  # mirai is optional here, not a declared dependency (the package check
  # cannot install it where there is no network): its functions are taken
  # from its namespace by name.
  mirai_fn <- function(name) getExportedValue("mirai", name)
  f <- shared_cache_function(5)
  g <- kiln::compile(f)
  cache <- tempfile("kiln-mirai-")
  dir.create(cache)
  # The daemons are new R processes: they find this kiln through R_LIBS.
  withr::local_envvar(R_LIBS = paste(.libPaths(), collapse = .Platform$path.sep))
  mirai_fn("daemons")(2L)
  on.exit(mirai_fn("daemons")(0L), add = TRUE)
  x <- c(2, 8)
  jobs <- lapply(1:2, function(k) mirai_fn("mirai")(worker_call(g, x, cache), worker_call = worker_call,
                                                    g = g, x = x, cache = cache))
  got <- lapply(jobs, function(m) mirai_fn("call_mirai")(m)$data)
  for (r in got) expect_identical(r$value, f(x))
  expect_identical(sum(vapply(got, `[[`, 0L, "builds")), 2L)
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
  message("PLAIN: ", paste(format(got$plain), collapse=" ")); expect_true("kiln_toolchain_error" %in% got$plain)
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
