# Statements outside the typed subset run by R inside typed code: R runs
# the statement in the call's frame with the typed locals it names bound
# there, the typed locals it assigns are read back and checked, and typed
# code goes on; a read-back of another kind hands the rest of the call to
# R. Locals typed code cannot hold (lists, data frames, a local given two
# kinds) live in the frame only. Every case is compared with R (value,
# visibility, output, conditions with their calls) and must have a typed
# version: a loop whose statements run mostly through R is left to R's
# byte code, so cases whose loop has little typed work of its own carry an
# inner typed loop (`for (k in 1:2) w <- w + k`), which keeps the pass
# typed.

skip_without_runtime()

gradual_cases <- list(
  # a data frame local read by a typed sum; length 0 and 1; NA
  data_frame = list(function(n) {
    d <- data.frame(a = seq_len(n) * 1.5)
    if (n > 1L) d$a[2L] <- NA
    s <- 0
    for (i in seq_len(n)) s <- s + d$a[i]
    s
  }, list(list(0L), list(1L), list(4L))),
  # a call with a named argument in a loop
  named_argument = list(function(x, na.rm) {
    s <- 0
    for (i in seq_along(x)) s <- s + x[i] - mean(x, na.rm = na.rm)
    s
  }, list(list(c(1, 2, 4), FALSE), list(c(1, NA, 4), TRUE), list(c(1, NA, 4), FALSE), list(numeric(0), TRUE))),
  # a list grown in a loop, returned
  list_growth = list(function(n) {
    l <- list()
    w <- 0
    for (i in seq_len(n)) {
      l[[length(l) + 1L]] <- i * 2
      for (k in 1:2) w <- w + k
    }
    l
  }, list(list(0L), list(3L))),
  # a typed local a statement R runs assigns, then read by typed code
  read_back = list(function(n) {
    l <- as.list(seq_len(n) / 4)
    t <- 0
    s <- 0
    for (i in seq_len(n)) {
      t <- l[[i]] * 2
      s <- s + t
    }
    c(s, t)
  }, list(list(0L), list(1L), list(5L))),
  # a mixed local read back, and a vector local grown by R
  mixed_and_vector = list(function(n) {
    l <- as.list(c(1L, 2L, NA, 4L)[seq_len(n)])
    m <- 1L
    x <- numeric(0)
    w <- 0
    for (i in seq_len(n)) {
      for (k in 1:2) w <- w + k
      m <- m / 2
      m <- m + l[[i]]
      x <- c(x, l[[i]])
      x[i] <- x[i] + 0.5
    }
    list(m, x)
  }, list(list(1L), list(2L), list(4L))),
  # R writing into a vector another local holds too: the other keeps its value
  shared_vector = list(function(n) {
    a <- numeric(n)
    b <- a
    w <- 0
    for (i in seq_len(n)) {
      for (k in 1:2) w <- w + k
      a[1:i] <- a[i:1] + i
      b[i] <- b[i] - 1
    }
    list(a, b)
  }, list(list(1L), list(3L))),
  # a kind that changes halfway: the read-back hands the rest to R
  kind_changes = list(function(n, k) {
    s <- 0L
    w <- 0
    for (i in seq_len(n)) {
      for (j in 1:2) w <- w + j
      s <- s + i
      if (i == k) s <- paste("total", s)
      if (is.character(s)) s <- paste0(s, "!")
    }
    s
  }, list(list(5L, 3L), list(5L, 9L), list(0L, 1L))),
  # attributes R gives a typed vector: R's from there on
  attributes = list(function(n) {
    x <- numeric(n)
    w <- 0
    for (i in seq_len(n)) {
      for (k in 1:2) w <- w + k
      x[i] <- i
      if (i == 2L) names(x) <- letters[seq_len(n)]
    }
    x
  }, list(list(1L), list(3L))),
  # an error and a warning inside the statement R runs, with their calls
  error = list(function(n) {
    l <- list(1, -2)
    s <- 0
    for (i in seq_len(n)) s <- s + sqrt(l[[i]])
    s
  }, list(list(1L), list(2L), list(3L))),
  # output, and a user function called from the statement (it may reach
  # the frame: every typed local is bound around it)
  output_and_calls = list(function(n) {
    l <- list(1.5, 2.5, 3.5)
    h <- function(v) v * k
    k <- 2
    s <- 0
    for (i in seq_len(n)) {
      cat("at", i, l[[i]], "\n")
      s <- s + h(l[[i]])
      k <- k + 1
    }
    s
  }, list(list(0L), list(3L))),
  # draws made natively around a statement R runs, in R's stream
  random = list(function(n) {
    set.seed(42)
    l <- as.list(seq_len(n))
    s <- 0
    for (i in seq_len(n)) {
      u <- runif(1)
      s <- s + u * l[[i]] + rnorm(1)
    }
    c(s, runif(1))
  }, list(list(3L))),
  # the value of the function made by R: visible or not
  tail_value = list(function(n, show) {
    l <- list()
    s <- 0
    w <- 0
    for (i in seq_len(n)) {
      for (k in 1:2) w <- w + k
      l[[i]] <- i
      s <- s + i
    }
    if (show) l[[n]] <- s else invisible(l)
  }, list(list(2L, TRUE), list(2L, FALSE))),
  # a list formal: its elements read where R holds it, or taken from R
  # (a classed list, an element not a number, an index past the end)
  list_formal = list(function(l) {
    s <- 0
    for (i in seq_along(l)) s <- s + l[[i]] * i
    s
  }, list(list(list(1.5, 2L, TRUE)), list(list()), list(list(1, NA)), list(list(1, "a")),
          list(list(1, c(2, 3))), list(structure(list(1, 2), class = "kiln_box")), list(NULL))),
  index_past_end = list(function(l, n) {
    s <- 0L
    for (i in seq_len(n)) s <- s + l[[i]]
    s
  }, list(list(list(1L, 2L), 2L), list(list(1L, 2L), 3L), list(list(1L, 2.5), 2L))),
  # a data frame formal: nrow() and a column's element from R
  data_frame_formal = list(function(d) {
    s <- 0
    for (i in seq_len(nrow(d))) s <- s + d$a[i]
    s
  }, list(list(data.frame(a = c(1, NA, 3))), list(data.frame(a = integer(0))), list(data.frame(a = 1:3)),
          list(data.frame(ab = c(1, 2))), list(data.frame(a = factor(c("x", "y")))))),
  # a list's fields read in place: an exact name, a partial one (R's), a
  # column with attributes (R's)
  list_fields = list(function(p, n) {
    s <- 0
    w <- 0
    for (i in seq_len(n)) {
      for (k in 1:2) w <- w + k
      s <- s + p$xy[i] * p$w[[i]]
    }
    s
  }, list(list(list(xy = c(1, 2), w = 3:4), 2L), list(list(xyz = c(1, 2), w = c(TRUE, NA)), 2L),
          list(list(xy = c(a = 1, b = 2), w = c(2.5, 1)), 2L), list(list(xy = 1, w = 2), 2L))),
  # a loop whose sequence typed code does not make, run by R whole
  sequence_by_r = list(function(m) {
    s <- 0
    for (j in seq_len(ncol(m))[-1]) s <- s + m[1L, j]
    k <- 0L
    for (i in seq_len(nrow(m))) k <- k + i
    c(s, k)
  }, list(list(matrix(1:6 + 0.5, 2)), list(matrix(1.5, 1, 1)))),
  # sequences R computes, looped over by typed code; one of a kind other
  # than expected, or with names, hands the loop to R
  sequence_from_r = list(function(x) {
    s <- 0
    for (v in cumsum(x)) s <- s + v * v
    for (v in rev(x)) s <- s - v
    s
  }, list(list(c(1.5, 2, NA)), list(1:3), list(c(TRUE, FALSE)), list(c(a = 1, b = 2)), list(numeric(0)))),
  sequence_minus_first = list(function(m) {
    s <- 0
    for (j in seq_len(ncol(m))[-1]) for (i in seq_len(nrow(m))) s <- s + m[i, j] * m[i, j - 1L]
    s
  }, list(list(matrix(as.double(1:12), 3)), list(matrix(2.5, 1, 1))))
)

