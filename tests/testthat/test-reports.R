# What kiln tells people: compile(verbose = TRUE), print(g), c_source(g,
# version =), supported(), translate()'s report, and errors for bad option
# values. Whole texts are compared with golden/ (hashes and paths masked).

skip_without_runtime()

# Messages as lines, with the unit's hash, paths, build times and the C
# compiler's commands (which name this machine's folders) masked.
report_lines <- function(msgs) {
  lines <- unlist(strsplit(sub("\n$", "", msgs), "\n", fixed = TRUE))
  lines <- gsub("kiln_[0-9a-f]{16}", "kiln_HASH", lines)
  lines <- sub("^(kiln: built .*) in [0-9.]+ s", "\\1 in N s", lines)
  lines <- gsub("(/[^ ()]+)+", "PATH", lines)
  lines[grepl("^  ", lines)] <- "  <the C compiler's commands>"
  lines[!duplicated(lines) | lines != "  <the C compiler's commands>"]
}

test_that("compile(verbose = TRUE) says its decisions in words, once a line; a cache hit in one line", {
  local_cache()
  kiln_report_k <- 2.5
  helper <- function(v) v
  f <- function(x, n) {
    s <- 0
    for (i in seq_along(x)) if (x[i] < n) s <- s + length(x) * abs(x[i]) + kiln_report_k
    helper(s)
    s
  }
  msgs <- messages_of(g <- kiln::compile(f, verbose = TRUE))
  expect_golden_lines(report_lines(msgs), "report_verbose")
  # Nothing of the translator's own report: no addresses, codes or warnings.
  expect_false(any(grepl("0x[0-9a-f]{5,}|\\([0-9a-f]+,[0-9a-f]+\\)|unimplemented", msgs)))
  expect_identical(report_lines(messages_of(kiln::compile(f, verbose = TRUE))),
                   "kiln: cache hit: this function is built and loaded already (PATH)")
  expect_identical(capture.output(g2 <- suppressMessages(kiln::compile(f, verbose = TRUE))), character())
  expect_identical(g(c(1, 2, 3), 2L), f(c(1, 2, 3), 2L))
})

test_that("a call that builds a typed version says so, with its signature and hand-back points", {
  local_cache()
  f <- function(x, n) {
    s <- 0
    for (i in seq_len(n)) s <- s + x[i]
    s
  }
  g <- suppressMessages(kiln::compile(f, verbose = TRUE))
  xs <- c(1.5, 2.5, 3.5)
  msgs <- messages_of(value <- g(xs, 2L))
  expect_identical(value, f(xs, 2L))
  expect_golden_lines(report_lines(msgs), "report_typed_build")
  # A later call of the same signature builds nothing and says nothing.
  expect_identical(messages_of(g(xs, 3L)), character())
  # Without verbose, typed builds are quiet.
  quiet <- kiln::compile(function(x, n) { s <- 0; for (i in seq_len(n)) s <- s + x[i] * 2; s })
  expect_identical(messages_of(quiet(xs, 2L)), character())
})

