# String loops in typed code against R: value, visibility, output and
# conditions identical on ASCII strings, NA, "", and UTF-8 and latin1
# strings (typed code gives R's answer or goes back to R for them), and
# typed_versions() proving that the typed version ran.

skip_without_runtime()

utf8 <- "na\u00efve"
latin1 <- local({ x <- "caf\xe9"; Encoding(x) <- "latin1"; x })
cafe_utf8 <- enc2utf8(latin1)

# f against its compiled twin on every input; every signature tried runs
# a typed version unless typed is FALSE.
expect_strings_same <- function(f, inputs, typed = TRUE, env = globalenv()) {
  environment(f) <- env
  label <- paste(deparse(f), collapse = " ")
  g <- kiln::compile(f)
  for (k in seq_along(inputs))
    expect_identical(observe(g, inputs[[k]]), observe(f, inputs[[k]]),
                     label = sprintf("%s on input %d", label, k))
  versions <- kiln:::typed_versions(g)
  if (typed) expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  else expect_false(any(versions$typed), label = paste("generic:", label))
  invisible(versions)
}

test_that("string loops give R's results in typed code", {
  cases <- list(
    # edit distance: nchar, substr == substr into an integer matrix
    list(function(a, b) {
      m <- nchar(a); n <- nchar(b); d <- matrix(0L, m + 1, n + 1)
      for (i in 0:m) d[i + 1, 1] <- i
      for (j in 0:n) d[1, j + 1] <- j
      for (i in seq_len(m)) for (j in seq_len(n)) {
        cost <- if (substr(a, i, i) == substr(b, j, j)) 0L else 1L
        d[i + 1, j + 1] <- min(d[i, j + 1] + 1L, d[i + 1, j] + 1L, d[i, j] + cost)
      }
      d[m + 1, n + 1]
    }, list(list("kitten", "sitting"), list("", "abc"), list(NA_character_, "a"),
            list(utf8, "naive"), list(latin1, "cafe"))),
    # letter counts: utf8ToInt of one character
    list(function(s) {
      counts <- integer(26)
      for (i in seq_len(nchar(s))) {
        code <- utf8ToInt(substr(s, i, i)) - 96L
        if (code >= 1L && code <= 26L) counts[code] <- counts[code] + 1L
      }
      counts
    }, list(list("hello world"), list(""), list(utf8), list(latin1), list(NA_character_))),
    # == over a character vector: NA in a test is R's error; one encoding
    # flag on both sides is typed, UTF-8 against latin1 goes back to R
    list(function(x, ch) { n <- 0L; for (s in x) if (s == ch) n <- n + 1L; n },
         list(list(c("a", "b", "a"), "a"), list(c("a", NA, "a"), "a"), list(character(0), "a"),
              list(c(cafe_utf8, "cafe", cafe_utf8), cafe_utf8), list(c(latin1, "x"), cafe_utf8),
              list(c(latin1, "x"), latin1), list(c("a", "b"), NA_character_))),
    # != and is.na of its NA; x[i] beyond the end is NA
    list(function(a, b) {
      n <- 0L
      for (i in seq_len(4L)) {
        e <- a[i] != b[i]
        if (is.na(e)) n <- n + 100L else if (e) n <- n + 1L
      }
      n
    }, list(list(c("a", "b", NA), c("a", "c", "d", "e")), list(c("x", "y", "z", "w"), c("x", "y", "z", "w")))),
    # x[[i]] beyond the end, x[i] at a double position and at 0
    list(function(x, n) { s <- 0L; for (i in seq_len(n)) s <- s + nchar(x[[i]]); s },
         list(list(c("ab", "c"), 2L), list(c("ab", "c"), 3L), list("abc", 1L))),
    list(function(x, k) { n <- 0L; for (i in 1:3) if (is.na(x[k])) n <- n + i; n },
         list(list(c("a", "b"), 2.7), list(c("a", "b"), 3), list(c("a", "b"), 0), list(c("a", "b"), NA_real_))),
    # substr with start and stop out of range, NA, doubles, beyond int
    list(function(s, a, b) {
      out <- character(3)
      for (i in 1:3) out[i] <- substr(s, a - i + 1L, b + i)
      out
    }, list(list("abcdef", 2L, 3L), list("abc", 0L, 10L), list(NA_character_, 1L, 2L),
            list("abc", NA_integer_, 2L), list(utf8, 1L, 2L))),
    list(function(s, a, b) { n <- 0L; for (i in 1:2) n <- n + nchar(substr(s, a, b)); n },
         list(list("abcdef", 2.9, 4.2), list("abcdef", 1e10, 2), list("abc", NaN, 2), list("", 1, 1))),
    # nchar of NA and of a non-ASCII string
    list(function(x) { s <- 0L; for (v in x) s <- s + nchar(v); s },
         list(list(c("ab", "", "xyz")), list(c("a", NA)), list(c("a", utf8)))),
    # a string local as the function's value, and "" from character(n)
    list(function(x) { best <- ""; for (v in x) if (nchar(v) > nchar(best)) best <- v; best },
         list(list(c("a", "abc", "ab")), list(character(0)), list(c("a", NA)))),
    list(function(x) { out <- character(2); for (i in seq_along(x)) out[i] <- x[i]; out },
         list(list(c("a", "b")), list(c("a", "b", "c")), list("z"))),
    # string locals made by substr, boxed on the way back mid-loop
    list(function(x) {
      last <- NA_character_; k <- 0L
      for (v in x) { last <- substr(v, 2, 3); k <- k + nchar(last) }
      c(last, as.character(k))
    }, list(list(c("abcd", "xy")), list(c("abcd", utf8, "xy")), list(character(0)))),
    # the characters of strsplit(s, "")[[1]] as a for sequence
    list(function(s) { n <- 0L; for (ch in strsplit(s, "")[[1]]) if (ch == "a") n <- n + 1L; n },
         list(list("banana"), list(""), list(NA_character_), list(paste0(utf8, "a")))),
    list(function(s) { last <- ""; for (ch in strsplit(s, "")[[1]]) { if (ch == "!") return(last); last <- ch }; last },
         list(list("ab!c"), list("abc"))),
    # ... and as a local, walked by position
    list(function(s) {
      chars <- strsplit(s, "")[[1]]; n <- 0L
      for (i in seq_along(chars)) if (chars[i] == "a" && chars[i + 1L] != "n") n <- n + i
      list(n, chars)
    }, list(list("banana abx"), list("banana ab a"), list(""), list(NA_character_))),
    # ... going back to R mid-loop (an integer overflow on the third pass)
    list(function(s) { n <- 0L; for (ch in strsplit(s, "")[[1]]) n <- n + 1000000000L; c(ch, n) },
         list(list("abcd"), list("ab"))),
    # if () as a string value, constants compared by pointer
    list(function(x) {
      n <- 0L
      for (v in x) { t <- if (v == "a") "yes" else "no"; if (t == "yes") n <- n + 1L }
      n
    }, list(list(c("a", "b", "a")), list(c("b", NA))))
  )
  for (case in cases) expect_strings_same(case[[1L]], case[[2L]])
})

