# kiln's native code under gctorture(TRUE): a garbage collection at every
# allocation inside translate()'s .Call and inside compiled functions, so a
# missing PROTECT shows as a different result. Torture is on around the
# native calls only, never around R's own handlers. Run by
# tools/check-gctorture.sh, which sets R_ENABLE_JIT=0 and a timeout.
#
#   Rscript tools/check-gctorture.R [--bodies 300] [--compiled 20] [--suite translate]
#                                   [--compiled-suite differential]

source("tools/install.R")
source("tools/fuzz.R")
args <- commandArgs(trailingOnly = TRUE)
option <- function(flag, default) {
  at <- match(flag, args)
  if (is.na(at)) default else args[[at + 1L]]
}
.libPaths(c(kiln_install(), .libPaths()))
suppressPackageStartupMessages(library(kiln))
# Builds go to a cache of this run, unless KILN_CACHE_DIR names one.
if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))

# Runs fun() with every allocation collecting, its console output going to a
# file (not to a text connection, which would allocate under torture too).
# Warnings and messages are set aside with torture off, then torture
# resumes; an error ends it. Returns list(value, error, console, warnings,
# messages), error being the error's message or NULL.
tortured <- function(fun, torture = TRUE) {
  log <- tempfile()
  con <- file(log, "w")
  sink(con)
  warnings <- character()
  messages <- character()
  error <- NULL
  value <- tryCatch({
    gctorture(torture)
    withCallingHandlers(fun(), condition = function(c) {
      gctorture(FALSE)
      if (inherits(c, "error")) return()
      if (inherits(c, "message")) messages <<- c(messages, conditionMessage(c))
      else warnings <<- c(warnings, conditionMessage(c))
      gctorture(torture)
      invokeRestart(if (inherits(c, "warning")) "muffleWarning" else "muffleMessage")
    })
  }, error = function(e) {
    error <<- conditionMessage(e)
    NULL
  })
  gctorture(FALSE)
  sink()
  close(con)
  list(value = value, error = error, console = readLines(log, warn = FALSE), warnings = warnings,
       messages = messages)
}

entry <- getNativeSymbolInfo("c", "kiln")$address

# translate()'s native call itself, with the name as translate() passes it.
# The report the translator pushes as it decides is kept as the unit's
# attribute "report", so that it is compared too.
native_translate <- function(body, name, params = NULL) {
  if (!is.null(params)) attr(name, "params") <- params
  report <- new.env(parent = emptyenv())
  attr(name, "report") <- report
  unit <- .Call(entry, body, name)
  attr(unit, "report") <- paste(unlist(rev(as.list(report$pieces))), collapse = "")
  unit
}

mask <- function(text) gsub("<[0-9a-f]+>", "<ADDR>", gsub("0x[0-9a-f]{5,}", "0xADDR", text))

# Everything a translation shows: the unit, its attributes and the console.
translation_document <- function(run) {
  value <- run$value
  mask(c(as.vector(value), capture.output(str(attributes(value))), run$error, run$console, run$warnings,
         run$messages))
}

# Bodies covering every form, then fuzzer bodies (grammar and hostile ones).
hand_bodies <- list(
  quote(x * 2), quote({ y <- 2 * 3; sqrt(x + y) }), quote(sum(1:10) + x),
  quote({ s <- 0; for (i in seq_len(n)) s <- s + i * i; (s) }), quote(g(a = 1, x, b = "s")),
  quote({ names(x)[2] <- "b"; (x) }), quote(for (i in 1:3) x <- c(x, i)), quote(x + 1i),
  quote(sqrt(stop("boom"))), NULL, expression(x + 1), quote(f(x)(1)), quote(1:10 + seq_len(n)),
  deep(40L, "call"), quote({ a.b <- x; a_b <- 1 }), call("f", "a\"\\\n??="))

# Deep bodies cost a collection per allocation at every level: the depth
# limit is proven by the tests, torture takes the shallow bodies.
TORTURE_DEPTH <- 60L

compare_translations <- function(bodies) {
  bad <- 0L
  for (k in seq_along(bodies)) {
    normal <- translation_document(tortured(function() native_translate(bodies[[k]], "f"), FALSE))
    harsh <- translation_document(tortured(function() native_translate(bodies[[k]], "f")))
    if (!identical(normal, harsh)) {
      bad <- bad + 1L
      cat(sprintf("DIFFERS under torture: body %d: %s\n", k, show_body(bodies[[k]])))
      writeLines(c("  normal:", head(normal, 20), "  tortured:", head(harsh, 20)))
    }
    if (k %% 50 == 0) {
      cat(sprintf("  %d bodies done\n", k))
      flush(stdout())
    }
  }
  cat(sprintf("translate(): %d bodies, %d differ under torture\n", length(bodies), bad))
  bad
}

# Signals again, torture being off, what a tortured run set aside.
replay <- function(run) {
  if (length(run$console)) cat(run$console, sep = "\n")
  for (m in run$messages) message(m, appendLF = FALSE)
  for (w in run$warnings) warning(w, call. = FALSE)
  if (!is.null(run$error)) stop(run$error, call. = FALSE)
  run$value
}

# translate() with its native call tortured, for shallow bodies.
torture_translate <- function(original) {
  force(original)
  function(body, name, params = NULL, driver = FALSE) {
    if (!shallow(body, TORTURE_DEPTH)) return(original(body, name, params, driver))
    replay(tortured(function() original(body, name, params, driver)))
  }
}

