# A long body is built as several C functions (parts) sharing one frame:
# results, jumps across parts (break, next, return) and the value of the
# last statement are R's.

skip_without_runtime()

# n statements v<k+1> <- v<k> * a + 1, in a block.
chain <- function(n, from = "v1") {
  lapply(seq_len(n), function(k) substitute(V <- U * a + 1, list(V = as.name(paste0("v", k + 1)),
                                                               U = as.name(paste0("v", k)))))
}

test_that("a long straight-line body is split into parts and gives R's value", {
  f <- function(a) NULL
  body(f) <- as.call(c(as.name("{"), quote(v1 <- a), chain(600), quote(c(v1, v300, v601))))
  g <- expect_same_as_r(f, list(list(0.5), list(-1), list(1L)))
  expect_gt(length(gregexpr("_part[0-9]+\\(_F\\)", kiln::c_source(g))[[1]]), 3)
})

test_that("break, next and return leave a loop from a part of its body", {
  f <- function(a, stop_at) NULL
  pass <- as.call(c(as.name("{"), quote(v1 <- i), chain(300),
                    quote(if (i == 2) next), quote(if (i == stop_at) return(c(out, -i))),
                    chain(300), quote(if (i == 5) break), quote(out <- c(out, i))))
  body(f) <- call("{", quote(out <- c()), call("for", quote(i), quote(1:6), pass), quote(out))
  expect_same_as_r(f, list(list(0.5, 3), list(0.5, 10)))
})

test_that("a long branch of an if, and a loop value from a part, are R's", {
  f <- function(a) NULL
  body(f) <- as.call(c(as.name("{"), quote(v1 <- a), call("if", quote(a > 0), as.call(c(
    as.name("{"), chain(500), quote(y <- v501))), quote(y <- -1)), quote(y)))
  expect_same_as_r(f, list(list(0.5), list(-2)))
})

test_that("a body long enough for two C files gives R's value, warnings and visibility", {
  f <- function(a) NULL
  tail <- list(quote(w <- sqrt(v1 - 10)), quote(s <- format(v1201, digits = 3)),
               quote(invisible(list(v1, v1201, w, s))))
  body(f) <- as.call(c(as.name("{"), quote(v1 <- a), chain(1200), tail))
  g <- expect_same_as_r(f, list(list(0.5), list(12), list(1L)))
  # The parts after the first half are built as a second file, which shares
  # the first one's constants, call sites and state.
  expect_length(kiln:::unit_files(kiln::c_source(g), "u"), 2L)
})

test_that("a unit's text is split at the translator's markers, whatever its length", {
  filler <- strrep("x = 1;\n", 2e5) # longer than a million characters
  source <- paste0("head\n", filler, "\n/* kiln: second unit */\nsecond\n", filler,
                   "\n/* kiln: end of second unit */\ntail\n")
  files <- kiln:::unit_files(source, "u")
  expect_identical(names(files), c("u_1.c", "u_2.c"))
  expect_identical(files[[1]], paste0("head\n", filler, "\n\ntail\n"))
  expect_identical(files[[2]], paste0("#define RC__SECOND_UNIT 1\n/* kiln: second unit */\nsecond\n", filler, "\n"))
  expect_identical(kiln:::unit_files("one\n", "u"), list(u.c = "one\n"))
})
