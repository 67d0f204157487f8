# Random bodies for translate() and compile(), from kiln's grammar and from
# outside it: translate() must never crash, and a compiled function must
# return what R returns (identical()) for every body compile() accepts.
#
#   Rscript tools/fuzz.R [--seed 1] [--n 2000] [--compile 50] [--lib DIR] [--trace]
#
# --n bodies go to translate(); the first --compile of those it accepts also
# go through compile() and are run beside R. Body i is drawn
# from seed (seed, i), so a finding is reproduced by `--seed S --only i`.
# Sourcing this file defines the generator without running it.

FUZZ_DEPTH      <- 5L    # nesting of generated grammar bodies
HOSTILE_SHARE   <- 0.35  # share of bodies from outside the grammar
HUGE_LENGTH     <- 1e6   # length of huge literals
DEEP_LEVELS     <- c(4999L, 5000L, 5001L, 20000L, 100000L)
FUZZ_INPUTS     <- list(list(x = c(1.5, -2, 3, NA, 0), n = 3L),
                        list(x = c(0.25, 10), n = 0L))

ARITH <- c("+", "-", "*", "/", "^", "%%")
MATH1 <- c("floor", "sqrt", "sign", "trunc", "exp", "expm1", "log1p", "cos", "sin", "tan",
           "acos", "asin", "cosh", "sinh", "tanh", "acosh", "asinh", "atanh", "digamma", "trigamma")
# R functions called through R, with the number of arguments each takes.
CALLS <- list(sum = 1:3, length = 1L, c = 0:4, rev = 1L, max = 1:2, min = 1:2, abs = 1L,
              cumsum = 1L, is.na = 1L, as.integer = 1L, as.numeric = 1L, nchar = 1L,
              paste = 1:3, "==" = 2L, "<" = 2L, ">=" = 2L, "!=" = 2L, "!" = 1L, "&" = 2L,
              "|" = 2L, mean = 1L, prod = 1:2, range = 1L, round = 1:2, identity = 1L,
              is.numeric = 1L, xor = 2L, "%/%" = 2L)

# Values of every R type that kiln refuses, and names meant to break C text.
alien_values <- function() {
  list(list(1), globalenv(), function(x) x, 1i, as.raw(7), new("externalptr"), expression(1),
       pairlist(1), sum, quote(expr = ), compiler::compile(quote(1)), NULL, NA)
}
HOSTILE_NAMES <- c('a"b', "a\\b", "a\nb", "*/ x; /*", "#define f g", 'x; system("id")',
                   "??=", "%s%n", "a b", "\u00e9", "_sym_x", "RC__ar2", "x.y", "`")

pick <- function(x) x[[sample.int(length(x), 1L)]]
chance <- function(p) stats::runif(1) < p

rand_double <- function() {
  pick(list(0, -0, 1, -1, 2, 0.5, 1 / 3, 1e308, -1e308, 5e-324, .Machine$double.eps, NaN,
            NA_real_, Inf, -Inf, 2^31, 2^53 + 2, round(stats::runif(1, -100, 100), 2),
            stats::runif(1, -1e6, 1e6)))
}
rand_string <- function() {
  pick(list("", "a", "abc", "x", '"', "\\", "a\nb", "??=", "*/", "%d", "\u00e9",
            rawToChar(as.raw(sample(32:126, sample.int(12, 1L), replace = TRUE)))))
}
rand_literal <- function() {
  switch(sample.int(4L, 1L, prob = c(5, 3, 1, 1)),
         rand_double(),
         pick(list(0L, 1L, -1L, 2L, 3L, 7L, .Machine$integer.max, -.Machine$integer.max, NA_integer_)),
         pick(list(TRUE, FALSE, NA)),
         rand_string())
}

# A leaf: a literal, a formal, a local bound so far, or a global constant.
gen_leaf <- function(locals) {
  switch(sample.int(3L, 1L, prob = c(4, 5, 1)),
         rand_literal(),
         as.name(pick(c("x", "x", "n", locals))),
         as.name(pick(c("pi", "T", "F"))))
}

# A value expression of kiln's grammar, at most `depth` calls deep.
gen_value <- function(depth, locals) {
  if (depth <= 0L || chance(0.25)) return(gen_leaf(locals))
  d <- depth - 1L
  switch(sample.int(7L, 1L, prob = c(5, 2, 4, 1, 1, 1, 1)),
         call(pick(ARITH), gen_value(d, locals), gen_value(d, locals)),
         call(pick(c("-", "+")), gen_value(d, locals)),
         {
           name <- pick(names(CALLS))
           as.call(c(as.name(name), replicate(pick(CALLS[[name]]), gen_value(d, locals), simplify = FALSE)))
         },
         call(pick(MATH1), gen_value(d, locals)),
         call("(", gen_value(d, locals)),
         call("[", quote(x), gen_value(d, locals)),
         call(":", pick(list(1L, 2, quote(n))), pick(list(3L, 0, quote(n)))))
}

