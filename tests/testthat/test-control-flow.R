# Control flow compiled as C control flow, compared with R: each construct
# alone and nested, with R's conditions, errors, warnings and visibility.

skip_without_runtime()

conditions <- list(list(TRUE), list(FALSE), list(NA), list(logical()), list(c(TRUE, FALSE)),
                   list(0), list(2.5), list(NaN), list(NA_integer_), list(0L), list(-3L),
                   list("TRUE"), list("true"), list("T"), list("True"), list("false"), list("F"),
                   list("yes"), list("tRUE"), list(NA_character_), list(NULL), list(list(TRUE)),
                   list(factor("a")), list(as.raw(1)), list(1i), list(c(a = TRUE)))

test_that("if and else as a statement and as a value, on every kind of condition", {
  expect_shown_as_r(function(x) if (x) "yes" else "no", conditions)
  expect_shown_as_r(function(x) if (x) "yes", conditions)
  expect_shown_as_r(function(x) { y <- 0; if (x) y <- 1; y }, conditions[1:3])
  expect_shown_as_r(function(x) { y <- if (x) 1L else 2.5; y * 2 }, conditions[c(1, 2, 4)])
  expect_shown_as_r(function(x) c(if (x > 0) "pos" else if (x < 0) "neg" else "zero", "!"),
                    list(list(3), list(-1), list(0), list(NA), list(c(1, 2))))
  expect_shown_as_r(function(x) { if (x) { a <- 1; b <- a + 1 } else { b <- -1 }; b }, conditions[1:2])
})

test_that("while, repeat, break and next, at every loop level", {
  expect_shown_as_r(function(n) { i <- 0L; s <- 0L; while (i < n) { i <- i + 1L; s <- s + i }; s },
                    list(list(0L), list(10L), list(NA)))
  expect_shown_as_r(function(n) { i <- 0; repeat { i <- i + 1; if (i >= n) break }; i }, list(list(1), list(7)))
  expect_shown_as_r(function(x) { s <- 0; for (v in x) { if (v < 0) next; if (v > 100) break; s <- s + v }; s },
                    list(list(c(1, -2, 3, 200, 4)), list(numeric())))
  nested <- function(n) {
    out <- character()
    for (i in 1:n) {
      j <- 0
      while (TRUE) {
        j <- j + 1
        if (j > i) break
        k <- 0
        repeat {
          k <- k + 1
          if (k == 2) next
          if (k > j) break
          if (i == 3 && j == 2) next
          out <- c(out, paste(i, j, k))
        }
        if (j == 2) next
        out <- c(out, "end j")
      }
      if (i == 2) next
      out <- c(out, "end i")
    }
    out
  }
  expect_shown_as_r(nested, list(list(1L), list(4L)))
  expect_shown_as_r(function(x) { while (x) x <- FALSE; x }, conditions[c(1, 3, 4, 5, 12)])
  expect_shown_as_r(function(n) { i <- 0; while ((i <- i + 1) < n) NULL; i }, list(list(5)))
})

test_that("return() anywhere: from nested loops, with its value's visibility", {
  find_pair <- function(x, target) {
    for (i in seq_along(x)) {
      j <- i
      while (j < length(x)) {
        j <- j + 1
        repeat { if (x[i] + x[j] == target) return(c(i, j)); break }
      }
    }
    NULL
  }
  expect_shown_as_r(find_pair, list(list(c(1, 5, 3, 7), 10), list(c(1, 2), 10), list(numeric(), 1)))
  expect_shown_as_r(function(x) { if (x) return(invisible(x)); "end" }, list(list(TRUE), list(FALSE)))
  expect_shown_as_r(function(x) { if (x) return(); 1 }, list(list(TRUE), list(FALSE)))
  expect_shown_as_r(function(x) { y <- x + return(x * 2); y }, list(list(1)))
  expect_shown_as_r(function(x) return(y <- x), list(list(3)))
})

test_that("&& and || with R's lazy right operand, NA logic and errors", {
  operands <- list(TRUE, FALSE, NA, logical(), c(TRUE, FALSE), 1, 0, NA_real_, "a", NULL, 1i, factor("a"))
  inputs <- unlist(lapply(operands, function(x) lapply(operands, function(y) list(x, y))), recursive = FALSE)
  expect_shown_as_r(function(x, y) x && y, inputs)
  expect_shown_as_r(function(x, y) x || y, inputs)
  expect_shown_as_r(function(x) { n <- 0; if (x && (n <- n + 1) > 0) n <- n + 10; n }, list(list(TRUE), list(FALSE)))
  expect_shown_as_r(function(x) x || stop("evaluated: ", x), list(list(TRUE), list(FALSE)))
  expect_shown_as_r(function(x) FALSE && x[[10]], list(list(1)))
})

