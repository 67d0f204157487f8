# A corpus of realistic loop functions, each with the arguments of one call
# sized so that a byte-compiled call takes some milliseconds: numerical
# methods, simulations (seeded, drawing inside the loop), dynamic
# programming, sorting, string loops and matrix loops.

corpus_functions <- function() {
  set.seed(20261222)
  words <- paste(sample(c(letters[1:6], " "), 4000, replace = TRUE), collapse = "")
  list(
    trapezoid = list(function(n) { h <- 1 / n; s <- 0.5 * (0 + 1); for (i in 1:(n - 1)) { x <- i * h; s <- s + x^2 }; s * h },
                     list(2e5)),
    newton_many = list(function(a) { out <- numeric(length(a)); for (k in seq_along(a)) { x <- a[k]; repeat { nx <- (x + a[k] / x) / 2; if (abs(nx - x) < 1e-12) break; x <- nx }; out[k] <- nx }; out },
                       list(runif(2e4, 1, 100))),
    horner = list(function(coef, xs) { out <- numeric(length(xs)); for (k in seq_along(xs)) { y <- 0; for (j in length(coef):1) y <- y * xs[k] + coef[j]; out[k] <- y }; out },
                  list(c(1, -2, 0.5, 3, -1, 0.25), seq(-1, 1, length.out = 2e4))),
    euler_ode = list(function(n, h) { y <- 1; t <- 0; for (i in seq_len(n)) { y <- y + h * (-2 * y + sin(t)); t <- t + h }; y },
                     list(1e5, 1e-4)),
    bisection = list(function(targets) { out <- numeric(length(targets)); for (k in seq_along(targets)) { lo <- 0; hi <- 10; while (hi - lo > 1e-10) { mid <- (lo + hi) / 2; if (mid^3 - targets[k] > 0) hi <- mid else lo <- mid }; out[k] <- lo }; out },
                     list(runif(2000, 1, 900))),
    mean_var = list(function(x) { n <- 0; m <- 0; s2 <- 0; for (v in x) { n <- n + 1; d <- v - m; m <- m + d / n; s2 <- s2 + d * (v - m) }; c(m, s2 / (n - 1)) },
                    list(rnorm(1e5))),
    random_walk = list(function(n) { set.seed(1); x <- 0; for (i in seq_len(n)) x <- x + rnorm(1); x },
                       list(2e4)),
    mc_pi = list(function(n) { set.seed(42); hits <- 0L; for (i in seq_len(n)) { u <- runif(1); v <- runif(1); if (u * u + v * v <= 1) hits <- hits + 1L }; 4 * hits / n },
                 list(1e4)),
    gambler = list(function(start, goal, trials) { set.seed(7); wins <- 0L; for (t in seq_len(trials)) { m <- start; while (m > 0 && m < goal) { if (runif(1) < 0.5) m <- m + 1 else m <- m - 1 }; if (m == goal) wins <- wins + 1L }; wins / trials },
                   list(5, 10, 300)),
    random_walk_sd = list(function(n, sd) { set.seed(1); x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, 0, sd); x },
                          list(2e4, 0.5)),
    mc_pi_args = list(function(n) { set.seed(42); hits <- 0L; for (i in seq_len(n)) { u <- runif(1, -1, 1); v <- runif(n = 1, min = -1, max = 1); if (u * u + v * v <= 1) hits <- hits + 1L }; 4 * hits / n },
                      list(1e4)),
    queue_sim = list(function(n, lambda, p) { set.seed(3); q <- 0L; served <- 0L; for (t in seq_len(n)) { q <- q + rpois(1, lambda); if (q > 0L) { d <- rbinom(1, q, p); q <- q - d; served <- served + d } }; c(q, served) },
                     list(1e4, 2, 0.4)),
    waiting_time = list(function(n, rate) { set.seed(9); t <- 0; for (i in seq_len(n)) t <- t + rexp(1, rate = rate); t / n },
                        list(2e4, 1.5)),
    dice_rolls = list(function(n) { set.seed(5); s <- 0L; for (i in seq_len(n)) s <- s + sample.int(6L, 1) + sample(6, 1); s },
                      list(1e4)),
    centered_ss = list(function(x, na.rm) { m <- mean(x, na.rm = na.rm); s <- 0; for (v in x) if (!is.na(v)) s <- s + (v - m)^2; s / sum(!is.na(x)) },
                       list(c(rnorm(1e5), NA), TRUE)),
    range_scan = list(function(x, k) { best <- -Inf; for (j in seq_len(k)) best <- max(best, max(x * j, na.rm = TRUE), na.rm = TRUE); best },
                      list(c(runif(2e4), NA), 20L)),
    grow_c = list(function(n) { out <- numeric(0); for (i in seq_len(n)) if (i %% 3L != 0L) out <- c(out, i / 2); out },
                  list(2e4)),
    grow_index = list(function(n) { out <- integer(0); for (i in seq_len(n)) if (i %% 7L < 3L) out[length(out) + 1L] <- i; out },
                      list(1e5)),
    grow_element = list(function(x) { kept <- numeric(0); for (v in x) if (v > 0) kept[[length(kept) + 1]] <- v; kept },
                        list(rnorm(1e5))),
    fib_chain = list(function(n) { fib <- numeric(n); fib[1] <- fib[2] <- 1; for (i in 3:n) fib[i] <- (fib[i - 1] + fib[i - 2]) %% 1000007; fib[n] },
                     list(2e5)),
    user_fn_sum = list(function(x) { s <- 0; for (v in x) s <- s + corpus_sq(v); s },
                       list(runif(2e4))),
    collatz = list(function(n) { best <- 0L; for (k in seq_len(n)) { m <- k; steps <- 0L; while (m != 1) { if (m %% 2 == 0) m <- m / 2 else m <- 3 * m + 1; steps <- steps + 1L }; if (steps > best) best <- steps }; best },
                   list(3000L)),
    sieve = list(function(n) { is_p <- logical(n); for (i in 2:n) is_p[i] <- TRUE; for (i in 2:floor(sqrt(n))) if (is_p[i]) { j <- i * i; while (j <= n) { is_p[j] <- FALSE; j <- j + i } }; count <- 0L; for (i in seq_len(n)) if (is_p[i]) count <- count + 1L; count },
                 list(2e5)),
    fib_dp = list(function(n) { f <- numeric(n); f[1] <- 1; f[2] <- 1; for (i in 3:n) f[i] <- (f[i - 1] + f[i - 2]) %% 1000007; f[n] },
                  list(2e5)),
    knapsack = list(function(w, v, cap) { best <- numeric(cap + 1); for (k in seq_along(w)) { for (c in cap:w[k]) { cand <- best[c - w[k] + 1] + v[k]; if (cand > best[c + 1]) best[c + 1] <- cand } }; best[cap + 1] },
                    list(sample(1:50, 40, replace = TRUE), runif(40, 1, 100), 1000)),
    lcs_int = list(function(a, b) { n <- length(a); m <- length(b); L <- matrix(0L, n + 1, m + 1); for (i in seq_len(n)) for (j in seq_len(m)) L[i + 1, j + 1] <- if (a[i] == b[j]) L[i, j] + 1L else max(L[i, j + 1], L[i + 1, j]); L[n + 1, m + 1] },
                   list(sample(1:4, 250, replace = TRUE), sample(1:4, 250, replace = TRUE))),
    edit_distance = list(function(a, b) { m <- nchar(a); n <- nchar(b); d <- matrix(0L, m + 1, n + 1); for (i in 0:m) d[i + 1, 1] <- i; for (j in 0:n) d[1, j + 1] <- j; for (i in seq_len(m)) for (j in seq_len(n)) { cost <- if (substr(a, i, i) == substr(b, j, j)) 0L else 1L; d[i + 1, j + 1] <- min(d[i, j + 1] + 1L, d[i + 1, j] + 1L, d[i, j] + cost) }; d[m + 1, n + 1] },
                         list(substr(words, 1, 120), substr(words, 200, 320))),
    bubble = list(function(x) { n <- length(x); repeat { swapped <- FALSE; for (i in seq_len(n - 1)) { if (x[i] > x[i + 1]) { t <- x[i]; x[i] <- x[i + 1]; x[i + 1] <- t; swapped <- TRUE } }; if (!swapped) break }; x },
                  list(runif(400))),
    insertion = list(function(x) { n <- length(x); if (n < 2) return(x); for (i in 2:n) { key <- x[i]; j <- i - 1; while (j >= 1 && x[j] > key) { x[j + 1] <- x[j]; j <- j - 1 }; x[j + 1] <- key }; x },
                     list(sample(1000L))),
    count_char = list(function(s) { n <- 0L; for (ch in strsplit(s, "")[[1]]) if (ch == "a") n <- n + 1L; n },
                      list(words)),
    char_freq = list(function(s) { counts <- integer(26); for (i in seq_len(nchar(s))) { code <- utf8ToInt(substr(s, i, i)) - 96L; if (code >= 1L && code <= 26L) counts[code] <- counts[code] + 1L }; counts },
                     list(words)),
    matmul = list(function(A, B) { C <- matrix(0, nrow(A), ncol(B)); for (i in seq_len(nrow(A))) for (j in seq_len(ncol(B))) for (k in seq_len(ncol(A))) C[i, j] <- C[i, j] + A[i, k] * B[k, j]; C },
                  list(matrix(runif(1600), 40), matrix(runif(1600), 40))),
    row_max = list(function(m) { out <- numeric(nrow(m)); for (i in seq_len(nrow(m))) { best <- -Inf; for (j in seq_len(ncol(m))) if (m[i, j] > best) best <- m[i, j]; out[i] <- best }; out },
                   list(matrix(rnorm(4e4), 200))),
    game_of_life = list(function(g, steps) { n <- nrow(g); for (s in seq_len(steps)) { nxt <- matrix(0L, n, n); for (i in 2:(n - 1)) for (j in 2:(n - 1)) { k <- g[i - 1, j - 1] + g[i - 1, j] + g[i - 1, j + 1] + g[i, j - 1] + g[i, j + 1] + g[i + 1, j - 1] + g[i + 1, j] + g[i + 1, j + 1]; if (k == 3L || (k == 2L && g[i, j] == 1L)) nxt[i, j] <- 1L }; g <- nxt }; sum(g) },
                         list(matrix(sample(0:1, 900, replace = TRUE), 30), 10L)),
    # Matrices as arguments and slices, as users write them: neighbours
    # counted by a block sum, a distance matrix by row differences, a sort
    # and a column loop skipping their first pass, rows summed, a grid
    # with dimnames.
    life_block = list(function(g, steps) { n <- nrow(g); m <- ncol(g); for (s in seq_len(steps)) { nxt <- g; for (i in 1:n) for (j in 1:m) { k <- sum(g[max(1, i - 1):min(n, i + 1), max(1, j - 1):min(m, j + 1)]) - g[i, j]; nxt[i, j] <- if (k == 3 || (k == 2 && g[i, j] == 1)) 1L else 0L }; g <- nxt }; g },
                      list(matrix(sample(0:1, 900, replace = TRUE), 30), 5L)),
    distance_rows = list(function(x) { n <- nrow(x); d <- matrix(0, n, n); for (i in seq_len(n)) for (j in seq_len(n)) d[i, j] <- sqrt(sum((x[i, ] - x[j, ])^2)); d },
                         list(matrix(runif(600), 200))),
    insertion_drop = list(function(x) { for (i in seq_along(x)[-1]) { key <- x[i]; j <- i - 1; while (j >= 1 && x[j] > key) { x[j + 1] <- x[j]; j <- j - 1 }; x[j + 1] <- key }; x },
                          list(runif(1000))),
    column_diff = list(function(m) { s <- 0; for (j in seq_len(ncol(m))[-1]) for (i in seq_len(nrow(m))) s <- s + abs(m[i, j] - m[i, j - 1]); s },
                       list(matrix(runif(40000), 200))),
    row_sums = list(function(m) { out <- numeric(nrow(m)); for (i in seq_len(nrow(m))) out[i] <- sum(m[i, ]) / max(m[i, ]); out },
                    list(matrix(runif(4e5), 2000))),
    life_named = list(function(g, steps) { n <- nrow(g); for (s in seq_len(steps)) { nxt <- g; for (i in 2:(n - 1)) for (j in 2:(n - 1)) { k <- g[i - 1, j - 1] + g[i - 1, j] + g[i - 1, j + 1] + g[i, j - 1] + g[i, j + 1] + g[i + 1, j - 1] + g[i + 1, j] + g[i + 1, j + 1]; nxt[i, j] <- if (k == 3L || (k == 2L && g[i, j] == 1L)) 1L else 0L }; g <- nxt }; g },
                      list(matrix(sample(0:1, 900, replace = TRUE), 30, dimnames = list(paste0("r", 1:30), paste0("c", 1:30))), 10L)),
    # Vectors base functions give, then walked by index: a ranking, the
    # largest gap of a sorted copy, a running total's first crossing, draws
    # made up front.
    rank_weighted = list(function(x) { o <- order(x); s <- 0; for (k in seq_along(o)) s <- s + x[o[k]] * k; s },
                         list(runif(2e4))),
    sorted_gap = list(function(x) { y <- sort(x); best <- 0; for (i in 2:length(y)) if (y[i] - y[i - 1] > best) best <- y[i] - y[i - 1]; best },
                      list(runif(2e4))),
    first_crossing = list(function(x, level) { y <- cumsum(x); hits <- 0L; for (i in seq_along(y)) if (y[i] > level * i) hits <- hits + 1L; hits },
                          list(rnorm(5e4), 0.01)),
    draws_upfront = list(function(n, p) { set.seed(11); u <- runif(n); z <- rnorm(n); s <- 0; for (i in seq_len(n)) if (u[i] < p) s <- s + z[i]; s },
                         list(5e4, 0.3))
  )
}

# The user function user_fn_sum calls, in the environment its caller sees.
corpus_sq <- function(v) v * v + 1
