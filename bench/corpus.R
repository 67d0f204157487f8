# The corpus benchmark: every function of corpus_functions.R as R's
# byte-code and as kiln's, timed in interleaved rounds (medians), its
# results checked with identical(), and whether a typed version ran.
# Standalone (from the repository root): Rscript bench/corpus.R [--quick]
# bench/run.R sources this file and adds the table to results.md.

# One row a function: milliseconds a call of each, their ratio, identical
# results, and whether kiln ran a typed version for the call's signature.
corpus_table <- function(rounds, target) {
  fns <- corpus_functions()
  rows <- lapply(names(fns), function(name) {
    f <- fns[[name]][[1L]]
    args <- fns[[name]][[2L]]
    byte <- compiler::cmpfun(f)
    native <- kiln::compile(f)
    same <- identical(do.call(byte, args), do.call(native, args))
    typed <- kiln:::typed_versions(native)
    runners <- list(bytecode = function() do.call(byte, args), kiln = function() do.call(native, args))
    ms <- time_pair_ms(runners, rounds, target)
    data.frame(fn = name, bytecode_ms = ms[["bytecode"]], kiln_ms = ms[["kiln"]],
               speedup = ms[["bytecode"]] / ms[["kiln"]], identical = same,
               typed = nrow(typed) > 0L && any(typed$typed), stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

corpus_markdown <- function(tab) {
  f2 <- function(x) formatC(x, format = "f", digits = 2)
  c("| function | byte-code ms | kiln ms | byte-code / kiln | identical | typed |",
    "|---|---:|---:|---:|---|---|",
    sprintf("| %s | %s | %s | %s | %s | %s |", tab$fn, f2(tab$bytecode_ms), f2(tab$kiln_ms),
            f2(tab$speedup), tab$identical, tab$typed),
    "",
    sprintf("Geometric mean of byte-code / kiln over %d functions: %sx; %d of them ran a typed version; all identical: %s.",
            nrow(tab), f2(exp(mean(log(tab$speedup)))), sum(tab$typed), all(tab$identical)))
}

if (sys.nframe() == 0L) local({
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  root <- normalizePath(".")
  bench <- file.path(root, "bench")
  if (!file.exists(file.path(bench, "corpus.R"))) stop("run this from the repository root: Rscript bench/corpus.R")
  for (f in c("timing.R", "corpus_functions.R")) sys.source(file.path(bench, f), envir = globalenv())
  source(file.path(root, "tools", "install.R"), local = TRUE)
  .libPaths(c(kiln_library(root, Sys.getenv("KILN_LIB")), .libPaths()))
  library(kiln)
  if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)
  tab <- corpus_table(if (quick) 3 else 7, if (quick) 0.03 else 0.1)
  cat(corpus_markdown(tab), sep = "\n")
})
