# Slices in typed code: x[a:b], x[-1], seq_len(n)[-1], seq_along(x)[-1] and
# x[cond] as for loops' sequences and inside reductions, read where they
# are. Every case runs compiled against R (identical value, visibility,
# output, warnings and errors) and must have run a typed version; the
# inputs cover R's answers at the edges (empty, NA, out of range, zero and
# negative indices), which the typed code hands back to R.

skip_without_runtime()

# f against R on each input; every signature met must have run a typed
# version but those in untyped (a length-1 vector is a scalar to the
# signature, which typed code does not index by a slice).
expect_typed_slices <- function(f, inputs, untyped = character()) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  typed <- versions$typed[!versions$signature %in% untyped]
  testthat::expect_true(length(typed) > 0L && all(typed),
                        label = paste("typed versions of", paste(deparse(f), collapse = " ")))
  invisible(g)
}

test_that("ranges without their first pass loop as R's sequences do", {
  # Insertion sort over seq_along(x)[-1]: empty, one element, NA inside.
  insertion <- function(x) {
    for (i in seq_along(x)[-1]) {
      key <- x[i]
      j <- i - 1
      while (j >= 1 && x[j] > key) {
        x[j + 1] <- x[j]
        j <- j - 1
      }
      x[j + 1] <- key
    }
    x
  }
  expect_typed_slices(insertion, list(list(c(3, 1, 2, 5, 4)), list(c(2.5)), list(numeric(0)),
                                      list(c(4L, 2L, 9L, 1L)), list(c(1, NA, 3))),
                      untyped = "double scalar")
  # seq_len(n)[-1] for n of 0, 1, NA and negative (R's error), and (a:b)[-1]
  # descending; the loop variable after the loop is R's.
  f <- function(n, a, b) {
    s <- 0
    for (i in seq_len(n)[-1]) s <- s * 2 + i
    for (k in (a:b)[-1]) s <- s + k / 10
    c(s, i)
  }
  expect_typed_slices(f, list(list(5L, 1L, 4L), list(1L, 3L, 1L), list(0L, 2L, 2L),
                              list(3, 5, 2), list(NA_integer_, 1L, 2L), list(-1L, 1L, 2L)))
})

test_that("for loops over x[a:b] and x[-1] walk the elements R's slice holds", {
  f <- function(x, a, b) {
    s <- 0
    for (v in x[a:b]) s <- s + v
    for (v in x[-1]) s <- s * 2 + v
    s
  }
  x <- c(1.5, 2, -3, NA, 8)
  # In range (one element, all of them), descending, NA inside the slice,
  # zero, negative and beyond the end (R's NA elements or error).
  expect_typed_slices(f, list(list(x, 1L, 3L), list(x, 2, 2), list(x, 1L, 5L), list(x, 3L, 1L),
                              list(x, 0L, 2L), list(x, -1L, -2L), list(x, 4L, 7L),
                              list(c(1, 2), NA_integer_, 1L), list(1:6, 2L, 5L),
                              list(c(TRUE, FALSE, NA), 1L, 2L)))
  # Rows and columns of a matrix (a row steps by the rows), empty ones.
  h <- function(m, i) {
    s <- 0
    for (v in m[i, ]) s <- s * 2 + v
    for (v in m[, i]) s <- s - v
    s
  }
  m <- matrix(c(1, 2, 3, 4, NA, 6), 2)
  expect_typed_slices(h, list(list(m, 1L), list(m, 2), list(m, 3L), list(matrix(1:6, 3), 2L),
                              list(matrix(numeric(0), 0, 2), 1L), list(m, NA_integer_)))
  # A pass that goes back to R mid-loop resumes with the slice's rest.
  g <- function(x, n) {
    s <- 0L
    for (v in x[2:n]) s <- s + v
    for (v in x[n:2]) s <- s + v
    s
  }
  expect_typed_slices(g, list(list(c(1L, 2L, .Machine$integer.max, 4L), 4L),
                              list(c(5L, 6L, 7L), 3L)))
  r <- function(m, j) {
    s <- 0L
    for (v in m[j, ]) s <- s + v
    s
  }
  expect_typed_slices(r, list(list(matrix(c(1L, 2L, .Machine$integer.max, 4L, 5L, 6L), 2), 1L)))
})

