# Typed versions against R: each function runs compiled on arguments of
# plain types, which makes kiln build and run a typed version, and must
# give what R gives (value, visibility, output, warnings and errors with
# their calls). typed_versions() proves the typed version ran.

skip_without_runtime()

# The compiled twin of f is checked against f on each input, then the
# signatures it tried must all have typed versions (or, with typed = FALSE,
# none may).
expect_typed_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  if (typed) {
    testthat::expect_true(nrow(versions) > 0L && all(versions$typed),
                          label = paste("typed versions of", paste(deparse(f), collapse = " ")))
  } else {
    testthat::expect_false(any(versions$typed))
  }
  invisible(g)
}

source_kernels <- function() {
  env <- new.env()
  path <- testthat::test_path("..", "..", "bench", "kernels.R")
  if (!file.exists(path)) testthat::skip("bench/ is not beside the tests")
  sys.source(path, env)
  env
}

test_that("the loop kernels of bench/ agree with R at small sizes", {
  k <- source_kernels()
  x <- as.double(1:50)
  for (row in k$bench_kernel_table()) {
    if (!row$size %in% c("loop", "fill_small", "collatz") || row$name == "call_r") next
    f <- eval(parse(text = row$src)[[1L]], globalenv())
    expect_typed_same(f, list(list(x), list(c(3, 7, 27))))
  }
})

test_that("integer and double signatures of one function each get their version", {
  f <- function(x, n) {
    s <- 0L
    for (i in seq_len(n)) s <- s + x[i] * 2L
    s
  }
  g <- expect_same_observed(f, list(list(1:5, 5L)))
  fd <- function(x, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + x[i] * 2
    s
  }
  h <- expect_typed_same(fd, list(list(c(1.5, 2.5, 3.5), 3L), list(c(1.5, 2.5, 3.5), 2.9),
                                  list(1:3, 3)))
  expect_identical(sort(kiln:::typed_versions(h)$signature),
                   c("double vector, double scalar", "double vector, integer scalar",
                     "integer vector, double scalar"))
  expect_true(all(kiln:::typed_versions(g)$typed))
})

test_that("arithmetic, comparisons and math of typed scalars are R's", {
  ops <- function(a, b) {
    r1 <- a %% b
    r2 <- a %/% b
    r3 <- a ^ b
    r4 <- a / b
    r5 <- -a
    r6 <- (a < b) | (a == b)
    r7 <- !(a > b) && is.na(a)
    r8 <- abs(a) + floor(b) + trunc(a) - ceiling(b)
    r9 <- if (is.na(b)) 1 else 2
    c(r1, r2, r3, r4, r5, r6, r7, r8, r9)
  }
  # c() keeps the body generic; the scalar parts are typed in the next check.
  vals <- list(5, -5, 5.5, 0, -3, 2L, 0L, -7L, NA_integer_, NA_real_, NaN, Inf, TRUE)
  pairs <- list()
  for (a in vals) for (b in vals) pairs[[length(pairs) + 1L]] <- list(a, b)
  for (op in c("%%", "%/%", "^", "/", "+", "-", "*", "==", "<", ">=", "&", "|", "&&", "||")) {
    f <- eval(substitute(function(a, b) { for (k in 1:2) r <- OP(a, b); r }, list(OP = as.name(op))),
              globalenv())
    expect_typed_same(f, pairs)
  }
  # R's byte code leaves the warning of sqrt(-7L) (an integer) to the top
  # level, where no handler sees it; its interpreter signals it as usual,
  # and so do typed versions. Negative integers are left out of the math.
  math_vals <- vals[!vapply(vals, function(v) is.integer(v) && isTRUE(v < 0L), NA)]
  for (fn in c("sqrt", "exp", "log", "sin", "abs", "floor", "ceiling", "trunc", "is.na", "-", "!")) {
    f <- eval(substitute(function(a) { for (k in 1:2) r <- FN(a); r }, list(FN = as.name(fn))), globalenv())
    expect_typed_same(f, lapply(math_vals, list))
  }
})

