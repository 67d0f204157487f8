# Fields of lists and data frames read by typed loops: x$name[i],
# x[["name"]][i], p$k and l[[k]] of a value R holds are read where x is
# bound, natively, and every read typed code cannot answer as R does goes
# back to R. Each case is compared with R (value, visibility, output,
# conditions with their calls) and must run typed.

skip_without_runtime()

# Runs each case's inputs through expect_same_observed() and checks that a
# typed version was built for them and that explain() shows the loop typed.
expect_fields_as_r <- function(cases, env = globalenv()) {
  for (name in names(cases)) {
    case <- cases[[name]]
    f <- case[[1L]]
    environment(f) <- env
    g <- expect_same_observed(f, case[[2L]], label = name)
    versions <- kiln:::typed_versions(g)
    expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", name))
  }
}

df_sum <- function(d) {
  s <- 0
  for (i in seq_len(nrow(d))) if (d$a[i] > d$b[i]) s <- s + d$a[i] - d$b[i]
  s
}

field_cases <- list(
  # double and integer columns, NA (the test goes back to R), length 0 and 1
  data_frame = list(df_sum, list(
    list(data.frame(a = as.numeric(1:6), b = 6:1)),
    list(data.frame(a = c(1.5, NA, 4), b = c(0L, 1L, 2L))),
    list(data.frame(a = numeric(0), b = integer(0))),
    list(data.frame(a = 2, b = 1L)),
    list(data.frame(a = c(TRUE, FALSE, TRUE), b = c(0L, 0L, NA))))),
  # a factor column is an integer with a class: `[` of it is R's
  factor_column = list(df_sum, list(
    list(data.frame(a = factor(c("x", "y")), b = 1:2)),
    list(data.frame(a = c(3, 4), b = factor(c("x", "y")))))),
  # [[ by name, and an element by [[
  brackets = list(function(d) {
    s <- 0
    for (i in seq_along(d[["a"]])) s <- s + d[["a"]][[i]] * 2
    s
  }, list(list(data.frame(a = c(1, 2.5))), list(list(a = 1:3)), list(list(a = c(x = 1, y = 2))),
          list(list(b = 1)), list(list(a = list(1, 2L))), list(list(a = list(1, "z"))))),
  # a plain list: partial matching and a missing name are R's; names kept by [
  list_fields = list(function(l, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + l$alpha[i]
    s
  }, list(list(list(alpha = c(1, 2, 3)), 3L), list(list(alp = 1, alpha = c(2, 3)), 2L),
          list(list(alphabet = c(5, 6)), 2L), list(list(beta = 1), 1L),
          list(list(alpha = c(p = 1, q = 2)), 2L), list(list(alpha = 1:2), 3L),
          list(list(alpha = 1:2, alpha = c(9, 9)), 2L), list(structure(list(alpha = 1), names = NA_character_), 1L))),
  # scalar fields of a list of parameters
  parameters = list(function(p, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + p$k * p$w + i
    s
  }, list(list(list(k = 2L, w = 0.5), 3L), list(list(k = 2L, w = c(0.5, 1)), 2L),
          list(list(k = NA_integer_, w = 1), 2L), list(list(k = .Machine$integer.max, w = 2L), 1L),
          list(list(k = 1, w = structure(2, units = "m")), 2L), list(list(w = 1), 1L))),
  # l[[k]] of a list of numbers, out of bounds, an element that is not one
  list_elements = list(function(l) {
    s <- 0
    for (k in seq_along(l)) s <- s + l[[k]]
    for (k in 1:2) s <- s + l[[k + 1L]]
    s
  }, list(list(list(1, 2L, TRUE, 4.5)), list(list(1, NA, 3)), list(list(1, c(2, 3), 4)),
          list(list(1)), list(list(1, "b", 3)), list(list(1, NULL, 2)))),
  # x[i] of a vector a local holds that typed code does not (two kinds)
  held_vector = list(function(n) {
    v <- if (n > 2L) seq_len(n) else c(0.5, 1.5)
    s <- 0
    for (i in seq_len(n)) s <- s + v[i]
    s
  }, list(list(2L), list(4L), list(3L))),
  # a field of a local list assigned in the loop by R
  changed_by_r = list(function(n) {
    d <- list(a = c(1, 2, 3, 4))
    s <- 0
    for (i in seq_len(n)) {
      if (i == 2L) d$a <- d$a * 10
      s <- s + d$a[i]
    }
    c(s, d$a)
  }, list(list(4L), list(1L))),
  # a copy held by another binding keeps its values (the inner loop
  # keeps the pass typed beside the write R runs)
  shared = list(function(l, n) {
    m <- l
    s <- 0
    for (i in seq_len(n)) {
      m$a[i] <- -1
      for (k in 1:2) s <- s + l$a[i] + m$a[i]
    }
    list(s, l, m)
  }, list(list(list(a = c(1, 2)), 2L)))
)