test_that("statements R runs inside typed code give R's results", {
  for (name in names(gradual_cases)) {
    case <- gradual_cases[[name]]
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- expect_same_observed(f, case[[2L]], label = name)
    versions <- kiln:::typed_versions(g)
    expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", name))
  }
})

test_that("a data frame local keeps the loop typed and explain() says what R runs", {
  f <- function(n) {
    d <- data.frame(a = seq_len(n) * 1.5)
    s <- 0
    for (i in seq_len(n)) s <- s + d$a[i]
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  rows <- explain(g, 3L)
  typed <- rows[rows$version != "generic code", ]
  # d$a[i] is a value typed code takes from R: the sum stays typed.
  expect_identical(typed$runs, c("through R", "typed", "typed", "typed", "typed"))
  expect_identical(g(3L), f(3L))
})

test_that("a data frame's $ method found from the function's environment is the one called", {
  f <- function(d) {
    s <- 0
    for (i in seq_len(nrow(d))) s <- s + d$a[i]
    s
  }
  env <- new.env(parent = globalenv())
  environment(f) <- env
  g <- kiln::compile(f)
  d <- data.frame(a = c(1.5, 2, 4))
  expect_identical(g(d), f(d))
  env$`$.data.frame` <- function(x, name) c(10, 20, 30)
  expect_identical(g(d), 60)
  expect_identical(g(d), f(d))
  expect_true(all(kiln:::typed_versions(g)$typed))
})

test_that("a statement R runs repeats a call's results on every call", {
  f <- function(x) {
    out <- list()
    s <- 0
    for (i in seq_along(x)) {
      out[[i]] <- x[i] + s
      s <- s + x[i]
    }
    list(out, s)
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  for (x in list(c(1, 2), numeric(0), c(NA, 3, 4), 7)) {
    for (k in 1:2) expect_identical(g(x), f(x))
  }
})

# What a call gives (value and visibility, or the error's message), run
# under gctorture when torture is TRUE (off again at the first condition).
tortured_value <- function(fn, args, torture) {
  if (torture) {
    gctorture(TRUE)
    on.exit(gctorture(FALSE))
  }
  utils::capture.output(r <- tryCatch(withCallingHandlers(withVisible(do.call(fn, args)),
                                                          condition = function(c) gctorture(FALSE)),
                                      error = function(e) conditionMessage(e)))
  r
}

test_that("statements R runs inside typed code give R's results under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  value <- tortured_value
  for (name in c("data_frame", "read_back", "mixed_and_vector", "kind_changes", "attributes", "error",
                 "output_and_calls", "random", "list_formal", "index_past_end", "data_frame_formal",
                 "sequence_from_r", "list_fields", "shared_vector")) {
    case <- gradual_cases[[name]]
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    args <- case[[2L]][[length(case[[2L]])]]
    want <- suppressWarnings(value(f, args, FALSE))
    suppressWarnings(value(g, args, FALSE)) # builds the typed version untortured
    expect_identical(suppressWarnings(value(g, args, TRUE)), want, label = name)
  }
})

# Conditions raised where typed code hands a statement to R, or R runs one
# inside it: each must carry R's message and R's call (the statement or the
# call as written, never the typed code's fetch of a value), and functions
# the statement calls see the calls R gives them.
condition_cases <- list(
  # an element R gives back with the wrong length, stored by typed code
  store_null = list(function(l) { v <- numeric(3); for (i in seq_along(l)) v[i] <- l[[i]]; v },
                    list(list(list(1, NULL)), list(list(1, c(2, 3))))),
  store_double_bracket = list(function(l) { v <- numeric(3); for (i in seq_along(l)) v[[i]] <- l[[i]]; v },
                              list(list(list(1, NULL)), list(list(1, c(2, 3))))),
  store_matrix = list(function(l) { m <- matrix(0, 2, 2); for (i in seq_along(l)) m[i, 1L] <- l[[i]]; m },
                      list(list(list(1, NULL)), list(list(1, 2:3)))),
  store_field = list(function(d) { v <- numeric(2); for (i in 1:2) v[i] <- d$a[[i]]; v },
                     list(list(list(a = list(1, NULL))), list(data.frame(a = c("p", "q"))))),
  # arithmetic and calls typed code runs on a value R gave
  arithmetic = list(function(l) { s <- 0; for (i in seq_along(l)) s <- s + l[[i]] * 2; s },
                    list(list(list(1, "a")), list(list(1, list(2))))),
  builtin_warning = list(function(l) { s <- 0; for (i in seq_along(l)) s <- s + sqrt(l[[i]]); s },
                         list(list(list(4, -1)))),
  # (a coercion's warning is not one: R's byte code and its evaluator give
  # it different calls)
  overflow = list(function(l) { s <- 0L; for (i in seq_along(l)) s <- s + l[[i]]; s },
                  list(list(list(1L, .Machine$integer.max)))),
  # statements R runs as a whole, and the functions they call
  whole_statement = list(function(l) {
    out <- list()
    s <- 0
    w <- 0
    for (i in seq_along(l)) {
      out[[i]] <- log(l[[i]])
      s <- s + i
      for (k in 1:2) w <- w + k
    }
    list(out, s)
  }, list(list(list(1, -1)), list(list(1, "a")))),
  called_function = list(function(l) {
    h <- function(x, k) {
      if (x < 0) warning("negative ", deparse(substitute(x)), " in ", deparse(sys.call()))
      if (is.na(x)) stop(deparse(match.call()), " got NA")
      x * k
    }
    s <- 0
    for (i in seq_along(l)) s <- s + h(l[[i]], k = i)
    s
  }, list(list(list(1, -2)), list(list(1, NA)))),
  # the calls a function called from typed code sees on the stack (those
  # above the observing harness)
  stack = list(function(l) {
    h <- function(x) stop(paste(vapply(tail(sys.calls(), 2L), function(e) deparse(e)[[1L]], ""), collapse = " | "))
    w <- 0
    for (i in seq_along(l)) {
      for (k in 1:2) w <- w + k
      h(l[[i]])
    }
  }, list(list(list(1)))),
  stop_in_loop = list(function(l) {
    s <- 0
    for (i in seq_along(l)) {
      if (!is.numeric(l[[i]])) stop("element ", i, " is not a number")
      s <- s + l[[i]]
    }
    s
  }, list(list(list(1, "b"))))
)

test_that("conditions raised around values R holds carry R's calls", {
  for (name in names(condition_cases)) {
    case <- condition_cases[[name]]
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- expect_same_observed(f, case[[2L]], label = name)
    expect_true(any(kiln:::typed_versions(g)$typed), label = paste("typed:", name))
  }
})

test_that("explain() marks the statements inside one R runs as R's", {
  f <- function(d) {
    s <- 0
    w <- 0
    for (i in seq_len(nrow(d))) {
      for (k in 1:2) w <- w + k
      # columns by position are values R gives: two in one statement make it R's
      if (d[[1L]][i] > d[[2L]][i]) s <- s + d[[1L]][i]
    }
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  d <- data.frame(a = c(1, 4), b = c(2, 3))
  rows <- explain(g, d)
  rows <- rows[rows$version == attr(rows, "versions")[[1L]], ]
  expect_identical(rows$runs, c("typed", "typed", "typed", "typed", "typed", "through R", "through R", "typed"))
  expect_identical(g(d), f(d))
})

test_that("values R holds feeding typed locals, and their ways back, survive gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  # Boxed locals (a data frame, a list grown by R, a list formal) read into
  # typed scalars and vectors each pass, and read back after R assigns them.
  feeds <- list(
    list(function(n) {
      d <- data.frame(a = seq_len(n) / 2, b = rev(seq_len(n)))
      l <- list()
      v <- numeric(n)
      w <- 0
      for (i in seq_len(n)) {
        for (k in 1:2) w <- w + k
        v[i] <- d$a[i] * d$b[[i]]
        l[[i]] <- v[i] + w
        w <- w + l[[i]]
      }
      list(v, w, l)
    }, list(6L)),
    list(function(l) {
      t <- 0
      m <- numeric(length(l))
      for (i in seq_along(l)) {
        for (k in 1:2) t <- t + k
        x <- l[[i]]
        m[i] <- x * t
      }
      m
    }, list(list(1.5, 2L, TRUE, 4)))
  )
  cases <- c(feeds, lapply(condition_cases, function(case) list(case[[1L]], case[[2L]][[1L]])))
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    args <- case[[2L]]
    want <- suppressWarnings(tortured_value(f, args, FALSE))
    suppressWarnings(tortured_value(g, args, FALSE)) # builds the typed version untortured
    expect_identical(suppressWarnings(tortured_value(g, args, TRUE)), want,
                     label = paste(deparse(body(f)), collapse = " "))
    expect_true(any(kiln:::typed_versions(g)$typed), label = paste("typed:", paste(deparse(body(f)), collapse = " ")))
  }
})
