# Element assignment in place: x[i] <- v, x[[i]] <- v, m[i, j] <- v on a
# value nothing else holds change it where it is; a shared value (the
# caller's argument, another variable, a global, a loop sequence, a list
# element) is copied once, at the first write. Results are R's.

skip_without_runtime()

test_that("element assignment gives R's result for every kind of index and value", {
  set_one <- function(x, i, v) { x[i] <- v; x }
  inputs <- list(
    list(c(1, 2, 3), 2, 5), list(1:3, 2L, 0.5), list(1:3, 2, TRUE), list(c(TRUE, NA), 1, 3L),
    list(c("a", "b"), 2, "z"), list(c("a", "b"), 1, 3), list(1:3, 1, "s"), list(c(1, 2), 5, 9),
    list(c(a = 1, b = 2), "b", 7), list(c(a = 1, b = 2), "c", 7), list(c(a = 1, b = 2), 4, 7),
    list(1:3, 0, 9L), list(1:3, NA, 9L), list(1:3, NA_integer_, 9L), list(1:3, -1, 9L),
    list(1:3, c(TRUE, FALSE, TRUE), 0L), list(1:5, 2:3, 0L), list(1:3, 2.9, 7L), list(1:3, 1e-3, 1L),
    list(list(1, "a"), 2, 5), list(list(1, "a"), 3, NULL), list(list(1, 2), 1, list(9)),
    list(NULL, 3, 1), list(factor(c("x", "y")), 1, "y"), list(matrix(1:4, 2), 3, 0L),
    list(numeric(), 1, 2), list(1:3, 1, NA), list(c(1.5, 2), 2L, NA_integer_), list(1:3, 4L, 2.5)
  )
  expect_same_as_r(set_one, inputs)
  set_two <- function(x, i, v) { x[[i]] <- v; x }
  expect_same_as_r(set_two, list(
    list(c(1, 2), 2, 5), list(1:2, 3, 9L), list(list(1, 2), 2, "b"), list(list(1, 2), 2, NULL),
    list(list(a = 1), "b", 2), list(1:3, NA, 1L), list(1:3, 0, 1L), list(1:3, 2, 1:2),
    list(list(), 1, list(1)), list(c(a = 1), 1, 2L), list(1:3, -1, 5L)))
})

test_that("matrix elements and empty indices, read and written", {
  expect_same_as_r(function(m, i, j, v) { m[i, j] <- v; m },
                   list(list(matrix(1:6, 2), 2, 3, 0L), list(matrix(1:6, 2), 2, 3, 0.5),
                        list(matrix(1:6, 2, dimnames = list(c("a", "b"), NULL)), "b", 1, 9L),
                        list(matrix(1:6, 2), 3, 1, 0L), list(matrix(list(1, 2), 1), 1, 2, "x")))
  expect_same_as_r(function(m, i, v) { m[i, ] <- v; m[, i] },
                   list(list(matrix(1:6, 2), 1, 0L), list(matrix(1:9, 3), 2, c(7L, 8L, 9L))))
  expect_same_as_r(function(m, j) m[, j] + m[j, ], list(list(matrix(1:4, 2), 2), list(matrix(c(1, 2, 3, 4), 2), 1)))
  expect_same_as_r(function(x) { x[] <- 0; c(x[], length(x)) }, list(list(1:3), list(c(a = 1, b = 2))))
  expect_same_as_r(function(m) { m[[2, 1]] <- 5L; m }, list(list(matrix(1:4, 2))))
})

