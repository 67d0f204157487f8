# Times a few kernels only (default: the vector kernels and edit distance),
# the four versions each, with the bytes kiln's version allocates per
# element. Usage (from the repository root):
#   Rscript bench/fused.R [kernel ...]
local({
  root <- normalizePath(".")
  bench <- file.path(root, "bench")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  for (f in c("kernels.R", "variants.R", "timing.R", "allocations.R", "report.R"))
    sys.source(file.path(bench, f), envir = environment())
  wanted <- commandArgs(trailingOnly = TRUE)
  if (!length(wanted)) wanted <- c("vector_expr", "vector_sum", "edit_distance")
  .libPaths(c(kiln_install(root), .libPaths()))
  library(kiln)
  if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)
  sizes <- bench_sizes(FALSE)
  kernels <- bench_kernel_table()[wanted]
  dll <- build_c_kernels(bench)
  envs <- user_fn_envs()
  versions <- lapply(kernels, kernel_variants, dll = dll, envs = envs)
  elements <- lapply(kernels, function(k) sizes[[k$size]])
  inputs <- mapply(bench_input, kernels, elements, SIMPLIFY = FALSE)
  checks <- mapply(check_versions, versions, inputs)
  allocs <- mapply(function(v, input, n) bytes_per_pass(v$kiln, input, n), versions, inputs, elements)
  runners <- mapply(kernel_runners, kernels, versions, inputs, elements,
                    MoreArgs = list(drivers = NULL), SIMPLIFY = FALSE)
  samples <- time_kernels(runners, elements, 7, 0.2)
  tab <- kernel_table(summarise_samples(samples)$median, kernels, elements, checks, allocs)
  for (k in names(kernels))
    cat(sprintf("%s typed: %s\n", k, paste(kiln:::typed_versions(versions[[k]]$kiln)$typed, collapse = ",")))
  cat(kernel_markdown(tab), sep = "\n")
})
