# The way back from typed code to R, and for-loop variables, against R:
# a loop over nothing leaves its variable NULL in both tiers, the rest R
# runs binds no name of its own in the call's frame, resumes a range where
# it stopped without building the rest of it, and handing back on every
# call gives the same results and warnings each time.

skip_without_runtime()

# f against its compiled twin on each input (value, visibility, output,
# conditions with their calls); typed says whether every signature tried
# must have a typed version (TRUE), none may (FALSE), or either (NA).
expect_resume_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  label <- paste(deparse(f), collapse = " ")
  if (isTRUE(typed)) {
    expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  } else if (identical(typed, FALSE)) {
    expect_false(any(versions$typed), label = paste("generic:", label))
  }
  invisible(g)
}

test_that("a for loop over nothing leaves its variable NULL, typed and generic", {
  bodies <- list(
    function(x) { v <- 5; for (v in x) {}; v },
    function(x) { v <- 5; s <- 0; for (v in x) s <- s + 1; list(v, s) },
    function(x, v) { for (v in x) {}; v },
    function(x) { v <- 5; for (k in 1:2) for (v in x) {}; v },
    function(x) { v <- 5; for (k in 1:2) { for (v in x) {}; if (k == 1) break; v <- 1 }; v },
    function(x) { v <- 5; for (v in x) v <- 3; is.null(v) },
    function(x) { v <- 5; for (v in x) {}; get("v") },
    function(x) { v <- 5; for (v in x) {}; v + 1 },
    function(x) { v <- 5; i <- 0L; while (i < 2L) { i <- i + 1L; for (v in x) {} }; v },
    function(x) { pi <- 5; for (pi in x) {}; pi },
    function(x) { for (T in x) {}; T }
  )
  typed_inputs <- list(numeric(0), integer(0), character(0), logical(0), c(1, 2))
  generic_inputs <- list(structure(numeric(0), names = character(0)),
                         structure(integer(0), class = "foo"), structure(character(0), names = character(0)))
  # Lists and NULL have typed versions, which leave them to R.
  boxed_inputs <- list(list(), NULL, list(1, 2L))
  for (f in bodies) {
    two <- length(formals(f)) == 2L
    args <- function(inputs) lapply(inputs, function(x) if (two) list(x, 9) else list(x))
    # Generic first: the unit keeps the typed versions later calls make.
    expect_resume_same(f, args(generic_inputs), typed = FALSE)
    expect_resume_same(f, args(boxed_inputs), typed = NA)
    expect_resume_same(f, args(typed_inputs), typed = NA)
  }
  # The first two are typed for plain vectors: the typed code itself
  # leaves the variable NULL.
  expect_resume_same(function(x) { v <- 7; for (v in x) {}; v }, list(list(numeric(0)), list(integer(0))))
  # A local given a number and then strings is not typed (no C variable
  # holds both); R leaves it NULL too.
  expect_resume_same(function(x) { v <- 6; for (v in x) {}; v }, list(list(character(0)), list(c("a", "b"))),
                     typed = FALSE)
  expect_resume_same(function(n) { v <- 5L; s <- 0L; for (v in seq_len(n)) s <- s + v; v },
                     list(list(0L), list(3L)))
})

test_that("the rest R runs binds no name of its own in the call's frame", {
  # Whatever the name, a local of the function's keeps its value: the way
  # back keeps its own state outside the frame.
  expect_resume_same(function(n) {
    .kiln_brk_1 <- 7
    s <- 0L
    for (i in 1:n) s <- s + .Machine$integer.max
    .kiln_brk_1
  }, list(list(0L), list(2L), list(3L)))
  expect_resume_same(function(n) {
    .kiln_brk_1 <- 7; .kiln_brk_2 <- 8
    s <- 0L
    for (i in 1:n) for (j in 1:2) { s <- s + 1073741824L; if (j == 2) next; if (i == 3) break }
    .kiln_brk_1 + .kiln_brk_2
  }, list(list(1L), list(4L)))
  # A function of the user's named as the lowering's marker is theirs.
  expect_resume_same(function(x) {
    .kiln_r <- function(v) v * 3
    s <- 0L
    for (v in x) s <- s + v
    .kiln_r(s)
  }, list(list(1:3), list(c(1L, .Machine$integer.max))), typed = NA)
  f <- function(x) { s <- 0L; for (v in x) s <- s + v; .kiln_r(s) }
  environment(f) <- list2env(list(.kiln_r = function(v) v * 2), parent = globalenv())
  expect_same_observed(f, list(list(1:3), list(c(1L, .Machine$integer.max)), list(c(1.5, 2))))
  # The frame holds the function's own names only.
  expect_resume_same(function(n) {
    s <- 0L
    for (i in 1:n) for (j in 1:2) { s <- s + 1073741824L; if (i == 2) break }
    sort(ls(environment(), all.names = TRUE))
  }, list(list(1L), list(3L)), typed = NA)
})

