# Vector expressions in typed versions, each computed in one loop: every
# operator and reduction against R on NA, NaN, lengths 0 and 1, recycling
# with and without R's warning, integer overflow and attributes, for
# integer, double and logical signatures of the same function. Values,
# warnings (text, count and call) and errors must be R's.

skip_without_runtime()

# f compiled and run on each input against R; then every signature it
# tried has a typed version (or, with typed = FALSE, none has).
expect_fused_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  label <- paste("typed versions of", paste(deparse(f), collapse = " "))
  if (typed) testthat::expect_true(nrow(versions) > 0L && all(versions$typed), label = label)
  else testthat::expect_false(any(versions$typed), label = label)
  invisible(g)
}

# A body computing each call of calls on (x, y) into its own local, then a
# loop (so that the body is typed whatever it holds) and the locals as a list
# (which R builds from them). Bodies that differ in salt are distinct units,
# each with its own versions (kiln builds four at most for one unit).
statements_of <- function(calls, params = c("x", "y"), salt = 2L) {
  stmts <- lapply(seq_along(calls), function(k) call("<-", as.name(paste0("r", k)), calls[[k]]))
  locals <- lapply(seq_along(calls), function(k) as.name(paste0("r", k)))
  loop <- call("for", quote(k), call(":", 1L, as.integer(salt)), NULL)
  body <- as.call(c(as.name("{"), stmts, list(loop),
                    list(as.call(c(as.name("list"), locals)))))
  f <- function() NULL
  formals(f) <- setNames(rep(list(quote(expr = )), length(params)), params)
  body(f) <- body
  environment(f) <- globalenv()
  f
}

ops_calls <- function(ops) lapply(ops, function(op) call(op, quote(x), quote(y)))

# Operand pairs, four signatures a compiled function at most.
D1 <- c(1.5, -2, NA, NaN, 0, Inf, -0.5, 7)
D2 <- c(2, 0, 3, NA, -Inf, 0.5, NaN, -3)
I1 <- c(5L, -7L, NA, 0L, 3L, 1000L, -1L, 2L)
I2 <- c(2L, 0L, 1L, NA, -3L, 7L, 4L, -2L)
L1 <- c(TRUE, NA, FALSE, TRUE, FALSE, NA, TRUE, FALSE)
PAIRS <- list(
  same_length = list(list(D1, D2), list(I1, I2), list(D1, I2), list(I1, L1)),
  recycled    = list(list(D1, c(2, -3)), list(c(1L, NA), I1), list(L1, c(TRUE, NA, FALSE, TRUE)),
                     list(D1, numeric(0))),
  scalar_one  = list(list(D1, 2.5), list(-3L, I2), list(L1, NA), list(I1, 0L)),
  warned      = list(list(D1, c(1, 2, 3)), list(c(1L, 2L, 3L), I1), list(L1, c(1L, NA, 0L))),
  # Which of two NaNs (NA or NaN) a result keeps depends on the lengths.
  nan_order   = list(list(c(NaN, NA, NaN, NA), c(NA, NaN)), list(NaN, c(NA, NaN, 1)),
                     list(c(NA, TRUE), c(NaN, NaN)), list(c(NA_integer_, 1L), c(NaN, NA)))
)

test_that("element-wise arithmetic, comparison and logic are R's", {
  groups <- list(ops_calls(c("+", "-", "*", "/", "^", "%%", "%/%")),
                 ops_calls(c("==", "!=", "<", ">", "<=", ">=")),
                 c(ops_calls(c("&", "|")), list(quote(!x), quote(-y), quote(is.na(x) | is.na(y)))))
  for (calls in groups)
    for (k in seq_along(PAIRS)) expect_fused_same(statements_of(calls, salt = k), PAIRS[[k]])
})

test_that("integer overflow and NaNs produced give R's warnings once, from R", {
  big <- .Machine$integer.max
  expect_fused_same(function(x, y) sum(x * y + 1L), list(list(c(1L, big), c(2L, 1L)),
                                                        list(c(big, 1L), c(1L, 1L))))
  expect_fused_same(function(x) sqrt(x) * 2 + log(x), list(list(c(4, -1, 9)), list(c(1, NA, NaN))))
  # Two operators that both recycle with a warning: two warnings, as in R.
  expect_fused_same(function(x, y) (x + y) * (x - y), list(list(D1, c(1, 2, 3))))
})