test_that("print(g) lists the typed versions built; c_source(g, version =) gives each one's unit", {
  local_cache()
  f <- function(x) {
    s <- 0
    for (v in x) s <- s + v
    s
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  printed <- function(x) grep("^<bytecode", utils::capture.output(print(x)), value = TRUE, invert = TRUE)
  expect_identical(tail(printed(g), 1), "<compiled by kiln; typed versions built: none>")
  xd <- c(1.5, 2)
  xi <- 1:3
  expect_identical(g(xd), f(xd))
  expect_identical(g(xi), f(xi))
  expect_golden_lines(printed(g), "report_print")
  one <- kiln::c_source(g, version = 1)
  expect_identical(kiln::c_source(g, version = "x = double vector"), one)
  expect_identical(kiln::c_source(g, version = 2L), kiln::c_source(g, version = "x = integer vector"))
  expect_false(identical(kiln::c_source(g, version = 2), one))
  expect_identical(kiln::c_source(g, version = NULL), kiln::c_source(g))
  expect_golden_lines(strsplit(gsub("kiln_[0-9a-f]{16}", "kiln_HASH", one), "\n", fixed = TRUE)[[1]],
                      "report_typed_source")
  # It is the text that was built: the cache entry of that version holds it.
  sources <- list.files(getOption("kiln.cache_dir"), pattern = "_t[0-9]+[.]c$", recursive = TRUE,
                        full.names = TRUE)
  expect_length(sources, 2L)
  expect_true(one %in% vapply(sources, function(p) readChar(p, file.size(p), useBytes = TRUE), ""))
  for (bad in list(3, 0, 1.5, NA, "x = logical vector", c(1, 2), TRUE)) {
    err <- expect_error(kiln::c_source(g, version = bad), class = "kiln_argument_error")
    expect_s3_class(err, "kiln_error")
    expect_match(conditionMessage(err), "`version` must be", fixed = TRUE)
  }
  expect_match(conditionMessage(expect_error(kiln::c_source(kiln::compile(function(y) y + 1), 1))),
               "has no typed version built yet", fixed = TRUE)
})

test_that("bad values of verbose and the kiln.* options are errors naming them", {
  f <- fresh_function(301)
  cases <- list(
    list(quote(kiln::compile(f, verbose = "yes")), "`verbose` must be TRUE or FALSE, not \"yes\"", "kiln_argument_error"),
    list(quote(kiln::compile(f, verbose = NA)), "`verbose` must be TRUE or FALSE, not NA", "kiln_argument_error"),
    list(quote(kiln::compile(f, verbose = c(TRUE, FALSE))), "`verbose` must be TRUE or FALSE, not c(TRUE, FALSE)",
         "kiln_argument_error"),
    list(quote(withr::with_options(list(kiln.verbose = "x"), kiln::compile(f))),
         "`options(kiln.verbose =)` must be TRUE or FALSE, not \"x\"", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.verbose = 1), kiln::compile(f))),
         "`options(kiln.verbose =)` must be TRUE or FALSE, not 1", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.debug = "yes"), kiln::compile(f))),
         "`options(kiln.debug =)` must be TRUE or FALSE, not \"yes\"", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.byte_code_bodies = "no"), kiln::compile(f))),
         "`options(kiln.byte_code_bodies =)` must be TRUE or FALSE, not \"no\"", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.carry_objects = NA), kiln::compile(f))),
         "`options(kiln.carry_objects =)` must be TRUE or FALSE, not NA", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.cache_max_bytes = "1e6"), kiln::compile(f))),
         "`options(kiln.cache_max_bytes =)` must be a number of bytes, 0 or more, not \"1e6\"", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.cache_max_bytes = -1), kiln::compile(f))),
         "`options(kiln.cache_max_bytes =)` must be a number of bytes, 0 or more, not -1", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.cache_dir = 1), kiln::compile(f))),
         "`options(kiln.cache_dir =)` must be one folder name (a non-empty string), not 1", "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.cache_dir = c("a", "b")), kiln::compile(f))),
         "`options(kiln.cache_dir =)` must be one folder name (a non-empty string), not c(\"a\", \"b\")",
         "kiln_option_error"),
    list(quote(withr::with_options(list(kiln.cache_dir = list("a")), kiln::cache_info())),
         "`options(kiln.cache_dir =)` must be one folder name (a non-empty string), not an object of class list and length 1",
         "kiln_option_error")
  )
  local_cache()
  for (case in cases) {
    err <- tryCatch(eval(case[[1]]), error = identity)
    expect_s3_class(err, c(case[[3]], "kiln_error"))
    expect_identical(conditionMessage(err), paste("kiln:", case[[2]]), label = deparse(case[[1]]))
  }
  # TRUE and FALSE are fine, as argument and as option.
  expect_identical(suppressMessages(kiln::compile(f, verbose = FALSE))(1), f(1))
  withr::local_options(kiln.verbose = FALSE, kiln.debug = FALSE)
  expect_identical(kiln::compile(f)(1), f(1))
})

