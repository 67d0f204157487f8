# Bodies with loops run f's byte code where no typed version runs (lists,
# data frames, promises): what R shows of a call stays R's (value,
# visibility, output, conditions with their calls, the random stream),
# typed signatures keep their typed code and its way back to R, and a loop
# that grows a vector at its end keeps the native code.

skip_without_runtime()

generic_payload <- function(g) .Call(kiln:::C_kiln_handle_payload, kiln:::function_handle(g))$generic

test_that("loops where no typed version runs give R's results from f's byte code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  shapes <- list(a = c(1, 2, 3), b = c("x", "y", "z"))
  cases <- list(
    # next and break in nested loops, the loop variable after them
    list(function(l) {
      s <- 0
      for (x in l) { if (is.null(x)) next; for (k in 1:3) if (k > x) break; if (x > 5) break; s <- s + x * k }
      list(s, x, k)
    }, list(list(list(1, NULL, 3, 9, 2)), list(list()))),
    # return() from inside a loop, and the value after it
    list(function(l) { for (x in l) if (x$k > 1) return(x$k); "none" },
         list(list(list(list(k = 1), list(k = 4))), list(list(list(k = 0))))),
    # a loop as the value is invisible NULL; so is a while or repeat
    list(function(l) for (x in l) x, list(list(list(1, 2)))),
    list(function(l) { i <- 0; while (i < length(l)) i <- i + 1 }, list(list(list(1, 2)))),
    # (a list's length is a value typed code takes from R: typed)
    list(function(l) { i <- 0; repeat { i <- i + 1; if (i >= length(l)) break } }, list(list(list(1, 2))),
         typed = TRUE),
    # errors and warnings raised in a pass carry the call as written (the
    # columns are read typed, and a column of strings goes back to R)
    list(function(d) { s <- 0; for (i in seq_len(nrow(d))) s <- s + d$a[i] * d$b[i]; s },
         list(list(data.frame(a = 1:3, b = c(2, 4, 6))), list(data.frame(a = 1:2, b = c("p", "q")))),
         typed = TRUE),
    list(function(l) { s <- 0; for (x in l) s <- s + sqrt(x$v); s }, list(list(list(list(v = 4), list(v = -1))))),
    # R's byte code names the statement an error of R's own code comes from
    list(function(l) { v <- numeric(3); for (i in seq_along(l)) { v[i] <- l[[i]]; at <- sys.call() }; v },
         list(list(list(1, NULL)))),
    # the same store run typed: its way back hands the statement to R as written
    list(function(l) { v <- numeric(3); for (i in seq_along(l)) v[i] <- l[[i]]; v },
         list(list(list(1, NULL)), list(list(1, c(2, 3)))), typed = TRUE),
    list(function(l) { for (x in l) if (!is.numeric(x)) stop("not a number: ", x); length(l) },
         list(list(list(1, "b")))),
    # output, on.exit and the frame R code sees
    list(function(l) { on.exit(cat("bye\n")); for (x in l) print(x); invisible(length(l)) },
         list(list(list(1, "a")))),
    list(function(l, y) { for (x in l) if (missing(y)) return(sys.call()); y },
         list(list(list(1)), list(list(1), 2))),
    list(function(l) { n <- 0; for (x in l) n <- n + exists("x", inherits = FALSE); n }, list(list(list(1, 2)))),
    # a row written a pass into a matrix with colnames R code computes
    # (typed code takes only names written as strings); a column of a data
    # frame written element by element (typed: written where d is bound)
    list(function(steps) {
      out <- matrix(0, steps + 1, 3, dimnames = list(NULL, toupper(c("s", "i", "r"))))
      S <- 990; I <- 10; R <- 0
      out[1, ] <- c(S, I, R)
      for (t in seq_len(steps)) {
        new_inf <- 0.3 * S * I / 1000
        S <- S - new_inf; I <- I + new_inf - 0.1 * I; R <- R + 0.1 * I
        out[t + 1, ] <- c(S, I, R)
      }
      out
    }, list(list(50), list(0))),
    list(function(d) { for (i in seq_len(nrow(d))) d$c[i] <- d$a[i] * 2 + d$b[i]; d },
         list(list(data.frame(a = c(1, 2), b = 3:4, c = 0))), typed = TRUE),
    # a list of shapes looked up by name; S3 methods called in the loop
    list(function(keys) { total <- 0; for (k in keys) total <- total + sum(shapes[[k]] == "y") + length(shapes[[k]]); total },
         list(list(c("a", "b", "a")))),
    list(function(l) { out <- character(0); for (x in l) out <- c(out, format(x)); out },
         list(list(list(as.Date("2020-01-02"), factor("u"), 1.5))))
  )
  for (case in cases) {
    f <- case[[1]]
    environment(f) <- list2env(list(shapes = shapes), parent = globalenv())
    g <- expect_same_observed(f, case[[2]])
    expect_identical(typeof(generic_payload(g)), "bytecode")
    expect_identical(any(kiln:::typed_versions(g)$typed), isTRUE(case$typed),
                     label = paste(deparse(body(f)), collapse = " "))
  }
  # The random stream R's byte code draws is R's.
  draw <- function(l) { s <- 0; for (x in l) s <- s + runif(1) * x$w; s }
  environment(draw) <- globalenv()
  expect_same_observed(draw, list(list(list(list(w = 1), list(w = 2)))), setup = function() set.seed(11))
})

