# The README's main command: installs kiln, compiles an R loop, runs it beside
# the R original, checks that both agree and prints the speed of each.
# Usage (from the repository root): Rscript tools/demo.R
# Builds go to a temporary cache, or to KILN_CACHE_DIR when it is set.

source("tools/install.R")
lib <- kiln_install()
library(kiln, lib.loc = lib)
if (!nzchar(Sys.getenv("KILN_CACHE_DIR"))) options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))

# Runs of each version that are timed; the median is reported.
TIMED_RUNS <- 5L

damped <- function(x) {
  s <- 0
  for (t in x) s <- s + sin(t) * exp(-t * 1e-6)
  s
}
x <- as.double(seq_len(1e6))

compile_time <- system.time(native <- kiln::compile(damped))[["elapsed"]]
r_value <- damped(x)
native_value <- native(x)
if (!identical(native_value, r_value)) stop("the compiled function disagrees with R: ", native_value, " vs ", r_value)

median_seconds <- function(fn) median(vapply(seq_len(TIMED_RUNS), function(i) system.time(fn(x))[["elapsed"]], 0))
r_time <- median_seconds(damped)
native_time <- median_seconds(native)

cat("damped(x): s <- s + sin(t) * exp(-t * 1e-6) over 1e6 doubles\n")
cat(sprintf("compile() took %.2f s; both give %s (identical)\n\n", compile_time, format(r_value, digits = 15)))
cat(sprintf("%-10s %12s %10s\n", "version", "median (s)", "speed-up"))
cat(sprintf("%-10s %12.4f %10s\n", "R", r_time, "1.0x"))
cat(sprintf("%-10s %12.4f %9.1fx\n", "kiln", native_time, r_time / max(native_time, 1e-9)))
