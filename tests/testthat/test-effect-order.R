# The generic code evaluates a call's operands in R's order, left to right:
# random draws, calls of R code that print, promises of formals forced at
# their first use, names that are not found and errors all happen as in R.
# Each body runs without a loop (so no typed version is made) and is
# compared whole with R: value, output, conditions, random stream.

skip_without_runtime()

# Pairs of operands that act: draws, output, promises (x and y are given as
# p(10) and p(20)), a name no one binds, errors.
acting_pairs <- list(c("runif(1)", "rnorm(1)"), c("p(1)", "p(2)"), c("x", "y"),
                     c('stop("a")', 'stop("b")'), c("nope", "p(1)"), c("p(1)", "x"),
                     c("x", "runif(1)"), c("q(3)", 'stop("b")'))
promised <- list(list(quote(p(10)), quote(p(20)), 1:5))

test_that("operands of arithmetic, comparison and logic run left to right", {
  forms <- c("A + B", "A - B", "A * B", "A / B", "A ^ B", "A %% B", "A %/% B", "-A + B",
             "A == B", "A < B", "A >= B", "A & B", "A | B",
             "{ s <- 1; s + A * B }", "A - 2 * B", "sqrt(A) + exp(B)")
  expect_bodies_same(fill_forms(forms, acting_pairs), promised, tier = "generic")
})

test_that("arguments of calls with several operands run left to right", {
  forms <- c("c(A, B, 1)", "max(A, B)", "sum(A, B)", "atan2(A, B)", "round(A, B)",
             "list(A, B)[[2]]")
  expect_bodies_same(fill_forms(forms, acting_pairs), promised, tier = "generic")
})

test_that("named arguments of a closure run in the order it forces them", {
  # rnorm and rep_len force their formals in order, whatever the order written.
  forms <- c("rnorm(1, sd = A, mean = B)", "rnorm(sd = A, n = 1, B)", "rep_len(length.out = A, B)",
             "rnorm(1, mean = A, sd = B)")
  expect_bodies_same(fill_forms(forms, acting_pairs[c(2, 3, 6)]), promised, tier = "generic")
})

test_that("an index form evaluates its object, then its indices in order", {
  forms <- c("z[A]", "m[A, B]", "{ w <- matrix(0L, 30, 30); w[A, B] <- 1L; w }", "z[A][B]")
  expect_bodies_same(fill_forms(forms, acting_pairs[-5]), promised, tier = "generic")
  # The object itself a promise, or a name of no binding.
  expect_bodies_same(c("x[p(2)]", "x[[p(2)]]", "m[x, p(2)]", "nope[p(1)]", "x[y, p(1)]"),
                     list(list(quote(p(1:3)), quote(p(2)), 0)), tier = "generic")
})

test_that("an element assignment evaluates its value, then its object, then its indices", {
  forms <- c("{ w <- 1:5; w[A] <- B; w }", "{ v <- 1:5; v[1] <- A * 10 + B; v }",
             "{ w <- as.list(1:30); names(w)[A] <- B; w }")
  expect_bodies_same(fill_forms(forms, acting_pairs[-5]), promised, tier = "generic")
  expect_bodies_same(c("{ x[p(2)] <- p(5); x }", "{ x[[p(2)]] <- y; x }",
                       "{ x[y, p(1)] <- 0; x }", "{ names(x)[p(2)] <- y; x }"),
                     list(list(quote(p(matrix(1:4, 2))), quote(p(1)), 0)), tier = "generic")
})

test_that("&&, ||, if and switch stay lazy", {
  forms <- c("A && B", "A || B", "if (A > 0) B else 0", "switch(1, A, B)")
  expect_bodies_same(fill_forms(forms, acting_pairs[c(2, 3, 6)]), promised, tier = "generic")
})

test_that("loops of the generic code keep the order in every pass", {
  # A list argument keeps the typed tier away.
  loops <- c("{ s <- 0; for (k in 1:2) s <- s + runif(1) * rnorm(1); s }",
             "{ s <- 0; for (k in 1:2) s <- s + p(k) - p(-k); s }",
             "{ w <- z; for (k in 1:2) w[[p(k)]] <- p(k * 10); w }",
             "{ s <- 0; for (k in 1:2) s <- x - s * y; s }")
  expect_bodies_same(loops, list(list(quote(p(10)), quote(p(20)), list(1, 2, 3))),
                     tier = "generic")
})
