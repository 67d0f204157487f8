# Function literals kiln compiles with the function around them (a literal
# whose body has a loop), and calls of a local literal whose body is a
# scalar expression of its arguments, which typed code computes in place
# while the name finds the closure the literal made. Every case compares
# the compiled function with R: value, visibility, output, conditions with
# their calls.

skip_without_runtime()

# Helpers the bodies call to rebind a name behind the compiled code's back.
units_env <- function() {
  env <- new.env(parent = globalenv())
  evalq({
    to_plus <- function() assign("h", function(i) i + 100, envir = parent.frame())
    to_number <- function() assign("h", 5, envir = parent.frame())
    to_constant <- function() assign("h", function(i, j) -1, envir = parent.frame())
    # From a literal's frame, the frame of the function that made it.
    above_to_minus <- function() assign("h", function(i, j) i - j, envir = parent.env(parent.frame()))
    # The literal's very body code under other formals, in the same frame.
    to_other_formals <- function() {
      e <- parent.frame()
      assign("h", as.function(c(alist(j = ), list(.Internal(bodyCode(get("h", envir = e))))), envir = e), envir = e)
    }
    moved <- function() {
      e <- parent.frame()
      fn <- get("h", envir = e)
      environment(fn) <- new.env(parent = environment(fn))
      assign("h", fn, envir = e)
    }
  }, envir = env)
  env
}

expect_units_same <- function(f, args, label = paste(deparse(f), collapse = " ")) {
  environment(f) <- units_env()
  g <- kiln::compile(f)
  for (k in seq_along(args)) {
    # Twice: the second call runs the typed versions the first one built.
    for (pass in 1:2)
      expect_identical(observe(g, args[[k]]), observe(f, args[[k]]), label = sprintf("%s on input %d", label, k))
  }
  invisible(g)
}

# The kiln handle of the closure a compiled function returns, or NULL.
handle_of <- function(fn) kiln:::function_handle(fn)

# The calls a lowered body marks for typed code to inline, as the levels
# up from the frame to the literal's.
inline_ups <- function(e) {
  ups <- integer()
  stack <- list(e)
  while (length(stack)) {
    node <- stack[[length(stack)]]
    stack[[length(stack)]] <- NULL
    if (!is.call(node)) next
    info <- attr(node, "kiln.inline", exact = TRUE)
    if (!is.null(info)) ups <- c(ups, info[[4L]])
    stack <- c(stack, Filter(is.call, as.list(node)))
  }
  ups
}

spectral <- function(n) {
  eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
  times_u <- function(u) {
    v <- numeric(n)
    for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(i, j) * u[j + 1]; v[i + 1] <- s }
    v
  }
  times_ut <- function(u) {
    v <- numeric(n)
    for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(j, i) * u[j + 1]; v[i + 1] <- s }
    v
  }
  u <- rep(1, n)
  for (k in 1:3) { v <- times_ut(times_u(u)); u <- times_ut(times_u(v)) }
  sqrt(sum(u * v) / sum(v * v))
}

test_that("a literal with a loop is compiled once, and every closure it makes shares that build", {
  g <- expect_units_same(spectral, list(list(7L), list(1L), list(4), list(0L)))
  maker <- function(k) {
    w <- k
    acc <- function(m) { s <- 0; for (i in seq_len(m)) s <- s + i * w; s }
    acc
  }
  environment(maker) <- globalenv()
  made <- kiln::compile(maker)
  a <- made(2)
  b <- made(3L)
  expect_false(is.null(handle_of(a)))
  expect_identical(handle_of(a), handle_of(b))
  expect_identical(c(a(4L), b(4L)), c(maker(2)(4L), maker(3L)(4L)))
  # The literal's free name is read in the frame it was made in.
  expect_identical(environment(a)$w, 2)
  # Where the function runs R's byte code of its body, its literals make
  # closures with kiln's body too.
  old <- options(kiln.byte_code_bodies = TRUE)
  via_byte_code <- kiln::compile(maker)
  spectral_bc <- spectral
  environment(spectral_bc) <- units_env()
  spectral_bc <- kiln::compile(spectral_bc)
  options(old)
  expect_false(is.null(handle_of(via_byte_code(2))))
  expect_identical(via_byte_code(2)(5L), maker(2)(5L))
  for (n in c(5L, 1L)) expect_identical(spectral_bc(n), spectral(n))
  # The literal beside it is inlined in its typed code, checked one frame up.
  beside <- function(n) {
    eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
    times_u <- function(u) { s <- 0; for (j in seq_len(n)) s <- s + eval_A(n, j) * u[j]; s }
    times_u
  }
  environment(beside) <- globalenv()
  made_u <- kiln::compile(beside)(3L)
  expect_identical(inline_ups(kiln:::handle_payload(handle_of(made_u))$lowered$body), 1L)
  x <- c(1, 2, 4)
  expect_identical(c(made_u(x), made_u(x)), rep(beside(3L)(x), 2))
  # A literal without a loop keeps R's byte code.
  plain <- kiln::compile(function(k) function(x) x * k)
  environment(plain) <- globalenv()
  expect_null(handle_of(plain(2)))
})