test_that("the math group, conversions and rev are R's", {
  calls <- list(quote(sqrt(x)), quote(exp(x)), quote(log(x)), quote(sin(x)), quote(cos(x)),
                quote(tan(x)), quote(abs(x)), quote(floor(x)), quote(ceiling(x)), quote(trunc(x)),
                quote(as.integer(x)), quote(as.double(x)), quote(as.numeric(x)), quote(rev(x) + y),
                quote(-x), quote(+x))
  nonneg <- list(list(c(0, 0.5, NA, NaN, Inf, 1e6), 1), list(c(3L, NA, 0L), 2L),
                 list(c(TRUE, NA, FALSE), 1L), list(numeric(0), 1))
  expect_fused_same(statements_of(calls), nonneg)
  expect_fused_same(function(x) { a <- as.integer(x); rev(a) %% 7L },
                    list(list(c(-2.7, 1.5, NaN)), list(c(1, 3e9)), list(numeric(0))))
})

test_that("reductions are R's: long-double sums, integer sums, mean's second pass, empty input", {
  calls <- list(quote(sum(x * 1)), quote(sum(x + 0L)), quote(prod(x * 1)), quote(prod(x + 0L)),
                quote(mean(x * 1)), quote(mean(x + 0L)), quote(min(x * 1)), quote(max(x + 0L)),
                quote(any(x > 1)), quote(all(is.na(x))), quote(length(x * 2)))
  f <- function(salt) statements_of(calls, "x", salt)
  expect_fused_same(f(1L), list(list(c(1.5, NA, 3, NaN)), list(c(NaN, NA, 1)), list(c(3L, NA, -2L)),
                                list(c(TRUE, FALSE, TRUE))))
  expect_fused_same(f(2L), list(list(c(1e308, 1e308, -1e308)), list(c(0.1, 0.2, 0.3, 1e-17)),
                                list(c(-0.0, 1e-320, 4)), list(c(2L, 4L, 8L))))
  # Empty input: min and max warn and give +-Inf, the others their identity.
  expect_fused_same(f(3L), list(list(numeric(0)), list(integer(0)), list(logical(0))))
  # Integer sums as R 4.x: 64-bit, a double beyond int, partial sums beyond
  # int allowed; NA ends the sum.
  big <- .Machine$integer.max
  isum <- function(x) sum(x + 0L)
  expect_fused_same(isum, list(list(c(big, 1L)), list(c(big, big, -big, -big)),
                               list(c(rep(0L, 1000L), big, big, -big, -big)),
                               list(c(rep(big, 1500L), rep(-big, 1500L), NA))))
  expect_fused_same(function(x) sum(x * 1L), list(list(c(NA, big, big)), list(c(-big, -1L))))
  expect_fused_same(function(x) mean(x * 2 + 0), list(list(c(1.7e308, 1.7e308, 1.7e308)),
                                                     list(c(1, 2, Inf, -Inf)), list(rep(1 / 3, 7))))
})

test_that("ifelse, pmin and pmax are R's, types and NA included", {
  calls <- list(quote(ifelse(x > y, x, y)), quote(ifelse(is.na(x), 0L, x)),
                quote(ifelse(x > 0, sqrt(x), NA)), quote(pmax(x, y)), quote(pmin(x, y, 0L)),
                quote(pmax(x * 1, y) - 1))
  for (k in c(1L, 2L, 4L)) expect_fused_same(statements_of(calls, salt = k), PAIRS[[k]])
  # The type ifelse returns depends on which of yes and no it used.
  g <- function(x) ifelse(x > 1, x * 1, 0L)
  expect_fused_same(g, list(list(c(2L, 3L)), list(c(0L, 1L)), list(c(NA, NA, 2L)),
                            list(integer(0))))
})

test_that("fused values are locals, loop operands and the function's value", {
  cases <- list(
    list(function(x, w) { y <- sqrt(x) * w; s <- 0; for (i in seq_along(y)) s <- s + y[i]; s },
         list(list(c(1, 4, 9), c(2, 0.5, 1)), list(c(1, 4, 9), 2))),
    list(function(x) { s <- 0; for (k in 1:3) s <- s + sum(x * k); s }, list(list(c(1.5, 2)))),
    list(function(x) { for (k in 1:2) x <- x * 2 + 1; x }, list(list(c(1, NA)), list(numeric(0)))),
    list(function(x) { for (k in 1:2) NULL; y <- x / 2 }, list(list(c(1, 3)))),
    list(function(x) { for (k in 1:2) NULL; if (x[1] > 0) x * 2 else -x }, list(list(c(1, 3)),
                                                                             list(c(-1, 3))))
  )
  for (case in cases) expect_fused_same(case[[1L]], case[[2L]])
})

