# Interleaved timing: every round times each version of each kernel once, in
# an order that rotates between rounds; the figures are medians over rounds.

# Seconds for reps calls of run(); a full collection first, so that every
# sample starts from the same heap.
time_sample <- function(run, reps) {
  gc(verbose = FALSE)
  start <- proc.time()[["elapsed"]]
  for (r in seq_len(reps)) run()
  proc.time()[["elapsed"]] - start
}

# Repetitions that make one sample last about target seconds. The count is
# doubled until a sample lasts long enough for the clock (its resolution is
# a millisecond) to measure it: one run of a fast version takes 0 s. One
# run comes first, unmeasured: a call that builds a typed version would
# otherwise set the count, and the samples after it would take 0 s.
calibrate <- function(run, target) {
  run()
  reps <- 1L
  repeat {
    took <- time_sample(run, reps)
    if (took >= min(target / 4, 0.02) || reps >= 2^22) break
    reps <- reps * 2L
  }
  max(1L, as.integer(ceiling(reps * target / max(took, 1e-3))))
}

# The runners of one kernel: a thunk per working version. The trivial
# kernel's thunk makes n calls through the driver; its "empty" runner is the
# driver's loop alone.
kernel_runners <- function(kernel, versions, input, n, drivers) {
  ok <- Filter(is.function, versions)
  if (kernel$size != "calls") return(lapply(ok, function(f) function() f(input)))
  runners <- lapply(ok, function(f) function() drivers$call(f, input, n))
  c(runners, list(empty = function() drivers$empty(identity, input, n)))
}

# Times every runner of every kernel for the given rounds; returns one row a
# sample (kernel, version, round, seconds, reps, elements).
time_kernels <- function(runners, elements, rounds, target) {
  reps <- lapply(runners, function(rs) vapply(rs, calibrate, 1L, target = target))
  rows <- list()
  for (round in seq_len(rounds)) {
    for (k in names(runners)) {
      order <- names(runners[[k]])
      order <- order[(seq_along(order) + round - 2) %% length(order) + 1]
      for (v in order) {
        s <- time_sample(runners[[k]][[v]], reps[[k]][[v]])
        rows[[length(rows) + 1]] <- data.frame(kernel = k, version = v, round = round, seconds = s,
                                               reps = reps[[k]][[v]], elements = elements[[k]])
      }
    }
  }
  do.call(rbind, rows)
}

# Median nanoseconds per element of each kernel and version; the trivial
# kernel's empty driver loop is subtracted round by round.
summarise_samples <- function(samples) {
  samples$ns <- samples$seconds / (samples$reps * samples$elements) * 1e9
  empty <- samples[samples$version == "empty", c("kernel", "round", "ns")]
  names(empty)[3] <- "empty_ns"
  s <- merge(samples[samples$version != "empty", ], empty, all.x = TRUE)
  s$ns <- s$ns - ifelse(is.na(s$empty_ns), 0, s$empty_ns)
  med <- aggregate(ns ~ kernel + version, data = s, FUN = median)
  loop <- if (nrow(empty)) aggregate(empty_ns ~ kernel, data = empty, FUN = median)
          else data.frame(kernel = character(), empty_ns = numeric())
  list(median = med, empty = loop)
}

# Median milliseconds a call of each of two runners (byte code and kiln),
# timed in rounds that alternate which goes first.
time_pair_ms <- function(runners, rounds, target) {
  reps <- vapply(runners, calibrate, 1L, target = target)
  secs <- matrix(NA_real_, rounds, 2L, dimnames = list(NULL, names(runners)))
  for (r in seq_len(rounds)) {
    order <- if (r %% 2L) 1:2 else 2:1
    for (k in order) secs[r, k] <- time_sample(runners[[k]], reps[[k]]) / reps[[k]]
  }
  apply(secs, 2L, median) * 1e3
}