test_that("NA, NaN, lengths 0 and 1 and a double index follow R", {
  f <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i]
    s
  }
  expect_typed_same(f, list(list(c(1, NA, 3)), list(c(NaN, NA)), list(numeric(0)), list(2.5)))
  idx <- function(x, i) {
    for (k in 1:2) y <- x[i] * 2
    y
  }
  expect_typed_same(idx, list(list(c(10, 20, 30), 1.9), list(c(10, 20, 30), 3L), list(c(1L, NA), 2L)))
  loopvar <- function(n) {
    for (i in seq_len(n)) NULL
    i
  }
  expect_typed_same(function(n) { for (i in seq_len(n)) s <- i; i }, list(list(0L), list(3L)))
})

test_that("a vector with names or dimnames, or a list, runs the generic code", {
  f <- function(x) {
    s <- 0
    for (v in x) s <- s + v
    s
  }
  expect_typed_same(f, list(list(c(a = 1, b = 2)), list(matrix(1, 2, 2, dimnames = list(NULL, c("a", "b")))),
                            list(list(1, 2))),
                    typed = FALSE)
})

test_that("a typed vector written by the body is copied once; the caller's never changes", {
  f <- function(x, k) {
    for (r in 1:2) x[k] <- 99 + r
    x[[1]] <- -1
    x
  }
  x <- c(1, 2, 3)
  g <- expect_typed_same(f, list(list(x, 2L), list(x, 3.5)))
  expect_identical(g(x, 2L), c(-1, 101, 3))
  expect_identical(x, c(1, 2, 3))
})

test_that("each way back to R continues from the statement, running nothing twice", {
  cases <- list(
    # integer overflow mid-loop: R's warning once, the result NA
    list(function(x) { s <- 0L; for (v in x) s <- s + v; s }, list(c(.Machine$integer.max, 1L, 5L))),
    # NA in an if condition mid-loop: R's error
    list(function(x) { s <- 0; for (v in x) if (v > 1) s <- s + v; s }, list(c(2, 3, NA, 4))),
    # NA, zero and past-the-end index reads
    list(function(x, i) { s <- 0; for (k in 1:3) s <- s + x[i]; s }, list(c(1, 2), NA_integer_)),
    list(function(x, i) { s <- 0; for (k in 1:3) s <- s + x[i]; s }, list(c(1, 2), 0L)),
    list(function(x, i) { s <- 0; for (k in 1:3) s <- s + x[i]; s }, list(c(1, 2), 5L)),
    list(function(x, i) { s <- 0; for (k in 1:3) s <- s + x[[i]]; s }, list(c(1, 2), 5L)),
    # a statement outside the typed subset, reached once: R runs the rest
    list(function(x) { s <- 0; for (v in x) s <- s + v; if (s > 5) stop("too big: ", s); s },
         list(c(1, 2, 3))),
    list(function(x) { s <- 0; for (v in x) { if (v < 0) warning("negative"); s <- s + v }; s },
         list(c(1, -2, 3))),
    # a write past the end grows the vector
    list(function(n) { out <- numeric(2); for (i in 1:n) out[i] <- i * 1.5; out }, list(5L)),
    # a double written into an integer vector promotes it
    list(function(n) { out <- integer(n); for (i in 1:n) out[i] <- i / 2; out }, list(4L)),
    # sqrt(-1) warns once per pass, as in R
    list(function(x) { s <- 0; for (v in x) s <- s + sqrt(v); s }, list(c(4, -1, -4, 9))),
    # break, next and return met in the resumed pass
    list(function(x) { s <- 0L; for (v in x) { s <- s + v; if (s > 5L) break }; s },
         list(c(.Machine$integer.max, 1L, 2L))),
    list(function(x) { s <- 0; for (v in x) { t <- sqrt(v); if (v < 0) next; s <- s + t }; s },
         list(c(4, -1, 9))),
    list(function(x) { s <- 0; for (v in x) { t <- sqrt(v); if (v < 0) return(s); s <- s + t }; -1 },
         list(c(4, -1, 9))),
    # nested loops: the inner loop's rest, then the outer loop's
    list(function(n) {
      s <- 0L
      for (i in 1:n) {
        j <- 0L
        while (j < i) {
          s <- s + j * 100000000L
          j <- j + 1L
        }
      }
      s
    }, list(4L)),
    # a decreasing double a:b and a while loop whose test becomes NA
    list(function(a, b) { s <- 0L; for (i in a:b) s <- s + i * 1000000000L; s }, list(3, 1)),
    list(function(x) { i <- 1L; s <- 0; while (x[i] > 0) { s <- s + x[i]; i <- i + 1L }; s },
         list(c(1, 2, NA, 3)))
  )
  for (case in cases) expect_typed_same(case[[1L]], list(case[[2L]]))
})

