# A short fixed-seed run of the random-body fuzzer (tools/fuzz.R): bodies
# from kiln's grammar and from outside it never crash translate(), and
# compiled ones return what R returns.

fuzzer <- file.path("..", "..", "tools", "fuzz.R")

describe_findings <- function(findings) {
  paste(sprintf("case %d (%s): %s\n  %s", findings$case, findings$check, findings$problem,
                findings$body), collapse = "\n")
}

test_that("1,500 random bodies translate or are refused with an R error", {
  skip_if_not(file.exists(fuzzer), "the source tree's tools/fuzz.R is not available")
  source(fuzzer, local = TRUE)
  findings <- fuzz(seed = 1, cases = seq_len(1500), compile_limit = 0, verbose = FALSE)
  expect(nrow(findings) == 0, describe_findings(findings))
})

test_that("random grammar bodies compile to functions that return R's results", {
  skip_if_not(file.exists(fuzzer), "the source tree's tools/fuzz.R is not available")
  skip_if_not(exists("compile", envir = asNamespace("kiln")), "kiln::compile is not available yet")
  source(fuzzer, local = TRUE)
  findings <- fuzz(seed = 2, cases = seq_len(40), compile_limit = 20, verbose = FALSE)
  expect(nrow(findings) == 0, describe_findings(findings))
})
