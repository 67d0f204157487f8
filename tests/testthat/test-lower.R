# Lowering: which calls the native code takes, which R evaluates whole,
# which names live in the call's environment, and what is folded.

# The lowering, without the calls as written that changed calls carry and
# the byte code compiled for calls R evaluates.
lowered <- function(f) {
  out <- kiln:::lower_function(f)
  out$body <- without_source(out$body)
  out
}

without_source <- function(x) {
  if (!is.call(x)) return(x)
  attr(x, "kiln.source") <- NULL
  attr(x, "kiln.code") <- NULL
  for (i in seq_along(x)) if (!kiln:::empty_at(x, i)) x[i] <- list(without_source(x[[i]]))
  x
}

test_that("calls are kept, handed to R, or folded as R's meaning of their names says", {
  kiln_lower_user_fn <<- function(v) v
  on.exit(rm(kiln_lower_user_fn, envir = globalenv()))
  cases <- list(
    # function                                              lowered body
    list(function(x) sqrt(x) + 1,                           "sqrt(x) + 1"),
    list(function(k) runif(3) * k,                          "runif(3) * k"),
    list(function(x) kiln_lower_user_fn(x),                 ".kiln_r(kiln_lower_user_fn(x))"),
    list(function(x) ceil(x),                               ".kiln_r(ceil(x))"),
    list(function(x) stats::median(x),                      ".kiln_r(stats::median(x))"),
    list(function(x, FUN) FUN(x),                           ".kiln_r(FUN(x))"),
    list(function(x, ...) sum(x, ...),                      ".kiln_r(sum(x, ...))"),
    list(function(x) missing(x),                            ".kiln_r(missing(x))"),
    list(function(x) tryCatch(log(x), error = identity),    ".kiln_r(tryCatch(log(x), error = identity))"),
    list(function(x) data.frame(x),                         ".kiln_r(data.frame(x))"),
    list(function(x) x * pi,                                'x * pi'),
    list(function(x) if (T) x,                              "if (TRUE) (x)"),
    list(function(x) { count <<- count + x; x },            "{ .kiln_r(count <<- count + x); (x) }"),
    list(function(x) x$a,                                   'x$"a"'),
    list(function(x) m[x, ],                                "m[x, ]"),
    list(function(x) { substr(x, 1, 1) <- "a"; x },         '{ .kiln_r(substr(x, 1, 1) <- "a"); (x) }'),
    list(function(x) { names(x)[2] <- "b"; x },             '{ names(x)[2] <- "b"; (x) }'),
    list(function(x) break,                                 ".kiln_r(break)"),
    list(function(x) { y <- x; 1; y; z },                   "{ y <- x; (y); (z) }"),
    list(function(x) { for (i in x) 1; 2 },                 "{ for (i in x) NULL; (2) }"),
    list(function(x) switch(x, a = , b = 1, 2),             "switch(x, a = , b = (1), (2))"),
    list(function() {},                                     "(NULL)"),
    list(function(x) return(),                              "return(NULL)")
  )
  for (case in cases) {
    want <- do.call(substitute, list(str2lang(case[[2]]), list(pi = pi)))
    expect_identical(lowered(case[[1]])$body, want, label = deparse1(case[[1]]))
  }
})

test_that("a base function or constant masked where the function lives is not the base one", {
  env <- new.env()
  env$sqrt <- function(x) -1
  env$pi <- 3
  env$`+` <- function(e1, e2) 0
  f <- function(x) sqrt(x) + pi
  environment(f) <- env
  expect_identical(lowered(f)$body, str2lang(".kiln_r(sqrt(x) + pi)"))
  g <- function(x) sqrt(x) * pi
  environment(g) <- env
  expect_identical(lowered(g)$body, str2lang(".kiln_r(sqrt(x)) * pi"))
})

test_that("names R code can see live in the call's environment", {
  cases <- list(
    # function                                                   env
    list(function(x) { s <- 0; for (i in x) s <- s + i; s },     character()),
    list(function(x) { k <- 2; sapply(x, function(v) v * k) },   c("x", "k")),
    list(function(x, n = length(x)) { x <- x[-1]; n },           "x"),
    list(function(x, k = m) { m <- 2; x * k },                   "m"),
    list(function(x) { y <- x; z <- get("y"); z },               c("x", "y", "z")),
    list(function(x, ...) { s <- length(list(...)); s + x },     character()),
    list(function(x) { y <- x; f(y) },                           c("x", "y")),
    # a call that may reach the frame puts every local there; base calls
    # that leave their caller's frame alone do not
    list(function(x) { y <- x * 2; print(y) },                   c("x", "y")),
    list(function(x) { y <- x; lapply(x, g); y },                c("x", "y")),
    list(function(x, k = g(x)) { y <- x; y + k },                c("x", "k", "y")),
    list(function(x) { y <- sqrt(x); cat(y); paste(y, 1) },      character()),
    list(function(x) { y <- x; count <<- count + 1; y },         character())
  )
  for (case in cases) expect_identical(lowered(case[[1]])$env, case[[2]], label = deparse1(case[[1]]))
  # typed code binds only the names R code names around calls that cannot
  # reach the frame
  expect_identical(lowered(function(x) { y <- x; z <- 1; f(y) })$seen, "y")
})

