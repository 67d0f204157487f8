# The programs benchmark: every program of program_functions.R run as R's
# byte code and as kiln's, every closure of the program compiled, timed in
# interleaved rounds (medians), the results checked with identical().
# Standalone (from the repository root): Rscript bench/programs.R [--quick] [--native]
# bench/run.R sources this file and adds the table to results.md.

# The program's closures bound in one new environment, each made by make()
# (cmpfun or kiln::compile) so that they call one another's versions.
program_env <- function(prog, make) {
  env <- new.env(parent = globalenv())
  for (name in names(prog$fns)) {
    f <- prog$fns[[name]]
    environment(f) <- env
    assign(name, f, envir = env)
  }
  for (name in names(prog$fns)) assign(name, make(get(name, envir = env)), envir = env)
  env
}

# One row a program: milliseconds a run of each version, their ratio and
# whether the results are identical.
programs_table <- function(rounds, target, progs = bench_programs()) {
  rows <- lapply(names(progs), function(name) {
    prog <- progs[[name]]
    byte <- program_env(prog, compiler::cmpfun)
    native <- program_env(prog, kiln::compile)
    run_in <- function(env) function() do.call(get(prog$main, envir = env), prog$args)
    runners <- list(bytecode = run_in(byte), kiln = run_in(native))
    same <- identical(tryCatch(runners$bytecode(), error = conditionMessage),
                      tryCatch(runners$kiln(), error = conditionMessage))
    ms <- time_pair_ms(runners, rounds, target)
    data.frame(program = name, bytecode_ms = ms[["bytecode"]], kiln_ms = ms[["kiln"]],
               speedup = ms[["bytecode"]] / ms[["kiln"]], identical = same, stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

programs_markdown <- function(tab) {
  f2 <- function(x) formatC(x, format = "f", digits = 2)
  slower <- sum(tab$speedup < 0.95)
  c("| program | byte-code ms | kiln ms | byte-code / kiln | identical |",
    "|---|---:|---:|---:|---|",
    sprintf("| %s | %s | %s | %s | %s |", tab$program, f2(tab$bytecode_ms), f2(tab$kiln_ms),
            f2(tab$speedup), tab$identical),
    "",
    sprintf("Geometric mean of byte-code / kiln over %d programs: %sx; %d slower than byte code (below 0.95x); all identical: %s.",
            nrow(tab), f2(exp(mean(log(tab$speedup)))), slower, all(tab$identical)))
}

if (sys.nframe() == 0L) local({
  quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
  root <- normalizePath(".")
  bench <- file.path(root, "bench")
  if (!file.exists(file.path(bench, "programs.R"))) stop("run this from the repository root: Rscript bench/programs.R")
  for (f in c("timing.R", "program_functions.R")) sys.source(file.path(bench, f), envir = globalenv())
  source(file.path(root, "tools", "install.R"), local = TRUE)
  .libPaths(c(kiln_library(root, Sys.getenv("KILN_LIB")), .libPaths()))
  library(kiln)
  if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)
  # --native: every function runs its native code wherever no typed version
  # runs, the measurement behind the choice R/byte_code_body.R makes.
  if ("--native" %in% commandArgs(trailingOnly = TRUE)) options(kiln.byte_code_bodies = FALSE)
  tab <- programs_table(if (quick) 3 else 7, if (quick) 0.05 else 0.2)
  cat(programs_markdown(tab), sep = "\n")
})