test_that("for loops over x[cond] walk R's selection, NA where cond is NA", {
  f <- function(x, t) {
    s <- 0
    for (v in x[x > t]) s <- s * 2 + v
    for (v in x[!is.na(x)]) x[1] <- x[1] + v
    c(s, x[1])
  }
  expect_typed_slices(f, list(list(c(3, 1, NA, 5), 2), list(c(1, 2), 5), list(c(4L, 9L, 2L), 3L),
                              list(numeric(0), 1), list(c(NA, NA), 0)))
  # A selection of another length than x (R recycles it) and a numeric
  # index vector are R's.
  g <- function(x, y) {
    s <- 0
    for (v in x[y]) s <- s + v
    s
  }
  expect_same_observed(g, list(list(c(1, 2, 3, 4), c(TRUE, FALSE)), list(c(1, 2, 3), c(2L, 2L)),
                               list(c(1, 2, 3), c(TRUE, NA, TRUE))))
})

test_that("reductions over slices and logical selections give R's values", {
  f <- function(x, a, b) {
    s <- sum(x[a:b])
    m <- mean(x[-1])
    hi <- max(x[a:b])
    lo <- min(x[-1])
    n <- length(x[a:b])
    p <- prod(x[-1])
    c(s, m, hi, lo, n, p)
  }
  x <- c(4, -1, 2.5, 9, 0)
  expect_typed_slices(f, list(list(x, 2L, 4L), list(x, 4L, 2L), list(x, 5L, 5L),
                              list(c(1, NA, 3), 1L, 3L), list(3, 1L, 1L), list(x, 0L, 3L),
                              list(1:5, 1L, 5L)),
                      untyped = "double scalar, integer scalar, integer scalar")
  # x[cond]: NA conditions select NA, nothing selected (max of nothing is
  # R's warning), cond of another length (R recycles).
  g <- function(x, y, t) {
    s <- sum(x[x > t])
    n <- length(x[y])
    m <- mean(x[x > t])
    hi <- max(x[!is.na(x) & x > t])
    c(s, n, m, hi)
  }
  expect_typed_slices(g, list(list(c(1, 5, 3, 8), c(TRUE, FALSE, NA, TRUE), 2),
                              list(c(1, NA, 3), c(FALSE, FALSE, FALSE), 0),
                              list(c(1, 2, 3), c(TRUE, FALSE, TRUE), 10),
                              list(c(1, 2, 3, 4), c(TRUE, FALSE), 1),
                              list(c(2L, 7L, NA, 4L), c(TRUE, TRUE, TRUE, TRUE), 3L)))
})

test_that("x[-k] drops one element, as R does for k in range", {
  # Differences as users write them; k of 0, beyond the end, NA and a
  # fraction (R truncates it) are R's.
  f <- function(x, k) {
    d <- x[-1] - x[-length(x)]
    s <- sum(x[-k]) + max(d)
    s
  }
  expect_typed_slices(f, list(list(c(1, 4, 9, 16), 2L), list(c(1, 4, 9, 16), 4), list(c(3L, 1L), 1L),
                              list(c(1, 2, 3), 0L), list(c(1, 2, 3), 5L), list(c(1, 2, 3), NA_integer_),
                              list(c(1, 2, 3), 2.7), list(c(5, 6), -1L)))
})

test_that("a slice as a new vector is R's vector", {
  f <- function(x, n) {
    y <- x[2:n] * 2
    z <- x[-1]
    w <- y + z[1]
    w
  }
  expect_typed_slices(f, list(list(c(1, 2, 3, 4), 4L), list(c(1L, 5L), 2L), list(c(1, 2, 3), 5L)))
})
