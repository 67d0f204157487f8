# Programs made mostly of calls, each compiled by kiln against R's byte code
# (compiler::cmpfun) of the same function: a trivial call, sapply over a
# small function, naive recursion, an S3 method, spectral norm with an inner
# function. The fastest of several runs of each, and the ratio byte code /
# kiln (above 1: kiln is faster).
# Usage (from the repository root): Rscript bench/calls.R [library]
# With a library path, kiln is loaded from there instead of being installed
# from this checkout.
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  attach_kiln(root)
  compiler::enableJIT(0)

  src <- c(
    run_trivial = "function(n) { for (k in seq_len(n)) add1(k); NULL }",
    run_sapply = "function(x) sapply(x, sq)",
    fib = "function(n) if (n < 2) n else fib(n - 1) + fib(n - 2)",
    run_s3 = "function(shapes) { s <- 0; for (sh in shapes) s <- s + area(sh); s }",
    spectral = paste(
      "function(n) {",
      "  eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)",
      "  u <- rep(1, n)",
      "  v <- numeric(n)",
      "  for (iter in 1:10) {",
      "    for (i in 1:n) { s <- 0; for (j in 1:n) s <- s + eval_A(i - 1, j - 1) * u[j]; v[i] <- s }",
      "    for (i in 1:n) { s <- 0; for (j in 1:n) s <- s + eval_A(j - 1, i - 1) * v[j]; u[i] <- s }",
      "  }",
      "  sqrt(sum(u * v) / sum(v * v))",
      "}", sep = "\n"))
  # The small functions the programs call, each made both ways too.
  helpers <- c(
    add1 = "function(x) x + 1",
    sq = "function(v) v * v",
    area.circle = "function(s) pi * s$r^2",
    area.square = "function(s) s$side^2",
    area = "function(s) UseMethod(\"area\")")
  make <- function(how) {
    env <- new.env(parent = globalenv())
    for (nm in names(helpers)) {
      h <- eval(parse(text = helpers[[nm]], keep.source = FALSE)[[1]])
      environment(h) <- env
      assign(nm, if (nm == "area") h else how(h), envir = env)
    }
    for (nm in names(src)) {
      f <- eval(parse(text = src[[nm]], keep.source = FALSE)[[1]])
      environment(f) <- env
      assign(nm, how(f), envir = env)
    }
    # S3 methods are found in the generic's calling environment.
    registerS3method("area", "circle", env$area.circle, envir = env)
    registerS3method("area", "square", env$area.square, envir = env)
    env
  }
  byte <- make(compiler::cmpfun)
  native <- make(kiln::compile)
  shapes <- lapply(1:1000, function(i) if (i %% 2) structure(list(r = i), class = "circle")
                   else structure(list(side = i), class = "square"))
  cases <- list(
    trivial = list(fn = "run_trivial", arg = 1e6, reps = 1),
    sapply = list(fn = "run_sapply", arg = as.numeric(1:1e5), reps = 1),
    fib = list(fn = "fib", arg = 25, reps = 1),
    s3 = list(fn = "run_s3", arg = shapes, reps = 100),
    spectral = list(fn = "spectral", arg = 100, reps = 1))
  best <- function(env, case) {
    fn <- get(case$fn, envir = env)
    min(replicate(7, system.time(for (r in seq_len(case$reps)) fn(case$arg))[["elapsed"]]))
  }
  rows <- lapply(names(cases), function(nm) {
    case <- cases[[nm]]
    stopifnot(identical(get(case$fn, envir = byte)(case$arg), get(case$fn, envir = native)(case$arg)))
    b <- best(byte, case)
    k <- best(native, case)
    data.frame(program = nm, bytecode_ms = round(b * 1000, 1), kiln_ms = round(k * 1000, 1),
               ratio = round(b / k, 2))
  })
  print(do.call(rbind, rows), row.names = FALSE)
})
