# Calls whose argument is a promise not forced when the call starts
# (`g(x + 0)`, `g(df$a)`, `g(d[["a"]])`, a wrapper passing its own formal
# on, sapply/vapply/Map over 100 short vectors), against the same call
# with a value (`g(y)`) and against R's byte code of g. The fastest of several runs; the ratio byte code / kiln
# (above 1: kiln is faster).
# Usage (from the repository root): Rscript bench/promise_feedback.R [library]
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  attach_kiln(root)
  compiler::enableJIT(0)
  f <- function(x) { s <- 0; for (v in x) s <- s + v * v; s }
  environment(f) <- globalenv()
  fns <- list(bytecode = compiler::cmpfun(f), kiln = kiln::compile(f))
  # sapply() hands its function each element as a promise of X[[i]].
  ns <- lapply(1:100, function(i) as.numeric(seq_len(i)))
  y <- as.numeric(1:1e4)
  df <- data.frame(a = y)
  d <- list(a = y)
  cases <- list(
    value = function(g) g(y),
    arith = function(g) g(y + 0),
    dollar = function(g) g(df$a),
    index = function(g) g(d[["a"]]),
    wrapper = function(g) { w <- function(v) g(v); w(y) },
    sapply = function(g) sapply(ns, g),
    vapply = function(g) vapply(ns, g, 0),
    Map = function(g) Map(g, ns))
  best <- function(g, case) {
    case(g)
    min(replicate(7, system.time(for (r in 1:200) case(g))[["elapsed"]]))
  }
  # Every case twice first: the versions feedback picks are built at the
  # second call, and the first case timed would otherwise pay the warm-up.
  for (r in 1:2) for (case in cases) for (g in fns) case(g)
  rows <- lapply(names(cases), function(nm) {
    stopifnot(identical(cases[[nm]](fns$bytecode), cases[[nm]](fns$kiln)))
    b <- best(fns$bytecode, cases[[nm]])
    k <- best(fns$kiln, cases[[nm]])
    data.frame(call = nm, bytecode_ms = round(b * 1000, 1), kiln_ms = round(k * 1000, 1),
               ratio = round(b / k, 2))
  })
  print(do.call(rbind, rows), row.names = FALSE)
})
