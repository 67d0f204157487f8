# ALTREP arguments (compact sequences such as 1:n, sort()'s wrappers,
# deferred string conversions) are read through R's element and region
# accessors, or copied when short: a compiled function never expands the
# caller's object or changes it, in the typed code, the fused vector code
# or the generic code.

skip_without_runtime()

# What R's inspection of x says of its representation ("1 : 200 (compact)",
# "wrapper [srt=1,no_na=1]"), without its address and reference count.
# x as an ordinary vector: R's reference.
plain <- function(x) {
  y <- vector(typeof(x), length(x))
  y[] <- x
  y
}

inspected <- function(x) sub("^@[0-9a-f]+ [0-9]+ [A-Z]+ [^]]*\\] *", "", utils::capture.output(.Internal(inspect(x)))[1L])

test_that("a loop reading a few elements of a compact sequence of a billion finishes in bounded memory", {
  skip_on_os("windows")
  # The sanitizers reserve their shadow memory at start-up, past any limit.
  skip_if(grepl("asan", Sys.getenv("LD_PRELOAD")), "the sanitizers reserve more memory than the limit allows")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf(".libPaths(%s)", paste(deparse(.libPaths()), collapse = "")),
    "options(kiln.cache_dir = commandArgs(TRUE)[1])",
    "reads <- function(x) { s <- 0; for (i in 1:3) s <- s + x[i] * 2 - x[[i + 1L]]; c(s, length(x)) }",
    "walks <- function(x) { k <- 0L; for (v in x) { k <- k + 1L; if (k > 3L) break }; c(k, v) }",
    "fused <- function(x) { y <- x[1:4]; s <- 0; for (v in y) s <- s + v; s + sum(sqrt(y)) }",
    "out <- character()",
    "for (f in list(reads, walks, fused)) {",
    "  g <- kiln::compile(f)",
    "  for (make in list(function() 1:1e9, function() seq_len(1e9), function() seq(1, 1e9),",
    "                    function() 1:3e9)) {",
    "    big <- make()",
    "    got <- g(big)",
    "    after <- capture.output(.Internal(inspect(big)))[1]",
    "    out <- c(out, paste(identical(got, f(make())), grepl('(compact)', after, fixed = TRUE)))",
    "  }",
    "}",
    "writeLines(out)"), script)
  cache <- tempfile("kiln-cache-")
  lines <- system2("bash", c("-c", shQuote(sprintf("ulimit -v 3000000; '%s' --vanilla '%s' '%s'",
                                                   file.path(R.home("bin"), "Rscript"), script, cache))),
                   stdout = TRUE, stderr = TRUE)
  expect_identical(lines, rep("TRUE TRUE", 12L))
})

test_that("short compact sequences run as typed code on a copy and stay compact", {
  cases <- list(
    function(x) { s <- 0L; for (i in seq_along(x)) s <- s + x[i]; s },
    function(x) { s <- 0; for (v in x) s <- s + v * 0.5; s },
    function(x) { y <- x; y[2] <- 0L; s <- 0; for (i in 1:3) s <- s + y[i]; c(s, x[1:3]) },
    function(x) { for (i in seq_along(x)) x[i] <- x[i] * 2; x },
    function(x) sum(sqrt(x * 2)) + max(abs(x - 3)))
  for (f in cases) {
    environment(f) <- globalenv()
    g <- kiln::compile(f)
    for (x in list(1:200, 7:3, seq_len(50), 0.5 + 0:99 * 0)) {
      want <- f(plain(x))
      x_ <- x
      before <- inspected(x_)
      got <- g(x_)
      expect_identical(got, want)
      expect_identical(inspected(x_), before)
    }
    expect_true(all(kiln:::typed_versions(g)$typed))
  }
})

test_that("longer ones run the generic code, which reads their elements where they are", {
  f <- function(x) { s <- 0; for (i in c(1L, 2L, length(x))) s <- s + x[i]; c(s, sqrt(x)[length(x)] * 0) }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  x <- 1:2e6
  expect_identical(g(x), c(2000003, 0))
  expect_match(inspected(x), "(compact)", fixed = TRUE)
  expect_false(any(kiln:::typed_versions(g)$typed))
  expect_identical(kiln::compile(function(x) sum(sqrt(x)))(x), sum(sqrt(1:2e6)))
  expect_match(inspected(x), "(compact)", fixed = TRUE)
})

test_that("a wrapper (sort()'s) keeps what it knows of its data, and the same values come out", {
  cases <- list(
    function(x) { s <- 0; for (i in seq_along(x)) s <- s + x[i] * i; s },
    function(x) { k <- 0L; for (v in x) if (v > 2) k <- k + 1L; k },
    function(x) sum(x * 2))
  for (f in cases) {
    environment(f) <- globalenv()
    for (g in list(kiln::compile(f), kiln::compile(generic_twin(f)))) {
      for (x in list(sort(c(3L, 1L, 2L, 9L, 5L)), sort(c(2.5, 1, 4)))) {
        want <- f(plain(x))
        before <- inspected(x)
        expect_identical(g(x), want)
        expect_identical(inspected(x), before)
        expect_match(before, "srt=1", fixed = TRUE)
      }
    }
  }
})

test_that("deferred string conversions are read by element", {
  f <- function(x) { n <- 0L; for (s in x) n <- n + nchar(s); n }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  x <- as.character(1:120)
  expect_identical(g(x), f(as.character(1:120)))
  expect_true(all(kiln:::typed_versions(g)$typed))
})
