# Typed versions under gctorture(TRUE): a collection at every allocation in
# the typed code (its vectors, its copies, the boxing on the way back to R)
# shows a missing PROTECT as a different result. Slow: run with
#   KILN_TYPED_TORTURE=1 R_ENABLE_JIT=0 Rscript tools/run_tests.R typed-torture

skip_without_runtime()
skip_if_not(nzchar(Sys.getenv("KILN_TYPED_TORTURE")), "set KILN_TYPED_TORTURE=1 to run")

# g's result on args with torture on around the call only (off as soon as
# any condition is signalled, so that R's handlers run at normal speed).
tortured_value <- function(g, args) {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  tryCatch(withCallingHandlers(withVisible(do.call(g, args)), condition = function(c) gctorture(FALSE)),
           error = function(e) conditionMessage(e))
}

plain_value <- function(f, args) {
  tryCatch(suppressWarnings(withVisible(do.call(f, args))), error = function(e) conditionMessage(e))
}

test_that("typed versions give R's results under gctorture", {
  cases <- list(
    list(function(x) { out <- numeric(length(x)); for (i in seq_along(x)) out[i] <- x[i] * 2; out },
         list(c(1, 2, 3))),
    list(function(x, k) { for (r in 1:2) x[k] <- 99 + r; x }, list(c(1, 2, 3), 2L)),
    list(function(x) { s <- 0L; for (v in x) s <- s + v; s }, list(c(.Machine$integer.max, 1L))),
    list(function(n) { out <- integer(2); for (i in 1:n) out[i] <- i; out }, list(4L)),
    list(function(n) { s <- 0L; for (v in seq(1L, n, by = 2L)) s <- s + v * 300000000L; s }, list(9L)),
    list(function(n, v) { out <- rep(v, n); for (i in seq_len(n)) out[i] <- out[i] * i; out }, list(3L, 1.5)),
    list(function(n) { out <- vector("numeric", n); for (v in seq(0, 1, by = 0.25)) out[1] <- out[1] + v; out }, list(2L)),
    list(function(x) { s <- 0; for (v in x) s <- s + sqrt(v); s }, list(c(4, -1, 9))),
    list(function(x) { s <- 0; for (v in x) { t <- sqrt(v); if (v < 0) return(s); s <- s + t }; -1 },
         list(c(4, -1, 9))),
    # a call of R code from typed code, and one whose value leaves the typed kind
    list(function(x) { s <- 0L; for (v in x) s <- s + nchar(v); s }, list(c(1, 22, 333))),
    list(function(x) { s <- 0L; for (v in x) s <- s + round(v); s }, list(c(1.4, 2.6))),
    # a matrix argument, fused vector expressions and a reduction
    list(function(m) { for (i in seq_len(nrow(m))) m[i, 1L] <- m[i, 2L] * 2; m }, list(matrix(1:6 + 0.5, 3))),
    list(function(x) { y <- sqrt(x * x + 1) * 2; sum(y) + mean(rev(x)) }, list(c(1, 2, 3, 4))),
    # a local of two types, boxed by its flag on the way back (sqrt(-1))
    list(function(x) { m <- 0L; for (v in x) { r <- sqrt(v); if (v > 1) m <- m + v else m <- m + 1L }; m },
         list(c(1, 2.5, 1, -1, 1))),
    list(function(x) { a <- as.integer(x) %% 7L; b <- rev(a) %% 5L; s <- 0L; for (i in seq_along(a)) s <- s + a[i] * b[i]; s },
         list(as.double(1:20))),
    # draws with arguments, integer draws handed to R by a growing write
    list(function(n, m, s) { set.seed(1); x <- 0; for (i in seq_len(n)) x <- x + rnorm(1, m, s) + rpois(1, s); x },
         list(5L, 0, 2)),
    list(function(n, p) { set.seed(2); v <- integer(2); for (i in seq_len(n)) v[i] <- rbinom(1, 3L, p) + sample.int(4L, 1); v },
         list(4L, 0.5)),
    # growth in place and into new vectors, a chain, reductions with na.rm
    list(function(n) { x <- integer(0); y <- numeric(0); for (i in seq_len(n)) { x[length(x) + 1L] <- i; y <- c(y, i / 2, -i) }; list(x, y) },
         list(200L)),
    list(function(x, n) { z <- x; for (i in seq_len(n)) x[length(x) + 3] <- i; list(x, z) }, list(c(1, 2), 4L)),
    list(function(n) { fib <- numeric(n); fib[1] <- fib[2] <- 1; for (i in 3:n) fib[i] <- fib[i - 1] + fib[i - 2]; fib }, list(12L)),
    list(function(x) { s <- 0; for (i in 1:3) s <- s + mean(x, na.rm = TRUE) + max(x * i, na.rm = TRUE); s }, list(c(1, NA, 4))),
    # strings substr makes (new CHARSXPs) held in locals and temporaries
    # while others are made, one a string local boxed on the way back
    list(function(a, b) {
      n <- 0L; best <- ""
      for (i in seq_len(nchar(a))) {
        u <- substr(a, i, i + 2L)
        if (u == substr(b, i, i + 2L)) n <- n + 1L
        if (nchar(u) == 3L) best <- u
      }
      c(best, as.character(n))
    }, list("qwertyzxcvb", "qwXrtyzxQvb")),
    list(function(s) { n <- 0L; for (ch in strsplit(s, "")[[1]]) if (ch == "a") n <- n + 1L; c(ch, n) },
         list("bananas and apples")),
    # vectors typed code makes: ranges, code points, constants; a matrix with
    # dimnames filled from c() of scalars; a run stored from rev() of itself
    list(function(s, n) {
      a <- seq_len(n); b <- 2L:n; codes <- utf8ToInt(s); ops <- c("x", "y"); w <- c(1.5, NA)
      for (i in seq_along(codes)) codes[i] <- codes[i] + a[i %% n + 1L] + b[1L]
      for (k in 1:2) switch(ops[k], x = w[1L] <- w[1L] + 1, y = w[2L] <- 0)
      list(codes, ops, w)
    }, list("typed", 4L)),
    list(function(n) {
      m <- matrix(0, n, 2, dimnames = list(NULL, c("a", "b"))); x <- 1:n
      for (i in seq_len(n)) { m[i, ] <- c(i, -i); x[1:i] <- rev(x[1:i]) }
      list(m, x)
    }, list(5L))
  )
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    want <- plain_value(f, case[[2L]])
    plain_value(g, case[[2L]]) # builds the typed version untortured
    expect_true(all(kiln:::typed_versions(g)$typed))
    got <- suppressWarnings(tortured_value(g, case[[2L]]))
    expect_identical(got, want)
  }
})

