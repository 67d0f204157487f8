# The errors and warnings of a replacement function that R's primitives
# signal without a call of their own name the assignment as written
# (`v[k] <- NULL`, `names(x) <- v`), never the compiled function's call:
# the runtime runs such a primitive as a call of the assignment. Objects
# with a class reach their methods as before.

skip_without_runtime()

test_that("a replacement's own errors and warnings name the assignment", {
  cases <- list(
    list(function(v, k) { v[k] <- NULL; v }, list(list(1:3, 2L), list(list(1, 2), 1L))),
    list(function(m, v) { m[, 1] <- v; m }, list(list(matrix(1:6, 2), 1:3), list(matrix(1:6, 2), 1:2))),
    list(function(m) { m[2, ] <- 1:4; m }, list(list(matrix(0, 2, 3)))),
    list(function(x, i) { x[[i]] <- 1; x }, list(list(c(1, 2), 0L), list(c(1, 2), NA_integer_), list(c(1, 2), 5L))),
    list(function(x) { x[[2]] <- 1:3; x }, list(list(c(1, 2, 3)))),
    list(function(x) { x[["a"]] <- NULL; x }, list(list(c(a = 1, b = 2)), list(list(a = 1, b = 2)))),
    list(function(x) { x[1:2] <- 1:3; x }, list(list(c(1, 2, 3)))),
    list(function(x) { names(x) <- c("a", "b", "c"); x }, list(list(1:2), list(1:3))),
    list(function(x) { dim(x) <- 3L; x }, list(list(1:2), list(1:3))),
    list(function(x) { x$a <- 1; x }, list(list(1:3), list(list()))),
    list(function(x) { names(x)[2] <- "b"; x }, list(list(c(a = 1, z = 2)), list(1:2))),
    # a method still sees its own call
    list(function(x) { levels(x)[3] <- "w"; x }, list(list(factor(c("u", "v")))))
  )
  for (case in cases) expect_same_observed(case[[1]], case[[2]])
})

test_that("the assignment is named in a loop and after R code ran", {
  f <- function(v, n) {
    for (k in seq_len(n)) {
      message("pass ", k)
      v[k] <- if (k == 2L) NULL else k
    }
    v
  }
  expect_same_observed(f, list(list(c(1, 2, 3), 3L), list(c(1, 2, 3), 1L)))
  g <- function(x) {
    y <- x
    y[[3]] <- 1:2
    x
  }
  expect_same_observed(g, list(list(list(1, 2)), list(c(1, 2))))
})