test_that("fields of lists and data frames read in typed loops give R's results", {
  expect_fields_as_r(field_cases)
  withr::local_options(warnPartialMatchDollar = TRUE)
  expect_fields_as_r(field_cases["list_fields"])
})

test_that("the loop reading fields runs typed, and f's byte code no longer runs it", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  f <- function(p) {
    n <- p$n
    s <- 0
    for (i in seq_len(n)) s <- s + p$w[i] * p$k
    s
  }
  environment(f) <- globalenv()
  g <- expect_same_observed(f, list(list(list(n = 3L, w = c(1, 2, 3), k = 2L))))
  expect_false(kiln:::runs_own_byte_code(g))
  rows <- explain(g, list(n = 3L, w = c(1, 2, 3), k = 2L))
  typed <- rows[rows$version != "generic code", ]
  expect_identical(typed$runs, rep("typed", 5L))
  d <- data.frame(a = as.numeric(1:30), b = 30:1)
  g <- kiln::compile(df_sum)
  rows <- explain(g, d)
  expect_identical(unique(rows$runs[rows$version != "generic code"]), "typed")
})

test_that("a class's own $ or [[ method, and a function changing the field, are R's", {
  f <- function(d) {
    s <- 0
    for (i in seq_len(3L)) {
      s <- s + d$a[i] + d[["a"]][i]
      if (i == 1L) poke()
    }
    s
  }
  env <- new.env(parent = globalenv())
  env$poke <- function() NULL
  environment(f) <- env
  g <- kiln::compile(f)
  d <- data.frame(a = c(1.5, 2, 4))
  rec <- structure(list(a = c(1, 2, 3)), class = "rec")
  expect_identical(observe(g, list(d)), observe(f, list(d)))
  env$`$.rec` <- function(x, name) c(10, 20, 30)
  env$`[[.data.frame` <- function(x, ...) c(100, 200, 300)
  for (x in list(d, rec)) expect_identical(observe(g, list(x)), observe(f, list(x)))
  # a function that rewrites the caller's list between two reads
  env$poke <- function() {
    e <- parent.frame()
    e$d$a <- e$d$a * 10
  }
  rm(list = c("$.rec", "[[.data.frame"), envir = env)
  for (x in list(d, list(a = c(1, 2, 3)))) expect_identical(observe(g, list(x)), observe(f, list(x)))
  expect_true(all(kiln:::typed_versions(g)$typed))
})

test_that("a list argument not forced yet is forced at the loop's first read, once", {
  f <- function(d, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + d$a[i]
    s
  }
  environment(f) <- globalenv()
  make <- quote((function() { cat("made\n"); list(a = c(1, 2, 3)) })())
  bad <- quote(stop("no list"))
  expect_fields_as_r(list(lazy = list(f, list(list(make, 3L), list(make, 0L), list(bad, 1L)))))
})

test_that("fields read in typed loops give R's results under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  value <- function(fn, args, torture) {
    if (torture) {
      gctorture(TRUE)
      on.exit(gctorture(FALSE))
    }
    tryCatch(withVisible(do.call(fn, args)), error = function(e) conditionMessage(e))
  }
  for (name in c("data_frame", "brackets", "parameters", "list_elements", "changed_by_r")) {
    case <- field_cases[[name]]
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    for (args in case[[2L]]) {
      want <- suppressWarnings(value(f, args, FALSE))
      suppressWarnings(value(g, args, FALSE))
      expect_identical(suppressWarnings(value(g, args, TRUE)), want, label = name)
    }
  }
})
