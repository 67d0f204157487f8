# Realistic loop functions (running maxima, bisection, sieves, sorting,
# dynamic programming, numerical methods, state machines) compiled and
# compared with R on small inputs.

skip_without_runtime()

loop_corpus <- list(
  running_max = list(function(x) { m <- x[1]; for (i in seq_along(x)) if (x[i] > m) m <- x[i]; m }, list(list(c(3, 1, 4, 1, 5, 9, 2, 6)))),
  bisection = list(function(lo, hi, tol) { while (hi - lo > tol) { mid <- (lo + hi) / 2; if (mid^3 - 2 > 0) hi <- mid else lo <- mid }; (lo + hi) / 2 }, list(list(0, 2, 1e-10))),
  sieve = list(function(n) { is_p <- rep(TRUE, n); is_p[1] <- FALSE; for (i in 2:floor(sqrt(n))) if (is_p[i]) { j <- i * i; while (j <= n) { is_p[j] <- FALSE; j <- j + i } }; which(is_p) }, list(list(100), list(1000L))),
  bubble = list(function(x) { n <- length(x); repeat { swapped <- FALSE; for (i in seq_len(n - 1)) { if (x[i] > x[i + 1]) { t <- x[i]; x[i] <- x[i + 1]; x[i + 1] <- t; swapped <- TRUE } }; if (!swapped) break }; x }, list(list(c(5, 3, 8, 1, 9, 2)), list(c(2L, 1L)))),
  insertion = list(function(x) { n <- length(x); if (n < 2) return(x); for (i in 2:n) { key <- x[i]; j <- i - 1; while (j >= 1 && x[j] > key) { x[j + 1] <- x[j]; j <- j - 1 }; x[j + 1] <- key }; x }, list(list(c(5, 3, 8, 1, 9, 2)), list(1), list(c(3L, 1L, 2L)))),
  fib = list(function(n) { f <- numeric(n); f[1] <- 1; f[2] <- 1; for (i in 3:n) f[i] <- f[i - 1] + f[i - 2]; f }, list(list(20))),
  edit_distance = list(function(a, b) { m <- nchar(a); n <- nchar(b); d <- matrix(0L, m + 1, n + 1); for (i in 0:m) d[i + 1, 1] <- i; for (j in 0:n) d[1, j + 1] <- j; for (i in seq_len(m)) for (j in seq_len(n)) { cost <- if (substr(a, i, i) == substr(b, j, j)) 0L else 1L; d[i + 1, j + 1] <- min(d[i, j + 1] + 1L, d[i + 1, j] + 1L, d[i, j] + cost) }; d[m + 1, n + 1] }, list(list("kitten", "sitting"), list("", "abc"))),
  gcd = list(function(a, b) { while (b != 0) { t <- b; b <- a %% b; a <- t }; a }, list(list(48, 18), list(17L, 5L))),
  collatz = list(function(n) { steps <- 0L; while (n != 1) { if (n %% 2 == 0) n <- n / 2 else n <- 3 * n + 1; steps <- steps + 1L }; steps }, list(list(27), list(1))),
  na_skip_sum = list(function(x) { s <- 0; for (v in x) { if (is.na(v)) next; s <- s + v }; s }, list(list(c(1, NA, 3)))),
  row_sums = list(function(m) { r <- numeric(nrow(m)); for (i in seq_len(nrow(m))) r[i] <- sum(m[i, ]); r }, list(list(matrix(1:6, 2)))),
  count_char = list(function(s) { n <- 0L; for (ch in strsplit(s, "")[[1]]) if (ch == "a") n <- n + 1L; n }, list(list("banana"), list(""))),
  is_prime = list(function(n) { if (n < 2) return(FALSE); if (n < 4) return(TRUE); if (n %% 2 == 0) return(FALSE); i <- 3; while (i * i <= n) { if (n %% i == 0) return(FALSE); i <- i + 2 }; TRUE }, list(list(1), list(97), list(91), list(2))),
  bsearch = list(function(x, key) { lo <- 1L; hi <- length(x); while (lo <= hi) { mid <- (lo + hi) %/% 2L; if (x[mid] == key) return(mid); if (x[mid] < key) lo <- mid + 1L else hi <- mid - 1L }; -1L }, list(list(c(1, 3, 5, 7, 9), 7), list(c(1, 3), 2))),
  newton = list(function(a) { x <- a; repeat { nx <- (x + a / x) / 2; if (abs(nx - x) < 1e-12) break; x <- nx }; nx }, list(list(2), list(10))),
  moving_avg = list(function(x, k) { n <- length(x); out <- rep(NA_real_, n); for (i in k:n) out[i] <- mean(x[(i - k + 1):i]); out }, list(list(1:10 + 0.5, 3))),
  list_build = list(function(n) { out <- list(); for (i in 1:n) out[[i]] <- i^2; out }, list(list(5))),
  state_machine = list(function(s) { state <- "start"; n <- 0L; for (ch in strsplit(s, "")[[1]]) { state <- switch(state, start = if (ch == "a") "a" else "start", a = if (ch == "b") "ab" else if (ch == "a") "a" else "start", ab = { n <- n + 1L; "start" }) }; n }, list(list("abxabab"))),
  matmul = list(function(A, B) { C <- matrix(0, nrow(A), ncol(B)); for (i in seq_len(nrow(A))) for (j in seq_len(ncol(B))) for (k in seq_len(ncol(A))) C[i, j] <- C[i, j] + A[i, k] * B[k, j]; C }, list(list(matrix(1:6, 2), matrix(1:6, 3)))),
  str_build = list(function(n) { s <- ""; for (i in seq_len(n)) s <- paste0(s, i %% 10); s }, list(list(12))),
  grow_c = list(function(n) { out <- c(); for (i in seq_len(n)) if (i %% 3 == 0) out <- c(out, i); out }, list(list(20))),
  check_input = list(function(x) { if (any(x < 0)) stop("negative input: ", x[x < 0][1]); total <- 0; for (v in x) total <- total + v; total }, list(list(c(1, 2)), list(c(1, -2)))),
  odd_seq = list(function(n) { s <- 0; for (i in seq(1, n, by = 2)) s <- s + i; s }, list(list(10))),
  positives = list(function(x) { y <- x[x > 0]; if (length(y) == 0) NA else mean(y) }, list(list(c(-1, 2, 3)), list(c(-1, -2)))),
  matrix_norm = list(function(m) { for (i in seq_len(nrow(m))) m[i, ] <- m[i, ] / sum(m[i, ]); m }, list(list(matrix(c(1, 2, 3, 4), 2)))),
  nested_idx = list(function(m) { best <- -Inf; bi <- 0; bj <- 0; for (i in 1:nrow(m)) for (j in 1:ncol(m)) if (m[i, j] > best) { best <- m[i, j]; bi <- i; bj <- j }; c(bi, bj, best) }, list(list(matrix(c(3, 9, 2, 7), 2)))),
  histogram = list(function(x, nb) { counts <- integer(nb); lo <- min(x); w <- (max(x) - lo) / nb; for (v in x) { b <- floor((v - lo) / w) + 1; if (b > nb) b <- nb; counts[b] <- counts[b] + 1L }; counts }, list(list(c(0.1, 0.5, 0.9, 0.2, 0.7), 3))),
  cumprod_loop = list(function(x) { out <- x; for (i in seq_along(x)[-1]) out[i] <- out[i - 1] * x[i]; out }, list(list(c(1, 2, 3, 4)), list(c(2L, 3L)))),
  first_neg = list(function(x) { i <- 1; while (i <= length(x) && x[i] >= 0) i <- i + 1; if (i > length(x)) NULL else i }, list(list(c(1, 2, -3)), list(c(1, 2)))),
  dp_lcs = list(function(a, b) { x <- strsplit(a, "")[[1]]; y <- strsplit(b, "")[[1]]; L <- matrix(0, length(x) + 1, length(y) + 1); for (i in seq_along(x)) for (j in seq_along(y)) L[i + 1, j + 1] <- if (x[i] == y[j]) L[i, j] + 1 else max(L[i, j + 1], L[i + 1, j]); L[length(x) + 1, length(y) + 1] }, list(list("ABCBDAB", "BDCABA"))),
  knapsack = list(function(w, v, cap) { best <- numeric(cap + 1); for (k in seq_along(w)) { for (c in cap:w[k]) { cand <- best[c - w[k] + 1] + v[k]; if (cand > best[c + 1]) best[c + 1] <- cand } }; best[cap + 1] }, list(list(c(1, 3, 4), c(15, 20, 30), 4))),
  trapezoid = list(function(n) { h <- 1 / n; s <- 0.5 * (0 + 1); for (i in 1:(n - 1)) { x <- i * h; s <- s + x^2 }; s * h }, list(list(100))),
  names_loop = list(function(x) { out <- numeric(0); for (nm in names(x)) out[nm] <- x[[nm]] * 2; out }, list(list(c(a = 1, b = 2)))),
  while_break_flag = list(function(x) { found <- FALSE; i <- 0; while (TRUE) { i <- i + 1; if (i > length(x)) break; if (x[i] == 5) { found <- TRUE; break } }; c(found, i) }, list(list(c(1, 5, 3)), list(c(1, 2)))),
  mean_var = list(function(x) { n <- 0; m <- 0; s2 <- 0; for (v in x) { n <- n + 1; d <- v - m; m <- m + d / n; s2 <- s2 + d * (v - m) }; c(m, s2 / (n - 1)) }, list(list(c(2, 4, 4, 4, 5, 5, 7, 9))))
)

test_that("every function of the loop corpus compiles and agrees with R", {
  for (name in names(loop_corpus)) expect_same_as_r(loop_corpus[[name]][[1]], loop_corpus[[name]][[2]], label = name)
})