test_that("switch: names, fall-through, default, numbers, and R's errors", {
  by_name <- function(x) switch(x, a = , b = "ab", c = { y <- "c"; y }, "other")
  expect_shown_as_r(by_name, list(list("a"), list("b"), list("c"), list("z"), list(NA_character_),
                                  list(c("a", "b")), list(character()), list(1), list(2.9), list(4),
                                  list(0), list(-1), list(NA), list(factor("b")), list(NULL), list(list(1))))
  expect_shown_as_r(function(x) switch(x, a = 1, b = ), list(list("a"), list("b"), list("q")))
  expect_shown_as_r(function(x) switch(x, "one", "two"), list(list(1L), list(2), list(3), list("a")))
  expect_shown_as_r(function(x) switch(x, , "two"), list(list(1), list(2)))
  expect_shown_as_r(function(x) switch(x), list(list("a"), list(1)))
  expect_shown_as_r(function(x) { switch(x, a = y <- 1, y <- 2); y }, list(list("a"), list("b")))
  expect_shown_as_r(function(x) switch(x, "NA" = "na", "other"), list(list(NA_character_), list("NA")))
})

test_that("warnings, errors and overflow inside branches and loops", {
  expect_shown_as_r(function(x) { if (x > 0) warning("big x: ", x) else stop("no negative input: ", x); x },
                    list(list(1), list(-1)))
  expect_shown_as_r(function(n) { s <- .Machine$integer.max - 2L; i <- 0L; while (i < n) { i <- i + 1L; s <- s + 1L }; s },
                    list(list(1L), list(5L)))
  expect_shown_as_r(function(x) { for (v in x) if (v) print(v) else message("no ", v); invisible() }, list(list(c(TRUE, FALSE))))
  expect_shown_as_r(function(x) { r <- 0; for (v in x) r <- r + sqrt(v); r }, list(list(c(4, -1, -4))))
})

test_that("the compiled function's value is visible exactly when R's is", {
  kiln_invisible_helper <<- function(v) invisible(v)
  on.exit(rm(kiln_invisible_helper, envir = globalenv()))
  cases <- list(
    function(x) y <- x,
    function(x) { for (i in x) i; },
    function(x) { while (FALSE) 1 },
    function(x) invisible(x + 1),
    function(x) (invisible(x)),
    function(x) print(x),
    function(x) kiln_invisible_helper(x),
    function(x) { y <- x; y },
    function(x) if (x > 1) x else invisible(x),
    function(x) if (x > 1) x <- 2,
    function(x) switch(as.character(x), "1" = invisible(1), "2" = 2)
  )
  for (f in cases) expect_shown_as_r(f, list(list(1), list(2), list(3)))
})

test_that("condition errors and warnings name the call R names", {
  g <- kiln::compile(function(x) if (x) 1)
  expect_identical(condition_shown(g(logical())), "argument is of length zero | if (x) 1")
  g <- kiln::compile(function(x) { while (x) x <- FALSE; 0 })
  expect_identical(condition_shown(g(NA)), "missing value where TRUE/FALSE needed | while (x) x <- FALSE")
  g <- kiln::compile(function(x) x && TRUE)
  expect_identical(condition_shown(g(c(TRUE, TRUE))), "'length(x) = 2 > 1' in coercion to 'logical(1)' | x && TRUE")
  expect_identical(condition_shown(g("a")), "invalid 'x' type in 'x && y' | x && TRUE")
  g <- kiln::compile(function(x) switch(x, a = 1))
  expect_identical(condition_shown(g(1:2)), "EXPR must be a length 1 vector | switch(x, a = 1)")
})

test_that("break and next outside a loop are R's error when reached", {
  expect_shown_as_r(function(x) { if (x) break; 1 }, list(list(FALSE), list(TRUE)))
})

test_that("folded vectors as the value of a branch, an alternative or an element assignment", {
  expect_shown_as_r(function(x) { y <- if (x) c(1, 2) else 1:3; z <- switch(as.character(x), "TRUE" = c("a", "b"), "c"); w <- (names(y) <- c("p", "q", "r")[seq_along(y)]); list(y, z, w) },
                    list(list(TRUE), list(FALSE)))
})
