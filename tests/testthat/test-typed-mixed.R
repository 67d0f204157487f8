# Scalars whose R type changes in typed code: a local assigned integer (or
# logical) and double values is held as a double plus a flag of R's type.
# Each function runs typed on integer and double arguments and must give
# what R gives, the type of its value included, and the typed version must
# have run (typed_versions).

skip_without_runtime()

expect_mixed_same <- function(f, inputs) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  expect_true(nrow(versions) > 0L && all(versions$typed),
              label = paste("typed versions of", paste(deparse(f), collapse = " ")))
  invisible(g)
}

test_that("a local's value has the type the path taken gives it", {
  cases <- list(
    # collatz of bench/corpus_functions.R: m <- k, then m <- m / 2
    list(function(n) { best <- 0L; for (k in seq_len(n)) { m <- k; steps <- 0L; while (m != 1) { if (m %% 2 == 0) m <- m / 2 else m <- 3 * m + 1; steps <- steps + 1L }; if (steps > best) best <- steps }; best },
         list(list(30L), list(30), list(1L))),
    # integer when the loop never runs, double after one pass
    list(function(n) { s <- 0L; for (i in seq_len(n)) s <- s + 0.5; s },
         list(list(0L), list(3L), list(0), list(2.5))),
    # which branch ran decides the type
    list(function(x) { m <- 0L; for (v in x) { if (v > 2) m <- m + v else m <- m + 1L }; m },
         list(list(c(1, 1)), list(c(1, 5)), list(c(1L, 7L)), list(numeric(0)))),
    # if-values of two kinds, nested
    list(function(x) { m <- 0L; for (v in x) m <- m + (if (v > 5) v else if (v > 0) 1L else TRUE); m },
         list(list(c(1, -1)), list(c(1, 7.5, -1)), list(c(-1L, 9L)))),
    # integer-only operations of a mixed value stay mixed: -, abs, %/%, %%, +
    list(function(x) { m <- 1L; for (v in x) { m <- abs(-m %/% 2L + 7L) %% 5L; if (v > 3) m <- m + v / 4; m <- +m }; m },
         list(list(c(1, 2)), list(c(1, 9)), list(c(9, 1)), list(c(2L, 8L)))),
    # mixed with double operands, comparisons, tests, math and an index: double
    list(function(x) { m <- 1L; r <- 0; for (i in seq_along(x)) { if (x[i] > 0) m <- m * 1.5 else m <- 2L; r <- r + sqrt(m) + x[m] + (m >= 2) }; c(r = r) },
         list(list(c(1, 1, -1, 1)), list(c(-1, -1)))),
    # logical and integer, logical and double
    list(function(x) { b <- FALSE; for (v in x) if (v > 2) b <- b + 1L; b },
         list(list(c(1, 2)), list(c(1, 3)), list(c(3L, 4L)))),
    list(function(x) { b <- TRUE; for (v in x) if (v > 2) b <- b * 0.5 else b <- !b; b },
         list(list(c(1, 2)), list(c(1, 3)))),
    # a logical index selects, an integer or double one picks an element
    list(function(x, k) { b <- TRUE; s <- 0; for (i in 1:3) { if (i == 3) b <- b / 2; if (i >= k) s <- s + x[b]; b <- b + 1L }; s },
         list(list(c(1, 2, 3), 1L), list(c(4L, 5L, 6L), 2L), list(c(1, 2, 3), 2))),
    # a loop variable assigned in the body, and a formal that changes type
    list(function(n) { s <- 0; for (i in seq_len(n)) { if (i > 2) i <- i / 2; s <- s + i }; list(i, s) },
         list(list(2L), list(4L), list(0L), list(3))),
    list(function(n, x) { for (v in x) if (v > 0) n <- n + v; n },
         list(list(1L, c(-1, -2)), list(1L, c(-1, 0.5)), list(1, c(2L, 3L)), list(TRUE, c(-1, 1))))
  )
  for (case in cases) expect_mixed_same(case[[1L]], case[[2L]])
})

test_that("NA keeps the type of its flag", {
  f <- function(x) { m <- NA_integer_; for (i in seq_along(x)) { m <- -m + 1L; if (x[i] > 5) m <- m / 2; if (is.na(m) && x[i] < 0) return(m) }; m }
  expect_mixed_same(f, list(list(c(1, 2)), list(c(1, 9)), list(c(9, -1)), list(c(1, -1)), list(c(3L, 8L))))
  g <- function(x) { m <- 0L; for (v in x) m <- if (is.na(v)) NA_integer_ else v; m }
  expect_mixed_same(g, list(list(c(1.5, NA)), list(c(NA, 1.5)), list(c(1L, NA))))
})

test_that("integer overflow of a mixed value goes back to R, warning once", {
  f <- function(x) { m <- 1L; for (v in x) { m <- m * 2L; if (v < 0) m <- m + 0.5 }; m }
  expect_mixed_same(f, list(list(rep(1, 33)), list(c(-1, rep(1, 40))), list(c(rep(1, 29), -1, rep(1, 5)))))
})

test_that("a store into an integer or logical vector follows the flag", {
  f <- function(x) { out <- integer(length(x)); m <- 0L; for (i in seq_along(x)) { if (x[i] > 0) m <- i else m <- x[i]; out[i] <- m }; out }
  expect_mixed_same(f, list(list(c(1, 2, 3)), list(c(1, -2.5, 3)), list(c(-1L, 2L))))
  g <- function(x) { out <- logical(length(x)); b <- TRUE; for (i in seq_along(x)) { if (x[i] > 0) b <- b + 0.5 else b <- FALSE; out[[i]] <- b }; out }
  expect_mixed_same(g, list(list(c(-1, -2)), list(c(-1, 2, -3))))
  # the value of the store is the mixed value, boxed by its flag
  h <- function(x) { out <- numeric(length(x)); m <- 0L; for (i in seq_along(x)) { m <- if (x[i] > 0) i else 0L; if (x[i] > 1) m <- m / 2 }; out[1] <- m }
  expect_mixed_same(h, list(list(c(1, 1)), list(c(1, 3))))
})

test_that("the way back and calls of R code see a mixed local with its type", {
  # sqrt(-1) sends the statement back to R while m holds an integer or a double
  f <- function(x) { m <- 0L; for (v in x) { r <- sqrt(v); m <- m + 1L; if (r > 2) m <- m / 2 }; m }
  expect_mixed_same(f, list(list(c(1, -1, 1)), list(c(9, -1, 1)), list(c(9L, 1L))))
  # nchar(m) is evaluated by R with m bound in the frame
  g <- function(x) { m <- 0L; k <- 0L; for (v in x) { if (v > 1) m <- m + v else m <- m + 1L; k <- k * 10L + nchar(m) }; k }
  expect_mixed_same(g, list(list(c(1, 2.5, 1)), list(c(1L, 2L))))
})
