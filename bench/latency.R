# compile() latency: cold, a body never seen before (the C compiler runs),
# and warm, the same body again (the driver's cache should answer).

# A function never compiled before in this process: its constant is new.
fresh_function <- function(k) {
  f <- function(x) NULL
  body(f) <- substitute({ s <- 0; for (i in x) s <- s + i * K; (s) }, list(K = k + 0.5))
  environment(f) <- globalenv()
  f
}

# Milliseconds of one compile() call, its console report discarded.
time_compile <- function(f) {
  sink(nullfile())
  on.exit(sink())
  system.time(kiln::compile(f))[["elapsed"]] * 1e3
}

# Median cold and warm latency over a few runs; NULL when compile() is not
# available or fails.
compile_latency <- function(quick) {
  if (!exists("compile", envir = asNamespace("kiln"), inherits = FALSE)) return(NULL)
  runs <- if (quick) 3 else 7
  seed <- as.numeric(Sys.time())
  res <- tryCatch({
    cold <- vapply(seq_len(runs), function(i) time_compile(fresh_function(seed + i)), 0)
    warm_f <- fresh_function(seed)
    time_compile(warm_f)
    warm <- vapply(seq_len(runs), function(i) time_compile(warm_f), 0)
    data.frame(case = c("cold (C compiler runs)", "warm (same function again)"),
               ms = c(median(cold), median(warm)), runs = runs)
  }, error = function(e) {
    message("compile() failed: ", conditionMessage(e))
    NULL
  })
  res
}
