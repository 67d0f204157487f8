# Builds are unloaded once no compiled function uses them, so that one
# session can compile and drop far more functions than R loads DLLs.

skip_without_runtime()

loaded_paths <- function() vapply(getLoadedDLLs(), function(d) d[["path"]], "")

test_that("a build is unloaded when the last function using it is collected", {
  g1 <- kiln::compile(fresh_function(1, 0.375))
  g2 <- kiln::compile(fresh_function(1, 0.375))
  copy <- unserialize(serialize(g1, NULL))
  path <- kiln:::bound_unit(g1)$path
  expect_identical(kiln:::bound_unit(g2)$path, path)
  rm(g1)
  invisible(gc())
  expect_true(path %in% loaded_paths())
  expect_identical(g2(2), fresh_function(1, 0.375)(2))
  rm(g2)
  invisible(gc())
  # The copy read back never bound to the build, so it does not hold it.
  expect_false(path %in% loaded_paths())
  # It still runs: its first call loads the build again.
  expect_identical(copy(3), fresh_function(1, 0.375)(3))
  expect_true(path %in% loaded_paths())
})

test_that("130 compile-and-drop cycles work with R_MAX_NUM_DLLS=100, and packages still load after", {
  skip_if_not_installed("callr")
  got <- callr::r(function() {
    # Native bodies, so that each compile() builds and loads a unit.
    options(kiln.byte_code_bodies = FALSE)
    values <- numeric()
    for (k in 1:130) {
      f <- function(x) NULL
      body(f) <- substitute(x * K, list(K = k + 0.5))
      g <- kiln::compile(f)
      values[k] <- g(2)
      rm(g)
    }
    loadNamespace("splines")
    list(values = values, dlls = length(getLoadedDLLs()), builds = kiln:::state$builds)
  }, libpath = .libPaths(), env = c(callr::rcmd_safe_env(), R_MAX_NUM_DLLS = "100",
                                    R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
  expect_identical(got$values, (1:130 + 0.5) * 2)
  expect_lt(got$dlls, 100L)
})

test_that("when R's limit is below what kiln reads, a refused load unloads dropped builds and loads again", {
  skip_if_not_installed("callr")
  got <- callr::r(function() {
    # Native bodies, so that each compile() builds and loads a unit.
    options(kiln.byte_code_bodies = FALSE)
    # R took its limit, 100, at start-up; kiln now reads 1000, so only R's
    # refusal to load tells it that the limit is reached.
    Sys.setenv(R_MAX_NUM_DLLS = "1000")
    compile_k <- function(k) {
      f <- function(x) NULL
      body(f) <- substitute(x * K, list(K = k + 0.5))
      kiln::compile(f)
    }
    kept <- list()
    err <- NULL
    # The functions of the test above: their builds are in the cache.
    for (k in 1:130) {
      g <- tryCatch(compile_k(k), kiln_dll_limit = function(e) e)
      if (inherits(g, "condition")) { err <- g; break }
      kept[[k]] <- g
    }
    kept <- NULL
    list(class = class(err), after = compile_k(130)(2))
  }, libpath = .libPaths(), env = c(callr::rcmd_safe_env(), R_MAX_NUM_DLLS = "100",
                                    R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
  expect_true("kiln_dll_limit" %in% got$class)
  expect_identical(got$after, 130.5 * 2)
})

test_that("at the DLL limit with every build in use, compile() stops with kiln_dll_limit", {
  skip_if_not_installed("callr")
  got <- callr::r(function() {
    # Native bodies, so that each compile() builds and loads a unit.
    options(kiln.byte_code_bodies = FALSE)
    kept <- list()
    err <- NULL
    # The functions of the test above: their builds are in the cache.
    for (k in 1:130) {
      f <- function(x) NULL
      body(f) <- substitute(x * K, list(K = k + 0.5))
      g <- tryCatch(kiln::compile(f), kiln_dll_limit = function(e) e)
      if (inherits(g, "condition")) { err <- g; break }
      kept[[k]] <- g
    }
    list(class = class(err), message = conditionMessage(err), works = kept[[1]](1),
         splines = isNamespace(loadNamespace("splines")))
  }, libpath = .libPaths(), env = c(callr::rcmd_safe_env(), R_MAX_NUM_DLLS = "100",
                                    R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
  expect_true("kiln_dll_limit" %in% got$class)
  expect_match(got$message, "rm() them", fixed = TRUE)
  expect_identical(got$works, 1.5)
  expect_true(got$splines)
})