test_that("the value and visibility of the last statement are R's", {
  fs <- list(
    function(x) { for (i in 1:2) x <- x + 1; y <- x * 2 },
    function(x) { for (i in 1:2) x <- x + 1; if (x > 3) x },
    function(x) { for (i in 1:2) x <- x + 1 },
    function(x) { out <- numeric(2); for (i in 1:2) x <- x + 1; out[1] <- x },
    function(x) { for (i in 1:2) if (x > 1) return(x); -x },
    function(x) { for (i in 1:2) x <- x + 1; {} },
    function(x) { for (i in 1:2) x <- x + 1; invisible(x) },
    function(x) { for (i in 1:2) x <- x + 1; list(x = x, twice = 2 * x) }
  )
  for (f in fs) expect_typed_same(f, list(list(0.5), list(3)))
})

test_that("kiln stops building versions after four signatures", {
  f <- function(x) {
    s <- 0
    for (v in x) s <- s + v
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  inputs <- list(1, 1L, TRUE, c(1, 2), 1:2, c(TRUE, FALSE))
  for (x in inputs) expect_identical(g(x), f(x))
  expect_identical(nrow(kiln:::typed_versions(g)), 4L)
})

test_that("a function read back in a fresh process builds its typed version there", {
  skip_if_not_installed("callr")
  f <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i] * x[i]
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  path <- tempfile(fileext = ".rds")
  saveRDS(g, path)
  got <- callr::r(function(path, cache) {
    options(kiln.cache_dir = cache)
    g <- readRDS(path)
    x <- c(1, 2, 3)
    list(value = g(x), versions = kiln:::typed_versions(g))
  }, args = list(path, tempfile("kiln-typed-cache-")), libpath = .libPaths())
  expect_identical(got$value, f(c(1, 2, 3)))
  expect_identical(got$versions$typed, TRUE)
})

test_that("a vector two names hold is copied at the first write through either", {
  f <- function(x) {
    y <- x
    y[1] <- 0
    z <- y
    z[2] <- -1
    y[3] <- 7
    s <- 0
    for (i in seq_along(y)) s <- s + y[i]
    s * 1000 + z[2] + z[3] + x[1]
  }
  expect_typed_same(f, list(list(c(1, 2, 3)), list(c(5, 6, 7, 8))))
  g <- function(n) {
    a <- numeric(n)
    b <- a
    for (i in seq_len(n)) b[i] <- i
    a[1] <- 42
    return(b)
  }
  expect_typed_same(g, list(list(3L), list(0L)))
})

test_that("%% of whole doubles is R's, signs and zeros included", {
  f <- function(a, b) {
    for (k in 1:2) r <- a %% b
    r
  }
  # 1e300 %% 5 warns "probable complete loss of accuracy in modulus" with
  # the function's call, as R does; 1e17 takes R's long-double steps quietly.
  vals <- list(5, -5, 7, -7, 0, -0, 3, -3, 2^52, -2^52 + 1, 2^53 + 2, 1e17, 1e300, 2.5)
  pairs <- list()
  for (a in vals) for (b in vals) pairs[[length(pairs) + 1L]] <- list(a, b)
  expect_typed_same(f, pairs)
})

