# utf8ToInt(s) assigned to a local the body subscripts: typed code makes
# the vector of code points of an ASCII string itself. Values, errors with
# their calls and the vectors other names hold must be R's; other strings
# (NA, non-ASCII) are R's.

skip_without_runtime()

test_that("the code points of a string, read and written in a loop, are R's", {
  caesar <- function(s, k) {
    codes <- utf8ToInt(s)
    for (i in seq_along(codes)) {
      c0 <- codes[i]
      if (c0 >= 97L && c0 <= 122L) codes[i] <- (c0 - 97L + k) %% 26L + 97L
    }
    intToUtf8(codes)
  }
  environment(caesar) <- globalenv()
  g <- kiln::compile(caesar)
  inputs <- list(list("the quick brown fox", 3L), list("", 1L), list("z!", 27L),
                 list(NA_character_, 1L), list("h\u00e9llo", 1L))
  for (k in seq_along(inputs)) {
    want <- observe(caesar, inputs[[k]])
    n <- ways_back(g, got <- observe(g, inputs[[k]]))
    expect_identical(got, want, label = sprintf("caesar on input %d", k))
  }
  expect_true(all(kiln:::typed_versions(g)$typed))
  s <- "abc"
  n <- ways_back(g, g(s, 1L))
  expect_identical(n, 1L) # intToUtf8() only
})

test_that("code points another name holds are copied at the first write", {
  f <- function(s) { codes <- utf8ToInt(s); keep <- codes; for (i in 1:2) codes[i] <- 0L; list(codes, keep) }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(observe(g, list("abc")), observe(f, list("abc")))
  expect_true(all(kiln:::typed_versions(g)$typed))
})