test_that("a break R would take out of a native loop is refused with advice", {
  err <- expect_error(lowered(function(x) for (i in x) tryCatch(if (i) break, error = identity)),
                      class = "kiln_refused")
  expect_match(conditionMessage(err), "kiln cannot compile `break`", fixed = TRUE)
  expect_match(conditionMessage(err), "Leave the loop outside that call", fixed = TRUE)
  # a loop of its own inside the call, or a literal's own loop, is fine
  expect_silent(lowered(function(x) tryCatch(for (i in x) break, error = identity)))
  expect_silent(lowered(function(x) for (i in x) sapply(x, function(v) repeat break)))
})

test_that("deep bodies are refused with an ordinary error, in linear time", {
  deep <- quote(x)
  for (k in 1:6000) deep <- call("(", deep)
  f <- function(x) NULL
  body(f) <- deep
  expect_error(lowered(f), "nested more than 5000 calls deep", class = "kiln_refused")
})

test_that("a call the lowering changed carries the call as written", {
  f <- function(x) if (kiln_no_such(x) > pi) 1
  body <- kiln:::lower_function(f)$body
  expect_identical(attr(body, "kiln.source"), body(f))
  expect_identical(attr(body[[2]], "kiln.source"), quote(kiln_no_such(x) > pi))
  expect_null(attr(kiln:::lower_function(function(x) x + 1)$body, "kiln.source"))
})

test_that("a replacement calls `f<-` whatever a local or formal named f holds", {
  cases <- list(
    # function                                                              lowered body
    list(function(f, levels) { levels(f) <- levels; f },                    "{ levels(f) <- levels; (f) }"),
    list(function(x, dim) { dim(x) <- dim; x },                             "{ dim(x) <- dim; (x) }"),
    list(function(x) { class <- "k"; class(x) <- class; x },                '{ class <- "k"; class(x) <- class; (x) }'),
    list(function(x, names) { names(x)[2] <- names; x },                    "{ .kiln_r(names(x)[2] <- names); (x) }"),
    list(function(x, v) { names <- 1; attr(x, "n")[names] <- v; x },        '{ names <- 1; attr(x, "n")[names] <- v; (x) }')
  )
  for (case in cases) expect_identical(lowered(case[[1]])$body, str2lang(case[[2]]), label = deparse1(case[[1]]))
  # a replacement function the body defines lives where R looks it up
  f <- function(x) { "attr.assign<-" <- function(x, value) x; attr.assign(x) <- 3; x }
  expect_true("attr.assign<-" %in% lowered(f)$env)
})

test_that("replacements through locals and formals of a replacement's name run as in R", {
  skip_without_runtime()
  local_cache()
  cases <- list(
    list(function(f, levels) { levels(f) <- levels; f },                    list(factor(c("a", "b")), c("x", "y"))),
    list(function(x, dim) { dim(x) <- dim; x },                             list(1:4, c(2L, 2L))),
    list(function(x) { class <- "k"; class(x) <- class; x },                list(1)),
    list(function(x, names) { names(x) <- names; x },                       list(1:2, c("p", "q"))),
    list(function(x, names) { names(x)[2] <- names; x },                    list(c(a = 1, b = 2), "z")),
    list(function(x, i, v) { levels <- 1; levels(x)[[i]] <- v; x },         list(factor(c("a", "b")), 2, "q")),
    list(function(x) { levels <- function(x) "mine"; levels(x)[1] <- "z"; list(x, levels(x)) },
         list(factor(c("a", "b")))),
    list(function(x) {
      "attr.assign<-" <- function(x, value) { attr(x, "a") <- value; x }
      attr.assign(x) <- 3
      x
    }, list(1)),
    list(function(x) {
      "attr.assign<-" <- function(x, value) { attr(x, "a") <- value; x }
      for (i in 1:3) attr.assign(x) <- i
      x
    }, list(1)),
    list(function(x, dim) { dim(x) <- dim; dim(x)[1] }, list(1:6, 2:3))
  )
  for (case in cases) expect_same_observed(case[[1]], list(case[[2]]))
})
