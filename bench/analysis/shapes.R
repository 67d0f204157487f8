# Times the runtime entries and code shapes of shapes.c (ns per pass,
# medians of interleaved rounds) against the installed kiln's runtime.
# Usage (from the repository root): Rscript bench/analysis/shapes.R
# With `--once <library>` every case runs once, against kiln installed in
# <library>, for callgrind to count (see callgrind.sh).

local({
  args <- commandArgs(trailingOnly = TRUE)
  once <- length(args) == 2 && args[[1]] == "--once"
  source("tools/install.R", local = TRUE)
  lib <- if (once) args[[2]] else kiln_install()
  include <- file.path(lib, "kiln", "include")
  here <- file.path(normalizePath("."), "bench", "analysis")
  dir <- tempfile("kiln-shapes-")
  dir.create(dir)
  file.copy(file.path(here, "shapes.c"), dir)
  old <- setwd(dir)
  Sys.setenv(PKG_CPPFLAGS = paste0("-I", shQuote(include)))
  if (system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", "shapes.so", "shapes.c")) != 0)
    stop("building shapes.c failed")
  setwd(old)
  dll <- dyn.load(file.path(dir, "shapes.so"))
  sym <- function(name) getNativeSymbolInfo(name, dll)$address
  .Call(sym("kiln_setup"), list())
  n <- if (once) 1e5L else 1e6L
  x <- as.double(seq_len(n))
  user_fn <- compiler::cmpfun(function(v) v * v + 1)
  assign("bench_user_fn", user_fn, envir = globalenv())
  cases <- list(
    unwind          = list("s_unwind", n),
    keep3           = list("s_keep3", n, 1.5),
    seqelt          = list("s_seqelt", n, x),
    ar2             = list("s_ar2", n, 1.5, 2.5),
    sqrt            = list("s_sqrt", n, 2.5),
    constant        = list("s_constant", n),
    index           = list("s_index", n, x, 7L),
    call_r          = list("s_call_r", n %/% 10L, quote(bench_user_fn), 1.5),
    acc_generated   = list("s_acc_generated", x),
    acc_typed_boxed = list("s_acc_typed_boxed", x),
    acc_inplace     = list("s_acc_inplace", x),
    acc_unboxed     = list("s_acc_unboxed", x),
    vec_generated   = list("s_vec_generated", x),
    vec_plain_passes = list("s_vec_plain_passes", x),
    vec_reuse_passes = list("s_vec_reuse_passes", x),
    vec_r           = list("r", x),
    vec_sqrt_runtime = list("s_vec_sqrt_runtime", x),
    vec_sqrt_plain  = list("s_vec_sqrt_plain", x),
    vec_sqrt_r      = list("r_sqrt", x),
    vec_times_runtime = list("s_vec_times_runtime", x),
    vec_times_plain = list("s_vec_times_plain", x),
    vec_times_r     = list("r_times", x))
  in_r <- list(r = function(x) sqrt(x * x + 1) * 2, r_sqrt = function(x) sqrt(x), r_times = function(x) x * x)
  if (once) {
    for (cs in cases) if (is.null(in_r[[cs[[1]]]])) do.call(.Call, c(list(sym(cs[[1]])), cs[-1]))
    return(invisible())
  }
  passes <- vapply(cases, function(cs) if (is.integer(cs[[2]])) cs[[2]] else n, 0)
  # Seconds per call of one case, over reps calls.
  run <- function(cs, reps) {
    f <- in_r[[cs[[1]]]]
    args <- if (is.null(f)) c(list(sym(cs[[1]])), cs[-1])
    gc(verbose = FALSE)
    t <- proc.time()[["elapsed"]]
    for (k in seq_len(reps)) if (is.null(f)) do.call(.Call, args) else f(cs[[2]])
    (proc.time()[["elapsed"]] - t) / reps
  }
  reps <- vapply(cases, function(cs) max(1L, as.integer(0.1 / max(run(cs, 1), 1e-3))), 1L)
  rounds <- 9
  secs <- matrix(NA, rounds, length(cases), dimnames = list(NULL, names(cases)))
  for (r in seq_len(rounds)) for (k in names(cases)) secs[r, k] <- run(cases[[k]], reps[[k]])
  res <- data.frame(case = names(cases), ns_per_pass = apply(secs, 2, median) / passes * 1e9)
  print(res, row.names = FALSE, digits = 3)
})
