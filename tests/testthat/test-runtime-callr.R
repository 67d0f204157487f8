# Calls through R: the site table, argument values passed once (never
# evaluated again), tags kept, R's own errors, warnings and output.

callr_unit <- local({
  unit <- NULL
  function() {
    if (is.null(unit)) unit <<- runtime_unit(c(
      "SEXP call0(void) { return RC__callr(0); }",
      "SEXP call1(SEXP site, SEXP x) { return RC__callr(Rf_asInteger(site), x); }",
      "SEXP call2(SEXP site, SEXP x, SEXP y) { return RC__callr(Rf_asInteger(site), x, y); }",
      "SEXP call16(SEXP x) { return RC__callr(1, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x); }",
      "SEXP column(SEXP m, SEXP j) { return RC__callr(5, m, R_MissingArg, j); }",
      "SEXP call3(SEXP site, SEXP x, SEXP i, SEXP v) { return RC__callr(Rf_asInteger(site), x, i, v); }"),
      c(call0 = 0, call1 = 2, call2 = 3, call16 = 1, column = 2, call3 = 4),
      sites = list(
        list(fun = as.name("rc_test_zero"), tags = NULL),  # 0
        list(fun = as.name("sum"), tags = NULL),           # 1
        list(fun = as.name("identity"), tags = NULL),      # 2
        list(fun = as.name("c"), tags = c("a", "")),       # 3
        list(fun = as.name("rc_test_g"), tags = c("", "b")), # 4
        list(fun = as.name("["), tags = NULL),             # 5
        list(fun = as.name("print"), tags = NULL),         # 6
        list(fun = as.name("stop"), tags = NULL),          # 7
        list(fun = as.name("warning"), tags = NULL),       # 8
        list(fun = as.name("substitute"), tags = NULL),    # 9
        list(fun = as.name("[<-"), tags = c("", "", "value")),  # 10: x[i] <- v
        list(fun = as.name("[[<-"), tags = c("", "", "value")), # 11: x[[i]] <- v
        list(fun = as.name("[<-"), tags = NULL)))          # 12
    unit
  }
})

test_that("a site calls the function of its name with the values, tags kept", {
  u <- callr_unit()
  expect_clean_build(u)
  assign("rc_test_zero", function() 42, envir = globalenv())
  assign("rc_test_g", function(a, b = 2, c = 3) a * 10 + b + c, envir = globalenv())
  assign("print.rc_test_class", function(x, ...) cat("<rc_test_class>\n"), envir = globalenv())
  on.exit(rm(rc_test_zero, rc_test_g, print.rc_test_class, envir = globalenv()))
  expect_identical(u$call0(), 42)
  expect_identical(u$call16(2L), 32L)
  expect_identical(u$call2(3L, 1, 2), c(a = 1, 2))
  expect_identical(u$call2(4L, 1, 5), 18)
  m <- matrix(1:6, 2)
  expect_identical(u$column(m, 2L), m[, 2])
  expect_output(u$call1(6L, structure(1, class = "rc_test_class")), "<rc_test_class>")
  expect_output(u$call1(6L, 1:3), "[1] 1 2 3", fixed = TRUE)
})

test_that("values that R would evaluate are passed as they are", {
  u <- callr_unit()
  for (v in list(quote(x_rc_unbound), quote(f(y_rc_unbound)), quote(a + b), expression(1 + 2)))
    expect_identical(u$call1(2L, v), v)
  expect_identical(u$call2(3L, quote(s), 1), list(a = quote(s), 1))
})

test_that("errors and warnings raised in R reach the caller, the stack stays balanced", {
  u <- callr_unit()
  before <- u$top()
  expect_error(u$call1(7L, "site failed"), "site failed")
  expect_warning(u$call1(8L, "site warned"), "site warned")
  expect_error(u$call1(1L, "a"), "invalid 'type' (character) of argument", fixed = TRUE)
  after <- u$top()
  expect_identical(after, before)
})

test_that("replacement sites x[i] <- v and x[[i]] <- v are R's, and leave x as it was", {
  u <- callr_unit()
  xs <- list(ints = 1:4, dbls = c(1.5, NA, 3), lgls = c(TRUE, NA), chr = c("a", "b"), list = list(1, "a"),
             named = c(a = 1, b = 2), matrix = matrix(1:4, 2), factor = factor(c("u", "v")), null = NULL,
             compact = 1:10)
  is <- list(one = 1L, two = 2, frac = 1.9, far = 5L, zero = 0L, na = NA_integer_, name = "a", neg = -1L)
  vs <- list(int = 7L, dbl = 2.5, lgl = NA, chr = "z", null = NULL, two = c(1, 2), list = list(9),
             named = c(k = 3), nachr = NA_character_, fac = factor("v"))
  grid <- expand.grid(x = names(xs), i = names(is), v = names(vs), site = c(10L, 11L, 12L),
                      stringsAsFactors = FALSE)
  fun <- c(`10` = "[<-", `11` = "[[<-", `12` = "[<-")
  labels <- sprintf("%s(%s, %s, %s)", fun[as.character(grid$site)], grid$x, grid$i, grid$v)
  got <- ref <- vector("list", nrow(grid))
  unchanged <- logical(nrow(grid))
  for (k in seq_len(nrow(grid))) {
    x <- xs[[grid$x[k]]]
    before <- x
    got[[k]] <- outcome(u$call3(grid$site[k], x, is[[grid$i[k]]], vs[[grid$v[k]]]))
    unchanged[k] <- identical(x, before)
    args <- list(x, is[[grid$i[k]]], vs[[grid$v[k]]])
    if (grid$site[k] != 12L) names(args) <- c("", "", "value") # site 12 passes no tags
    ref[[k]] <- outcome(do.call(fun[[as.character(grid$site[k])]], args))
  }
  expect_identical(differing(labels, got, ref), character())
  expect_identical(labels[!unchanged], character())
})
