# Loops with one statement or value outside the typed subset: a call with
# a named argument, a for sequence typed code does not make, a field of a
# data frame or a list, a list grown in the loop. Each is timed per call
# against R's byte code of the same function.
#   r_us      R's byte code, microseconds a call
#   kiln_us   the compiled function
#   ratio     kiln_us / r_us
#   typed     whether the call ran a typed version
#   stmts     statements of the body the version runs typed / all of them
#             (explain(): the others run through R, or the whole body is R's)
# Usage (from the repository root): Rscript bench/gradual.R [lib]
# (lib: a library kiln is installed in already, else the checkout is
# installed first).
local({
  root <- normalizePath(".")
  source(file.path(root, "tools", "install.R"), local = TRUE)
  attach_kiln(root)

  x <- as.double(1:200)
  kernels <- list(
    mean_named = list(function(x, na.rm) {
      s <- 0
      for (i in seq_along(x)) s <- s + x[i] * x[i]
      s / mean(x, na.rm = na.rm)
    }, list(x, TRUE)),
    mean_in_loop = list(function(x, na.rm) {
      s <- 0
      for (k in 1:5) {
        m <- mean(x, na.rm = na.rm)
        for (i in seq_along(x)) s <- s + (x[i] - m)^2
      }
      s
    }, list(x, TRUE)),
    seq_minus_first = list(function(m) {
      s <- 0
      for (j in seq_len(ncol(m))[-1]) for (i in seq_len(nrow(m))) s <- s + m[i, j] * m[i, j - 1L]
      s
    }, list(matrix(x, 20))),
    data_frame_local = list(function(n) {
      d <- data.frame(a = seq_len(n) * 1.5)
      s <- 0
      for (i in seq_len(n)) s <- s + d$a[i] * i
      s
    }, list(2000L)),
    data_frame_arg = list(function(d) {
      s <- 0
      for (i in seq_len(nrow(d))) s <- s + d$a[i]
      s
    }, list(data.frame(a = x))),
    list_arg = list(function(l) {
      s <- 0
      for (i in seq_along(l)) s <- s + l[[i]] * i
      s
    }, list(as.list(x))),
    cumsum_seq = list(function(x) {
      s <- 0
      for (v in cumsum(x)) s <- s + v * v
      s
    }, list(x)),
    list_growth = list(function(n) {
      l <- list()
      s <- 0
      for (i in seq_len(n)) {
        s <- s + sqrt(i)
        if (i %% 20L == 0L) l[[length(l) + 1L]] <- s
      }
      l
    }, list(200L)),
    # Shapes where most of a pass would run through R: a matrix row with
    # colnames written each pass after a few scalar statements (the sir
    # model), the same row after many, a vector grown at its end.
    row_store = list(function(steps) {
      out <- matrix(0, steps + 1, 3, dimnames = list(NULL, c("S", "I", "R")))
      S <- 990; I <- 10; R <- 0
      for (t in seq_len(steps)) {
        new_inf <- 0.3 * S * I / 1000
        new_rec <- 0.1 * I
        S <- S - new_inf; I <- I + new_inf - new_rec; R <- R + new_rec
        out[t + 1, ] <- c(S, I, R)
      }
      out[steps + 1, ]
    }, list(500)),
    row_store_more = list(function(steps) {
      out <- matrix(0, steps + 1, 2, dimnames = list(NULL, c("a", "b")))
      a <- 1; b <- 2
      for (t in seq_len(steps)) {
        for (k in 1:20) {
          a <- a * 0.999 + b * 0.001
          b <- b * 0.998 + a * 0.002
        }
        out[t + 1, ] <- c(a, b)
      }
      out[steps + 1, ]
    }, list(500)),
    grow_vec = list(function(n) {
      v <- c()
      for (i in seq_len(n)) v[length(v) + 1L] <- i / 2
      sum(v)
    }, list(500L))
  )
  # The fastest of 7 runs of n calls: other load only adds time.
  # The arguments are variables, as in a caller's code (a list written
  # into the call itself is a promise whose type a call does not read).
  per_call <- function(fn, x, n) {
    env <- new.env(parent = globalenv())
    env$fn <- fn
    vars <- paste0("a", seq_along(x))
    for (i in seq_along(x)) assign(vars[[i]], x[[i]], envir = env)
    call <- as.call(c(list(as.name("fn")), lapply(vars, as.name)))
    run <- compiler::cmpfun(eval(call("function", NULL, call("for", quote(k), call("seq_len", n), call)), env))
    min(replicate(7, system.time(suppressWarnings(run()))[["elapsed"]])) / n * 1e6
  }
  # Statements the call's version runs typed, of all the body's.
  typed_share <- function(g, x) {
    rows <- do.call(explain, c(list(g), x))
    rows <- rows[rows$version == attr(rows, "versions")[[1L]], , drop = FALSE]
    sprintf("%d/%d", sum(rows$runs == "typed"), nrow(rows))
  }
  cat(sprintf("%-18s %9s %9s %7s %6s %6s\n", "kernel", "r_us", "kiln_us", "ratio", "typed", "stmts"))
  for (name in names(kernels)) {
    f <- compiler::cmpfun(kernels[[name]][[1]])
    x <- kernels[[name]][[2]]
    g <- kiln::compile(kernels[[name]][[1]])
    stopifnot(identical(suppressWarnings(do.call(g, x)), suppressWarnings(do.call(f, x))))
    n <- 2000L
    r <- per_call(f, x, 1L)
    k <- per_call(g, x, 1L)
    typed <- any(kiln:::typed_versions(g)$typed)
    r <- per_call(f, x, n)
    k <- per_call(g, x, n)
    cat(sprintf("%-18s %9.1f %9.1f %7.2f %6s %6s\n", name, r, k, k / r, typed, typed_share(g, x)))
  }
})
