# Positions computed from index arithmetic over an integer local (`i + 1L`,
# `i + 1`, `1 + i`, `i - 1`) in typed loops: summed on integers in 64 bits,
# still checked, so NA, integer overflow and positions out of range go
# back to R. Each case runs compiled against R (identical value,
# visibility, output, warnings and errors) in a typed version.

skip_without_runtime()

expect_typed_same <- function(f, inputs) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs)
  versions <- kiln:::typed_versions(g)
  testthat::expect_true(nrow(versions) > 0L && all(versions$typed),
                        label = paste("typed versions of", paste(deparse(f), collapse = " ")))
  invisible(g)
}

big <- .Machine$integer.max

test_that("reads at i + 1L, i + 1, 1 + i and i - 1 are R's, out of range and at the largest integer", {
  f <- function(x, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + x[i + 1L] + x[i + 1] + x[1 + i] - x[i - 1] * 2
    s
  }
  # n past the end reads NA; i - 1 at 1 is x[0], numeric(0), and R's sum
  # of a length-0 operand goes back to R.
  g <- expect_typed_same(f, list(list(c(1, 2, 4, 8), 2L), list(c(1, 2, 4, 8), 3L), list(c(1, 2, 4, 8), 4L),
                                 list(numeric(0), 0L), list(5, 1L), list(5, 0L)))
  expect_true(grepl("RC__tposo(", kiln::c_source(g, 1), fixed = TRUE))
  # The loop's range reaches .Machine$integer.max: i + 1L is NA with R's
  # warning, i + 1 is a double past every vector.
  h <- function(x, lo, hi) {
    s <- 0
    for (i in lo:hi) s <- s + x[i - 2147483640L] + x[i + 1L]
    s
  }
  expect_typed_same(h, list(list(as.numeric(1:10), big - 1L, big), list(as.numeric(1:10), big, big),
                            list(as.numeric(1:10), big - 3L, big - 1L)))
  k <- function(x, lo, hi) {
    s <- 0
    for (i in lo:hi) s <- s + x[i + 1]
    s
  }
  expect_typed_same(k, list(list(as.numeric(1:10), big - 2L, big)))
})

test_that("offsets that are not small whole numbers keep R's double positions", {
  f <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i - 0.5] + x[i + 2e9 - 2e9] + x[i + 1073741824]
    s
  }
  expect_typed_same(f, list(list(c(1, 2, 3)), list(c(2.5, NA, 1))))
  # A negative position drops an element: the sum is a vector, R's.
  g <- function(x) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i - 3L]
    s
  }
  expect_typed_same(g, list(list(c(1, 2)), list(c(1, 2, 3, 4))))
  # A sum of two locals is no offset: x[n - i] and x[i + j] stay R's sums.
  h <- function(x, n) {
    s <- 0
    for (i in 1:3) for (j in 1:2) s <- s + x[n - i] + x[i + j]
    s
  }
  expect_typed_same(h, list(list(as.numeric(1:10), 8L), list(as.numeric(1:10), 8), list(c(1, 2), 3L)))
})

test_that("an NA index, a reassigned loop variable and a local that may be unset are R's", {
  # NA enters halfway through the indices: x[NA + 1L] is NA, and the
  # store m[NA + 1L, 1] <- v is R's error.
  f <- function(x, idx) {
    s <- 0
    for (k in seq_along(idx)) {
      i <- idx[k]
      s <- s + x[i + 1L]
    }
    s
  }
  expect_typed_same(f, list(list(c(1, 2, 3), c(0L, 1L, NA, 2L)), list(c(1, 2, 3), c(0L, 2L))))
  g <- function(m, idx) {
    for (k in seq_along(idx)) {
      i <- idx[k]
      m[i + 1L, 1L] <- k
    }
    m
  }
  expect_typed_same(g, list(list(matrix(0L, 3, 2), c(0L, 2L)), list(matrix(0L, 3, 2), c(1L, NA, 0L)),
                            list(matrix(0L, 3, 2), c(1L, 3L))))
  # The loop variable reassigned inside the loop: positions follow it.
  h <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      i <- i * 2L
      s <- s + x[i - 1L]
    }
    s
  }
  expect_typed_same(h, list(list(c(1, 2, 4, 8)), list(1), list(numeric(0))))
  # j is set only on some passes: its read at j + 1 is R's error before.
  u <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      if (x[i] > 1) j <- i
      s <- s + x[j + 1]
    }
    s
  }
  expect_typed_same(u, list(list(c(2, 1, 3)), list(c(1, 2, 3))))
})

test_that("the edit distance over an integer matrix with i + 1 offsets is R's", {
  f <- function(a, b) {
    n <- length(a); m <- length(b)
    d <- matrix(0L, n + 1, m + 1)
    for (i in 0:n) d[i + 1, 1] <- i
    for (j in 0:m) d[1, j + 1] <- j
    for (i in seq_len(n)) for (j in seq_len(m)) {
      cost <- if (a[i] == b[j]) 0L else 1L
      d[i + 1, j + 1] <- min(d[i, j + 1] + 1L, d[i + 1, j] + 1L, d[i, j] + cost)
    }
    d[n + 1, m + 1]
  }
  expect_typed_same(f, list(list(c(1L, 2L, 3L), c(1L, 3L)), list(integer(0), c(4L, 2L)), list(5L, integer(0)),
                            list(c(1L, NA, 2L), c(2L, 1L))))
})

test_that("x[i] over seq_along(x) is R's when the loop may change x or i", {
  # Nothing changes x or i: the read is unchecked; lengths 0 and 1, NA and
  # a vector another name holds (written through that name).
  f <- function(x) {
    y <- x
    s <- 0
    for (i in seq_along(x)) {
      y[i] <- x[i] + x[i]
      s <- s + x[i]
    }
    c(s, y)
  }
  g <- expect_typed_same(f, list(list(numeric(0)), list(c(1, NA, 4)), list(c(2L, NA, 5L))))
  expect_true(grepl("_p0[(R_xlen_t) _v", kiln::c_source(g, 1), fixed = TRUE))
  # x shrinks, grows or is replaced inside the loop, i is reassigned, or
  # R code the loop calls rebinds x through the frame: positions past the
  # end are NA or R's error, as in R.
  shrink <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      s <- s + x[i]
      if (i == 2L) x <- x[1:2]
    }
    s
  }
  grow <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      x[i + 2L] <- i
      s <- s + x[i]
    }
    c(s, x)
  }
  skip_ahead <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      i <- i + 2L
      s <- s + x[i]
    }
    s
  }
  rebind <- function(x) {
    s <- 0
    for (i in seq_along(x)) {
      s <- s + x[i]
      if (i == 1L) index_ranges_cut()
    }
    s
  }
  assign("index_ranges_cut", function() assign("x", 1, envir = parent.frame()), envir = globalenv())
  on.exit(rm("index_ranges_cut", envir = globalenv()))
  inputs <- list(list(c(1, 2, 4, 8)), list(5), list(numeric(0)))
  for (h in list(shrink, skip_ahead)) expect_typed_same(h, inputs)
  # (A vector the loop walks and writes, and a loop calling R code, may
  # run in R: compared with R all the same.)
  for (h in list(grow, rebind)) {
    environment(h) <- globalenv()
    expect_same_observed(h, inputs)
  }
})