test_that("a typed signature keeps its typed code and its way back; other calls run byte code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  f <- function(x) { s <- 0L; for (v in x) s <- s + v; s }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  # Integer overflow hands the rest of the loop back to R.
  inputs <- list(list(1:4), list(c(1L, .Machine$integer.max, 3L)), list(list(1L, 2L)), list(list(1L, "a")))
  for (args in inputs) expect_identical(observe(g, args), observe(f, args))
  # Typed versions of the integer vector (a call whose argument was a
  # promise builds the deferred one too); the list's signature has none
  # (typed code cannot walk a list), so its calls run byte code.
  versions <- kiln:::typed_versions(g)
  ints <- versions$signature == "integer vector"
  expect_true(sum(ints) %in% 1:2 && all(versions$typed[ints]))
  expect_identical(versions$typed[versions$signature == "list"], FALSE)
  expect_identical(typeof(generic_payload(g)), "bytecode")
})

test_that("a loop that grows a vector at its end and calls only primitives keeps the native code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  grow <- list(
    function(l) { out <- list(); for (x in l) out[[length(out) + 1L]] <- x; out },
    function(l) { v <- c(); i <- 0; while (i < length(l)) { i <- i + 1; v[1 + length(v)] = l[[i]] }; v }
  )
  for (f in grow) {
    environment(f) <- globalenv()
    g <- expect_same_observed(f, list(list(list(1, "a", 3)), list(list())))
    expect_null(generic_payload(g))
  }
  # A closure or a field read in the loop makes the native code lose; so
  # does no growth, or growth outside a loop or of another vector.
  native <- kiln:::native_growth_loops
  expect_false(native(quote(for (x in l) out[[length(out) + 1L]] <- nchar(x))))
  expect_false(native(quote(for (i in 1:2) out[length(out) + 1L] <- d$a[i])))
  expect_false(native(quote({ l[[length(l) + 1L]] <- 1; for (i in 1:2) l[[i]] <- i })))
  expect_false(native(quote(for (i in 1:2) l[[length(m) + 1L]] <- i)))
  expect_true(native(quote(repeat { if (length(v) > 3) break; v[length(v) + 1] <- sqrt(2) })))
  withr::local_options(kiln.byte_code_bodies = FALSE)
  expect_null(generic_payload(kiln::compile(function(l) for (x in l) print(x))))
})

test_that("a loop after a field of a formal that every call takes runs f's own byte code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  # A recursive builder counting in an environment: each level would pay
  # the native entry only to run byte code.
  env <- new.env(parent = globalenv())
  build <- function(depth, state) {
    state$count <- state$count + 1L
    if (depth == 1L) return(vector("list", state$count %% 3 + 1))
    arr <- vector("list", 2L)
    for (i in 1:2) arr[[i]] <- build(depth - 1L, state)
    arr
  }
  environment(build) <- env
  env$build <- kiln::compile(build)
  ref <- new.env(parent = globalenv())
  ref$build <- build
  environment(ref$build) <- ref
  expect_true(kiln:::runs_own_byte_code(env$build))
  run <- function(fn) function(depth, init) {
    state <- new.env(); state$count <- init
    list(fn(depth, state), state$count)
  }
  for (args in list(list(4L, 0L), list(1L, 5L), list(2L, "a")))
    expect_identical(observe(run(env$build), args), observe(run(ref$build), args))
  # A value without fields stops at the first statement with R's error.
  expect_identical(observe(env$build, list(3L, 1)), observe(ref$build, list(3L, 1)))
  # A field behind a branch, or a loop that grows a vector in place, keeps
  # the native code (typed code may run the loop for other values).
  keeps <- kiln:::keeps_byte_code
  lowered_of <- function(f) kiln:::lower_function(f)
  native <- list(
    function(x) { if (is.list(x)) return(x$a); s <- 0; for (v in x) s <- s + v; s },
    function(x) { n <- x$n; out <- list(); for (i in seq_len(n)) out[[length(out) + 1L]] <- i; out }
  )
  for (f in native) {
    environment(f) <- globalenv()
    expect_false(keeps(f, lowered_of(f)))
    expect_false(kiln:::runs_own_byte_code(expect_same_observed(f, list(list(list(a = 1, n = 2L))))))
  }
})

test_that("growth at the end with room to spare keeps every other holder's value", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  # Each type's fill, a copy taken while the spare room exists, growth
  # resumed from R's own value, and a gap past the end filled with NA.
  grow <- list(
    function(n) { l <- list(); for (i in seq_len(n)) l[[length(l) + 1L]] <- c(i, -i); l },
    function(n) { v <- c(); kept <- NULL; for (i in seq_len(n)) { v[length(v) + 1L] <- i / 2; if (i == 3L) kept <- v }; list(v, kept) },
    function(n) { s <- character(0); for (i in seq_len(n)) s[[length(s) + 1L]] <- letters[i %% 26 + 1]; s },
    function(n) { b <- logical(0); for (i in seq_len(n)) b[length(b) + 2L] <- i > 2; b },
    function(n) {
      l <- list(1); snaps <- list()
      for (i in seq_len(n)) { l[[length(l) + 1L]] <- i; snaps[[length(snaps) + 1L]] <- l }
      list(l, snaps[[1L]], snaps[[n]])
    },
    function(n) { v <- 1:2; for (i in seq_len(n)) v[length(v) + 1L] <- i; v[2] <- 0L; for (i in seq_len(n)) v[length(v) + 1L] <- -i; v }
  )
  for (f in grow) {
    environment(f) <- globalenv()
    g <- expect_same_observed(f, list(list(1L), list(7L), list(300L)))
    expect_null(generic_payload(g))
  }
})
