# The errors and warnings of a replacement function that R's primitives
# signal without a call of their own name the assignment as written
# (`v[k] <- NULL`, `names(x) <- v`), never the compiled function's call:
# the runtime runs such a primitive as a call of the assignment. A method
# for an object with a class is called on `*tmp*`, and the getters of a
# nested replacement name `*tmp*`, as R's are.

skip_without_runtime()

test_that("a replacement's own errors and warnings name the assignment", {
  cases <- list(
    list(function(v, k) { v[k] <- NULL; v }, list(list(1:3, 2L), list(list(1, 2), 1L))),
    list(function(m, v) { m[, 1] <- v; m }, list(list(matrix(1:6, 2), 1:3), list(matrix(1:6, 2), 1:2))),
    list(function(m) { m[2, ] <- 1:4; m }, list(list(matrix(0, 2, 3)))),
    list(function(x, i) { x[[i]] <- 1; x }, list(list(c(1, 2), 0L), list(c(1, 2), NA_integer_), list(c(1, 2), 5L))),
    list(function(x) { x[[2]] <- 1:3; x }, list(list(c(1, 2, 3)))),
    list(function(x) { x[["a"]] <- NULL; x }, list(list(c(a = 1, b = 2)), list(list(a = 1, b = 2)))),
    list(function(x) { x[1:2] <- 1:3; x }, list(list(c(1, 2, 3)))),
    list(function(x) { names(x) <- c("a", "b", "c"); x }, list(list(1:2), list(1:3))),
    list(function(x) { dim(x) <- 3L; x }, list(list(1:2), list(1:3))),
    list(function(x) { x$a <- 1; x }, list(list(1:3), list(list()))),
    list(function(x) { names(x)[2] <- "b"; x }, list(list(c(a = 1, z = 2)), list(1:2))),
    # a method still sees its own call
    list(function(x) { levels(x)[3] <- "w"; x }, list(list(factor(c("u", "v")))))
  )
  for (case in cases) expect_same_observed(case[[1]], case[[2]])
})

test_that("the assignment is named in a loop and after R code ran", {
  f <- function(v, n) {
    for (k in seq_len(n)) {
      message("pass ", k)
      v[k] <- if (k == 2L) NULL else k
    }
    v
  }
  expect_same_observed(f, list(list(c(1, 2, 3), 3L), list(c(1, 2, 3), 1L)))
  g <- function(x) {
    y <- x
    y[[3]] <- 1:2
    x
  }
  expect_same_observed(g, list(list(list(1, 2)), list(c(1, 2))))
})

test_that("a method changing an object with a class is called on *tmp*", {
  df <- data.frame(a = 1:3, b = c("x", "y", "z"))
  cases <- list(
    list(function(x) { levels(x) <- "a"; x }, list(list(factor(c("u", "v"))))),
    list(function(f, k) { f[k] <- "zz"; f }, list(list(factor(c("b", "a")), 2))),
    list(function(d, k) { d[[k]][5] <- 1L; d }, list(list(df, "a"))),
    list(function(d) { d[["a"]][5] <- 1L; d }, list(list(df))),
    # *tmp* is gone again after the call, and after its error
    list(function(f) { for (i in 1:2) f[i] <- "zz"; list(f, exists("*tmp*", inherits = FALSE)) },
         list(list(factor(c("b", "a"))))),
    list(function(d) tryCatch({ d$zz[2] <- 1; d }, error = function(e) exists("*tmp*", inherits = FALSE)),
         list(list(df)))
  )
  for (case in cases) expect_same_observed(case[[1]], case[[2]])
})

test_that("the getters of a nested replacement name their object *tmp*", {
  cases <- list(
    list(function(x) { x[[1]][2] <- 5; x }, list(list(list(1:3)), list(list()))),
    list(function(x) { x[[1]][[3]][1] <- 5; x }, list(list(list()), list(list(list())), list(list(list(1, 2, 3))))),
    list(function(x) { names(x[[2]])[1] <- "q"; x }, list(list(list(1)), list(list(1, c(a = 1))))),
    list(function(x, k) { for (i in 1:2) x[[k]][1] <- 5; x }, list(list(list(1), 3), list(list(1), 1)))
  )
  for (case in cases) expect_same_observed(case[[1]], case[[2]])
})

# The same assignments with a collection at every allocation around the
# call (off once a condition is signalled): the closure call the runtime
# makes for the assignment, and the copies of nested getters, keep what
# they hold protected. Slow: run with
#   KILN_TYPED_TORTURE=1 R_ENABLE_JIT=0 Rscript tools/run_tests.R assignment-conditions
test_that("the assignment's conditions under gctorture", {
  skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")
  outcome_of <- function(fn, args, torture) {
    if (torture) {
      gctorture(TRUE)
      on.exit(gctorture(FALSE))
    }
    tryCatch(withCallingHandlers(do.call(fn, args), condition = function(c) gctorture(FALSE)),
             error = function(e) list(conditionMessage(e), deparse(conditionCall(e))))
  }
  cases <- list(
    list(function(v, k) { v[k] <- NULL; v }, list(c(1, 2, 3), 2L)),
    list(function(m, v) { m[, 1] <- v; m }, list(matrix(1:6, 2), 1:3)),
    list(function(x) { names(x)[2] <- "b"; x }, list(c(a = 1, z = 2))),
    list(function(x) { x[[1]][[3]][1] <- 5; x }, list(list(list()))),
    list(function(x, n) { for (i in seq_len(n)) x[c(i, i + 1L)] <- i; x }, list(c(a = 1, b = 2, c = 3), 2L)),
    list(function(f, k) { f[k] <- "zz"; f }, list(factor(c("b", "a")), 2))
  )
  for (case in cases) {
    g <- kiln::compile(case[[1]])
    expect_identical(outcome_of(g, case[[2]], TRUE), outcome_of(case[[1]], case[[2]], FALSE))
  }
})