test_that("loop-less bodies get typed versions only when a vector expression gains", {
  k <- new.env()
  sys.source(testthat::test_path("..", "..", "bench", "kernels.R"), k)
  table <- k$bench_kernel_table()
  x <- c(1, 2.5, NA, 0)
  for (name in c("vector_expr", "vector_sum", "edit_distance")) {
    f <- eval(parse(text = table[[name]]$src)[[1L]], globalenv())
    expect_fused_same(f, list(list(x[!is.na(x)] * 3), list(c(1, 2, 3, 4, 5))))
  }
  # One operation is one loop in R already; attributes keep the generic code.
  g <- expect_fused_same(function(x) x + 1, list(list(c(1, 2)), list(3)), typed = FALSE)
  expect_identical(nrow(kiln:::typed_versions(g)), 0L)
  expect_fused_same(function(x) sqrt(x * x + 2) * 3,
                    list(list(c(a = 1, b = 2)), list(matrix(1:4 * 0.5, 2))), typed = FALSE)
})

test_that("generic code writes into a temporary only: variables and arguments stay as they were", {
  # An environment argument keeps these bodies generic; the results of
  # x * x, of y + o$a and of sqrt() are temporaries the next operation may
  # overwrite.
  f <- function(x, o) {
    y <- x * 2
    z <- sqrt(y + o$a) * 2
    w <- (y - 1) * (y + 1) / -(x * x)
    list(y, z, w, x, sqrt(exp(x) * o$a) + x)
  }
  x <- c(1, 4, NA, 9)
  expect_fused_same(f, list(list(x, list2env(list(a = 1))), list(c(a = 1, b = 2), list2env(list(a = 1:2))),
                            list(1:3, list2env(list(a = -10)))), typed = FALSE)
  g <- kiln::compile(f)
  g(x, list(a = 1))
  expect_identical(x, c(1, 4, NA, 9))
})

test_that("large results reuse memory R has freed: values stay R's and independent", {
  f <- function(x) sqrt(x * x + 1) * 2
  h <- function(x) x > 0.5
  environment(f) <- environment(h) <- globalenv()
  g <- kiln::compile(f)
  k <- kiln::compile(h)
  x <- seq(-1, 1, length.out = 300001)
  kept <- list()
  for (pass in 1:12) {
    r <- g(x)
    expect_identical(r, f(x))
    expect_identical(k(x), h(x))
    if (pass %% 4 == 0) kept[[length(kept) + 1L]] <- r
    gc()
  }
  changed <- kept[[1]]
  changed[1] <- -1
  gc()
  for (r in kept) expect_identical(r, f(x))
  expect_identical(changed[-1], f(x)[-1])
  expect_true(all(kiln:::typed_versions(g)$typed))
  fill <- function(n) { out <- numeric(n); for (i in seq_len(n)) if (i %% 3L == 0L) out[i] <- i * 0.5; out }
  environment(fill) <- globalenv()
  filled <- kiln::compile(fill)
  for (pass in 1:6) {
    expect_identical(filled(200000L), fill(200000L))
    gc()
  }
})

test_that("a large result outlives kiln's namespace and library", {
  skip_if_not_installed("callr")
  got <- callr::r(function() {
    g <- kiln::compile(function(x) sqrt(x * x + 1) * 2)
    x <- seq(0, 1, length.out = 200000)
    r <- g(x)
    rm(g)
    dll <- getLoadedDLLs()[["kiln"]][["path"]]
    unloadNamespace("kiln")
    dyn.unload(dll) # as a developer's reload would
    gc()
    s <- sum(r)
    rm(r)
    gc()
    s
  }, libpath = .libPaths(), env = c(callr::rcmd_safe_env(),
                                    R_USER_CACHE_DIR = Sys.getenv("R_USER_CACHE_DIR")))
  x <- seq(0, 1, length.out = 200000)
  expect_identical(got, sum(sqrt(x * x + 1) * 2))
})