test_that("max() and min() of scalars: NA before NaN, the first of equal values", {
  vals <- list(1, -0, 0, NaN, NA_real_, 2L, NA_integer_, TRUE, -Inf)
  pairs <- list()
  for (a in vals) for (b in vals) pairs[[length(pairs) + 1L]] <- list(a, b, 0.5)
  # The value is built by list(), which R runs; the typed loop computes it first.
  g <- function(a, b, c) {
    for (k in 1:2) {
      r1 <- max(a, b)
      r2 <- min(a, b)
      r3 <- max(a, b, c)
      r4 <- min(c, a, b)
    }
    list(r1, r2, r3, r4, 1 / r1, 1 / r2)
  }
  expect_typed_same(g, pairs)
})

test_that("an edit distance over a typed vector of costs agrees with R", {
  edit <- function(a, b) {
    n <- length(a)
    m <- length(b)
    prev <- numeric(m + 1)
    cur <- numeric(m + 1)
    for (j in 0:m) prev[j + 1] <- j
    for (i in seq_len(n)) {
      cur[1] <- i
      for (j in seq_len(m)) {
        cost <- if (a[i] == b[j]) 0 else 1
        cur[j + 1] <- min(prev[j + 1] + 1, cur[j] + 1, prev[j] + cost)
      }
      for (j in 0:m) prev[j + 1] <- cur[j + 1]
    }
    prev[m + 1]
  }
  expect_typed_same(edit, list(list(c(1L, 2L, 3L, 4L), c(1L, 3L, 4L, 5L, 6L)), list(integer(0), 1:3),
                               list(c(1, 1, 2), c(2, 1))))
})

test_that("vector(mode, n) of a typed mode is made natively; other modes and bad lengths are R's", {
  fill <- function(n) {
    a <- vector("numeric", n)
    b <- vector(mode = "integer", length = n)
    l <- vector("logical", n)
    for (i in seq_len(n)) {
      a[i] <- i / 2
      b[i] <- i
      l[i] <- i > 1L
    }
    list(a, b, l, vector("double"))
  }
  expect_typed_same(fill, list(list(3L), list(0L), list(2.9), list(NA_integer_), list(-1)))
  reps <- function(n, v) { out <- rep(v, n); z <- rep(x = 0L, times = n); for (i in seq_len(n)) out[i] <- out[i] * i; list(out, z) }
  expect_typed_same(reps, list(list(3L, 1.5), list(2.7, 2L), list(0L, TRUE), list(NA_integer_, 1), list(-1, 2)))
  # R would run rep(v, each = n) and the list's stores, the whole pass of
  # each loop: R's byte code runs them.
  each <- function(n, v) { out <- rep(v, each = n); for (i in seq_len(n)) out[i] <- i; out }
  expect_typed_same(each, list(list(2L, 1.5)), typed = FALSE)
  words <- function(n) { w <- vector("character", n); for (i in seq_len(n)) w[i] <- "a"; w }
  expect_typed_same(words, list(list(2L), list(0L)))
  listed <- function(n) { out <- vector("list", n); for (i in seq_len(n)) out[[i]] <- i; out }
  expect_typed_same(listed, list(list(2L)), typed = FALSE)
})

test_that("x[i] <- if (c) v else NA stores the vector's NA; elsewhere the branches' types stay R's", {
  logs <- function(x) { out <- numeric(length(x)); for (i in seq_along(x)) out[i] <- if (x[i] > 0) log(x[i]) else NA; out }
  expect_typed_same(logs, list(list(c(1, -1, 2, NA)), list(c(2L, 0L, -3L))))
  flags <- function(x) { out <- integer(length(x)); for (i in seq_along(x)) out[i] <- if (x[i] > 0) NA else i; out }
  expect_typed_same(flags, list(list(c(1, -1, 2))))
  # the store as the function's value is the value stored: a logical NA
  last <- function(x) { out <- numeric(2); for (i in 1:2) x <- x + 1; out[1] <- if (x > 3) x else NA }
  expect_typed_same(last, list(list(0.5), list(5)))
  nested <- function(x) { out <- integer(3); for (i in 1:3) out[i] <- (if (x > i) 1L else NA) + 1L; out }
  expect_typed_same(nested, list(list(2L)))
})