# A loop over a small sequence whose body assigns an accumulator.
gen_loop <- function(depth, locals, acc) {
  var <- as.name(pick(c("i1", "i2")))
  seq <- pick(list(quote(x), quote(seq_len(n)), quote(1:3), quote(rev(x)), quote(c(2L, 5L))))
  update <- call("<-", as.name(acc), call(pick(c("+", "-", "*")), as.name(acc),
                                          gen_value(depth - 1L, c(locals, as.character(var)))))
  call("for", var, seq, if (chance(0.3)) call("{", update) else update)
}

# A block of assignments and loops ending in a value; the value of a block
# must be a call, so a bare symbol is grouped.
gen_body <- function(depth = FUZZ_DEPTH) {
  locals <- character()
  statements <- list()
  for (k in seq_len(sample(0:4, 1L))) {
    if (length(locals) && chance(0.35)) {
      statements[[length(statements) + 1L]] <- gen_loop(depth, locals, pick(locals))
    } else {
      name <- paste0("l", k)
      statements[[length(statements) + 1L]] <- call(pick(c("<-", "=")), as.name(name), gen_value(depth, locals))
      locals <- c(locals, name)
    }
  }
  value <- gen_value(depth, locals)
  if (!is.call(value)) value <- call("(", value)
  if (!length(statements)) return(value)
  as.call(c(as.name("{"), statements, value))
}

# Every sub-expression position of expr, as index vectors for `[[`.
positions <- function(expr, at = integer()) {
  here <- list(at)
  if (!is.call(expr)) return(here)
  for (k in seq_along(expr)[-1]) here <- c(here, positions(expr[[k]], c(at, k)))
  here
}

replace_at <- function(expr, at, value) {
  if (!length(at)) return(value)
  if (is.null(value)) { # `[[<-` would drop the argument
    args <- as.list(expr)
    args[at[1]] <- list(replace_at(expr[[at[1]]], at[-1], NULL))
    return(as.call(args))
  }
  expr[[at]] <- value
  expr
}

deep <- function(levels, form) {
  inner <- quote(x + 1)
  switch(form,
         call  = Reduce(function(e, i) call("sqrt", e), seq_len(levels), quote(x)),
         plus  = Reduce(function(e, i) call("+", e, 1), seq_len(levels), quote(x)),
         brace = Reduce(function(e, i) call("{", e), seq_len(levels), inner),
         paren = Reduce(function(e, i) call("(", e), seq_len(levels), inner),
         loop  = Reduce(function(e, i) call("for", quote(i), quote(x), e), seq_len(levels), inner))
}

# One body from outside the grammar: a grammar body with one part spoiled,
# deep nesting, huge literals, or malformed special forms.
gen_hostile <- function() {
  body <- gen_body(3L)
  at <- pick(positions(body))
  switch(sample.int(8L, 1L, prob = c(4, 2, 2, 2, 1, 1, 1, 2)),
         replace_at(body, at, pick(alien_values())),
         replace_at(body, at, as.name(pick(HOSTILE_NAMES))),
         replace_at(body, at, as.call(c(as.name(pick(HOSTILE_NAMES)), list(quote(x))))),
         replace_at(body, at, as.call(list(pick(list(quote(f(x)), "f", 1, function(x) x)), quote(x)))),
         replace_at(body, at, pick(list(strrep("a", HUGE_LENGTH), stats::runif(HUGE_LENGTH),
                                        seq_len(HUGE_LENGTH), rep(NA, 1e5)))),
         deep(pick(DEEP_LEVELS), pick(c("call", "plus", "brace", "paren", "loop"))),
         as.call(c(quote(sum), as.list(seq_len(sample(15:18, 1L))))),
         pick(list(quote({}), call("for", 1, quote(x), quote(x + 1)), call("<-", quote(x)),
                   call("("), call("(", 1, 2), call("<-", 1, quote(x)), call("for", quote(i), quote(x)),
                   quote(for (i in x) i), call("<-", call("f"), 1), quote(x[] <- 1),
                   quote(f(, 1)), expression(), expression(x + 1, y))))
}

# Whether expr nests at most `room` calls deep (without recursing deeper).
shallow <- function(expr, room = 60L) {
  if (!is.call(expr)) return(TRUE)
  room > 0L && all(vapply(as.list(expr)[-1], shallow, TRUE, room = room - 1L))
}

plain_text <- function(unit) !grepl("[^\n\x20-\x7e]", unit, useBytes = TRUE)

# translate() on one body: "ok", "refused" (an R error), or a finding.
check_translate <- function(body) {
  sink(nullfile())
  on.exit(sink())
  unit <- tryCatch(suppressMessages(suppressWarnings(kiln::translate(body, "f"))), error = function(e) e)
  if (inherits(unit, "error")) {
    message <- conditionMessage(unit)
    if (!nzchar(message)) return("an R error without a message")
    if (grepl("C stack", message)) return(paste("the C stack ran out:", message))
    return("refused")
  }
  if (!is.character(unit) || length(unit) != 1L) return("translate() returned no single string")
  if (!plain_text(unit)) return("the unit holds bytes that are no printable ASCII")
  if (!all(grepl("^[A-Za-z0-9_]+$", attr(unit, "argnames")))) return("a parameter's C name is no identifier")
  "ok"
}

