# Matrices as arguments of typed versions: logical, integer and double,
# with or without dimnames; m[i, j] read and written, nrow/ncol/dim(m)[k],
# rows and columns (m[i, ], m[, j]) read in reductions and as vectors and
# written with R's recycling rule. Each case runs compiled against R
# (identical value, visibility, output, warnings and errors, with their
# calls) and must have run a typed version.

skip_without_runtime()

expect_typed_matrix <- function(f, inputs) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  testthat::expect_true(nrow(versions) > 0L && all(versions$typed),
                        label = paste("typed versions of", paste(deparse(f), collapse = " ")))
  invisible(g)
}

named <- function(m) {
  dimnames(m) <- list(paste0("r", seq_len(nrow(m))), paste0("c", seq_len(ncol(m))))
  m
}

# Matrices of every kind and shape the cases run on: 1-row, 1-column,
# empty, NA inside, dimnames.
set.seed(11)
md <- matrix(c(1.5, -2, NA, 4, 0.25, 8), 2)
mi <- matrix(sample(-5:5, 12, replace = TRUE), 3)
ml <- matrix(c(TRUE, FALSE, NA, TRUE), 2)
shapes <- list(md, mi, ml, named(md), named(mi), matrix(1:4, 1), matrix(c(2, 7, 1), ncol = 1),
               matrix(numeric(0), 0, 3))

test_that("elements, dimensions and dim(m)[k] of matrix arguments are R's", {
  f <- function(m) {
    s <- 0
    for (i in seq_len(nrow(m))) for (j in seq_len(ncol(m))) s <- s + m[i, j] * i - j
    c(s, dim(m)[1], dim(m)[[2]])
  }
  expect_typed_matrix(f, lapply(shapes, list))
  # Positions out of range, NA and dim(m)[3] are R's (NA or an error).
  g <- function(m, i, j, k) {
    s <- 0
    for (r in seq_len(2)) s <- s + m[i, j] + dim(m)[k]
    s
  }
  expect_typed_matrix(g, list(list(md, 1L, 2L, 1L), list(md, 3L, 1L, 2L), list(md, 1L, NA_integer_, 1L),
                              list(md, 2, 3, 3L), list(named(mi), 2L, 4L, 2)))
})

test_that("element writes copy a matrix the caller holds and keep its dimnames", {
  f <- function(m, v) {
    for (i in seq_len(min(nrow(m), ncol(m)))) m[i, i] <- v
    m
  }
  for (m in list(mi, named(mi), md, named(md), ml)) {
    before <- m
    expect_typed_matrix(f, list(list(m, 0L), list(m, NA)))
    expect_identical(m, before)
  }
  # A double written into an integer matrix changes its type halfway: R's.
  g <- function(m) {
    for (i in seq_len(nrow(m))) m[i, 1] <- if (i == 2L) 0.5 else 7L
    m
  }
  expect_same_observed(g, list(list(mi), list(named(mi))))
})

test_that("rows and columns in reductions and as vectors give R's values and names", {
  f <- function(m) {
    rs <- numeric(nrow(m))
    for (i in seq_len(nrow(m))) rs[i] <- sum(m[i, ]) + max(m[i, ] * 2)
    cs <- numeric(ncol(m))
    for (j in seq_len(ncol(m))) cs[j] <- mean(m[, j]) - length(m[, j])
    c(rs, cs)
  }
  # max of an empty row is R's warning.
  expect_typed_matrix(f, lapply(shapes, list))
  # A row kept as a vector: with dimnames it has R's names.
  g <- function(m, i) {
    v <- m[i, ]
    w <- m[, i] + 1L
    for (k in seq_along(v)) v[k] <- v[k] * 2L
    list(v, w)
  }
  expect_typed_matrix(g, list(list(mi, 1L), list(named(mi), 2L), list(mi, 5L), list(mi, 0L),
                              list(mi, NA_integer_), list(matrix(1:3, 1), 1)))
})

test_that("row and column stores follow R's recycling rule and errors", {
  f <- function(m, v, i) {
    for (k in 1:2) {
      m[i, ] <- v
      m[, k] <- v
    }
    m
  }
  # A scalar, a vector as long as the row, one dividing it, one that does
  # not (R's error, with its call), an empty one, a double into an integer
  # matrix (R changes its type), NA and out-of-range rows.
  m <- matrix(0L, 4, 2)
  before <- m
  expect_typed_matrix(f, list(list(m, 5L, 1L), list(m, c(1L, 2L), 2L), list(m, c(1L, 2L), 3),
                              list(m, 1:3, 1L), list(m, integer(0), 1L), list(m, 2.5, 1L),
                              list(m, 1:4, 1L), list(named(m), c(TRUE, NA), 4L),
                              list(m, 9L, NA_integer_), list(m, 9L, 5L)))
  expect_identical(m, before)
  # A second name holding the matrix keeps it as it was.
  k <- function(m) {
    w <- m
    for (r in 1:2) m[r, ] <- w[, r]
    list(w, m)
  }
  expect_typed_matrix(k, list(list(matrix(1:4, 2)), list(named(matrix(c(1, 2, 3, 4), 2)))))
  # Copying a row into another (a DP's previous row).
  g <- function(m) {
    for (i in 2:nrow(m)) {
      r <- m[i - 1, ]
      m[i, ] <- r
      m[i, 1] <- m[i, 1] + 1
    }
    m
  }
  expect_typed_matrix(g, list(list(md), list(named(md)), list(matrix(c(1, 2, 3), ncol = 1))))
  # An element-wise value is made before the store: a column written from
  # a row it crosses reads the row as it was; an integer overflow or a
  # recycling warning goes back to R with nothing written.
  h <- function(m, k) {
    for (i in 2:nrow(m)) m[i, ] <- m[i - 1, ] * k + 1L
    m[, 1] <- m[1, ] - m[2, ]
    m
  }
  sq <- matrix(1:9, 3)
  expect_typed_matrix(h, list(list(sq, 2L), list(named(sq), 3L), list(sq, .Machine$integer.max),
                              list(matrix(1:6, 3), 1L), list(sq, NA_integer_)))
})

test_that("blocks of a matrix in reductions are R's", {
  f <- function(m, a, b, c, d) {
    s <- 0
    for (r in 1:2) s <- s + sum(m[a:b, c:d]) * r + max(m[a, c:d]) - mean(m[a:b, d])
    s
  }
  m <- matrix(c(1, 5, -2, 8, NA, 3, 0.5, 7, 2, 4, 6, 1), 3)
  # In range, descending, one cell, beyond the rows (R's error), NA, zero.
  expect_typed_matrix(f, list(list(m, 1L, 2L, 2L, 4L), list(m, 3L, 1L, 4L, 1L), list(m, 2L, 2L, 3L, 3L),
                              list(m, 2L, 4L, 1L, 2L), list(m, NA_integer_, 2L, 1L, 2L),
                              list(m, 0L, 2L, 1L, 2L), list(named(m), 1, 3, 1, 4)))
})