# Small arguments only: a compiled loop allocates on every pass, and every
# allocation collects.
TORTURE_ELEMENTS <- 64L
small_arguments <- function(values) {
  sizes <- vapply(values, function(v) if (is.atomic(v) || is.list(v)) length(v) else 1L, 1L)
  numbers <- as.double(unlist(Filter(is.numeric, values)))
  sum(sizes) <= TORTURE_ELEMENTS && all(abs(numbers[is.finite(numbers)]) <= TORTURE_ELEMENTS)
}

# How many native calls of compiled functions ran tortured, and untortured.
calls <- new.env()
calls$tortured <- 0L
calls$plain <- 0L
count_call <- function(tortured) {
  if (tortured) calls$tortured <- calls$tortured + 1L else calls$plain <- calls$plain + 1L
  tortured
}

# compile() whose functions run their native call tortured. The tortured
# body calls the handle through R (no byte code): kiln_run forces the
# formals from the frame of the inner function, whose enclosure is g's.
torture_wrapper <- function(original) {
  force(original)
  function(f, handle) {
    g <- original(f, handle)
    native <- kiln:::native_call(handle)
    argsyms <- kiln:::handle_payload(handle)$params
    # No local of its own, so that no formal of f is shadowed.
    body(g) <- bquote({
      if (!.(count_call)(.(small_arguments)(mget(.(argsyms), inherits = FALSE)))) return(.(native))
      .(replay)(.(tortured)(function() .(native)))
    })
    g
  }
}

# The test files matching filter, run normally and then with kiln's function
# `patched` replaced by patch(original): the same expectations must hold.
tortured_suite <- function(filter, patched, patch) {
  suite <- function() {
    results <- as.data.frame(testthat::test_dir("tests/testthat", filter = filter, reporter = "summary",
                                                stop_on_failure = FALSE, package = "kiln",
                                                load_package = "installed"))
    c(failed = sum(results$failed) + sum(results$error), passed = sum(results$nb) - sum(results$failed))
  }
  normal <- suite()
  original <- get(patched, asNamespace("kiln"))
  utils::assignInNamespace(patched, patch(original), "kiln")
  harsh <- suite()
  utils::assignInNamespace(patched, original, "kiln")
  cat(sprintf("test files '%s': %d passed, %d failed normally; %d passed, %d failed tortured\n",
              filter, normal[["passed"]], normal[["failed"]], harsh[["passed"]], harsh[["failed"]]))
  # Failures of the normal run are the suite's own; torture must add none.
  as.integer(!identical(normal, harsh))
}

# Compiled functions called under torture: the runtime and the generated code.
hand_functions <- list(
  function(x, n) { s <- 0; for (i in seq_len(n)) s <- s + i * x[1]; s },
  function(x, n) { y <- x * 2 + 1; sqrt(abs(y)) - n },
  function(x, n) { v <- c(); for (i in x) v <- c(v, i, -i); rev(v) },
  function(x, n) { l1 <- paste("a", x); l1[n] },
  function(x, n) sum(x[x > 0]) / length(x))

compare_compiled <- function(functions) {
  bad <- 0L
  compiled <- 0L
  inputs <- list(x = c(1.5, -2, 3, 0.5), n = 3L)
  for (k in seq_along(functions)) {
    g <- tryCatch(suppressMessages(suppressWarnings(kiln::compile(functions[[k]]))), error = function(e) NULL)
    if (is.null(g)) next
    compiled <- compiled + 1L
    normal <- tortured(function() do.call(g, inputs), FALSE)[c("value", "error")]
    harsh <- tortured(function() do.call(g, inputs))[c("value", "error")]
    if (!identical(normal, harsh)) {
      bad <- bad + 1L
      cat(sprintf("DIFFERS under torture: compiled function %d: %s\n", k, show_body(body(functions[[k]]))))
    }
  }
  cat(sprintf("compiled functions: %d of %d compiled, %d differ under torture\n", compiled,
              length(functions), bad))
  bad
}

fuzz_bodies <- lapply(seq_len(as.integer(option("--bodies", 300))), function(i) fuzz_case(1, i)$body)
fuzz_bodies <- Filter(function(e) shallow(e, TORTURE_DEPTH), fuzz_bodies)
failures <- compare_translations(c(hand_bodies, fuzz_bodies))
if (exists("compile", envir = asNamespace("kiln"))) {
  grammar <- Filter(function(case) case$grammar, lapply(seq_len(200), function(i) fuzz_case(2, i)))
  grammar <- head(grammar, as.integer(option("--compiled", 20)))
  made <- lapply(grammar, function(case) {
    f <- function(x, n) NULL
    body(f) <- case$body
    f
  })
  failures <- failures + compare_compiled(c(hand_functions, made))
}
failures <- failures + tortured_suite(option("--suite", "translate"), "translate", torture_translate)
if (exists("make_wrapper", envir = asNamespace("kiln"))) {
  failures <- failures + tortured_suite(option("--compiled-suite", "differential"), "make_wrapper",
                                        torture_wrapper)
  cat(sprintf("native calls of compiled functions: %d tortured, %d with large arguments run plainly\n",
              calls$tortured, calls$plain))
}
cat(if (failures) "gctorture: FAILED\n" else "gctorture: all outputs identical to the normal run\n")
quit(status = if (failures) 1L else 0L)