test_that("a matrix row written a pass gives R's matrix; a shared one is copied, not changed", {
  set_row <- function(m, i, v) { m[i, ] <- v; m }
  named <- matrix(0, 3, 2, dimnames = list(c("a", "b", "c"), c("S", "I")))
  expect_same_as_r(set_row, list(
    # the types a row takes as it is, NA included, and those R converts m for
    list(matrix(0, 2, 3), 2, c(1L, NA, 3L)), list(matrix(0L, 2, 3), 1, c(TRUE, NA, FALSE)),
    list(matrix(0L, 2, 3), 1, c(1.5, 2, 3)), list(matrix("", 2, 2), 2, c("x", NA)),
    list(matrix(0, 2, 2), 1, c("x", "y")), list(matrix(FALSE, 2, 2), 2, c(NA, TRUE)),
    # the row by name, a truncated double, out of range, NA; a value R recycles or refuses
    list(named, "b", c(1, 2)), list(named, 2.7, c(1, 2)), list(named, 4, c(1, 2)), list(named, NA, c(1, 2)),
    list(named, 1, 5), list(named, 1, c(1, 2, 3, 4)), list(named, 1, c(1, 2, 3)), list(named, 1, c(p = 1, q = 2)),
    list(matrix(list(1, 2), 1), 1, list("x", "y")), list(structure(matrix(0, 2, 2), class = "tab"), 1, c(1, 2)),
    list(array(0, c(2, 2, 2)), 1, c(1, 2))))
  fill <- function(m) { keep <- m; for (i in seq_len(nrow(m))) m[i, ] <- c(i, -i); list(m, keep) }
  expect_same_as_r(fill, list(list(named), list(matrix(0L, 2, 2))))
})

test_that("a value held twice is never changed through the other holder", {
  expect_same_as_r(function(n) { x <- numeric(n); y <- x; y[1] <- 1; list(x, y) }, list(list(3)))
  expect_same_as_r(function(n) { x <- seq_len(n) + 0; y <- identity(x); y[1] <- 0; list(x, y) }, list(list(3)))
  expect_same_as_r(function(x) { for (v in x) x[3] <- 99; list(x, v) }, list(list(c(1, 2, 3))))
  expect_same_as_r(function(n) { x <- seq_len(n) * 1; y <- if (n > 0) x else 0; y[1] <- -1; list(x, y) },
                   list(list(2)))
  expect_same_as_r(function(n) { l <- list(a = seq_len(n) * 1); v <- l$a; v[1] <- 9; l[[1]][2] <- 7; list(l, v) },
                   list(list(3)))
  expect_same_as_r(function(n) { x <- list(1); x[[2]] <- x; x[[1]] <- 5; x }, list(list(1)))
  expect_same_as_r(function(n) { x <- list(1, 2); for (i in seq_len(n)) x[[i]] <- x; x }, list(list(2)))
  # A formal read before the loop assigns it: in the second pass its value is the function's own.
  expect_same_as_r(function(b) { for (k in 1:2) { t <- b; t[1] <- 5; b <- b * 1 }; list(b, t) },
                   list(list(c(1, 2))))
  expect_same_as_r(function(a, b) { while (b != 0) { t <- b; b <- a %% b; a <- t }; c(a, t) },
                   list(list(48, 18), list(17L, 5L)))
  expect_same_as_r(function(n) { x <- seq_len(n) * 2; y <- { x }; y[1] <- 0; z <- (x); z[2] <- 0; list(x, y, z) },
                   list(list(2)))
  expect_same_as_r(function(n) { x <- seq_len(n) * 2; y <- +x; y[1] <- 0; list(x, y) }, list(list(2)))
  expect_same_as_r(function(x) { names(x)[2] <- "b"; x[["b"]] <- 0; x }, list(list(c(a = 1, z = 2))))
})

