# R's meaning of names and effects: every call runs when its statement
# runs, names are read when the function runs, calls through R see
# promises. Each case compares everything observable with R, identical().

skip_without_runtime()

test_that("effects run every time: random draws, the clock, printing, conditions", {
  expect_same_observed(function(k) { u <- runif(3); u * k }, list(list(2), list(3)),
                       setup = function() set.seed(42))
  g <- kiln::compile(function() runif(2))
  expect_false(identical(g(), g()))
  g <- kiln::compile(function() Sys.time())
  expect_false(identical(g(), { Sys.sleep(0.01); g() }))
  g <- kiln::compile(function() new.env())
  expect_false(identical(g(), g()))
  expect_same_observed(function(x) { cat("hi\n"); message("done"); warning("big x"); x }, list(list(1)))
  expect_same_observed(function(x) { print(x); invisible(x) }, list(list(1:3)))
  expect_same_observed(function(x) { stop("no negative input"); x }, list(list(1)))
  expect_same_observed(function(x) { x <- x + 1; sqrt(-x) }, list(list(1)))
})

test_that("options, environment variables and active bindings are read when the code runs", {
  g <- kiln::compile(function() getOption("kiln.test.opt"))
  withr::with_options(list(kiln.test.opt = 1), expect_identical(g(), 1))
  withr::with_options(list(kiln.test.opt = 2), expect_identical(g(), 2))
  g <- kiln::compile(function() Sys.getenv("KILN_TEST_VAR"))
  withr::with_envvar(c(KILN_TEST_VAR = "a"), expect_identical(g(), "a"))
  withr::with_envvar(c(KILN_TEST_VAR = "b"), expect_identical(g(), "b"))
  env <- new.env()
  count <- 0
  makeActiveBinding("ticks", function() count <<- count + 1, env)
  f <- function() ticks + ticks
  environment(f) <- env
  g <- kiln::compile(f)
  expect_identical(g(), 3)
  expect_identical(g(), 7)
})

test_that("globals and closure variables changed after compile() are seen", {
  env <- new.env()
  env$a <- 10
  f <- function(x) x + a
  environment(f) <- env
  g <- kiln::compile(f)
  expect_identical(g(0), 10)
  env$a <- 20
  expect_identical(g(0), 20)
  make_scaler <- function(k) function(x) x * k
  three <- kiln::compile(make_scaler(3))
  five <- kiln::compile(make_scaler(5))
  expect_identical(c(three(2), five(2)), c(6, 10))
  counter <- local({ n <- 0; function() { n <<- n + 1; n } })
  tick <- kiln::compile(counter)
  expect_identical(c(tick(), tick(), counter()), c(1, 2, 3))
})

test_that("function literals, calls of formals and locals, pkg::f", {
  expect_same_observed(function(x) sapply(x, function(v) v * v), list(list(1:4)))
  expect_same_observed(function(x) { sq <- function(v) v * v; sq(x) + 1 }, list(list(3)))
  expect_same_observed(function(x, k) { k <- k * 2; vapply(x, function(v) v + k, 0) }, list(list(1:3, 1)))
  expect_same_observed(function(x, FUN) { out <- numeric(length(x)); for (i in seq_along(x)) out[i] <- FUN(x[i]); out },
                       list(list(c(1, 4, 9), sqrt), list(c(1, 4), function(v) -v)))
  expect_same_observed(function(x) stats::median(x) + base::sum(x), list(list(c(3, 1, 2))))
})

test_that("dots, missing() and lazy defaults", {
  expect_same_observed(function(x, ...) { s <- x; for (v in list(...)) s <- s + v; s },
                       list(list(1), list(1, 2, 3)))
  expect_same_observed(function(...) ..1 * nargs(), list(list(4, 5)))
  expect_same_observed(function(x, ...) paste(x, ...), list(list("a", "b", sep = "-")))
  expect_same_observed(function(x, y) if (missing(y)) x else x + y, list(list(1), list(1, 2)))
  expect_same_observed(function(x, n = length(x)) { x <- x[-1]; n }, list(list(1:5)))
  expect_same_observed(function(x, k = m * 2) { m <- 3; x * k }, list(list(2), list(2, 1)))
  expect_same_observed(function(x, y = stop("y was needed")) x, list(list(1)))
})

