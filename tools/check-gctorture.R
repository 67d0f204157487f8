# kiln's native code under gctorture(TRUE): a garbage collection at every
# allocation inside translate()'s .Call and inside compiled functions, so a
# missing PROTECT shows as a different result. Torture is on around the
# native calls only, never around R's own handlers. Run by
# tools/check-gctorture.sh, which sets R_ENABLE_JIT=0 and a timeout.
#
#   Rscript tools/check-gctorture.R [--bodies 300] [--compiled 20] [--suite translate]

source("tools/install.R")
source("tools/fuzz.R")
args <- commandArgs(trailingOnly = TRUE)
option <- function(flag, default) {
  at <- match(flag, args)
  if (is.na(at)) default else args[[at + 1L]]
}
.libPaths(c(kiln_install(), .libPaths()))
suppressPackageStartupMessages(library(kiln))

# Runs fun() with every allocation collecting, its console output going to a
# file (not to a text connection, which would allocate under torture too).
# Warnings and messages are set aside with torture off, then torture
# resumes; an error ends it. Returns list(value, console, warnings), value
# being "error: <message>" on failure.
tortured <- function(fun, torture = TRUE) {
  log <- tempfile()
  con <- file(log, "w")
  sink(con)
  warnings <- character()
  value <- tryCatch({
    gctorture(torture)
    withCallingHandlers(fun(), condition = function(c) {
      gctorture(FALSE)
      if (inherits(c, "error")) return()
      warnings <<- c(warnings, conditionMessage(c))
      gctorture(torture)
      invokeRestart(if (inherits(c, "warning")) "muffleWarning" else "muffleMessage")
    })
  }, error = function(e) paste("error:", conditionMessage(e)))
  gctorture(FALSE)
  sink()
  close(con)
  list(value = value, console = readLines(log, warn = FALSE), warnings = warnings)
}

entry <- getNativeSymbolInfo("c", "kiln")$address

# translate()'s native call itself, with the name as translate() passes it.
native_translate <- function(body, name, params = NULL) {
  if (!is.null(params)) attr(name, "params") <- params
  .Call(entry, body, name)
}

mask <- function(text) gsub("<[0-9a-f]+>", "<ADDR>", gsub("0x[0-9a-f]{5,}", "0xADDR", text))

# Everything a translation shows: the unit, its attributes and the console.
translation_document <- function(run) {
  value <- run$value
  mask(c(as.vector(value), capture.output(str(attributes(value))), run$console, run$warnings))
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

# The translator's own test files with translate() tortured: their golden
# units and expected errors must all still hold.
tortured_suite <- function(filter) {
  original <- kiln::translate
  torture_translate <- function(body, name, params = NULL) {
    if (!shallow(body, TORTURE_DEPTH)) return(original(body, name, params))
    run <- tortured(function() original(body, name, params))
    if (length(run$console)) cat(run$console, sep = "\n")
    for (w in run$warnings) warning(w, call. = FALSE)
    if (is.character(run$value) && length(run$value) == 1L && startsWith(run$value, "error:") &&
        is.null(attributes(run$value)))
      stop(sub("^error: ", "", run$value), call. = FALSE)
    run$value
  }
  suite <- function() {
    results <- as.data.frame(testthat::test_dir("tests/testthat", filter = filter, reporter = "summary",
                                                stop_on_failure = FALSE, package = "kiln",
                                                load_package = "installed"))
    c(failed = sum(results$failed) + sum(results$error), passed = sum(results$nb) - sum(results$failed))
  }
  normal <- suite()
  utils::assignInNamespace("translate", torture_translate, "kiln")
  harsh <- suite()
  utils::assignInNamespace("translate", original, "kiln")
  cat(sprintf("test files '%s': %d passed, %d failed normally; %d passed, %d failed tortured\n",
              filter, normal[["passed"]], normal[["failed"]], harsh[["passed"]], harsh[["failed"]]))
  as.integer(!identical(normal, harsh) || harsh[["failed"]] > 0)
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
  inputs <- list(x = c(1.5, -2, 3, 0.5), n = 3L)
  for (k in seq_along(functions)) {
    g <- tryCatch(suppressMessages(suppressWarnings(kiln::compile(functions[[k]]))), error = function(e) NULL)
    if (is.null(g)) next
    normal <- tortured(function() do.call(g, inputs), FALSE)$value
    harsh <- tortured(function() do.call(g, inputs))$value
    if (!identical(normal, harsh)) {
      bad <- bad + 1L
      cat(sprintf("DIFFERS under torture: compiled function %d: %s\n", k, show_body(body(functions[[k]]))))
    }
  }
  cat(sprintf("compiled functions: %d, %d differ under torture\n", length(functions), bad))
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
failures <- failures + tortured_suite(option("--suite", "translate"))
cat(if (failures) "gctorture: FAILED\n" else "gctorture: all outputs identical to the normal run\n")
quit(status = if (failures) 1L else 0L)
