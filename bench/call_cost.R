# What one call of a compiled function costs, piece by piece, and per shape
# of body. Timed per call from a byte-compiled loop (the loop's own cost
# subtracted).
# First, for the trivial kernel `function(x) x + 1`:
#   bytecode        R's byte code of the function
#   kiln            the compiled function as compile() makes it (a body
#                   like this one keeps f's byte code: R/byte_code_body.R)
#   kiln_native     the compiled function running its native code, as it
#                   does with options(kiln.byte_code_bodies = FALSE):
#                   .External2(<namespace>$C_kiln_run, <handle>) as byte code
#   kiln_no_dollar  the same byte code with the routine as a constant instead
#                   of looked up with `$` in kiln's namespace
#   dot_call_c      hand-written C through .Call, the shape of kiln's calls
#                   before the handle (the byte-code compiler's DOTCALL)
# Then, per shape of body, R's byte code, the native code and compile()'s
# choice: the measurements behind the rule in R/byte_code_body.R.
# Usage (from the repository root): Rscript bench/call_cost.R
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  for (f in c("kernels.R", "variants.R")) sys.source(file.path(root, "bench", f), envir = environment())
  .libPaths(c(kiln_install(root), .libPaths()))
  library(kiln)
  options(kiln.cache_dir = file.path(tempdir(), "kiln-cache"))
  compiler::enableJIT(0)

  native <- function(f) {
    old <- options(kiln.byte_code_bodies = FALSE)
    on.exit(options(old))
    kiln::compile(f)
  }
  f <- function(x) x + 1
  environment(f) <- globalenv()
  g <- native(f)
  handle <- kiln:::function_handle(g)
  call <- as.call(list(as.name(".External2"), get("C_kiln_run", asNamespace("kiln")), handle))
  no_dollar <- as.function(c(alist(x = ), list(compiler::compile(call))), envir = globalenv())
  dll <- build_c_kernels(file.path(root, "bench"))
  versions <- list(bytecode = compiler::cmpfun(f), kiln = kiln::compile(f), kiln_native = g,
                   kiln_no_dollar = no_dollar,
                   dot_call_c = c_wrapper(list(name = "trivial", c_entry = "c_trivial"), dll))
  stopifnot(all(vapply(versions, function(v) identical(v(1), 2), NA)))

  calls <- compiler::cmpfun(function(fn, n, a) { for (k in seq_len(n)) fn(a); NULL })
  empty <- compiler::cmpfun(function(fn, n, a) { for (k in seq_len(n)) 1; NULL })
  n <- 2e5
  # The fastest of 11 runs: other load on the machine only adds time.
  per_call <- function(run) min(replicate(11, system.time(run())[["elapsed"]])) / n * 1e9
  loop <- per_call(function() empty(identity, n, 1))
  ns <- vapply(versions, function(v) per_call(function() calls(v, n, 1)) - loop, 0)
  cat(sprintf("%-15s %8s\n", "version", "ns/call"))
  cat(sprintf("%-15s %8.0f\n", names(ns), ns), sep = "")
  cat(sprintf("kiln_native - dot_call_c: %.0f ns; of which `$`: %.0f ns\n\n",
              ns[["kiln_native"]] - ns[["dot_call_c"]], ns[["kiln_native"]] - ns[["kiln_no_dollar"]]))

  circle <- structure(list(r = 2), class = "circle")
  shapes <- list(
    "x + 1 (scalar)" = list(function(x) x + 1, 1),
    "if (x < 2) x else x - 1" = list(function(x) if (x < 2) x else x - 1, 5),
    "pi * x$r^2 (a list)" = list(function(x) pi * x$r^2, circle),
    "x * 2 + 1 (scalar)" = list(function(x) x * 2 + 1, 1),
    "x * 2 + 1 (list: no typed version)" = list(function(x) x * 2 + 1, structure(1, a = 1)),
    "sum(x * x) (1000 doubles)" = list(function(x) sum(x * x), as.numeric(1:1000)),
    "loop over 10 doubles" = list(function(x) { s <- 0; for (v in x) s <- s + v; s }, as.numeric(1:10)))
  rows <- lapply(names(shapes), function(nm) {
    fn <- shapes[[nm]][[1]]
    environment(fn) <- globalenv()
    arg <- shapes[[nm]][[2]]
    made <- list(bytecode = compiler::cmpfun(fn), native = native(fn), compile = kiln::compile(fn))
    for (v in made) v(arg) # typed versions are built at the first call
    t <- vapply(made, function(v) per_call(function() calls(v, n, arg)) - loop, 0)
    data.frame(body = nm, bytecode_ns = round(t[[1]]), native_ns = round(t[[2]]),
               compile_ns = round(t[[3]]), ratio = round(t[[1]] / t[[3]], 2))
  })
  print(do.call(rbind, rows), row.names = FALSE)
})