test_that("a vector a call through R names (so it lives in the frame) is set in place, never through another holder", {
  env <- new.env()
  env$h <- function(v) NULL
  cases <- list(
    function(n) { out <- numeric(n); h(out); for (i in seq_len(n)) out[i] <- i * 2; out },
    function(n) { out <- numeric(0); h(out); for (i in seq_len(n)) out[i] <- i; out },
    function(n) { out <- numeric(n); h(out); y <- out; out[1] <- 5; list(out, y) },
    function(n) { out <- numeric(n); h(out); y <- as.numeric(out); out[2] <- 5; list(out, y) },
    function(n) { out <- numeric(n); h(out); for (v in out) out[3] <- 5; list(out, v) },
    function(n) { out <- list(1, 2); h(out); for (i in seq_len(n)) out[[i]] <- out; out },
    function(n) { out <- matrix(0, n, n); h(out); keep <- out; out[1, 2] <- 1; list(out, keep) })
  for (f in cases) {
    environment(f) <- env
    expect_same_as_r(f, list(list(3)))
  }
  shared <- function(x) { h(x); x[1] <- 0; x }
  environment(shared) <- env
  g <- kiln::compile(shared)
  mine <- c(1, 2, 3)
  expect_identical(g(mine), c(0, 2, 3))
  expect_identical(mine, c(1, 2, 3))
})

test_that("the caller's argument is unchanged after an in-place loop", {
  double_all <- kiln::compile(function(x) { for (i in seq_along(x)) x[i] <- x[i] * 2; x })
  x <- c(1, 2, 3)
  y <- x
  expect_identical(double_all(x), c(2, 4, 6))
  expect_identical(x, c(1, 2, 3))
  expect_identical(y, c(1, 2, 3))
  l <- list(1, 2)
  set_first <- kiln::compile(function(l) { l[[1]] <- "changed"; l })
  expect_identical(set_first(l)[[1]], "changed")
  expect_identical(l, list(1, 2))
})

test_that("a vector shared with a global is copied once, at the first write, however many writes follow", {
  skip_if_not(capabilities("profmem"), "R is built without memory profiling (tracemem)")
  assign("kiln_shared_v", c(1, 2, 3, 4, 5), envir = globalenv())
  on.exit(rm("kiln_shared_v", envir = globalenv()))
  fill <- kiln::compile(function(n) { v <- kiln_shared_v; for (i in seq_len(n)) v[i] <- i; v })
  arg_fill <- kiln::compile(function(v) { for (i in seq_along(v)) v[i] <- 0; v })
  x <- c(9, 9, 9, 9, 9)
  tracemem(x)
  copies <- utils::capture.output(r <- arg_fill(x))
  untracemem(x)
  expect_identical(r, rep(0, 5))
  expect_identical(x, rep(9, 5))
  expect_length(grep("tracemem", copies), 1L)
  expect_identical(fill(5L), c(1, 2, 3, 4, 5))
  expect_identical(get("kiln_shared_v", envir = globalenv()), c(1, 2, 3, 4, 5))
})

test_that("a vector grown one element a pass gets R's value, names and NA fill", {
  expect_same_as_r(function(n) { out <- c(); for (i in seq_len(n)) out[i] <- i * 0.5; out }, list(list(0L), list(7L)))
  expect_same_as_r(function(n) { out <- integer(); for (i in seq_len(n)) out[2 * i] <- i; out }, list(list(4L)))
  expect_same_as_r(function(n) { out <- list(); for (i in seq_len(n)) out[[i]] <- letters[i]; out }, list(list(3L)))
  expect_same_as_r(function(n) { out <- c(a = 1); out[n] <- 2; out }, list(list(3)))
  expect_same_as_r(function(n) { out <- character(); for (i in seq_len(n)) out[length(out) + 1] <- "x"; length(out) },
                   list(list(1000L)))
})

test_that("the value of an element assignment is the value assigned, as in chained assignments", {
  expect_same_as_r(function(x) { y <- (x[2] <- 10L); a <- b <- x; a <- b[1] <- 0; list(x, y, a, b) },
                   list(list(1:3), list(c(1.5, 2))))
  expect_same_as_r(function(x) { z <- x * 2; l <- list(); w <- (l[["k"]] <- z); z[1] <- -1; list(l, w, z) },
                   list(list(c(1, 2))))
})
