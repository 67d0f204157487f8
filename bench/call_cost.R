# What one call of a compiled function costs, piece by piece: the function
# compile() returns runs .External2(<namespace>$C_kiln_run, <handle>) as
# byte code. Timed per call from a byte-compiled loop (the loop's own cost
# subtracted), for the trivial kernel `function(x) x + 1`:
#   bytecode        R's byte code of the function
#   kiln            the compiled function
#   kiln_no_dollar  the same byte code with the routine as a constant instead
#                   of looked up with `$` in kiln's namespace
#   dot_call_c      hand-written C through .Call, the shape of kiln's calls
#                   before the handle (the byte-code compiler's DOTCALL)
# Usage (from the repository root): Rscript bench/call_cost.R
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  for (f in c("kernels.R", "variants.R")) sys.source(file.path(root, "bench", f), envir = environment())
  .libPaths(c(kiln_install(root), .libPaths()))
  library(kiln)
  options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)

  f <- function(x) x + 1
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  handle <- kiln:::function_handle(g)
  call <- as.call(list(as.name(".External2"), get("C_kiln_run", asNamespace("kiln")), handle))
  no_dollar <- as.function(c(alist(x = ), list(compiler::compile(call))), envir = globalenv())
  dll <- build_c_kernels(file.path(root, "bench"))
  versions <- list(bytecode = compiler::cmpfun(f), kiln = g, kiln_no_dollar = no_dollar,
                   dot_call_c = c_wrapper(list(name = "trivial", c_entry = "c_trivial"), dll))
  stopifnot(all(vapply(versions, function(v) identical(v(1), 2), NA)))

  calls <- compiler::cmpfun(function(fn, n) { for (k in seq_len(n)) fn(1); NULL })
  empty <- compiler::cmpfun(function(fn, n) { for (k in seq_len(n)) 1; NULL })
  n <- 1e6
  # The fastest of 11 runs: other load on the machine only adds time.
  per_call <- function(run) min(replicate(11, system.time(run())[["elapsed"]])) / n * 1e9
  loop <- per_call(function() empty(identity, n))
  ns <- vapply(versions, function(v) per_call(function() calls(v, n)) - loop, 0)
  cat(sprintf("%-15s %8s\n", "version", "ns/call"))
  cat(sprintf("%-15s %8.0f\n", names(ns), ns), sep = "")
  cat(sprintf("kiln - dot_call_c: %.0f ns; of which `$`: %.0f ns\n",
              ns[["kiln"]] - ns[["dot_call_c"]], ns[["kiln"]] - ns[["kiln_no_dollar"]]))
})