test_that("an integer argument to a string function keeps its own version", {
  f <- function(x) { s <- 0L; for (i in 1:3) s <- s + nchar(x[i]); s }
  versions <- expect_strings_same(f, list(list(c("ab", "c")), list(c(1L, 22L, 333L)), list("abc")))
  expect_identical(sort(versions$signature), c("character scalar", "character vector", "integer vector"))
})

test_that("string locals R code sees are bound around its calls", {
  env <- new.env(parent = globalenv())
  env$slen <- function(s) nchar(s) + 1L
  env$nchar <- function(x) 42L # not base's: R's call, not typed code's
  expect_strings_same(function(x) {
    s <- 0L
    for (v in x) { w <- substr(v, 1, 2); s <- s + slen(w) }
    list(s, w)
  }, list(list(c("abc", "d", NA)), list(c("abc", utf8))), env = env)
  expect_strings_same(function(x) { s <- 0L; for (v in x) s <- s + nchar(v); s },
                      list(list(c("a", "bb"))), env = env)
})

# Each loop's whole pass would run through R: R's byte code runs it.
test_that("string forms typed code does not do leave a loop of nothing else to R", {
  cases <- list(
    # a non-ASCII constant, a comparison R would coerce, string ordering
    list(function(x) { n <- 0L; for (v in x) if (v == "\u00e9") n <- n + 1L; n }, list(list(c("\u00e9", "e")))),
    list(function(x) { n <- 0L; for (v in x) if (v == 1L) n <- n + 1L; n }, list(list(c("1", "2")))),
    list(function(x) { n <- 0L; for (v in x) if (v < "b") n <- n + 1L; n }, list(list(c("a", "c"))))
  )
  for (case in cases) expect_strings_same(case[[1L]], case[[2L]], typed = FALSE)
})

test_that("a local given a string and a number keeps R's values (R gives it the other kind)", {
  cases <- list(
    list(function(x) { s <- 0L; for (v in x) { s <- s + v; if (v > 2L) s <- "a" }; s }, list(list(1:3), list(1:2))),
    list(function(x) { s <- "a"; for (v in x) if (v > 1) s <- v; s }, list(list(c(1, 2)), list(c(0, 1))))
  )
  for (case in cases) expect_strings_same(case[[1]], case[[2]])
  # an if-value of a string and a number: R would run the whole pass
  expect_strings_same(function(x) { s <- 1; for (v in x) s <- if (v > 1) "b" else s; s },
                      list(list(c(1, 2)), list(c(0, 1))), typed = FALSE)
})
