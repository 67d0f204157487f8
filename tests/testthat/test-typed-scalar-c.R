# c() of typed scalars as the function's value is built by typed code in
# the kind base's c() gives (logical < integer < double), NA kept; named
# or other arguments leave it to R.

skip_without_runtime()

test_that("c() of typed scalars as the value is R's c()", {
  cases <- list(
    function(n) { s <- 0L; for (i in seq_len(n)) s <- s + i; return(c(s, n)) },
    function(n) { s <- 0; m <- 0L; for (i in seq_len(n)) { s <- s + i / 2; m <- m + 1L }; c(s, m, 1L) },
    function(n) { b <- FALSE; k <- 0L; for (i in seq_len(n)) { b <- i > 2; k <- k + 1L }; c(b, k) },
    function(n) { b <- TRUE; for (i in seq_len(n)) b <- b && i < 3; c(b, NA, b) },
    function(n) { s <- NA_integer_; for (i in seq_len(n)) s <- i; c(s, 2.5) },
    function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; c(s) },
    function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; c(total = s, n = n) },
    function(n) { s <- 0; for (i in seq_len(n)) s <- s + i; if (s > 3) return(c(s, -1)); c(n, s) }
  )
  for (f in cases) {
    g <- expect_same_as_r(f, list(list(0L), list(1L), list(4L), list(3)), label = deparse(f)[[1L]])
    expect_true(all(kiln:::typed_versions(g)$typed), label = paste("typed:", deparse(f)[[1L]]))
  }
})