test_that("a loop resumes where it stopped: first, middle and last pass, any range", {
  cases <- list(
    # an integer sum that overflows at the pass where the data says
    list(function(x, n) { s <- 0L; for (i in 1:n) s <- s + x[i]; list(i, s) },
         list(list(c(.Machine$integer.max, 1L, 1L, 1L), 4L), list(c(1L, .Machine$integer.max, 1L, 1L), 4L),
              list(c(1L, 1L, 1L, .Machine$integer.max), 4L), list(c(1L, .Machine$integer.max), 2L))),
    # a descending range, and the rest of the pass with next and break
    list(function(x, n) {
      s <- 0L; hits <- 0L
      for (i in n:1) {
        s <- s + x[i]
        if (i %% 2L == 0L) next
        hits <- hits + 1L
        if (i == 1L) break
      }
      list(i, s, hits)
    }, list(list(c(1L, 2L, .Machine$integer.max, 1L, 1L), 5L), list(c(.Machine$integer.max, 1L), 2L),
            list(c(1L, 1L, 1L, 1L, .Machine$integer.max), 5L))),
    # a double range is R's from the loop itself
    list(function(x) { s <- 0; for (i in 1.5:4) s <- s + x[i]; list(i, s) }, list(list(c(1, 2, 3, 4)))),
    list(function(x, n) { s <- 0L; for (i in seq_len(n)) { s <- s + x[[i]]; if (s < 0L) break }; c(i, s) },
         list(list(c(2L, .Machine$integer.max, -5L), 3L), list(c(2L, -5L, .Machine$integer.max), 3))),
    # over a vector, and over a seq() made as R makes it
    list(function(x) { s <- 0L; k <- 0L; for (v in x) { s <- s + v; k <- k + 1L }; list(v, s, k) },
         list(list(c(1L, .Machine$integer.max, 3L, 4L)), list(c(.Machine$integer.max, 1L)))),
    list(function(n) { s <- 0; for (v in seq(1, n, by = 1.5)) s <- s + sqrt(v - 4); list(v, s) },
         list(list(10), list(4.5))),
    # nested loops: the inner loop's passes left, then the outer's
    list(function(x) {
      s <- 0L
      for (i in 1:3) for (j in 3:1) { if (j == 2L && i == 3L) next; s <- s + x[i * j] }
      list(i, j, s)
    }, list(list(c(1L, 2L, 3L, 4L, .Machine$integer.max, 6L, 7L, 8L, 9L)),
            list(c(1L, .Machine$integer.max, 3L, 4L, 5L, 6L, 7L, 8L, 9L)))),
    # a while loop around the statement, and around a for loop
    list(function(x) { s <- 0L; i <- 0L; while (i < length(x)) { i <- i + 1L; s <- s + x[i] }; c(i, s) },
         list(list(c(1L, .Machine$integer.max, 1L)))),
    list(function(x) {
      s <- 0L; i <- 0L
      while (i < 3L) { i <- i + 1L; for (v in x) { if (v == 3L) next; s <- s + v * i; if (i == 3L) break } }
      list(i, v, s)
    }, list(list(c(1L, 3L, 1073741824L, 2L)), list(c(3L, 1L, 1L)))),
    # return() and errors from the rest
    list(function(x) { s <- 0L; for (v in x) { s <- s + v; if (is.na(s)) return(v) }; -1L },
         list(list(c(1L, .Machine$integer.max, 3L)))),
    list(function(x) { s <- 0L; for (v in x) { s <- s + v; if (v > 5L) stop("big ", v) }; s },
         list(list(c(1L, .Machine$integer.max, 7L)))),
    # the statement's call of R code ran already: its value is kept
    list(function(x) { s <- 0L; for (v in x) s <- s + nchar(v) * 1000000000L; s },
         list(list(c(1, 22, 333)), list(c(1, 1, 22))))
  )
  for (case in cases) expect_resume_same(case[[1]], case[[2]])
})