test_that("a statement that only reads a formal forces its promise", {
  # The promise's effect (here, a message) happens where R forces it.
  loud <- quote({ message("forced"); 2 })
  for (f in list(function(x) { x; 1 }, function(x) { (x); 1 }, function(x) { invisible(x); 1 }))
    expect_same_observed(f, list(list(loud), list(quote(stop("boom")))))
  expect_same_observed(function(x, y) { y; x + y },
                       list(list(quote({ message("x"); 1 }), quote({ message("y"); 2 }))))
})

test_that("a name as the function's value shows as the promise it forces left it", {
  shown <- quote(invisible(NA))
  cases <- list(
    function(x) x,
    function(x) (x),
    function(x, y) { y <- 1; x },
    function(x) { x; x },
    function(x, k) if (k) x else 2,
    function(x, k) { if (k) return(x); 0 },
    function(x) { v <- x; v },
    function(x) withVisible(x),
    function(x, ...) { list(...); x }
  )
  for (f in cases) expect_same_observed(f, list(list(shown, TRUE), list(quote(2), TRUE), list(quote(y <- 3), FALSE)))
  expect_same_observed(kiln::compile(base::withCallingHandlers), list(list(shown), list(quote(1))),
                       label = "withCallingHandlers")
  # A formal a promise names R reads in the frame: the visibility R leaves.
  expect_same_observed(function(x) { get("x"); x }, list(list(shown)))
})

test_that("output a body's callee writes into a local by name (textConnection) is the local's", {
  expect_same_observed(utils::capture.output, list(list(quote(print(1))), list(quote(1), quote(invisible(2))),
                                                   list(quote(cat("a\nb\n")))))
  expect_same_observed(function() {
    rval <- NULL
    con <- textConnection("rval", "w", local = TRUE)
    writeLines(c("p", "q"), con)
    close(con)
    rval
  }, list(list()))
})

test_that("calls through R see the expressions of their arguments", {
  expect_same_observed(function(x) { y <- x * 2; data.frame(x, y) }, list(list(1:2)))
  expect_same_observed(function(x) { y <- x; cbind(x, y) }, list(list(1:2)))
  expect_same_observed(function(x) table(x), list(list(c("a", "b", "a"))))
  expect_same_observed(function(x) stopifnot(x > 0), list(list(1), list(-1)))
  safely <- function(e) tryCatch(e, error = function(c) NA)
  quietly <- function(e) suppressWarnings(e)
  env <- new.env()
  env$safely <- safely
  env$quietly <- quietly
  f <- function(x) c(safely(log(x)), quietly(sqrt(-1)))
  environment(f) <- env
  expect_same_observed(f, list(list("a"), list(1)))
  lazy <- function(a, b) a
  env$lazy <- lazy
  f <- function(x) lazy(x, stop("never evaluated"))
  environment(f) <- env
  expect_same_observed(f, list(list(1)))
  expect_same_observed(function(...) c(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, ...),
                       list(list(18)))
})

test_that(".Internal bodies reach R's internal functions", {
  for (fn in list(base::typeof, base::logical, base::raw, base::nchar)) {
    g <- kiln::compile(fn)
    expect_identical(g(2L), fn(2L))
  }
})

test_that("a user's definition that masks a base function or constant is what runs", {
  env <- new.env()
  masks <- list(sqrt = function(x) -1, length = function(x) 99L, `+` = function(e1, e2) "plus",
                `[` = function(x, i) "index", `==` = function(e1, e2) "eq", seq_len = function(n) 5:6,
                `:` = function(a, b) "colon", exp = function(x) "exp", T = "tee", pi = 3)
  for (n in names(masks)) assign(n, masks[[n]], envir = env)
  f <- function(x) list(sqrt(x), length(x), x + 1, x[1], x == 1, seq_len(2), 1:2, exp(1), T, pi)
  environment(f) <- env
  expect_same_observed(f, list(list(4)))
})

test_that("a name R does not bind is R's error when the call runs", {
  for (f in list(function(x) ceil(x), function(x) gammafn(x), function(x) lgammafn(x))) {
    expect_same_observed(f, list(list(1.5)))
  }
  expect_same_observed(function(x) { if (x > 0) return(x); kiln_no_such_fn(x) }, list(list(1), list(-1)))
})

test_that("errors and warnings carry the call R shows", {
  expect_same_observed(function(n) { if (n < 0) stop("negative n"); sqrt(n) }, list(list(-1), list(4)))
  expect_same_observed(function(x) { y <- sqrt(x); y }, list(list(-1)))
  expect_same_observed(function(x) x + 1L, list(list(.Machine$integer.max)))
  expect_same_observed(function(x) { warning("careful"); x }, list(list(1)))
})