test_that("closures made in loops and in sapply, free names rebound between calls", {
  cases <- list(
    in_loop = function(n) {
      fs <- list()
      for (k in 1:3) fs[[k]] <- function(x) { s <- 0; for (i in seq_len(x)) s <- s + i * k; s }
      c(fs[[1]](n), fs[[3]](n))
    },
    in_sapply = function(n) {
      sapply(seq_len(n), function(v) { s <- 0L; for (i in seq_len(v)) s <- s + i; s })
    },
    rebound = function(n) {
      w <- 1
      add <- function(u) { s <- 0; for (x in u) s <- s + x * w; s }
      a <- add(seq_len(n))
      w <- 2.5
      b <- add(seq_len(n))
      w <- 3L
      d <- add(seq_len(n))
      w <- "a"
      c(a, b, d, tryCatch(add(seq_len(n)), error = conditionMessage))
    },
    # Not bound yet in the frame: R finds a global or fails.
    unbound_first = function(n) {
      add <- function(u) { s <- 0; for (x in u) s <- s + x * w_later; s }
      r <- tryCatch(add(seq_len(n)), error = conditionMessage)
      w_later <- 2
      list(r, add(seq_len(n)))
    },
    # A promise not forced yet is R's to force.
    lazy = function(n, w = { cat("forced\n"); 2 }) {
      add <- function(u) { s <- 0; for (x in u) s <- s + x * w; s }
      add(seq_len(n))
    },
    nested = function(n) {
      outer_l <- function(m) {
        inner_l <- function(k) { s <- 0; for (i in seq_len(k)) s <- s + i; s }
        t <- 0
        for (j in seq_len(m)) t <- t + inner_l(j)
        t
      }
      outer_l(n)
    },
    recursive = function(n) {
      walk <- function(k) { s <- 1; for (i in seq_len(k - 1)) s <- s + walk(i); s }
      fact <- function(k) { r <- 1; while (k > 1) { r <- r * k; k <- k - 1 }; r }
      c(walk(n), fact(n))
    })
  for (name in names(cases)) expect_units_same(cases[[name]], list(list(4L), list(0L), list(2.5)), label = name)
})

