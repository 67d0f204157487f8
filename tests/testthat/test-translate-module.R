# What the module leaves in the R process: its exported symbols, and which
# R objects stay alive after a translation.

test_that("kiln.so exports only c, c_fn and R_init_kiln", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not available")
  so <- system.file("libs", paste0("kiln", .Platform$dynlib.ext), package = "kiln")
  skip_if(!nzchar(so), "kiln.so not found")
  out <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
  symbols <- sub("^[0-9a-fA-F]* *[A-Za-z] ", "", out)
  types <- sub("^[0-9a-fA-F]* *([A-Za-z]) .*", "\\1", out)
  # Only text and data symbols count; the linker's own markers are absolute.
  exported <- sort(symbols[types %in% c("T", "D", "B", "W", "V", "R", "i")])
  expect_identical(exported, sort(c("c", "c_fn", "R_init_kiln")))
})

# An environment that sets flag$collected when the garbage collector frees
# it. The tests use a global bound to a list holding one, which the
# translator takes as a named constant.
# The finalizer is made apart from the environment so that it holds no
# reference to it.
watched_env <- function(flag) {
  e <- new.env()
  reg.finalizer(e, collected_marker(flag))
  e
}
collected_marker <- function(flag) function(e) flag$collected <- TRUE

test_that("a referenced named constant stays alive after the translation", {
  flag <- new.env()
  flag$collected <- FALSE
  run <- with_globals(list(kiln_watched = list(watched_env(flag))),
                      translate_run(quote(g(x, kiln_watched))))
  expect_identical(names(attr(run$unit, "constants")), "_const_1")
  run <- NULL
  invisible(gc())
  expect_false(flag$collected)
})

test_that("a named constant that no code refers to is neither listed nor defined", {
  # rep(1, 50) folds to a named constant that length() consumes at once.
  run <- translate_run(quote(g(x, length(rep(1, 50)))))
  expect_identical(length(attr(run$unit, "constants")), 0L)
  expect_false(grepl("_const_", run$unit, fixed = TRUE))
})

test_that("an error mid-translation leaves nothing registered", {
  flag <- new.env()
  flag$collected <- FALSE
  # The constant is referenced by the assignment before the error is met.
  body <- quote({ e <- kiln_watched; g(e); (function(x) x)(1) })
  expect_error(with_globals(list(kiln_watched = list(watched_env(flag))),
                            suppressMessages(kiln::translate(body, "f"))),
               "expecting symbol as function")
  invisible(gc())
  expect_true(flag$collected)
})

# Translates with a full garbage collection at every allocation, so that an
# object the translator forgot to protect is freed and reused at once.
tortured_translate <- function(body) {
  sink(nullfile())
  on.exit(sink())
  gctorture(TRUE)
  on.exit(gctorture(FALSE), add = TRUE, after = FALSE)
  suppressMessages(withCallingHandlers(kiln::translate(body, "f"), condition = function(c) gctorture(FALSE)))
}

test_that("translations under gctorture give the same units", {
  bodies <- list(
    quote({ y <- 2 * 3; sqrt(x + y) }),
    quote({ s <- 0; for (i in 1:3) s <- s + k; g(s, v, c(a = 1), seq(1, n, length.out = 4)) }),
    quote({ names(w)[2] <- "a"; for (i in x) for (j in i) z <- g(i, j); (z) }),
    quote({ e <- list(1, "a"); h(e, 1:10, lazy, x) }),
    # The record of a literal loop body must survive the loop's own text.
    quote(for (i in x) 2)
  )
  for (body in bodies) {
    # One tortured run comes first so that it also forces the promise; the
    # other follows a plain run, which leaves different memory to reuse.
    delayedAssign("lazy", 1 + 1, assign.env = globalenv())
    runs <- with_globals(list(k = 3, v = c(1, 2, 3)), {
      on.exit(rm("lazy", envir = globalenv()))
      first <- tortured_translate(body)
      plain <- translate_run(body)$unit
      list(first = first, plain = plain, second = tortured_translate(body))
    })
    for (tortured in runs[c("first", "second")]) {
      expect_identical(mask_addresses(tortured), mask_addresses(runs$plain))
      expect_identical(attributes(tortured), attributes(runs$plain))
    }
  }
})

# Runs R code in a fresh R process that loads this kiln; returns its output.
run_fresh_r <- function(code) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  lib <- dirname(dirname(system.file("DESCRIPTION", package = "kiln")))
  writeLines(c(sprintf(".libPaths(c(%s, .libPaths()))", deparse(lib)), code), script)
  suppressWarnings(system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                           stdout = TRUE, stderr = TRUE, env = "R_ENABLE_JIT=0"))
}

test_that("the record of a literal loop body survives the loop's own text", {
  # A fresh process makes the reuse of freed memory repeatable.
  out <- run_fresh_r(c(
    'body <- quote(for (i in x) 2)',
    'sink(nullfile()); plain <- suppressMessages(kiln::translate(body, "f"))',
    'tortured <- tryCatch({',
    '  gctorture(TRUE)',
    '  suppressMessages(withCallingHandlers(kiln::translate(body, "f"), condition = function(c) gctorture(FALSE)))',
    '}, error = function(e) conditionMessage(e), finally = gctorture(FALSE))',
    'sink(); cat(identical(tortured, plain), "\\n")'))
  expect_identical(trimws(out), "TRUE")
})
