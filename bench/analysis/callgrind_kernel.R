# Runs one benchmark kernel's kiln version once, for valgrind's callgrind to
# count the instructions of its native call (collected inside kiln_entry).
# Usage: see callgrind.sh; arguments: <library> <kernel> <elements>.

local({
  args <- commandArgs(trailingOnly = TRUE)
  .libPaths(c(args[[1]], .libPaths()))
  library(kiln)
  compiler::enableJIT(0)
  bench <- file.path(normalizePath("."), "bench")
  for (f in c("kernels.R", "variants.R")) sys.source(file.path(bench, f), envir = environment())
  kernel <- bench_kernel_table()[[args[[2]]]]
  user_fn_envs()
  g <- kiln_version(kernel)
  if (!is.function(g)) stop(g)
  n <- as.numeric(args[[3]])
  x <- bench_input(kernel, n)
  if (kernel$size == "calls") for (k in seq_len(n)) g(x) else g(x)
})
