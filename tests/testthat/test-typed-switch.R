# switch() of a string as a statement of typed code, and vectors of
# constants written with c() in the body: values, visibility, output,
# errors with their calls, and the way back from inside an alternative
# must be R's, and the function must stay typed where it can.

skip_without_runtime()

expect_typed_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  backs <- 0L
  for (k in seq_along(inputs)) {
    backs <- backs + ways_back(g, got <- observe(g, inputs[[k]]))
    expect_identical(got, observe(f, inputs[[k]]), label = sprintf("%s on input %d", label, k))
  }
  if (typed) expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", label))
  invisible(backs)
}

test_that("a switch of a string takes R's alternative, falls through and defaults as R", {
  run <- function(ops) {
    s <- 0
    for (op in ops) {
      switch(op,
             add = s <- s + 1,
             dbl = , twice = { s <- s * 2 },
             skip = next,
             stop = break,
             s <- s - 100)
      s <- s + 0.5
    }
    s
  }
  inputs <- list(list(c("add", "dbl", "twice", "other")), list(c("add", "skip", "add", "stop", "add")),
                 list(c("add", NA)), list(character(0)), list(c("add", "\u00e9")))
  expect_typed_same(run, inputs)
  # no default: nothing runs; as the function's value: the alternative's, or an invisible NULL
  last <- function(op, n) { s <- 0L; for (i in seq_len(n)) s <- s + i; switch(op, a = s, b = "b", c = invisible(s)) }
  expect_typed_same(last, list(list("a", 3L), list("b", 3L), list("z", 3L)), typed = FALSE)
  none <- function(op, n) { s <- 0L; for (i in seq_len(n)) switch(op, a = s <- s + i); s }
  expect_typed_same(none, list(list("a", 4L), list("b", 4L)))
})

test_that("errors and the way back from inside an alternative are R's", {
  f <- function(ops) {
    x <- numeric(2)
    k <- 0L
    for (op in ops) switch(op, put = { k <- k * 50000L + 1L; x[1L] <- k }, fail = stop("cannot do ", op), k <- 0L)
    list(x, k)
  }
  # the third put overflows (R's warning): R runs the rest from inside the alternative
  backs <- expect_typed_same(f, list(list(c("put", "put")), list(c("put", "put", "put", "put", "x", "put")),
                                     list(c("put", "fail"))))
  expect_true(backs >= 1L)
  # a vector as the switch's value to choose by: R's error
  g <- function(k, n) { s <- 0; for (i in seq_len(n)) switch(k, s <- s + 1, s <- s + 2); s }
  expect_typed_same(g, list(list(c("a", "b"), 1L)), typed = FALSE)
})

test_that("a switch of a number takes the k-th alternative as R", {
  # k truncated; out of range, NA or NaN: nothing; an empty alternative: R's error;
  # a double beyond int: R's warning
  g <- function(k, n) { s <- 0; for (i in seq_len(n)) switch(k, s <- s + 1, a = , b = s <- s + 2, { s <- s * 10; next }); s }
  expect_typed_same(g, list(list(1L, 2L), list(4L, 2L), list(5L, 2L), list(0L, 2L), list(NA_integer_, 2L),
                            list(3L, 1L), list(2.9, 2L), list(NaN, 2L), list(-1.5, 2L), list(3e9, 1L)))
})

test_that("vectors of constants written with c() have R's type and elements", {
  cases <- list(
    function(i) { x <- c("a", NA, "c"); x[i] },
    function(i) { x <- c(1.5, NA, NaN, Inf, -Inf, 0.1, -0, 1e-300); s <- 0; for (k in seq_len(i)) s <- s + x[k]; list(x, s) },
    function(i) { x <- c(1L, NA, 3L); for (k in 1:2) x[k] <- x[k] + i; x },
    function(i) { x <- c(TRUE, NA, 2L); for (k in 1:2) x[k] <- x[k] * i; x },
    function(i) { x <- c(TRUE, FALSE); for (k in 1:2) x[k] <- !x[k]; x })
  for (f in cases) {
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    for (i in list(1L, 3L)) expect_identical(observe(g, list(i)), observe(f, list(i)), label = deparse(f))
    # -Inf and -0 are calls of `-`, not constants: the loops stay typed all the same
    if ("for" %in% all.names(body(f)))
      expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", deparse(f)))
  }
  # strings mixed with numbers, and names: c() as R makes it
  h <- function(i) { x <- c("a", 1); y <- c(a = 1, b = 2); for (k in 1:2) y[k] <- y[k] + i; list(x, y) }
  expect_identical(observe(kiln::compile(h), list(1)), observe(h, list(1)))
})

test_that("explain() shows a switch's alternatives and where they went back", {
  f <- function(ops) { s <- 0L; for (op in ops) switch(op, a = , b = s <- s * 100000L + 1L, c = s <- 0L); s }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  ops <- c("a", "b", "b")
  expect_identical(observe(g, list(ops)), observe(f, list(ops)))
  e <- kiln::explain(g)
  rows <- e[e$depth == 2L, c("statement", "runs", "handbacks")]
  expect_identical(rows$statement, c("s <- s * 100000L + 1L", "s <- 0L"))
  expect_identical(rows$runs, c("typed", "typed"))
  expect_identical(rows$handbacks, c(1L, 0L))
})

test_that("c() is base's where a typed local is named c, and a function named c is called", {
  f <- function(i) {
    c <- 0L
    x <- c(1.5, 2)
    m <- matrix(0, 2, 2)
    for (k in 1:2) { c <- c + k * i; m[k, ] <- c(c, x[k]) }
    list(m, c, c(c, 1))
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(observe(g, list(2L)), observe(f, list(2L)))
  expect_true(all(kiln:::typed_versions(g)$typed))
  # a formal named c holding a function: R calls it
  h <- function(c, i) { m <- matrix(0, 2, 2); for (k in 1:2) m[k, ] <- c(k, i); m }
  environment(h) <- globalenv()
  expect_identical(observe(kiln::compile(h), list(function(...) -1, 3)), observe(h, list(function(...) -1, 3)))
})
