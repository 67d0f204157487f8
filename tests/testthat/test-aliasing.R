# A compiled function never changes a value that another binding, argument,
# list element or an earlier loop pass's temporary can see: programs that
# write vectors in place (helper-aliasing.R) give R's value on every call,
# in the typed code and in the generic code, and leave their arguments as
# they were.

skip_without_runtime()

test_that("fannkuch-redux in five styles gives R's checksums on every call, in both tiers", {
  p <- c(3L, 1L, 7L, 5L, 2L, 6L, 4L)
  cases <- list(
    list("rev of a prefix", fannkuch_rev, list(7L)),
    list("swap loop", fannkuch_swap, list(7L)),
    list("vector indices", fannkuch_prefix, list(7L)),
    list("grown doubles", fannkuch_grown, list(7)),
    list("the caller's permutation", fannkuch_of, list(p)),
    list("element loops", fannkuch_elements, list(p)),
    list("whole copies", fannkuch_copies, list(7L)))
  for (case in cases) {
    expect_stable_as_r(case[[2]], case[[3]], label = case[[1]])
    expect_stable_as_r(generic_twin(case[[2]]), case[[3]], times = 10L, label = paste(case[[1]], "(generic)"))
  }
  expect_identical(p, c(3L, 1L, 7L, 5L, 2L, 6L, 4L))
})

test_that("the fannkuch styles of plain element loops run as typed code", {
  for (case in list(list(fannkuch_elements, list(c(3L, 1L, 4L, 2L, 5L))), list(fannkuch_copies, list(6L)))) {
    g <- expect_stable_as_r(case[[1]], case[[2]], times = 5L, label = "typed fannkuch")
    expect_true(all(kiln:::typed_versions(g)$typed))
  }
})

test_that("convolutions in six styles give R's values on every call, in both tiers", {
  # Long enough that the collector runs during a call.
  set.seed(2)
  x <- runif(300)
  y <- runif(200)
  xi <- sample(1000L, 300, TRUE)
  yi <- sample(1000L, 200, TRUE)
  programs <- list(nested = convolve_nested, held = convolve_held, slices = convolve_slices,
                   shifted = convolve_shifted, grown = convolve_grown, checksum = convolve_checksum)
  for (name in names(programs)) {
    for (args in list(list(x, y), list(xi, yi), list(c(1, NA, 3), 2))) {
      expect_stable_as_r(programs[[name]], args, times = 10L, label = name)
      expect_stable_as_r(generic_twin(programs[[name]]), args, times = 10L, label = paste(name, "(generic)"))
    }
  }
  expect_true(all(kiln:::typed_versions(kiln::compile(convolve_nested))$typed %in% TRUE))
})