test_that("an inlined call goes through R whenever the name finds another function", {
  cases <- list(
    plain = function(n) {
      h <- function(i, j) i * 10 + j
      s <- 0
      for (i in seq_len(n)) for (j in seq_len(n)) s <- s + h(i, j)
      s
    },
    assigned_mid_loop = function(n) {
      h <- function(i) i * 2
      s <- 0
      for (i in seq_len(n)) { s <- s + h(i); if (i == 2L) to_plus() }
      s
    },
    in_while_test = function(n) {
      h <- function(i) i * 2
      k <- 0L
      s <- 0
      while (h(k) < n) { s <- s + h(k); k <- k + 1L; if (k == 2L) to_plus() }
      s
    },
    not_a_function = function(n) {
      h <- function(i) i * 2
      s <- 0
      for (i in seq_len(n)) { s <- s + h(i); if (i == 2L) to_number() }
      s
    },
    environment_moved = function(n) {
      h <- function(i) i * 2
      s <- 0
      for (i in seq_len(n)) { if (i == 2L) moved(); s <- s + h(i) }
      s
    },
    other_formals = function(n) {
      h <- function(i) i * 2
      s <- 0
      for (k in seq_len(n)) { if (k == 2L) to_other_formals(); s <- s + h(k + 10L) }
      s
    },
    by_another_literal = function(n) {
      h <- function(i) i * 2
      swap <- function() h <<- function(i) i - 1
      s <- 0
      for (i in seq_len(n)) { s <- s + h(i); if (i == 2L) swap() }
      s
    },
    # The literal beside a compiled one: checked against the frame both
    # were made in.
    beside = function(n) {
      h <- function(i, j) i * 10 + j
      tot <- function(m) {
        s <- 0
        for (i in seq_len(m)) { for (j in seq_len(m)) s <- s + h(i, j); if (i == 2L) above_to_minus() }
        s
      }
      c(tot(n), tot(n))
    },
    shadowed_beside = function(n) {
      h <- function(i, j) i * 10 + j
      tot <- function(m) {
        s <- 0
        for (i in seq_len(m)) { if (i == 2L) to_constant(); s <- s + h(i, i) }
        s
      }
      tot(n)
    },
    # Arguments R never forces are not computed: the overflow happens only
    # in R's call.
    unused_argument = function(n) {
      h <- function(i, j) i + 0.5
      s <- 0
      big <- .Machine$integer.max
      for (i in seq_len(n)) s <- s + h(i, big + i)
      s
    },
    overflow_inside = function(n) {
      h <- function(i) (i + 2147483600L) * 1
      s <- 0
      for (i in seq_len(n)) s <- s + h(i * 20L)
      s
    },
    formal_forced_where_r_forces = function(n, m = { cat("m\n"); 3L }) {
      h <- function(i, j) j * i
      s <- 0
      for (i in seq_len(n)) s <- s + h(i, m)
      s
    })
  for (name in names(cases)) expect_units_same(cases[[name]], list(list(4L), list(0L), list(3)), label = name)
  expect_identical(inline_ups(kiln:::lower_function(cases$plain)$body), 0L)
  expect_identical(inline_ups(kiln:::lower_function(cases$unused_argument)$body), 0L)
  # Assigned twice: never inlined.
  expect_identical(inline_ups(kiln:::lower_function(cases$by_another_literal)$body), integer())
})

test_that("a compiled literal's errors, warnings, frame and printing are R's", {
  cases <- list(
    conditions = function(n) {
      g <- function(x) {
        s <- 0
        for (i in seq_len(x)) s <- s + sqrt(i - 3)
        if (x > 4) stop("too big: ", x)
        s
      }
      g(n)
    },
    frame = function(n) {
      g <- function(x) { s <- 0; for (i in seq_len(x)) s <- s + i; list(s, sys.call(), deparse(sys.function())) }
      g(n)
    },
    shown = function(n) {
      g <- function(x) { s <- 0; for (i in seq_len(x)) s <- s + i; s }
      shown <- grep("^<(bytecode|environment)", utils::capture.output(print(g)), invert = TRUE, value = TRUE)
      list(body(g), formals(g), deparse(g), shown, g(n))
    })
  for (name in names(cases)) expect_units_same(cases[[name]], list(list(3L), list(6L)), label = name)
  # With the source kept, the closure has the literal's srcref and shows it.
  f <- eval(parse(text = "function(n) {\n  g <- function(x) {\n    s <- 0 # sum\n    for (i in seq_len(x)) s <- s + i\n    s\n  }\n  g\n}",
                  keep.source = TRUE))
  g <- kiln::compile(f)
  made <- g(1L)
  expect_false(is.null(handle_of(made)))
  expect_identical(utils::capture.output(print(made))[1:3], utils::capture.output(print(f(1L)))[1:3])
  expect_identical(as.character(attr(made, "srcref")), as.character(attr(f(1L), "srcref")))
})

test_that("a compiled literal's closure survives serialization", {
  maker <- function(w) function(m) { s <- 0; for (i in seq_len(m)) s <- s + i * w; s }
  environment(maker) <- globalenv()
  made <- kiln::compile(maker)(3)
  back <- unserialize(serialize(made, NULL))
  expect_false(is.null(handle_of(back)))
  expect_identical(back(5L), maker(3)(5L))
  expect_identical(back(5L), made(5L))
})

test_that("literals and inlined calls under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  f <- spectral
  environment(f) <- units_env()
  g <- kiln::compile(f)
  want <- f(3L)
  # Every version built first: a build under gctorture takes minutes.
  for (k in 1:3) g(3L)
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  got <- g(3L)
  gctorture(FALSE)
  expect_identical(got, want)
})
