# What handing back to R costs: functions whose typed version goes back to
# R on every call (an index past the end on the last pass, an NA in the
# data, an integer sum that overflows on the last element), timed per call
# against R's byte code of the same function.
#   r_us      R's byte code, microseconds a call
#   kiln_us   the compiled function, handing back on every call
#   ratio     kiln_us / r_us
# Usage (from the repository root): Rscript bench/resume_cost.R [lib]
# (lib: a library kiln is installed in already, else the checkout is
# installed first).
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  attach_kiln(root)

  kernels <- list(
    past_end = list(function(x) { s <- 0; for (i in seq_along(x)) s <- s + x[i + 1L]; s },
                    list(as.double(1:100))),
    na_index = list(function(x, w) { s <- 0; for (i in x) s <- s + w[i]; s },
                    list(c(1:49, NA, 51:100), as.double(1:100))),
    overflow_last = list(function(x) { s <- 0L; for (v in x) s <- s + v; s },
                         list(c(rep(1L, 99), .Machine$integer.max))),
    nested_mid = list(function(x) {
      s <- 0
      for (i in 1:10) for (j in 1:10) s <- s + x[i * j + 50L]
      s
    }, list(as.double(1:100)))
  )
  # The fastest of 7 runs of n calls: other load only adds time.
  per_call <- function(fn, x, n) {
    call <- as.call(c(list(fn), x))
    run <- compiler::cmpfun(eval(call("function", NULL, call("for", quote(k), call("seq_len", n), call))))
    min(replicate(7, system.time(suppressWarnings(run()))[["elapsed"]])) / n * 1e6
  }
  cat(sprintf("%-14s %9s %9s %7s\n", "kernel", "r_us", "kiln_us", "ratio"))
  for (name in names(kernels)) {
    f <- compiler::cmpfun(kernels[[name]][[1]])
    x <- kernels[[name]][[2]]
    g <- kiln::compile(kernels[[name]][[1]])
    stopifnot(identical(suppressWarnings(do.call(g, x)), suppressWarnings(do.call(f, x))),
              all(kiln:::typed_versions(g)$typed))
    n <- 2000L
    r <- per_call(f, x, n)
    k <- per_call(g, x, n)
    cat(sprintf("%-14s %9.1f %9.1f %7.2f\n", name, r, k, k / r))
  }
})
