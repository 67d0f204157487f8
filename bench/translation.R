# Translation time as the body grows, and the latency of kiln::compile cold
# (the C compiler runs) and warm (the driver's cache answers).

# Statements per loop body in the loop nest: loops of BLOCK_FANOUT loops of
# BLOCK_FANOUT statements, and so on up.
BLOCK_FANOUT <- 10

# Nests statements in groups of BLOCK_FANOUT, level by level; wrap makes the
# node of one group (a loop around a block).
nest <- function(statements, wrap) {
  level <- 0
  while (length(statements) > 1) {
    level <- level + 1
    groups <- split(statements, ceiling(seq_along(statements) / BLOCK_FANOUT))
    statements <- lapply(groups, wrap, level = level)
  }
  statements[[1]]
}

as_block <- function(items, level) as.call(c(as.name("{"), unname(items)))

# A loop over the parameter a around the block; one loop variable per depth.
as_loop <- function(items, level) call("for", as.name(paste0("i", level)), as.name("a"), as_block(items))

# n statements v<k> <- v<j> * a + k over `locals` variables, flat in one
# block or in a loop nest, then the function's value (v0).
grown_body <- function(n, locals, loop) {
  k <- seq_len(n)
  text <- c(sprintf("v%d <- a", seq_len(locals) - 1),
            sprintf("v%d <- v%d * a + %d", k %% locals, (k - 1) %% locals, k))
  statements <- lapply(text, str2lang)
  inner <- if (loop) list(nest(statements, as_loop)) else statements
  as.call(c(list(as.name("{")), inner, list(quote((v0)))))
}

# Median seconds of translating body, console report sent to the null file,
# each run after a full collection.
time_translate <- function(body, runs) {
  one <- function() {
    gc(verbose = FALSE)
    sink(nullfile())
    on.exit(sink())
    system.time(kiln::translate(body, "grown", params = "a"))[["elapsed"]]
  }
  median(vapply(seq_len(runs), function(i) one(), 0))
}

# The series of bodies: statements over 10 locals in one block, the same
# inside a loop nest, and a fresh local for every statement.
translation_series <- function(quick) {
  sizes <- c(1e3, 1e4, 1e5)
  rbind(data.frame(series = "one block, 10 locals", statements = sizes, locals = 10, loop = FALSE),
        data.frame(series = "loop nest, 10 locals", statements = sizes, locals = 10, loop = TRUE),
        data.frame(series = "one block, a local per statement", statements = sizes, locals = sizes,
                   loop = FALSE))
}

# Times every body of the series; the growth exponent is the slope of
# log(time) over log(statements) from the previous size (1 is linear).
translation_times <- function(quick) {
  s <- translation_series(quick)
  s$ms <- mapply(function(n, locals, loop) {
    time_translate(grown_body(n, locals, loop), runs = if (quick || n >= 1e5) 1 else 3) * 1e3
  }, s$statements, s$locals, s$loop)
  s$us_per_statement <- s$ms * 1e3 / s$statements
  s$exponent <- NA_real_
  for (i in seq_len(nrow(s))[-1]) if (s$series[i] == s$series[i - 1])
    s$exponent[i] <- log(s$ms[i] / s$ms[i - 1]) / log(s$statements[i] / s$statements[i - 1])
  s
}
