# The typed loop kernels against their hand-written C only: kiln's time per
# element over C's, medians of interleaved rounds, at the full sizes.
# Usage (from the repository root): Rscript bench/loop_ratios.R [LIB]
# LIB is a library kiln is installed in already; without it the checkout is
# installed first. Prints one row a kernel.

local({
  root <- normalizePath(".")
  bench <- file.path(root, "bench")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  for (f in c("kernels.R", "variants.R", "timing.R"))
    sys.source(file.path(bench, f), envir = environment())
  attach_kiln(root)
  compiler::enableJIT(0)

  sizes <- bench_sizes(FALSE)
  kernels <- Filter(function(k) k$size %in% c("loop", "fill_small", "collatz", "edit"), bench_kernel_table())
  dll <- build_c_kernels(bench)
  envs <- user_fn_envs()
  runners <- list()
  elements <- list()
  for (k in kernels) {
    n <- sizes[[k$size]]
    input <- bench_input(k, n)
    kf <- kiln_version(k)
    cf <- c_wrapper(k, dll)
    want <- compiler::cmpfun(interpreted(k$src, envs$compiled))(input)
    if (!is.function(kf) || !identical(kf(input), want) || !identical(cf(input), want))
      stop(k$name, ": kiln's or C's result differs from R's")
    runners[[k$name]] <- list(kiln = local({ g <- kf; x <- input; function() g(x) }),
                              c = local({ g <- cf; x <- input; function() g(x) }))
    elements[[k$name]] <- n
  }
  samples <- time_kernels(runners, elements, rounds = 7, target = 0.2)
  samples$ns <- samples$seconds / (samples$reps * samples$elements) * 1e9
  med <- tapply(samples$ns, list(samples$kernel, samples$version), median)
  out <- data.frame(kernel = rownames(med), kiln_ns = med[, "kiln"], c_ns = med[, "c"],
                    kiln_over_c = med[, "kiln"] / med[, "c"], row.names = NULL)
  out <- out[match(names(runners), out$kernel), ]
  print(out, digits = 3, row.names = FALSE)
})
