# Hostile inputs for the newer typed shapes: index arithmetic, ranges held
# by locals, slice and row stores, rev() of a slice, switch(), vectors of
# constants, utf8ToInt() vectors, matrices with dimnames and statements R
# runs inside typed code. Each case is compared with R (value, visibility,
# output, conditions with their calls) with the native code always used,
# and must have run typed for at least one of its inputs, so that the
# checks and hand-backs of the typed code are what is being compared. An
# input that turns bad at a later pass (an NA, an overflow, a position out
# of range, a value of another kind) makes typed code hand the call back
# midway through its loop.

skip_without_runtime()

# With a seed, draws start from it on both sides and the random stream
# after each call is compared too.
expect_typed_cases <- function(cases, seed = NULL) {
  withr::local_options(kiln.byte_code_bodies = FALSE)
  for (name in names(cases)) {
    f <- cases[[name]][[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    inputs <- cases[[name]][[2L]]
    for (k in seq_along(inputs)) {
      want <- observe_seeded(f, inputs[[k]], seed)
      got <- observe_seeded(g, inputs[[k]], seed)
      expect_identical(got, want, label = sprintf("%s on input %d", name, k))
    }
    expect_true(any(kiln:::typed_versions(g)$typed), label = paste("typed:", name))
  }
}

test_that("index arithmetic and ranges held by locals meet NA, overflow and growth", {
  expect_typed_cases(list(
    offset = list(function(x, k) {
      s <- 0
      for (i in seq_along(x)) {
        j <- i + k
        s <- s + x[j]
      }
      s
    }, list(list(c(1, 2, 3), 0L), list(c(1, 2, 3), NA_integer_), list(c(1, 2, 3), .Machine$integer.max),
            list(c(1, 2), -1L))),
    offset_past_end = list(function(x) {
      s <- 0
      for (i in seq_along(x)) s <- s + x[i + 1L]
      s
    }, list(list(c(1, 2, 3)), list(1), list(numeric(0)))),
    offset_na_at_pass = list(function(x, d) {
      s <- 0
      for (i in seq_along(x)) {
        j <- i + d[i]
        s <- s + x[j]
      }
      s
    }, list(list(c(1, 2, 3), c(0L, 0L, 0L)), list(c(1, 2, 3), c(0L, NA, 0L)), list(c(1, 2, 3), c(0L, 5L, 0L)))),
    loop_local_reassigned = list(function(x) {
      s <- 0
      for (i in seq_along(x)) {
        s <- s + x[i]
        i <- i + 5L
        x <- x[-1]
        s <- s + i
      }
      s
    }, list(list(c(1, 2, 3, 4)))),
    range_grown_and_halved = list(function(n) {
      r <- 1:n
      s <- 0
      for (i in seq_along(r)) {
        s <- s + r[i]
        if (i == 2L) r <- r / 2
      }
      r[n + 1L] <- 5L
      list(s, r)
    }, list(list(3L), list(1L))),
    range_write_hand_back = list(function(n, d) {
      r <- 1:n
      s <- 0L
      for (i in seq_along(r)) {
        r[i] <- r[i] + d[i]
        s <- s + r[i]
      }
      list(s, r)
    }, list(list(3L, c(1L, 1L, 1L)), list(3L, c(1L, NA, 2L)), list(3L, c(1L, .Machine$integer.max, 1L)),
            list(3L, c(1L, 0.5, 1L)))),
    range_ends = list(function(a, b) {
      r <- a:b
      s <- 0L
      for (i in seq_along(r)) s <- s + r[i]
      list(s, r)
    }, list(list(3L, 1L), list(1.5, 3), list(NA_integer_, 2L), list(.Machine$integer.max - 1L, .Machine$integer.max),
            list("1", 3L), list(c(1L, 5L), 3L), list(integer(0), 3L))),
    range_seq_len = list(function(n) {
      r <- seq_len(n)
      q <- r
      for (i in seq_along(r)) r[i] <- r[i] * 2L
      list(r, q)
    }, list(list(3L), list(0L), list(-1L), list(NA_integer_), list(2.5), list("3")))
  ))
})

test_that("slice and row stores copy what another local still reads and hand back midway", {
  expect_typed_cases(list(
    slice_aliased = list(function(x, n) {
      y <- x
      for (k in 1:n) {
        x[1:2] <- c(k, k)
        y <- x
        x[2:3] <- y[1] * 10
      }
      list(x, y)
    }, list(list(c(1, 2, 3), 2L))),
    slice_reads_itself = list(function(n) {
      x <- c(1, 2, 3, 4, 5)
      for (k in seq_len(n)) {
        x[2:5] <- x[1:4] + x[2:5]
        x[1:4] <- rev(x[2:5])
      }
      x
    }, list(list(2L))),
    slice_positions = list(function(a, b) {
      x <- numeric(5)
      for (k in 1:2) x[a:b] <- c(k, -k)
      x
    }, list(list(1L, 2L), list(4L, 1L), list(1.5, 3.2), list(4L, 7L), list(0L, 2L), list(-1L, 1L), list(3L, 3L),
            list(NA_integer_, 2L))),
    slice_hand_back = list(function(x) {
      y <- numeric(length(x) + 1L)
      z <- y
      for (k in seq_along(x)) y[k:(k + 1L)] <- x[k]
      list(y, z)
    }, list(list(c(1L, 2L, NA, 4L)), list(c(1, NA, 3)), list(c("a", "b")))),
    slice_kinds = list(function(x) {
      for (k in 1:2) x[1:2] <- NA
      for (k in 1:2) x[2:3] <- k / 2
      x
    }, list(list(1:3), list(c(1.5, 2, 3)), list(structure(c(1, 2, 3), foo = "bar")))),
    row_aliased = list(function(n) {
      m <- matrix(0, 3, 2)
      z <- m
      for (i in seq_len(n)) {
        m[i, ] <- c(i, -i)
        z <- m
        m[1, ] <- c(9, 9)
      }
      list(m, z)
    }, list(list(3L), list(0L))),
    row_of_argument = list(function(m) {
      for (i in seq_len(nrow(m))) m[i, ] <- c(i, i / 2)
      m
    }, list(list(matrix(0, 2, 2)), list(matrix(0L, 2, 2)), list(matrix(0, 2, 3)), list(matrix(0, 2, 4)))),
    row_selector = list(function(a) {
      m <- matrix(0, 3, 2)
      for (i in 1:2) m[a, ] <- c(i, NA)
      m
    }, list(list(2L), list(NA_integer_), list(0L), list(-1L), list(2.5), list(4L))),
    row_hand_back = list(function(x) {
      m <- matrix(0L, length(x), 2)
      for (k in seq_along(x)) m[k, ] <- c(k, x[k])
      m
    }, list(list(c(1L, NA, 3L)), list(c(1L, 2.5, 3L))))
  ))
})

test_that("rev() of a slice reads the right end, empty and NA slices included", {
  expect_typed_cases(list(
    rev_first = list(function(x, a, b) {
      s <- 0
      for (k in 1:2) {
        y <- rev(x[a:b])
        s <- s + y[1]
      }
      s
    }, list(list(c(1, 2, 3, 4), 2L, 3L), list(c(1, 2, 3, 4), 3L, 2L), list(c(1, 2, 3, 4), 3L, 6L),
            list(c(1, 2, 3, 4), NA_integer_, 2L), list(c(1, 2, 3, 4), 0L, 2L))),
    rev_sum = list(function(x, a, b) {
      s <- 0
      for (k in 1:2) s <- s + sum(rev(x[a:b]))
      s
    }, list(list(c(1, 2, NA, 4), 1L, 2L), list(c(1, 2, NA, 4), 2L, 4L), list(c(1L, .Machine$integer.max, 1L), 1L, 3L))),
    rev_row = list(function(m) {
      s <- 0
      for (i in seq_len(nrow(m))) {
        r <- rev(m[i, ])
        s <- s + r[1] * 10 + r[3]
      }
      s
    }, list(list(matrix(as.numeric(1:6), 2, 3)), list(matrix(as.numeric(1:4), 2, 2)))),
    rev_hand_back = list(function(x) {
      s <- 0L
      for (i in seq_along(x)) {
        y <- rev(x[1:i])
        s <- s + y[1]
      }
      s
    }, list(list(c(1L, 2L, NA)), list(c(1L, .Machine$integer.max, 1L))))
  ))
})

string_selectors <- list("a", "b", "c", "zz", NA_character_, "", "h\u00e9", c("a", "b"), character(0), 2L, NULL,
                         factor("b"))
number_selectors <- list(2.7, 1L, 3, 4L, NA_integer_, NA_real_, 0, -1, 1e10, TRUE, "2", NaN, -0.5, c(1, 2))

test_that("switch() in typed code takes R's alternative for every selector", {
  with_selectors <- function(selectors) lapply(selectors, function(s) list(c(1, 2, 3), s))
  expect_typed_cases(list(
    locals_of_two_kinds = list(function(x, s) {
      v <- 0
      w <- 1L
      for (i in seq_along(x)) {
        switch(s, a = {
          v <- v + x[i]
          w <- w + 1L
        }, b = w <- w / 2, c = , d = v <- v - 1, v <- NA)
      }
      list(v, w)
    }, with_selectors(string_selectors)),
    break_and_next = list(function(x, s) {
      v <- 0
      for (i in seq_along(x)) {
        switch(s, a = break, b = next, v <- v + x[i])
        v <- v + 100
      }
      v
    }, with_selectors(string_selectors)),
    selector_reassigned = list(function(x, s) {
      v <- 0
      for (i in seq_along(x)) {
        switch(s, a = {
          v <- v + 1
          s <- "b"
        }, b = {
          v <- v * 3
          s <- NA_character_
        }, v <- v - 7)
      }
      v
    }, with_selectors(string_selectors[1:3])),
    numbered = list(function(x, k) {
      v <- 0L
      for (i in seq_along(x)) switch(k, v <- v + 1L, , v <- v + 0.5, v <- "q")
      v
    }, with_selectors(number_selectors)),
    numbered_names = list(function(x, k) {
      v <- 0
      for (i in seq_along(x)) switch(k, a = v <- v + 1, b = v <- v + 2)
      v
    }, with_selectors(list(2, 2L, 3L, factor("b")))),
    selector_per_pass = list(function(x) {
      v <- 0
      for (i in seq_along(x)) switch(x[i], v <- v + 1, v <- v + 2, v <- v * 2)
      v
    }, list(list(c(1, 2, 3, 1)), list(c(1, NA, 3)), list(c(1L, 2L, NA)), list(c(3, 2.5, 7)))),
    string_per_pass = list(function(x) {
      v <- 0
      for (i in seq_along(x)) switch(x[i], a = v <- v + 1, b = v <- v + 2, v <- v * 2)
      v
    }, list(list(c("a", "b", "c")), list(c("a", NA, "b")), list(c("a", "\u00e9", "b")))),
    hand_back_in_alternative = list(function(x, s) {
      v <- 0L
      for (i in seq_along(x)) switch(s, a = v <- v + x[i], b = v <- v - x[i])
      v
    }, list(list(c(1L, NA, 3L), "a"), list(c(.Machine$integer.max, 1L), "a"), list(c(1L, 2L), "b"))),
    conditions_in_alternatives = list(function(x, s) {
      v <- 0
      for (i in seq_along(x)) switch(s, a = v <- v + as.integer("z"), b = stop("boom ", i), v <- v + 1)
      v
    }, with_selectors(list("a", "b", "c")))
  ))
})

test_that("names that reach generated C text stay data", {
  hostile <- c("a\"b", "*/ x", "\\", "a\nb", "??=", "%s%d", "a\\\"); abort(); (\"")
  for (w in hostile) {
    q <- deparse(w)
    sw <- function(n, s) NULL
    body(sw) <- str2lang(sprintf("{ v <- 0; for (i in seq_len(n)) switch(s, %s = v <- v + 1, v <- v - 1); v }",
                                 deparse(as.name(w), backtick = TRUE)))
    dn <- function(n) NULL
    body(dn) <- str2lang(sprintf("{ m <- matrix(0, n, 2, dimnames = list(NULL, c(%s, 'b'))); for (i in seq_len(n)) m[i, 2] <- i; m }", q))
    cv <- function(n) NULL
    body(cv) <- str2lang(sprintf("{ v <- c(%s, 'b'); s <- 0L; for (i in seq_len(n)) if (v[i] == %s) s <- s + 1L; list(s, v) }", q, q))
    expect_typed_cases(list(switch_name = list(sw, list(list(2L, w), list(2L, "q"))),
                            dimnames = list(dn, list(list(2L))),
                            constants = list(cv, list(list(2L)))))
  }
})

test_that("vectors of constants and of code points are each local's own", {
  expect_typed_cases(list(
    constants_written = list(function(n) {
      v <- c(1, 2, NA)
      s <- 0
      for (i in seq_len(n)) {
        s <- s + v[i]
        v[i] <- 9
      }
      list(s, v)
    }, list(list(3L), list(4L))),
    constants_remade_each_pass = list(function(n) {
      s <- 0
      for (i in seq_len(n)) {
        v <- c(1, 2, 3)
        v[1] <- v[1] + i
        s <- s + v[1]
      }
      s
    }, list(list(3L))),
    constants_hand_back = list(function(d) {
      v <- c(1L, 2L, 3L)
      for (i in seq_along(d)) v[i] <- v[i] + d[i]
      v
    }, list(list(c(1L, NA, 1L)), list(c(1L, .Machine$integer.max, 1L)))),
    codes = list(function(s) {
      v <- utf8ToInt(s)
      w <- v
      for (i in seq_along(v)) v[i] <- v[i] + 1L
      list(v, w)
    }, list(list("abc"), list(""), list("h\u00e9"), list(NA_character_), list("a\u4e2db"), list("\xff"),
            list(c("a", "b")))),
    codes_per_string = list(function(s) {
      t <- 0L
      for (k in seq_along(s)) {
        v <- utf8ToInt(s[k])
        t <- t + length(v) * 1000L + v[1]
      }
      t
    }, list(list(c("ab", "c")), list(c("ab", "")), list(c("ab", NA)), list(c("ab", "\u00e9")))),
    codes_hand_back = list(function(s, d) {
      v <- utf8ToInt(s)
      for (i in seq_along(v)) v[i] <- v[i] + d[i]
      v
    }, list(list("abc", c(1L, NA, 1L)), list("abc", c(1L, 2147483600L, 1L))))
  ))
})

test_that("dimnames with repeated, NA or misfitting names are R's", {
  expect_typed_cases(list(
    repeated = list(function(n) {
      m <- matrix(0, n, 2, dimnames = list(NULL, c("a", "a")))
      for (i in seq_len(n)) m[i, 1] <- i
      list(m, m[, "a"])
    }, list(list(2L))),
    both_dimensions = list(function(n) {
      m <- matrix(0, 2, 2, dimnames = list(c("x", "y"), c("a", "b")))
      s <- 0
      for (i in seq_len(n)) {
        m[i, i] <- i
        s <- s + m[i, 1]
      }
      list(m, m[1, ], s)
    }, list(list(2L))),
    wrong_length = list(function(n) {
      m <- matrix(0, n, 2, dimnames = list(c("x", "y"), c("a", "b", "c")))
      for (i in seq_len(n)) m[i, 1] <- i
      m
    }, list(list(2L), list(3L))),
    row_store = list(function(n) {
      m <- matrix(0, n, 3, dimnames = list(c("x", "y"), c("a", "b", "c")))
      m2 <- m
      for (i in seq_len(n)) m[i, ] <- c(a = i, b = i * 2, c = NA)
      list(m, m2)
    }, list(list(2L), list(3L)))
  ))
})

test_that("statements R runs inside typed code: kinds changing, errors and warnings midway", {
  expect_typed_cases(list(
    kind_changes = list(function(n) {
      l <- list()
      s <- 0
      z <- 1
      for (i in seq_len(n)) {
        l[[i]] <- i
        z <- l[[i]] * 2
        if (i == 2L) z <- "x"
        for (k in 1:2) s <- s + k
      }
      list(s, z, l)
    }, list(list(1L), list(3L))),
    read_back_kinds = list(function(n) {
      l <- list(1, 2L, "a", NULL, 5)
      t <- 0
      s <- 0
      for (i in seq_len(n)) {
        t <- l[[i]]
        s <- s + 1
        for (k in 1:2) s <- s + k
      }
      list(s, t)
    }, list(list(2L), list(3L), list(4L), list(5L))),
    integer_read_back = list(function(n) {
      l <- list(1L, NA, NA_integer_, 3.5)
      m <- 0L
      for (i in seq_len(n)) {
        m <- m + l[[i]]
        for (k in 1:2) m <- m + 1L
      }
      m
    }, list(list(1L), list(2L), list(3L), list(4L))),
    output_in_r_statement = list(function(n) {
      d <- data.frame(a = 1:3)
      s <- 0
      for (i in seq_len(n)) {
        print(d$a[i])
        s <- s + d$a[i]
      }
      s
    }, list(list(3L)))
  ))
})

test_that("a read without a check in seq_along() loops sees every way the loop's local or vector changes", {
  twice <- function(...) rep(list(list(...)), 2L)
  expect_typed_cases(list(
    index_in_switch = list(function(x, s) {
      t <- 0
      for (i in seq_along(x)) {
        switch(s, a = i <- i + 10L, b = t <- t + 1)
        t <- t + x[i]
      }
      t
    }, list(list(c(1, 2, 3), "b"), list(c(1, 2, 3), "a"), list(c(1, 2, 3), "b"))),
    vector_emptied_in_switch = list(function(x, s) {
      t <- 0
      for (i in seq_along(x)) {
        switch(s, a = , b = x <- numeric(0), t <- t + 1)
        t <- t + x[i]
      }
      t
    }, list(list(c(1, 2, 3), "c"), list(c(1, 2, 3), "a"))),
    vector_grown_by_slice = list(function(x) {
      t <- 0
      for (i in seq_along(x)) {
        x[2:3] <- 1
        t <- t + x[i]
      }
      list(t, x)
    }, twice(c(1, 2))),
    vector_replaced_by_new_shapes = list(function(x, m) {
      t <- 0
      for (i in seq_along(x)) {
        if (i == 2L) x <- c(1, 2)
        t <- t + x[i]
      }
      for (i in seq_along(x)) {
        if (i == 1L) x <- m[, 1]
        t <- t + x[i]
      }
      t
    }, twice(c(1, 2, 3), matrix(as.numeric(1:2), 1))),
    index_advanced_by_inner_loop = list(function(x) {
      t <- 0
      for (i in seq_along(x)) {
        while (i < 5L) i <- i + 1L
        for (k in 1:2) t <- t + 1
        t <- t + x[i]
      }
      t
    }, twice(c(1, 2, 3)))
  ))
})

test_that("switch() as the function's value keeps R's value and visibility", {
  selectors <- lapply(list("a", "b", "c", "zz", NA_character_), function(s) list(c(1, 2, 3), s))
  expect_typed_cases(list(
    named = list(function(x, s) {
      v <- 0
      for (i in seq_along(x)) v <- v + x[i]
      switch(s, a = v <- v * 2, b = invisible(v), c = print(v))
    }, selectors),
    numbered = list(function(x, k) {
      v <- 0
      for (i in seq_along(x)) v <- v + x[i]
      switch(k, v <- v * 2, (v), invisible(v))
    }, lapply(list(1L, 2L, 3L, 4L, NA), function(k) list(c(1, 2, 3), k))),
    loops_and_blocks = list(function(x, s) {
      v <- 0
      for (i in seq_along(x)) v <- v + x[i]
      switch(s, a = for (k in 1:2) v <- v + 1, b = {
        v <- 2
      }, c = repeat break)
    }, selectors)
  ))
})

test_that("draws in switch alternatives, slice stores and row stores keep R's stream", {
  expect_typed_cases(list(
    switch_draws = list(function(n, s) {
      v <- 0
      for (i in seq_len(n)) switch(s, a = v <- v + runif(1), b = v <- v + rnorm(1), v <- v - 1)
      v
    }, list(list(3L, "a"), list(3L, "b"), list(3L, "c"))),
    slice_draws = list(function(n) {
      x <- numeric(4)
      for (k in seq_len(n)) x[1:2] <- runif(2)
      x
    }, list(list(3L), list(3L))),
    row_draws = list(function(n) {
      m <- matrix(0, n, 2)
      for (i in seq_len(n)) m[i, ] <- c(runif(1), rnorm(1))
      m
    }, list(list(3L), list(3L)))
  ), seed = 7L)
})