test_that("effects in R's order and formals forced at first use hold under gctorture", {
  home <- globalenv()
  assign("kiln_torture_z", 7, envir = home)
  on.exit(rm("kiln_torture_z", envir = home))
  cases <- list(
    # draws before a growing write: their values handed to R
    list(function(n) { set.seed(1); v <- numeric(2); for (i in seq_len(n)) v[i] <- runif(1) * 10 + rnorm(1); v },
         list(4L)),
    # the right of && drawn only when needed; a while test going back after its draw
    list(function(n) { set.seed(2); s <- 0; for (i in seq_len(n)) s <- s + (runif(1) < 0.5 && rnorm(1) > 0) + runif(1); s },
         list(6L)),
    list(function(x) { set.seed(3); i <- 0; while (runif(1) < 0.9 && (is.na(x[i + 1]) || i < 100)) i <- i + 1; i },
         list(c(1, 1))),
    # a default forced where R forces it, reading a local; a vector formal
    # forced as the vector written into
    list(function(x, y = kiln_torture_z) { kiln_torture_z <- x + 100; s <- 0; for (i in 1:2) s <- s + y; s }, list(2)),
    list(function(x, n) { for (i in seq_len(n)) x[i] <- x[i] * runif(1); x }, list(quote(kiln_torture_v), 2L))
  )
  assign("kiln_torture_v", c(1, 2, 3), envir = home)
  on.exit(rm("kiln_torture_v", envir = home), add = TRUE)
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    set.seed(9)
    want <- plain_value(f, case[[2L]])
    plain_value(g, case[[2L]]) # builds the typed version untortured
    expect_true(all(kiln:::typed_versions(g)$typed))
    set.seed(9)
    got <- suppressWarnings(tortured_value(g, case[[2L]]))
    expect_identical(got, want)
  }
})

test_that("slices, rows and columns hold under gctorture", {
  named <- matrix(as.double(1:6), 3, dimnames = list(c("a", "b", "c"), c("x", "y")))
  cases <- list(
    # a row kept as a vector (R's, with names, on the way back), a store
    # from a vector and one from an element-wise value made first
    list(function(m, v) {
      s <- 0
      for (i in seq_len(nrow(m))) {
        r <- m[i, ]
        m[i, ] <- v
        m[, 2] <- m[, 1] * 2
        s <- s + sum(r) + sum(m[, 1])
      }
      list(s, m)
    }, list(named, c(9, 8))),
    list(function(m) { out <- numeric(ncol(m)); for (j in seq_len(ncol(m))) out[j] <- max(m[, j]) + sum(m[1:2, j:ncol(m)]); out },
         list(unname(named))),
    # a for loop over a slice that goes back to R mid-loop: its rest is
    # the slice R made
    list(function(x, n) { s <- 0L; for (v in x[2:n]) s <- s + v; s }, list(c(1L, 5L, .Machine$integer.max, 2L), 4L)),
    list(function(x, t) { s <- 0; for (i in seq_along(x)[-1]) s <- s + mean(x[x > t]) * x[i]; s }, list(c(1, 5, 3, NA), 2)),
    # the selection a loop walks, made before it, kept while it runs and
    # handed to R's rest when a pass goes back (an overflow)
    list(function(x) { s <- 0L; for (v in x[x > 1L]) s <- s + v; s }, list(c(3L, 0L, .Machine$integer.max, 5L)))
  )
  for (case in cases) {
    f <- case[[1L]]
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    want <- plain_value(f, case[[2L]])
    plain_value(g, case[[2L]])
    expect_true(all(kiln:::typed_versions(g)$typed))
    got <- suppressWarnings(tortured_value(g, case[[2L]]))
    expect_identical(got, want)
  }
})
