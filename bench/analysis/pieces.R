# Times the micro-kernels of pieces.c (ns per pass, medians of interleaved
# rounds): the cost of each piece of a generated loop pass on its own.
# Usage (from the repository root): Rscript bench/analysis/pieces.R

local({
  here <- file.path(normalizePath("."), "bench", "analysis")
  dir <- tempfile("kiln-pieces-")
  dir.create(dir)
  file.copy(file.path(here, "pieces.c"), dir)
  old <- setwd(dir)
  if (system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", "pieces.so", "pieces.c"),
              stdout = FALSE) != 0) stop("building pieces.c failed")
  setwd(old)
  dll <- dyn.load(file.path(dir, "pieces.so"))
  n_cheap <- 1e7L  # passes of the pieces that cost a few ns
  n_calls <- 1e6L  # passes of the pieces that call R
  user_fn <- compiler::cmpfun(function(v) v * v + 1)
  pieces <- c("p_unboxed", "p_box", "p_protect", "p_generic_arith", "p_arith_via_eval",
              "p_closure_call", "p_closure_call_fresh")
  run <- function(p) {
    sym <- getNativeSymbolInfo(p, dll)$address
    n <- if (grepl("closure|eval", p)) n_calls else n_cheap
    args <- if (grepl("closure", p)) list(n, user_fn) else list(n)
    gc(verbose = FALSE)
    t <- proc.time()[["elapsed"]]
    do.call(.Call, c(list(sym), args))
    (proc.time()[["elapsed"]] - t) / n * 1e9
  }
  # Calls from a byte-compiled loop: of an R function returning its
  # argument, of a byte-compiled .Call wrapper of p_identity, and the loop
  # alone.
  wrapper <- function(x) NULL
  body(wrapper) <- call(".Call", getNativeSymbolInfo("p_identity", dll)$address, quote(x))
  callers <- list(call_closure = compiler::cmpfun(function(x) x), call_dotcall = compiler::cmpfun(wrapper))
  drive <- compiler::cmpfun(function(f, n) { for (k in seq_len(n)) f(1.5); NULL })
  empty <- compiler::cmpfun(function(f, n) { for (k in seq_len(n)) 1.5; NULL })
  time_calls <- function(f, loop) {
    gc(verbose = FALSE)
    t <- proc.time()[["elapsed"]]
    loop(f, n_calls)
    (proc.time()[["elapsed"]] - t) / n_calls * 1e9
  }
  rounds <- 7
  all <- c(pieces, names(callers))
  ns <- matrix(NA, rounds, length(all), dimnames = list(NULL, all))
  for (r in seq_len(rounds)) {
    for (p in pieces) ns[r, p] <- run(p)
    base <- time_calls(identity, empty)
    for (k in names(callers)) ns[r, k] <- time_calls(callers[[k]], drive) - base
  }
  res <- data.frame(piece = all, ns_per_pass = apply(ns, 2, median))
  print(res, row.names = FALSE, digits = 3)
})