test_that("for over seq() runs typed with R's sequence, its errors and early returns", {
  counted <- function(a, b, by) { s <- 0; n <- 0L; for (v in seq(a, b, by = by)) { s <- s * 1.5 + v; n <- n + 1L }; list(s, n, v) }
  expect_typed_same(counted, list(list(1, 10, 2), list(1L, 10L, 3L), list(0, 1, 0.1), list(10, 1, -0.3)))
  # integers with a double step, from alone (R's early returns), R's errors
  expect_typed_same(counted, list(list(1L, 10L, 2.5), list(1, 1, 1), list(0, 0, 1), list(5, 1, 1)))
  expect_typed_same(counted, list(list(1, 5, 0), list(NA_real_, 3, 1), list(1, 1 + 1e-15, 1), list(TRUE, 5L, TRUE)))
  short <- function(a, b) { k <- 0L; for (v in seq(from = a, to = b)) k <- k + v; for (w in seq(b)) k <- k - w; k }
  expect_typed_same(short, list(list(2L, 9L), list(3, 0.5), list(1.5, 4)))
  # an overflow mid-loop: R resumes the same sequence at the same pass
  overflow <- function(n) { s <- 0L; for (v in seq(1L, n, by = 2L)) s <- s + v * 300000000L; s }
  expect_typed_same(overflow, list(list(9L)))
})

test_that("matrices made in the body are read and written natively, and their misuse is R's", {
  edit <- function(a, b) {
    n <- length(a)
    m <- length(b)
    d <- matrix(0L, n + 1L, m + 1L)
    for (i in 0:n) d[i + 1L, 1L] <- i
    for (j in 0:m) d[1L, j + 1L] <- j
    for (i in seq_len(n)) for (j in seq_len(m)) {
      cost <- if (a[i] == b[j]) 0L else 1L
      d[i + 1L, j + 1L] <- min(d[i, j + 1L] + 1L, d[i + 1L, j] + 1L, d[i, j] + cost)
    }
    d[n + 1L, m + 1L]
  }
  expect_typed_same(edit, list(list(c(1L, 2L, 3L, 4L), c(1L, 3L, 4L, 5L, 6L)), list(integer(0), 1:2)))
  grid <- function(n, k) {
    m <- matrix(0, nrow = n, ncol = 2)
    for (i in 1:n) {
      m[i, 1] <- i
      m[i, 2] <- m[i, 1] * 2 + m[k]
    }
    if (nrow(m) + ncol(m) > 100L) return(NULL)
    m
  }
  # k past the end reads NA in R; a negative n is R's error; 2.7 rows are 2.
  expect_typed_same(grid, list(list(3L, 1L), list(3L, 7L), list(-1L, 1L), list(2.7, 2), list(0L, 1L)))
  flags <- function(n, i, j) {
    m <- matrix(NA, n, n)
    for (r in 1:2) m[i, j] <- TRUE
    m
  }
  # m[3, 1] <- TRUE on a 2 x 2 matrix is R's "subscript out of bounds".
  expect_typed_same(flags, list(list(2L, 1L, 2L), list(2L, 3L, 1L), list(2L, 1.5, NA_integer_)))
})

test_that("a body without a loop stops reading its calls' signatures", {
  # One operation: nothing for a fused vector expression to gain.
  g <- kiln::compile(function(x) x * 2)
  for (x in list(1, 2L, c(1, 2))) expect_identical(g(x), x * 2)
  expect_identical(nrow(kiln:::typed_versions(g)), 0L)
})
