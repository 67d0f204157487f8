# The differential table: each R function is compiled once, and for every
# input the compiled function must give a value identical() to R's, with the
# same warnings (or the same error).

skip_without_runtime()

# Globals the bodies read (the native code resolves them in R's global
# environment at translation), and the math rows that R names differently.
differential_globals <- list(
  kiln_k     = 3,
  kiln_kv    = c(1.5, -2, NA),
  kiln_kl    = list(a = 1L, b = "two", c = c(3, 4)),
  kiln_kc    = structure(c(a = 1, b = 2), class = "kiln_money"),
  kiln_kf    = factor(c("lo", "hi", "lo")),
  ceil       = ceiling,
  lgammafn   = lgamma,
  gammafn    = gamma
)
for (name in names(differential_globals)) assign(name, differential_globals[[name]], envir = globalenv())
withr_undo <- function() rm(list = names(differential_globals), envir = globalenv())

num <- list(list(0), list(2.5), list(-3), list(c(1, NA, NaN, Inf, -Inf)), list(numeric()))
int <- list(list(0L), list(7L), list(-3L), list(c(1L, NA, .Machine$integer.max)), list(integer()))
lgl <- list(list(TRUE), list(FALSE), list(c(TRUE, NA, FALSE)), list(logical()))
pairs <- function(xs, ys) unlist(lapply(xs, function(x) lapply(ys, function(y) c(x, y))), recursive = FALSE)
mixed <- c(num[1:4], int[1:4], lgl[1:3])
binary_inputs <- c(pairs(mixed, mixed[c(2, 5, 9)]),
                   list(list(1:4, c(10, 20)), list(1:3, 1:2), list(c(a = 1, b = 2), 3),
                        list(matrix(1:4, 2), 2L), list("a", 1), list(NULL, 1)))
unary_inputs <- c(mixed, list(list("a"), list(c(a = 1L)), list(matrix(c(1.5, 2), 1))))
math_inputs <- list(list(c(-2.5, -1, 0, 0.5, 1, 3.7)), list(c(NA, NaN, Inf, -Inf)), list(c(2L, NA, -7L)),
                    list(c(a = 0.25)), list(TRUE), list(numeric()), list("a"))

test_that("every arithmetic operator on every basic type, with NA, Inf, overflow and recycling", {
  expect_same_as_r(function(x, y) x + y, binary_inputs)
  expect_same_as_r(function(x, y) x - y, binary_inputs)
  expect_same_as_r(function(x, y) x * y, binary_inputs)
  expect_same_as_r(function(x, y) x / y, binary_inputs)
  expect_same_as_r(function(x, y) x ^ y, binary_inputs)
  expect_same_as_r(function(x, y) x %% y, binary_inputs)
  expect_same_as_r(function(x) -x, unary_inputs)
  expect_same_as_r(function(x) +x, unary_inputs)
  expect_same_as_r(function(x) x * 2L + 1L, c(int, list(list(.Machine$integer.max), list(-.Machine$integer.max))))
  expect_same_as_r(function(x) x - 1L, list(list(-.Machine$integer.max), list(c(1L, NA))))
  expect_same_as_r(function(x) x^2L, list(list(46341L), list(-3L), list(c(0L, NA))))
  expect_same_as_r(function(x) x %% 0L + x %% -2L, list(list(5L), list(c(-5L, NA, 0L))))
  expect_same_as_r(function(x, y) x %/% y, binary_inputs[1:12])
})

test_that("every math row, on doubles, integers, NA, Inf, names and non-numbers", {
  expect_same_as_r(function(x) floor(x), math_inputs)
  expect_same_as_r(function(x) ceil(x), math_inputs)
  expect_same_as_r(function(x) sqrt(x), math_inputs)
  expect_same_as_r(function(x) sign(x), math_inputs)
  expect_same_as_r(function(x) trunc(x), math_inputs)
  expect_same_as_r(function(x) exp(x), math_inputs)
  expect_same_as_r(function(x) expm1(x), math_inputs)
  expect_same_as_r(function(x) log1p(x), math_inputs)
  expect_same_as_r(function(x) cos(x), math_inputs)
  expect_same_as_r(function(x) sin(x), math_inputs)
  expect_same_as_r(function(x) tan(x), math_inputs)
  expect_same_as_r(function(x) acos(x), math_inputs)
  expect_same_as_r(function(x) asin(x), math_inputs)
  expect_same_as_r(function(x) cosh(x), math_inputs)
  expect_same_as_r(function(x) sinh(x), math_inputs)
  expect_same_as_r(function(x) tanh(x), math_inputs)
  expect_same_as_r(function(x) acosh(x), math_inputs)
  expect_same_as_r(function(x) asinh(x), math_inputs)
  expect_same_as_r(function(x) atanh(x), math_inputs)
  expect_same_as_r(function(x) lgammafn(x), math_inputs)
  expect_same_as_r(function(x) gammafn(x), math_inputs)
  expect_same_as_r(function(x) digamma(x), math_inputs)
  expect_same_as_r(function(x) trigamma(x), math_inputs)
  expect_same_as_r(function(x) sqrt(x * x + 1) - exp(-x), math_inputs)
})