run_safely <- function(fun, inputs) {
  tryCatch(suppressWarnings(do.call(fun, inputs)), error = function(e) structure(conditionMessage(e), class = "failed"))
}

# compile() on one grammar body, run beside R on each input.
check_compile <- function(body) {
  f <- function(x, n) NULL
  suppressWarnings(body(f) <- body)
  environment(f) <- globalenv()
  g <- tryCatch(suppressMessages(suppressWarnings(kiln::compile(f))), error = function(e) e)
  if (inherits(g, "kiln_build_error")) return("the generated C does not build")
  if (inherits(g, "error")) return(paste("refused:", conditionMessage(g)))
  for (inputs in FUZZ_INPUTS) {
    expected <- run_safely(f, inputs)
    actual <- run_safely(g, inputs)
    if (inherits(expected, "failed") && inherits(actual, "failed")) next
    if (!identical(actual, expected))
      return(sprintf("result differs from R's for %s: R gives %s, compiled %s", deparse1(inputs),
                     deparse1(expected), deparse1(actual)))
  }
  "ok"
}

# Body i of a run with the given seed, and whether it is from the grammar.
fuzz_case <- function(seed, i) {
  set.seed(seed * 100003 + i)
  if (chance(HOSTILE_SHARE)) list(body = gen_hostile(), grammar = FALSE)
  else list(body = gen_body(), grammar = TRUE)
}

show_body <- function(body) {
  text <- tryCatch(deparse1(body, collapse = " "), error = function(e) "<undeparsable>")
  if (nchar(text) > 300) paste(substr(text, 1, 300), "...") else text
}

# Runs bodies `cases` of seed; returns a data frame of the findings, one row
# per body that broke a rule, and prints a summary.
fuzz <- function(seed = 1, cases = seq_len(2000), compile_limit = 50, trace = FALSE, verbose = TRUE) {
  findings <- data.frame(case = integer(), check = character(), problem = character(), body = character())
  counts <- c(translated = 0, refused = 0, compiled = 0, compile_refused = 0)
  can_compile <- exists("compile", envir = asNamespace("kiln"))
  for (i in cases) {
    if (trace) message("case ", i)
    case <- fuzz_case(seed, i)
    outcome <- check_translate(case$body)
    if (outcome == "ok") counts[["translated"]] <- counts[["translated"]] + 1
    else if (outcome == "refused") counts[["refused"]] <- counts[["refused"]] + 1
    else findings[nrow(findings) + 1L, ] <- list(i, "translate", outcome, show_body(case$body))
    # Bodies from outside the grammar that translate go to compile() too, so
    # long as they are shallow enough to build quickly.
    if (outcome != "ok" || !shallow(case$body) || !can_compile || counts[["compiled"]] >= compile_limit) next
    outcome <- check_compile(case$body)
    if (startsWith(outcome, "refused:")) {
      counts[["compile_refused"]] <- counts[["compile_refused"]] + 1
      if (verbose) message(sprintf("case %d: compile() %s", i, outcome))
      next
    }
    counts[["compiled"]] <- counts[["compiled"]] + 1
    if (outcome != "ok") findings[nrow(findings) + 1L, ] <- list(i, "compile", outcome, show_body(case$body))
  }
  if (verbose) {
    cat(sprintf("seed %s, %d bodies: %s\n", seed, length(cases),
                paste(names(counts), counts, sep = " ", collapse = ", ")))
    for (k in seq_len(nrow(findings)))
      cat(sprintf("FINDING case %d (%s): %s\n  %s\n", findings$case[k], findings$check[k],
                  findings$problem[k], findings$body[k]))
  }
  invisible(findings)
}

fuzz_main <- function(args = commandArgs(trailingOnly = TRUE)) {
  option <- function(flag, default) {
    at <- match(flag, args)
    if (is.na(at)) default else args[[at + 1L]]
  }
  lib <- option("--lib", NULL)
  if (!is.null(lib)) .libPaths(c(lib, .libPaths()))
  suppressPackageStartupMessages(library(kiln))
  # Builds go to a cache of this run, unless KILN_CACHE_DIR names one.
  if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  seed <- as.numeric(option("--seed", 1))
  only <- option("--only", NULL)
  cases <- if (is.null(only)) seq_len(as.integer(option("--n", 2000))) else as.integer(only)
  findings <- fuzz(seed, cases, compile_limit = as.integer(option("--compile", 50)),
                   trace = "--trace" %in% args)
  quit(status = if (nrow(findings)) 1L else 0L)
}

if (sys.nframe() == 0L) fuzz_main()
