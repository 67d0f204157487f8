# kiln's benchmarks: kernels timed against R's interpreter, R's byte-code and
# hand-written C, then translation time and compile() latency.
# Usage (from the repository root): Rscript bench/run.R [--quick]
# Writes bench/results/: results.md, kernels.csv, translation.csv, kernels.png (the
# speed-up of each kernel over byte-code).

local({
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  root <- normalizePath(".")
  bench <- file.path(root, "bench")
  if (!file.exists(file.path(bench, "run.R"))) stop("run this from the repository root: Rscript bench/run.R")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  for (f in c("kernels.R", "variants.R", "timing.R", "translation.R", "latency.R", "compile_time.R",
              "interrupt.R", "allocations.R", "report.R", "corpus_functions.R", "corpus.R",
              "program_functions.R", "programs.R"))
    sys.source(file.path(bench, f), envir = environment())

  message("installing kiln")
  .libPaths(c(kiln_install(root), .libPaths()))
  library(kiln)
  # Builds go to a cache of this run, unless KILN_CACHE_DIR names one.
  if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)

  rounds <- if (quick) 3 else 11
  target <- if (quick) 0.05 else 0.25
  sizes <- bench_sizes(quick)
  kernels <- bench_kernel_table()
  dll <- build_c_kernels(bench)
  envs <- user_fn_envs()
  drivers <- list(call = compiler::cmpfun(interpreted(CALL_DRIVER, globalenv())),
                  empty = compiler::cmpfun(interpreted(EMPTY_DRIVER, globalenv())))

  message("building the versions of each kernel")
  versions <- lapply(kernels, kernel_variants, dll = dll, envs = envs)
  elements <- lapply(kernels, function(k) sizes[[k$size]])
  inputs <- mapply(bench_input, kernels, elements, SIMPLIFY = FALSE)
  checks <- mapply(check_versions, versions, inputs)
  # Bytes kiln's version allocates per element (the call kernels excepted).
  allocs <- mapply(function(k, v, input, n) if (k$size == "calls") NA_real_ else bytes_per_pass(v$kiln, input, n),
                   kernels, versions, inputs, elements)
  runners <- mapply(kernel_runners, kernels, versions, inputs, elements,
                    MoreArgs = list(drivers = drivers), SIMPLIFY = FALSE)

  message(sprintf("timing %d kernels, %d rounds", length(kernels), rounds))
  samples <- time_kernels(runners, elements, rounds, target)
  summary <- summarise_samples(samples)
  tab <- kernel_table(summary$median, kernels, elements, checks, allocs)

  message("timing translation")
  tt <- translation_times(quick)
  message("timing compile()")
  lat <- compile_latency(quick)
  message("timing compile() as the body grows")
  ct <- compile_timing(quick)
  message("timing the interrupt check")
  ic <- interrupt_cost(quick)
  message("timing the corpus of loop functions")
  corpus <- corpus_table(if (quick) 3 else 7, if (quick) 0.03 else 0.1)
  message("timing whole programs")
  programs <- programs_table(if (quick) 3 else 7, if (quick) 0.05 else 0.2)

  out <- file.path(bench, "results")
  dir.create(out, showWarnings = FALSE)
  write.csv(tab, file.path(out, "kernels.csv"), row.names = FALSE)
  write.csv(tt, file.path(out, "translation.csv"), row.names = FALSE)
  write.csv(ct, file.path(out, "compile_time.csv"), row.names = FALSE)
  kernel_chart(tab, file.path(out, "kernels.png"))
  failed <- Filter(is.character, unlist(versions, recursive = FALSE))
  rev <- tryCatch(system2("git", c("-C", shQuote(root), "describe", "--always", "--dirty"),
                          stdout = TRUE, stderr = FALSE)[1], error = function(e) NA, warning = function(w) NA)
  write.csv(corpus, file.path(out, "corpus.csv"), row.names = FALSE)
  write.csv(programs, file.path(out, "programs.csv"), row.names = FALSE)
  writeLines(c(results_markdown(tab, summary$empty, tt, lat, failed, rounds, quick, rev, ct, ic), "",
               "## A corpus of loop functions (ms per call)", "", corpus_markdown(corpus), "",
               "## Whole programs, every closure compiled (ms per run)", "", programs_markdown(programs)),
             file.path(out, "results.md"))
  cat(readLines(file.path(out, "results.md")), sep = "\n")
})