test_that("attributes and classes carry through arithmetic as in R", {
  expect_same_as_r(function(x, y) x * y + 1,
                   list(list(matrix(1:6, 2), 2), list(c(a = 1, b = 2), c(c = 3, d = 4)),
                        list(structure(1:2, class = "kiln_thing"), 1L), list(factor("a"), 1),
                        list(as.Date("2024-01-01"), 1), list(ts(1:3), 2)))
  expect_same_as_r(function(x) x + kiln_kc, list(list(1), list(c(10, 20))))
})

test_that("for loops over every kind of sequence", {
  loop_sum <- function(x) { s <- 0; for (v in x) s <- s + v; s }
  expect_same_as_r(loop_sum, list(list(1:10), list(c(0.5, NA, 2)), list(c(TRUE, FALSE, TRUE)),
                                  list(integer()), list(NULL), list(list(1, 2L, TRUE)), list(as.pairlist(list(1, 2)))))
  expect_same_as_r(function(x) { out <- character(); for (v in x) out <- c(out, v); out },
                   list(list(c("a", "b")), list(factor(c("lo", "hi", "lo"))), list(character())))
  expect_same_as_r(function(n) { s <- 0L; for (i in seq_len(n)) s <- s + i; s }, list(list(0L), list(5L), list(100L)))
  expect_same_as_r(function(x) { s <- 0; for (i in seq_along(x)) s <- s + x[i] * i; s }, list(list(c(2, 4, 8)), list(numeric())))
  expect_same_as_r(function(n) { s <- 0; for (i in 1:n) s <- s + i; s }, list(list(1), list(10), list(0), list(-2)))
  expect_same_as_r(function(x) { for (v in x) s <- v; v }, list(list(1:3), list(c("p", "q"))))
  expect_same_as_r(function(x) { for (v in x) 1; v }, list(list(integer()), list(4:5)))
  expect_same_as_r(function(n) { s <- 0; for (i in 1:n) for (j in 1:i) s <- s + i * j; s }, list(list(1L), list(6L)))
  expect_same_as_r(function(x) { for (i in x) print(i) }, list(list(1:2)))
  expect_same_as_r(function(x) { n <- 0L; for (i in x) { n <- n + 1L; x <- 1 }; c(n, x) }, list(list(1:4)))
  expect_same_as_r(function() { s <- 0; for (i in 1:3) s <- s + i; s }, list(list()))
  expect_same_as_r(function(x) for (v in x) v, list(list(1:3), list(environment())))
})

test_that("locals and globals of every kind", {
  expect_same_as_r(function(x) { y <- x * 2; z <- y + 1; y <- z / 2; c(y, z) }, list(list(1), list(1:3)))
  expect_same_as_r(function(x) x * kiln_k, list(list(2), list(2L), list(NA)))
  expect_same_as_r(function(x) x + kiln_kv, list(list(1), list(1:3), list(1:2)))
  expect_same_as_r(function(x) kiln_kl[[x]], list(list("a"), list(2L), list("c"), list("zz")))
  expect_same_as_r(function(x) kiln_kl$b, list(list(0)))
  expect_same_as_r(function(x) as.integer(kiln_kf) + x, list(list(1L)))
  expect_same_as_r(function(x) kiln_kc * x, list(list(2)))
  expect_same_as_r(function(x) { pi2 <- pi * 2; x / pi2 }, list(list(1), list(c(0, 2 * pi))))
  expect_same_as_r(function(x) { LETTERS[x] }, list(list(1:3), list(27L)))
})

test_that("folded calls give the values R computes", {
  expect_same_as_r(function(x) x + 2 * 3, list(list(1), list(1L)))
  expect_same_as_r(function(x) x + sum(1:10), list(list(0L), list(0.5)))
  expect_same_as_r(function(x) { k <- sqrt(16); x * k }, list(list(2)))
  expect_same_as_r(function() c(1, 2) * 3 + (1:2)^2, list(list()))
  expect_same_as_r(function(x) { v <- rev(1:5); x[v] }, list(list(letters[1:5])))
  expect_same_as_r(function() paste("a", "b", sep = "-"), list(list()))
  expect_same_as_r(function(x) x + c(a = 1), list(list(1)))
})