test_that("handing back on every call gives R's result and warnings each time", {
  fns <- list(
    function(x) { s <- 0L; for (v in x) s <- s + v; s },
    function(x, w) { s <- 0; for (i in x) s <- s + w[i]; s },
    function(x) { s <- 0L; for (i in 1:3) for (v in x) { s <- s + v; if (i == 2L) break }; s },
    function(x) { s <- 0L; for (v in x) s <- s + nchar(v) * 1000000000L; s }
  )
  inputs <- list(list(list(c(1L, 2L, .Machine$integer.max, 4L))),
                 list(list(c(1L, NA, 3L), c(1.5, 2.5, 3.5))),
                 list(list(c(1L, .Machine$integer.max))),
                 list(list(c(1, 1, 22))))
  for (k in seq_along(fns)) {
    f <- fns[[k]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    want <- observe(f, inputs[[k]][[1]])
    for (rep in 1:4) expect_identical(observe(g, inputs[[k]][[1]]), want)
    expect_true(all(kiln:::typed_versions(g)$typed))
  }
})

test_that("a version that hands back at nearly every call is retired, and only its own", {
  env <- new.env(parent = globalenv())
  # y's value is a vector where the version took the call's value for a
  # number: every call goes back to R at the first statement.
  always <- function(x) { y <- identity(x); s <- 0; for (i in seq_along(y)) s <- s + y[i]; s }
  # Hands back only when x holds an NA.
  sometimes <- function(x) { s <- 0L; for (v in x) s <- s + v; s }
  # Its own statements never hand back; the compiled always() it calls does.
  outer <- function(x) { s <- 0; for (i in seq_along(x)) s <- s + x[i]; s + always(x) }
  # Goes back at every call, but after its loop: the loop's work is done.
  late <- function(n) { s <- 0L; for (i in seq_len(n)) s <- s + i; return(c(s, n)) }
  for (f in c("always", "sometimes", "outer", "late")) {
    fn <- get(f)
    environment(fn) <- env
    assign(f, fn, envir = env)
  }
  g <- list(always = kiln::compile(env$always), sometimes = kiln::compile(env$sometimes),
            outer = kiln::compile(env$outer), late = kiln::compile(env$late))
  env$always <- g$always
  x <- c(0.5, 1.5, 2.5)
  ints <- list(1:3, c(1L, NA))
  for (k in 1:130) {
    expect_identical(g$always(x), env$always(x))
    expect_identical(g$outer(x), 4.5 + 4.5)
    i <- ints[[1L + (k %% 10L == 0L)]]
    expect_identical(g$sometimes(i), sum(i))
    expect_identical(g$late(5L), c(15L, 5L))
  }
  expect_true(all(kiln:::typed_versions(g$late)$typed))
  expect_false(any(kiln:::typed_versions(g$always)$typed))
  expect_true(all(kiln:::typed_versions(g$outer)$typed))
  expect_true(all(kiln:::typed_versions(g$sometimes)$typed))
  expect_match(capture.output(print(kiln::explain(g$always))), "retired", all = FALSE)
})

test_that("a way back inside another one keeps its own loops", {
  # The rest of the outer call calls rec, whose own rest breaks its loop:
  # the outer loop goes on.
  env <- new.env(parent = globalenv())
  rec <- function(depth) {
    s <- 0L
    for (i in 1:4) {
      s <- s + 1500000000L
      if (depth == 0L && i == 2L) break
      if (depth > 0L) r <- rec(depth - 1L)
    }
    i
  }
  environment(rec) <- env
  env$rec <- rec
  want <- list(observe(rec, list(1L)), observe(rec, list(2L)))
  env$rec <- kiln::compile(rec)
  expect_identical(list(observe(env$rec, list(1L)), observe(env$rec, list(2L))), want)
  # An error out of the rest leaves no way back in progress behind.
  f <- function(x) { s <- 0L; for (v in x) { s <- s + v; if (is.na(s)) stop("overflow at ", v) }; s }
  h <- function(x) { s <- 0L; for (i in 1:3) for (v in x) { s <- s + v; if (i == 2L) break }; c(i, s) }
  environment(f) <- environment(h) <- globalenv()
  g <- kiln::compile(f)
  gh <- kiln::compile(h)
  for (rep in 1:2) {
    expect_identical(observe(g, list(c(1L, .Machine$integer.max, 5L))), observe(f, list(c(1L, .Machine$integer.max, 5L))))
    expect_identical(observe(gh, list(c(1L, .Machine$integer.max))), observe(h, list(c(1L, .Machine$integer.max))))
  }
})

test_that("the way back gives R's results under gctorture", {
  f <- function(x, n) {
    s <- 0L
    for (i in n:1) for (j in 1:2) { s <- s + x[i]; if (j == 1L) next; if (i == 2L) break }
    list(i, j, s)
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  args <- list(c(1L, .Machine$integer.max, 3L), 3L)
  want <- observe(f, args)
  expect_identical(observe(g, args), want) # builds the version and the rest
  gctorture(TRUE)
  got <- tryCatch(observe(g, args), finally = gctorture(FALSE))
  expect_identical(got, want)
})

test_that("resuming a long range builds none of it (under a memory limit)", {
  skip_on_os("windows")
  lib <- dirname(system.file(package = "kiln"))
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("library(kiln, lib.loc = %s)", deparse(lib)),
    sprintf("options(kiln.cache_dir = %s)", deparse(tempfile("cache-"))),
    "fs <- list(",
    "  function(n) { s <- 2147483600L; for (i in 1:n) { s <- s + i; if (is.na(s)) break }; i },",
    "  function(n) { s <- 2147483600L; for (i in seq_len(n)) { s <- s + i; if (i >= 20L) break }; c(i, s) },",
    "  function(n) { s <- -2147483600L; for (i in n:1) { s <- s - i; if (i <= n - 30) break }; c(i, s) })",
    "for (f in fs) {",
    "  g <- kiln::compile(f)",
    "  want <- suppressWarnings(f(2e9))",
    "  got <- suppressWarnings(g(2e9))",
    "  stopifnot(identical(got, want), all(kiln:::typed_versions(g)$typed))",
    "}",
    "cat('done\\n')"), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  command <- sprintf("ulimit -v 2000000; timeout 300 %s %s 2>&1", shQuote(rscript), shQuote(script))
  out <- suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE, stderr = TRUE))
  expect_identical(tail(out, 1L), "done", info = paste(out, collapse = "\n"))
})
