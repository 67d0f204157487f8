# A compiled function outside the process that compiled it: read back by
# readRDS() in a fresh R, unserialize() here, and sent to the workers of a
# PSOCK cluster and of future's multisession plan. Children inherit this
# run's cache through R_USER_CACHE_DIR.

skip_without_runtime()

sample_function <- function() {
  f <- function(x, k = 2L) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i] * k
    s
  }
  environment(f) <- globalenv()
  f
}

test_that("saveRDS() then readRDS() in a fresh R: the first call loads the build from the cache", {
  skip_if_not_installed("callr")
  f <- sample_function()
  g <- kiln::compile(f)
  path <- tempfile(fileext = ".rds")
  saveRDS(g, path)
  got <- callr::r(function(path) {
    g <- readRDS(path)
    list(value = g(c(1, 2, 3)), builds = kiln:::state$builds, class = class(g), body = body(g))
  }, args = list(path), libpath = .libPaths())
  expect_identical(got$value, f(c(1, 2, 3)))
  expect_identical(got$builds, 0L)
  expect_identical(got$class, class(g))
  expect_identical(got$body, body(f))
})

test_that("in a process whose cache lacks the build, the function rebuilds from the source it carries", {
  skip_if_not_installed("callr")
  f <- sample_function()
  g <- kiln::compile(f)
  path <- tempfile(fileext = ".rds")
  saveRDS(g, path)
  got <- callr::r(function(path, cache) {
    options(kiln.cache_dir = cache)
    g <- readRDS(path)
    list(value = g(c(4, 5), 3L), builds = kiln:::state$builds, entries = nrow(kiln::cache_info()))
  }, args = list(path, tempfile("kiln-other-cache-")), libpath = .libPaths())
  expect_identical(got$value, f(c(4, 5), 3L))
  expect_identical(got$builds, 1L)
  expect_identical(got$entries, 1L)
})

test_that("unserialize() here gives a function that binds to the loaded build at its first call", {
  f <- sample_function()
  g <- kiln::compile(f)
  copy <- unserialize(serialize(g, NULL))
  handle <- kiln:::function_handle(copy)
  expect_false(.Call(kiln:::C_kiln_handle_bound, handle))
  builds <- kiln:::state$builds
  dlls <- length(getLoadedDLLs())
  expect_identical(copy(1:4), f(1:4))
  expect_true(.Call(kiln:::C_kiln_handle_bound, handle))
  expect_identical(kiln:::bound_unit(copy), kiln:::bound_unit(g))
  expect_identical(kiln:::state$builds, builds)
  # No DLL is loaded for it (an idle one may have been unloaded meanwhile).
  expect_lte(length(getLoadedDLLs()), dlls)
  expect_identical(kiln::c_source(copy), kiln::c_source(g))
})

test_that("a handle whose payload is damaged is an error that says to compile again", {
  g <- kiln:::make_wrapper(function(x) x, kiln:::new_handle(list(version = 1L, name = "x; system()")))
  expect_error(g(1), "compile the R function again", class = "kiln_handle_error")
})

test_that("the workers of a two-worker PSOCK cluster run the compiled function", {
  f <- sample_function()
  g <- kiln::compile(f)
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  # Functions sent to the workers are made in the global environment, so
  # that no test environment travels with them.
  set_libs <- function(libs) invisible(.libPaths(libs))
  call_g <- function(k, g) g(seq_len(k), 3L)
  environment(set_libs) <- environment(call_g) <- globalenv()
  parallel::clusterCall(cl, set_libs, .libPaths())
  got <- parallel::parLapply(cl, 1:4, call_g, g = g)
  expect_identical(got, lapply(1:4, function(k) f(seq_len(k), 3L)))
  pids <- unlist(parallel::clusterCall(cl, Sys.getpid))
  expect_length(unique(pids), 2L)
})

test_that("future's multisession workers run the compiled function", {
  skip_if_not_installed("future")
  f <- sample_function()
  g <- kiln::compile(f)
  old <- future::plan(future::multisession, workers = 2L)
  on.exit(future::plan(old))
  jobs <- lapply(1:2, function(k) future::future(list(value = g(c(k, 1)), pid = Sys.getpid()),
                                                 globals = list(g = g, k = k)))
  got <- lapply(jobs, future::value)
  expect_identical(lapply(got, `[[`, "value"), list(f(c(1, 1)), f(c(2, 1))))
  expect_false(any(vapply(got, `[[`, 0L, "pid") == Sys.getpid()))
})

test_that("read back where kiln is not installed, a call says to install kiln; once kiln loads, it runs", {
  f <- sample_function()
  g <- kiln::compile(f)
  path <- tempfile(fileext = ".rds")
  saveRDS(g, path)
  bare_lib <- tempfile("kiln-bare-lib-")
  dir.create(bare_lib)
  kiln_lib <- dirname(find.package("kiln"))
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf(".libPaths(%s)", deparse(bare_lib)),
    sprintf("g <- suppressWarnings(readRDS(%s))", deparse(path)),
    "cat(requireNamespace('kiln', quietly = TRUE), '\\n')",
    "cat(tryCatch(g(c(1, 2)), error = function(e) conditionMessage(e)), '\\n')",
    sprintf(".libPaths(c(%s, .libPaths()))", deparse(kiln_lib)),
    "cat(g(c(1, 2)), '\\n')"), script)
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                                  stdout = TRUE, stderr = TRUE,
                                  env = c("R_LIBS_SITE=' '", "R_LIBS_USER=' '", "R_LIBS=' '")))
  expect_identical(trimws(out), c("FALSE", "this function was compiled by kiln; install the kiln package to run it",
                                  format(f(c(1, 2)))))
})