test_that("calls through R, with and without names", {
  expect_same_as_r(function(x) paste(x, "a", sep = "-"), list(list(1:2), list("z")))
  expect_same_as_r(function(x, n) seq(1, n, by = x), list(list(2, 9), list(0.5, 2), list(-1, 3)))
  expect_same_as_r(function(x) round(x / 3, digits = 2), list(list(c(1, 2, 10))))
  expect_same_as_r(function(x) max(x, na.rm = TRUE) - min(x), list(list(c(3, NA, 1)), list(c(2L, 9L)), list(numeric())))
  expect_same_as_r(function(x) rep(x, times = 2, each = 2), list(list(1:2), list("a")))
  expect_same_as_r(function(x) as.integer(x) + length(x), list(list("3"), list(c("1", "x"))))
  expect_same_as_r(function(x) sum(x) / length(x), list(list(1:4), list(c(1, NA))))
  expect_same_as_r(function(x) nchar(toupper(x)), list(list(c("ab", NA, "xyz"))))
  expect_same_as_r(function(x) stop("bad input: ", x), list(list(1)))
  expect_same_as_r(function(x) { warning(x); x + 1 }, list(list("careful")))
  expect_same_as_r(function(x) log(x, base = 2) + log(-x), list(list(8)))
  expect_same_as_r(function(x) list(a = x, b = NULL, x), list(list(1L)))
})

test_that("comparisons, logic and subsetting", {
  expect_same_as_r(function(x, y) c(x == y, x != y, x < y, x > y, x <= y, x >= y),
                   list(list(1, 2), list(2L, 2), list(NA, 1), list("a", "b"), list(c(1, 5), 3)))
  expect_same_as_r(function(x, y) (x & y) | !x, pairs(lgl[1:3], lgl[1:3]))
  expect_same_as_r(function(x, i) x[i] + x[[1]], list(list(c(10, 20, 30), 2), list(c(a = 1L, b = 2L), "b"),
                                                  list(1:3, 5L), list(1:3, -1L), list(1:3, c(TRUE, FALSE))))
  expect_same_as_r(function(x) x$a, list(list(list(a = 1, b = 2)), list(list(abc = 3)), list(list())))
  expect_same_as_r(function(x, i) x[[i]], list(list(list(1, "b"), 2), list(1:3, 4L)))
})

test_that("replacement assignments do what R's do", {
  expect_same_as_r(function(x) { x[2] <- 5; x }, list(list(1:3), list(c(a = 1, b = 2)), list(list(1, 2)), list(NULL)))
  expect_same_as_r(function(x) { x[[1]] <- "z"; x }, list(list(list(1, 2)), list(1:2)))
  expect_same_as_r(function(x) { names(x) <- c("p", "q"); x }, list(list(1:2), list(list(1, 2))))
  expect_same_as_r(function(x) { names(x)[2] <- "b"; x }, list(list(c(a = 1, z = 2))))
  expect_same_as_r(function(x) { x$a <- 10; x$b <- NULL; x }, list(list(list(a = 1, b = 2)), list(list())))
  expect_same_as_r(function(x) { attr(x, "unit") <- "cm"; dim(x) <- c(2L, 2L); x }, list(list(1:4), list(1:3)))
  expect_same_as_r(function(n) { v <- numeric(n); for (i in seq_len(n)) v[i] <- i^2; v }, list(list(0L), list(5L)))
  expect_same_as_r(function(x) { y <- x; y[1] <- 0; c(x, y) }, list(list(c(1, 2))))
})

test_that("constants of every shape reach C unchanged", {
  expect_same_as_r(function(x) paste(x, "quote\" back\\ nl\n tab\t", "\u00e9t\u00e9", strrep("long", 40)), list(list("a")))
  expect_same_as_r(function(x) c(x, -0, 1e308, 5e-324, 0.1 + 0.2, 1/3, 123456789012, NA_real_), list(list(1)))
  expect_same_as_r(function(x) c(x, 2147483647L, -2147483647L, NA_integer_, NA, TRUE), list(list(0L)))
  expect_same_as_r(function(x) 1 / (x * -0), list(list(1), list(-1)))
})

test_that("calls with constant arguments keep their effects at run time", {
  expect_same_as_r(function(x) { warning("careful"); x + 1 }, list(list(1)))
  expect_same_as_r(function(x) log(x, base = 2) + log(-1), list(list(8)))
  expect_same_as_r(function(x) { as.integer("a"); sqrt(-1); x }, list(list(8)))
})

test_that("the function's value: a bare name, return(), a trailing loop", {
  expect_same_as_r(function(x) { y <- x + 1; return(y * 2) }, list(list(1), list(1:2)))
  expect_same_as_r(function(x) { x; 1L }, list(list(1)))
  expect_same_as_r(function(x) { y <- x; for (i in 1:2) y <- y + i }, list(list(1)))
  expect_same_as_r(function(x) { y <- 2 }, list(list(1)))
  expect_same_as_r(function(x) {}, list(list(1)))
})

withr_undo()