test_that("fresh processes agree with R on their first calls", {
  skip_if_not_installed("callr")
  child <- function(helper) {
    sys.source(helper, environment())
    g <- kiln::compile(fannkuch_of)
    h <- kiln::compile(convolve_nested)
    x <- as.double(1:25) / 7
    c(vapply(1:3, function(k) identical(g(c(3L, 1L, 6L, 5L, 2L, 4L)), fannkuch_of(c(3L, 1L, 6L, 5L, 2L, 4L))), NA),
      vapply(1:3, function(k) identical(h(x, rev(x)), convolve_nested(x, rev(x))), NA))
  }
  helper <- normalizePath(testthat::test_path("helper-aliasing.R"))
  for (run in 1:3) {
    got <- callr::r(child, list(helper), libpath = .libPaths(),
                    env = c(callr::rcmd_safe_env(), R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
    expect_true(all(got), label = sprintf("process %d", run))
  }
})

test_that("a value of x[i] <- v or of an if kept for the next pass is never one the pass dropped", {
  # The pass's collection (h()) frees what the pass made; a new scalar
  # (a) may then take the old value's place, and writing the next value
  # of x[i] <- v or of the if into that place would change a.
  env <- new.env()
  env$h <- function() invisible(gc(FALSE))
  cases <- list(
    function(n) { v <- integer(n); keep <- list(); for (i in 1:n) { h(); a <- i * 3L; v[i] <- v[i] + 1L; keep[[i]] <- a }; list(v, keep) },
    function(n) { s <- 0L; keep <- list(); for (i in 1:n) { h(); a <- i * 3L; s <- s + if (i > 2L) i else 1L; keep[[i]] <- a }; list(s, keep) },
    function(n) { s <- 0; keep <- list(); for (i in 1:n) { h(); a <- i * 0.5; s <- s + switch(i %% 2 + 1, i, 1); keep[[i]] <- a }; list(s, keep) })
  for (f in cases) {
    environment(f) <- env
    g <- kiln::compile(f)
    for (k in 1:3) expect_identical(g(6L), f(6L))
  }
})

test_that("a value a list holds, taken by two names, is copied before either changes it", {
  expect_stable_as_r(function(n) {
    l <- list(seq_len(n) * 1); v <- l[[1]]; w <- l[[1]]; l[[1]] <- 0; v[1] <- 99; list(v, w, l)
  }, list(3), times = 3L, label = "[[")
  expect_stable_as_r(function(n) {
    l <- list(a = seq_len(n) * 1); v <- l$a; w <- l$a; l$a <- 0; v[1] <- 99; list(v, w, l)
  }, list(3), times = 3L, label = "$")
  expect_stable_as_r(function(n) {
    l <- list(seq_len(n) * 1, 2); for (k in 1:3) { v <- l[[1]]; w <- l[[1]]; l[[1]] <- k; v[1] <- 99 + k }; list(v, w, l)
  }, list(3), times = 3L, label = "[[ in a loop")
  # attributes and values R code hands back while something else holds them
  expect_stable_as_r(function(x) {
    a <- attr(x, "k"); b <- attr(x, "k"); attr(x, "k") <- NULL; a[1] <- 0; list(a, b, x)
  }, list(structure(1:2, k = c(5, 6))), times = 3L, label = "attr")
  env <- new.env()
  env$e <- new.env()
  env$put <- function(v) assign("v", v, envir = e)
  env$take <- function() get("v", envir = e)
  env$drop <- function() rm("v", envir = e)
  for (name in c("put", "take", "drop")) environment(env[[name]]) <- env
  f <- function(n) { put(seq_len(n) * 2); a <- take(); b <- take(); drop(); a[1] <- -1; list(a, b) }
  environment(f) <- env
  g <- kiln::compile(f)
  for (k in 1:3) expect_identical(g(3), list(c(-1, 4, 6), c(2, 4, 6)))
})

test_that("values held twice in loops: copies, if values, grown vectors, loop variables", {
  cases <- list(
    list(function(n) { cur <- numeric(n); out <- list(); for (i in 1:n) { prev <- cur; cur[i] <- i; out[[i]] <- prev }; list(out, cur) }, list(4)),
    list(function(n) { cur <- integer(n); s <- 0L; for (i in 1:n) { prev <- cur; cur[i] <- i; s <- s + sum(prev) }; c(s, cur) }, list(4L)),
    list(function(x) { acc <- c(); for (i in seq_along(x)) { y <- if (x[i] > 0) x[i] else -x[i]; acc <- c(acc, y); x[i] <- 0 }; list(acc, x) }, list(c(1, -2, 3))),
    list(function(x) { res <- list(); for (i in 1:3) { y <- if (i > 1) x else x * 2; x[i] <- -1; res[[i]] <- y }; res }, list(c(1, 2, 3))),
    list(function(x) { res <- list(); for (i in 1:3) { y <- switch(i, x, x + 1, x); x[i] <- -1; res[[i]] <- y }; res }, list(c(1, 2, 3))),
    list(function(n) { a <- 0; r <- c(); for (i in 1:n) { b <- if (i %% 2 == 0) a else i; a <- a + 1; r <- c(r, b) }; r }, list(6)),
    list(function(n) { x <- numeric(n); y <- numeric(n); for (i in 1:n) { y[i] <- x[i] <- i * 2; z <- (x[i] <- i + 1) }; list(x, y, z) }, list(4)),
    list(function(n) { l <- list(); for (i in 1:n) l[[i]] <- i; l }, list(4L)),
    list(function(x) { s <- 0; hist <- list(); for (v in x) { s <- s + v; hist[[length(hist) + 1]] <- s }; hist }, list(c(1, 2, 3))),
    list(function(n) { a <- numeric(n); b <- numeric(n) + 1; for (i in 1:n) { t <- a; a <- b; b <- t; a[i] <- i }; list(a, b) }, list(4)),
    list(function(n) { x <- c(); ys <- list(); for (i in 1:n) { x[i] <- i; ys[[i]] <- x }; ys }, list(5)),
    list(function(n) { x <- integer(0); for (i in 1:n) { x[length(x) + 1L] <- i; y <- x }; y[1] <- 100L; list(x, y) }, list(5L)),
    list(function(n) { l <- list(a = list(b = numeric(n))); k <- l; for (i in 1:n) l$a$b[i] <- i; list(l, k) }, list(3)),
    list(function(x) { y <- x; for (i in seq_along(y)) y[i] <- 0; list(x, y) }, list(c(1, 2, 3))),
    list(function(x) { e <- new.env(); assign("v", x, envir = e); for (i in 1:2) x[i] <- 0; list(x, get("v", envir = e)) }, list(c(1, 2, 3))))
  for (case in cases) {
    expect_stable_as_r(case[[1]], case[[2]], times = 3L, label = paste(deparse(case[[1]]), collapse = " "))
    expect_stable_as_r(generic_twin(case[[1]]), case[[2]], times = 3L, label = "generic")
  }
})

test_that("a C variable's value bound to a name R code sees is copied before a write through either", {
  env <- new.env()
  env$h <- function(v) NULL
  cases <- list(
    function(n) { y <- numeric(n); x <- y; h(x); x[1] <- 5; list(x, y) },
    function(n) { s <- 0; x <- s; h(x); x[1] <- 5; s <- s + 1; list(x, s) },
    function(n) { y <- 1:n * 1; x <- y; h(x); x[[1]] <- 5; list(x, y) },
    function(n) { y <- numeric(n); for (k in 1:2) { x <- y; h(x); x[k] <- k }; list(x, y) },
    function(n) { x <- numeric(n); h(x); y <- x; x[1] <- 5; list(x, y) },
    function(n) { l <- list(numeric(n)); x <- l[[1]]; h(x); x[1] <- 5; list(x, l) })
  for (f in cases) {
    environment(f) <- env
    g <- kiln::compile(f)
    for (k in 1:2) expect_identical(g(3), f(3))
  }
})

test_that("the fixtures give R's values under gctorture, in both tiers", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  tortured <- function(g, args) {
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
    tryCatch(withCallingHandlers(do.call(g, args), condition = function(c) gctorture(FALSE)),
             error = conditionMessage)
  }
  p <- c(2L, 4L, 1L, 3L)
  cases <- list(list(fannkuch_rev, list(4L)), list(fannkuch_swap, list(4L)), list(fannkuch_prefix, list(4L)),
                list(fannkuch_grown, list(4)), list(fannkuch_of, list(p)), list(fannkuch_elements, list(p)),
                list(fannkuch_copies, list(4L)), list(convolve_nested, list(c(1, 2, 3), c(0.5, 2))),
                list(convolve_held, list(c(1, 2, 3), c(0.5, 2))), list(convolve_slices, list(c(1, 2, 3), c(0.5, 2))),
                list(convolve_shifted, list(c(1, 2, 3), c(0.5, 2))), list(convolve_grown, list(c(1, 2, 3), c(0.5, 2))),
                list(convolve_checksum, list(1:3, 2:3)))
  for (case in cases) {
    for (f in list(case[[1]], generic_twin(case[[1]]))) {
      environment(f) <- globalenv()
      g <- kiln::compile(f)
      want <- do.call(f, case[[2]])
      invisible(do.call(g, case[[2]])) # builds the typed version outside the torture
      expect_identical(tortured(g, case[[2]]), want)
    }
  }
  expect_identical(p, c(2L, 4L, 1L, 3L))
})
