# Fields of lists and data frames in typed loops: x$name[i],
# x[["name"]][i], p$k and l[[k]] of a value R holds are read where x is
# bound, natively, b <- l[[i]], b$f <- v and l[[i]] <- b are done where
# the lists are bound, and everything typed code cannot do as R does goes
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

point <- function(x, v, k = 1L) list(x = x, v = v, k = k)

# Lists of lists written in typed loops: b <- l[[i]], b$f <- v, l[[i]] <- b.
write_cases <- list(
  # nbody_list's shape: each element taken, its fields written, put back;
  # the caller's list and a copy taken before are left as they were
  put_back = list(function(bodies, n) {
    keep <- bodies
    for (s in seq_len(n)) {
      for (i in seq_along(bodies)) {
        b <- bodies[[i]]
        for (j in seq_along(bodies)) {
          o <- bodies[[j]]
          b$v <- b$v - (b$x - o$x) * 0.5
          o$k <- o$k + 1L
          bodies[[j]] <- o
        }
        b$x <- b$x + b$v
        bodies[[i]] <- b
      }
    }
    list(bodies, keep)
  }, list(list(list(point(1, 0), point(2.5, 1), point(-1, 0.5)), 2L), list(list(), 1L),
          list(list(point(1, 0)), 3L),
          # an integer field given a double, NA, a field added, a missing one
          list(list(point(1L, 0L), point(2L, NA)), 2L), list(list(point(1, 0, k = 2.5)), 1L),
          list(list(list(x = 1, v = 2)), 1L), list(list(list(x = 1, k = 1L)), 1L),
          # an element with a class, a data frame, NULL, one that is not a list
          list(list(structure(point(1, 2), class = "pt")), 1L),
          list(list(data.frame(x = 1, v = 2, k = 1L)), 1L), list(list(point(1, 0), NULL), 1L),
          list(list(point(1, 0), 3), 1L))),
  # an element written while another binding holds it
  aliased = list(function(l, n) {
    first <- l[[1L]]
    for (i in seq_len(n)) {
      b <- l[[1L]]
      b$x <- b$x + i
      l[[1L]] <- b
      for (k in 1:2) first$v <- first$v + k
    }
    list(l, first, b)
  }, list(list(list(point(0, 0)), 3L), list(list(point(0, 0)), 0L))),
  # a formal list's fields written; the caller keeps its own
  formal = list(function(p, n) {
    for (i in seq_len(n)) {
      p$x <- p$x * 2 + i
      p$k <- p$k + 1L
    }
    p
  }, list(list(point(1, 0), 3L), list(point(1, 0, k = .Machine$integer.max), 1L),
          list(structure(point(1, 0), class = "pt"), 2L))),
  # a body calling no R code (its list argument forced at the start), its
  # length and the list as its value; NULL, a missing argument, a promise
  # with output, an element that is a number
  whole_list = list(function(l) {
    n <- length(l)
    for (i in seq_len(n)) {
      b <- l[[i]]
      b$x <- b$x * 2
      l[[i]] <- b
    }
    l
  }, list(list(list(list(x = 1), list(x = 2, y = 0))), list(list()), list(NULL), list(),
          list(quote({ cat("made\n"); list(list(x = 3)) })), list(list(1, 2)))),
  # an index out of bounds, or a list R replaces halfway
  bounds = list(function(l, n) {
    s <- 0
    for (i in seq_len(n)) {
      b <- l[[i]]
      if (i == 2L) l <- list(point(10, 0), point(20, 0), point(30, 0))
      s <- s + b$x
      l[[i]] <- b
    }
    list(s, l)
  }, list(list(list(point(1, 0), point(2, 0), point(3, 0)), 3L), list(list(point(1, 0)), 2L)))
)

# Columns of data frames and vectors of lists written element by element:
# x$name[i] <- v.
column_cases <- list(
  # df_loop's shape: the frame returned with its attributes in R's order,
  # the caller's frame and a copy taken before left as they were
  df_loop = list(function(d) {
    keep <- d
    for (i in seq_len(nrow(d))) d$c[i] <- d$a[i] * 2 + d$b[i]
    list(d, names(attributes(d)), keep)
  }, list(list(data.frame(a = as.numeric(1:4), b = 4:1, c = 0)),
          list(data.frame(a = c(1, NA), b = c(NA, 2L), c = c(0, 0))),
          list(data.frame(a = numeric(0), b = integer(0), c = numeric(0))),
          # an integer column given doubles is R's (it becomes double)
          list(data.frame(a = c(1.5, 2), b = 1:2, c = 0L)),
          # a factor, a column with names, a column missing, a subclass
          list(data.frame(a = 1, b = 2L, c = factor("u"))),
          list(structure(list(a = 1, b = 2L, c = c(p = 0)), class = "data.frame", row.names = 1L)),
          list(data.frame(a = 1, b = 2L)),
          list(structure(data.frame(a = 1, b = 2L, c = 0), class = c("tbl", "data.frame"))))),
  # integer and logical columns given their own kind; a growth past the end
  kinds = list(function(d, n) {
    for (i in seq_len(n)) {
      d$k[i] <- d$k[i] + 1L
      d$f[[i]] <- !d$f[[i]]
    }
    d
  }, list(list(data.frame(k = 1:3, f = c(TRUE, NA, FALSE)), 3L), list(data.frame(k = 1:2, f = TRUE), 3L),
          list(list(k = c(1L, NA), f = c(FALSE, TRUE)), 2L), list(list(k = 1:2, f = 1:2), 2L))),
  # a plain list's vector, and another binding holding the list
  list_vector = list(function(l, n) {
    m <- l
    for (i in seq_len(n)) {
      l$v[i] <- l$v[i] * 10
      for (k in 1:2) m$w[k] <- m$w[k] + l$v[i]
    }
    list(l, m)
  }, list(list(list(v = c(1, 2, 3), w = c(0, 0)), 3L), list(list(v = c(a = 1, b = 2), w = c(0, 0)), 2L)))
)

test_that("fields of lists and data frames read in typed loops give R's results", {
  expect_fields_as_r(field_cases)
  expect_fields_as_r(write_cases)
  expect_fields_as_r(column_cases)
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
  cases <- c(field_cases[c("data_frame", "brackets", "parameters", "list_elements", "changed_by_r")],
             write_cases, column_cases)
  for (name in names(cases)) {
    case <- cases[[name]]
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

test_that("a data frame's own $<- method found from the function's environment is the one called", {
  f <- function(d) {
    for (i in seq_len(nrow(d))) d$c[i] <- d$a[i] + 1
    d
  }
  env <- new.env(parent = globalenv())
  environment(f) <- env
  g <- kiln::compile(f)
  d <- data.frame(a = c(1.5, 2), c = 0)
  expect_identical(observe(g, list(d)), observe(f, list(d)))
  env$`$<-.data.frame` <- function(x, name, value) {
    cat("set", name, "\n")
    x[[name]] <- value * 2
    x
  }
  expect_identical(observe(g, list(d)), observe(f, list(d)))
  expect_true(all(kiln:::typed_versions(g)$typed))
})