test_that("supported() lists R's names only, with the tier that runs each natively", {
  s <- kiln::supported()
  expect_identical(names(s), c("name", "kind", "tier"))
  expect_golden_lines(sprintf("%s | %s | %s", s$name, s$kind, s$tier), "report_supported")
  in_r <- vapply(s$name, function(n) exists(n, envir = baseenv()) || exists(n, envir = asNamespace("stats")), NA)
  expect_identical(s$name[!in_r], character())
  expect_true(all(s$tier %in% c("generic", "typed", "both")))
  expect_false(any(c("ceil", "gammafn", "lgammafn", "gamma_cody", "print") %in% s$name))
  control <- c("if", "for", "while", "repeat", "break", "next", "return", "&&", "||", "switch")
  expect_identical(s$kind[match(control, s$name)], rep("control flow", length(control)))
  expect_true(all(c("sum", "mean", "min", "max", "runif", "rnorm", "nchar", "substr", "abs", "is.na",
                    "length", "seq_along", "[", "<") %in% s$name))
  # What the generic code has a runtime entry for is generic, not R's.
  expect_identical(s$tier[match(c("length", "seq_along", "[", "<", "[<-"), s$name)], rep("both", 5))
})

test_that("translate()'s report goes through message(), the same text as the console had", {
  body <- quote({ y <- 2 * 3; sqrt(x + y) })
  expect_identical(capture.output(unit <- suppressMessages(kiln::translate(body, "f"))), character())
  msgs <- messages_of(kiln::translate(body, "f"))
  expect_identical(mask_addresses(sub("\n$", "", msgs)), c(
    "/* *: (300,3) (300,3)  */",
    "new local symbol y <ADDR>",
    "/* _sym_y = <300,3> */unbound symbol: x <ADDR>, cannot optimize!",
    "/* +: (400,0)  */",
    "/* sqrt: <null>  */"))
  expect_identical(names(attributes(unit)), c("argnames", "argsyms", "calls", "constants", "visibility"))
  # What was decided before an error is still reported.
  msgs <- character()
  err <- tryCatch(withCallingHandlers(kiln::translate(quote({ y <- 2; (function(v) v)(y) }), "f"),
    message = function(m) {
      msgs <<- c(msgs, conditionMessage(m))
      invokeRestart("muffleMessage")
    }), error = conditionMessage)
  expect_match(err, "expecting symbol as function", fixed = TRUE)
  expect_identical(mask_addresses(msgs[1:2]), c("new local symbol y <ADDR>\n", "/* _sym_y = <300,3> */\n"))
})

test_that("Rprof() charges the native code's time to the compiled function's name", {
  local_cache()
  spin <- function(x, n) {
    s <- 0
    for (k in seq_len(n)) for (i in seq_along(x)) s <- s + sqrt(x[i]) * k
    s
  }
  g <- kiln::compile(spin)
  x <- seq(0.5, 100, length.out = 5000)
  n <- 200L
  g(x, n)
  out <- tempfile()
  samples <- character()
  # Sample until the profile has something in it, however loaded the machine.
  for (round in 1:50) {
    Rprof(out, interval = 0.005, append = TRUE)
    for (r in 1:10) g(x, n)
    Rprof(NULL)
    samples <- grep("^sample.interval=", readLines(out), value = TRUE, invert = TRUE)
    if (length(samples) >= 5L) break
  }
  expect_gte(length(samples), 5L)
  # The native code is ".External2", called from g, in every sample that
  # has it; nearly all the time is there (the rest: the loop calling g).
  native <- grepl("\".External2\"", samples, fixed = TRUE)
  expect_true(all(startsWith(samples[native], "\".External2\" \"g\" ")))
  expect_gte(mean(native), 0.8)
  # summaryRprof() (names quoted) charges that time to g, and its self
  # time to ".External2". One header for the appended rounds.
  writeLines(c("sample.interval=5000", samples), out)
  summary <- summaryRprof(out)
  expect_gte(summary$by.total["\"g\"", "total.pct"], 80)
  expect_identical(rownames(summary$by.self)[[1L]], "\".External2\"")
})
