# Reads and writes of elements: zero, negative, NA, out of range and
# named positions, growth with NA fill, type promotion on assignment,
# attributes kept or dropped, deletion with NULL, and strings with NA and
# non-ASCII text.

skip_without_runtime()

test_that("indexing reads and writes as R does", {
  expect_both_ways("r7", function(x, i) { x[i] <- 10; x }, list(list(1:3, 6L), list(c(a=1), "b"), list(1:3, -1L), list(1:3, NA), list(1:3, 0L), list(list(1), 3L), list(1:3, 2.5), list(c(a=1,b=2), 4L)))
  expect_both_ways("r8", function(x, i) { x[[i]] <- "z"; x }, list(list(1:3, 5L), list(list(1, 2), 4L)))
  expect_both_ways("r10", function(m, v) { for (j in 1:2) m[, j] <- v; m }, list(list(matrix(1:6,2), 1:2), list(matrix(1:6,2), 1:3), list(matrix(1,2,2), c(5,6))))
  expect_both_ways("r15", function(m, i, j) { s <- 0; for (k in 1:2) s <- s + m[i, j]; s }, list(list(matrix(0, 2, 3), 3L, 1L), list(matrix(0, 2, 3), 1L, 4L), list(matrix(0,2,3), NA_integer_, 1L)))
  expect_both_ways("r18", function(x, i) x[i], list(list(1:3, 5L), list(c(a=1), "b"), list(1:3, -1L), list(1:3, NA), list(1:3, c(-1, 1)), list(list(a=1), "z")))
  expect_both_ways("r19", function(x) { x[5] <- 1L; x }, list(list(1:2), list(c(a=1L)), list(c("a")), list(list(1)), list(TRUE)))
  expect_both_ways("r20", function(x) { for (i in 4:5) x[i] <- 1L; x }, list(list(1:2), list(c(a=1L)), list(c("a")), list(list(1)), list(TRUE)))
  expect_both_ways("r21", function(x) { for (i in 1:2) x[i] <- "s"; x }, list(list(1:2), list(c(a=1.5, b=2))))
  expect_both_ways("r22", function(x) { for (i in 1:2) x[i] <- 1.5; x }, list(list(1:2), list(c(TRUE, FALSE)), list(structure(1:3, foo = "bar"))))
  expect_both_ways("r23", function(x) { y <- x[2:3]; y }, list(list(structure(1:3, foo="bar", names=c("a","b","c")))))
  expect_both_ways("r24", function(x) { s <- 0; for (i in 1:3) s <- s + x[[i]]; s }, list(list(list(1, "a", 3))))
  expect_both_ways("r25", function(x) { s <- 0; for (i in 1:3) s <- s + x[i]; s }, list(list(c(a=1,b=2,c=3))))
  expect_both_ways("r26", function(x, i) { s <- 0; for (k in 1:2) s <- s + x[i]; s }, list(list(c(1,2), 5L), list(c(1,2), 0L), list(c(1,2), -1L), list(c(1,2), NA_integer_), list(c(1,2), 1.9), list(c(a=1,b=2), "b")))
})

test_that("strings and growth in loops", {
  expect_both_ways("s1", function(x) { out <- character(0); for (i in seq_along(x)) out[i] <- paste0(x[i], "!"); out }, list(list(c("a", NA, "\u00e9"))))
  expect_both_ways("s2", function(x) { s <- ""; for (e in x) s <- paste(s, e); s }, list(list(c("a", NA))))
  expect_both_ways("s3", function(x) paste("a", NULL, x), list(list(NULL), list(character(0)), list("b")))
  expect_both_ways("s4", function(x) { n <- 0L; for (i in seq_along(x)) n <- n + nchar(x[i]); n }, list(list(c("ab", NA, "\u00e9t\u00e9"))))
  expect_both_ways("s5", function(x) { r <- logical(0); for (i in seq_along(x)) r[i] <- x[i] == "a"; r }, list(list(c("a", NA, "b"))))
  expect_both_ways("s6", function(x) { s <- 0; for (i in seq_along(x)) s <- s + (x[i] < "b"); s }, list(list(c("a", "B", "c"))))
  expect_both_ways("s7", function(x) { y <- x; for (i in seq_along(x)) substr(y[i], 1, 1) <- "Z"; list(x, y) }, list(list(c("abc", "de"))))
  expect_both_ways("s8", function(x) { for (i in seq_along(x)) x[i] <- toupper(x[i]); x }, list(list(c(a = "x", b = NA))))
  expect_both_ways("s9", function(n) { s <- character(n); for (i in 1:n) s[i] <- as.character(i / 3); s }, list(list(3L)))
  expect_both_ways("s10", function(n) { s <- character(n); for (i in 1:n) s[i] <- i; s }, list(list(3L)))
  expect_both_ways("t15", function(n) { x <- 1:n; for (i in 1:n) x[i + 2L] <- i; x }, list(list(3L)))
  expect_both_ways("t16", function(n) { x <- numeric(0); for (i in 1:n) x[2 * i] <- i; x }, list(list(3L)))
  expect_both_ways("t26", function(n) { x <- c(a = 1, b = 2); for (i in 1:n) x[i] <- 0; x }, list(list(3L)))
  expect_both_ways("t27", function(m) { for (i in 1:3) m[i, i] <- 1; m }, list(list(matrix(0, 2, 2))))
  expect_both_ways("v21", function(n) { x <- numeric(n); x[n + 1] <- NA; x }, list(list(2L)))
  expect_both_ways("v22", function(n) { x <- numeric(n); for (i in seq_len(n)) x[-i] <- i; x }, list(list(3L)))
  expect_both_ways("v23", function(n) { x <- 1:n; for (i in seq_len(n)) x[x > i] <- 0L; x }, list(list(3L)))
  expect_both_ways("v24", function(n) { x <- list(); for (i in seq_len(n)) x[[letters[i]]] <- i; x }, list(list(3L)))
  expect_both_ways("v25", function(n) { x <- list(a = 1); for (i in seq_len(n)) x$a <- x$a + i; x }, list(list(3L)))
  expect_both_ways("v26", function(n) { x <- 1:3; for (i in seq_len(n)) x[i] <- list(i); x }, list(list(2L)))
  expect_both_ways("v27", function(n) { x <- c(1, 2); for (i in 1:n) x[[i]] <- NULL; x }, list(list(1L)))
  expect_both_ways("v28", function(n) { x <- list(1, 2, 3); for (i in 1:n) x[[1]] <- NULL; x }, list(list(2L)))
  expect_both_ways("v29", function(n) { x <- list(1, 2, 3); for (i in 1:n) x[i] <- NULL; x }, list(list(2L)))
})
