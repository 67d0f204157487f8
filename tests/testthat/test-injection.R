# No R name or string reaches the generated C as code: symbols, call names,
# argument names and string literals are encoded, function names refused.

quiet_translate <- function(body, name = "f") suppressMessages(translate(body, name))

# Names and strings written to break out of an identifier, a string literal
# or a comment, or to start a preprocessor line.
hostile <- c(
  'a"b', "a\\b", "a\nb", "a\tb\rc", "*/ int evil; /*", "// rest", "#define f g",
  "\n#include <stdlib.h>\n", 'x; system("id")', '"); system("touch pwned"); ("',
  "??=", "??/", "%s%n%d", "a b", "", "\\", '"', "\u00e9t\u00e9", "_sym_w0", "RC__ar2",
  "_l1", "x.y", "x_y_"
)
hostile_names <- setdiff(hostile, "") # R has no symbol with an empty name

# The unit may hold printable ASCII and line breaks only.
expect_plain_text <- function(unit) {
  expect_false(grepl("[^\n\x20-\x7e]", unit, useBytes = TRUE))
}

# Whole-unit comparison: the hostile unit is the benign one with only the
# benign C name replaced by the hostile name's C name.
expect_same_unit <- function(unit, benign, from, to) {
  expected <- gsub(from, to, benign, fixed = TRUE)
  expect_identical(as.vector(unit), as.vector(expected))
}

test_that("hostile symbol names become C identifiers, whatever their bytes", {
  benign <- quiet_translate(quote(w0 + 1))
  for (s in hostile_names) {
    unit <- quiet_translate(call("+", as.name(s), 1))
    expect_identical(attr(unit, "argsyms"), s)
    c_name <- attr(unit, "argnames")
    expect_match(c_name, "^[A-Za-z0-9_]+$")
    expect_plain_text(unit)
    expect_same_unit(unit, benign, "_sym_w0", paste0("_sym_", c_name))
  }
})

test_that("hostile names of locals and loop variables become C identifiers", {
  benign <- quiet_translate(quote({ w0 <- x; for (i in x) w0 <- w0 + i; (w0) }))
  for (s in hostile_names) {
    if (s %in% c("x", "i")) next
    q <- as.name(s)
    body <- bquote({ .(q) <- x; for (i in x) .(q) <- .(q) + i; (.(q)) })
    unit <- quiet_translate(body)
    expect_plain_text(unit)
    c_name <- regmatches(unit, regexpr("(?<=SEXP )_sym_[A-Za-z0-9_]+(?= = _sym_x)", unit, perl = TRUE))
    expect_length(c_name, 1)
    expect_same_unit(unit, benign, "_sym_w0", c_name)
  }
})

test_that("hostile call names become C identifiers and reach the driver unchanged", {
  benign <- quiet_translate(quote(w0(x)))
  for (s in hostile_names) {
    unit <- quiet_translate(call(s, quote(x)))
    calls <- attr(unit, "calls")
    expect_identical(unname(calls), list(s))
    expect_match(names(calls), "^RC_[A-Za-z0-9_]+$")
    expect_plain_text(unit)
    expect_same_unit(unit, benign, "RC_w0(", paste0(names(calls), "("))
  }
  # Replacement functions are named `name<-` and encoded the same way.
  unit <- quiet_translate(call("<-", call('a"); system("id"); ("', quote(y)), quote(x)))
  expect_identical(unname(attr(unit, "calls")), list(c('a"); system("id"); ("<-', "", "value")))
  expect_plain_text(unit)
})

test_that("hostile argument names stay out of the C text", {
  benign <- quiet_translate(quote(f(x, w0 = 1)))
  for (s in hostile_names) {
    body <- as.call(c(quote(f), quote(x), setNames(list(1), s)))
    unit <- quiet_translate(body)
    expect_identical(attr(unit, "calls")[[1]], c("f", "", s))
    expect_identical(as.vector(unit), as.vector(benign))
  }
})

# C string literal back to its bytes: the escapes c_string_literal writes.
decode_c_literal <- function(literal) {
  bytes <- charToRaw(literal)
  stopifnot(bytes[1] == charToRaw('"'), bytes[length(bytes)] == charToRaw('"'))
  bytes <- bytes[-c(1, length(bytes))]
  out <- raw(0)
  i <- 1
  while (i <= length(bytes)) {
    b <- rawToChar(bytes[i])
    if (b == '"') stop("unescaped quote inside the literal")
    if (b != "\\") {
      out <- c(out, bytes[i])
      i <- i + 1
    } else if (grepl("[0-7]", rawToChar(bytes[i + 1]))) {
      out <- c(out, as.raw(strtoi(rawToChar(bytes[(i + 1):(i + 3)]), 8L)))
      i <- i + 4
    } else {
      out <- c(out, bytes[i + 1])
      i <- i + 2
    }
  }
  rawToChar(out)
}

test_that("hostile string literals are escaped so that C reads back the same bytes", {
  benign <- quiet_translate(quote(f(x, "w0")))
  for (s in hostile) {
    unit <- quiet_translate(call("f", quote(x), s))
    expect_plain_text(unit)
    if (Encoding(s) != "unknown") {
      # A marked string keeps its encoding as a named constant.
      expect_identical(attr(unit, "constants")[[1]], s)
      next
    }
    literal <- regmatches(unit, regexpr('(?<=mkString\\()"([^"\\\\]|\\\\.)*"(?=\\)\\);)', unit, perl = TRUE))
    expect_length(literal, 1)
    expect_identical(decode_c_literal(literal), s)
    expect_false(grepl("??", literal, fixed = TRUE)) # no trigraph can form
    expect_same_unit(unit, benign, 'mkString("w0")', paste0("mkString(", literal, ")"))
  }
})

test_that("function names that are no plain C identifier are refused", {
  for (s in hostile[!grepl("^[A-Za-z_][A-Za-z0-9_]*$", hostile)])
    expect_error(quiet_translate(quote(x + 1), s), "invalid name", info = s)
})

# Compiled through the driver, hostile names and strings behave as in R.
skip_if_not(exists("compile", envir = asNamespace("kiln")), "kiln::compile is not available yet")

quiet_compile <- function(f) {
  sink(nullfile())
  on.exit(sink())
  kiln::compile(f)
}

test_that("compiled functions with hostile names and strings give R's results", {
  marker <- file.path(tempdir(), "pwned")
  withr::local_dir(tempdir())
  for (s in hostile_names) {
    q <- as.name(s)
    # A parameter, a local and a loop variable of that name, and the string.
    f <- function() NULL
    body(f) <- bquote({
      .(q) <- paste(.(q), .(s), "??=", "\\")
      for (i in 1:2) .(q) <- c(.(q), .(s))
      (.(q))
    })
    formals(f) <- setNames(alist(x = ), s)
    g <- quiet_compile(f)
    expect_identical(g("v"), f("v"), info = s)
  }
  # A global R function with a hostile name, called from compiled code.
  for (s in hostile_names) {
    assign(s, function(v) paste(v, "called"), envir = globalenv())
    f <- eval(bquote(function(x) .(as.name(s))(x)))
    g <- quiet_compile(f)
    expect_identical(g("v"), "v called", info = s)
    rm(list = s, envir = globalenv())
  }
  expect_false(file.exists(marker))
  expect_false(file.exists("pwned"))
})
