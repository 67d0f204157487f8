# Statements R runs inside typed loops: jumps and conditions raised there,
# on.exit reading typed locals, and R changing a typed local's kind,
# length, attributes or sequence, or rebinding a formal, with typed code
# going on after. Each case runs both ways a compiled function can run and
# must have a typed version; `for (k in 1:2) w <- w + k` keeps each pass
# typed where the statement R runs is most of it.

skip_without_runtime()

expect_gradual_cases <- function(cases) {
  for (name in names(cases)) {
    f <- cases[[name]][[1L]]
    environment(f) <- globalenv()
    expect_both_ways(name, f, cases[[name]][[2L]])
    expect_true(any(kiln:::typed_versions(kiln::compile(f))$typed), label = paste("typed:", name))
  }
}

test_that("jumps, conditions and on.exit around statements R runs in typed loops", {
  expect_gradual_cases(list(
    break_by_r = list(function(n) {
      l <- list(1, 2, 3); s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (l[[i]] > 1) break; s <- s + i }
      c(s, w, i)
    }, list(list(3L), list(1L))),
    next_by_r = list(function(n) {
      l <- list(1, 2, 3); s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (identical(l[[i]], 2)) next; s <- s + i }
      c(s, w)
    }, list(list(3L))),
    return_by_r = list(function(n) {
      l <- list(1, 2, 3); s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (identical(l[[i]], 2)) return(invisible(list(s, w))); s <- s + i }
      c(s, w)
    }, list(list(3L), list(1L))),
    on_exit_reads = list(function(n) {
      on.exit(cat("s =", s, "w =", w, "\n"))
      l <- list(1, 2, "a"); s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; s <- s + i; s <- s + l[[i]] }
      s
    }, list(list(2L), list(3L))),
    conditions = list(function(n) {
      l <- list(1, 2, 3); s <- 0; w <- 0
      for (i in seq_len(n)) {
        for (k in 1:2) w <- w + k
        if (i == 1) warning("no call ", l[[i]], call. = FALSE)
        if (i == 2) message("at ", l[[i]])
        if (i == 3) stop(structure(class = c("gradual_error", "error", "condition"),
                                   list(message = paste("mine", l[[i]]), call = sys.call())))
        s <- s + i
      }
      s
    }, list(list(2L), list(3L))),
    warnings_in_order = list(function(n) {
      l <- list("1", "a", "3"); s <- .Machine$integer.max - 5L; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; s <- s + as.integer(l[[i]]) + 2L }
      s
    }, list(list(1L), list(3L)))
  ))
})

test_that("R changing a typed local's kind, shape or attributes, or a formal, midway", {
  expect_gradual_cases(list(
    as_integer = list(function(n) {
      x <- c(1.5, 2.5, 3.5, 4.5); w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) x <- as.integer(x); x[i] <- x[i] + 0.25 }
      x
    }, list(list(1L), list(4L))),
    storage_mode = list(function(n) {
      x <- integer(n); w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) storage.mode(x) <- "double"; x[i] <- i / 2 }
      x
    }, list(list(3L))),
    names_of_scalar = list(function(n) {
      s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) names(s) <- "a"; s <- s + 1 }
      s
    }, list(list(3L))),
    dim_dropped = list(function(n) {
      m <- matrix(1:6 + 0.5, 2); w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) dim(m) <- NULL; m[i] <- m[i] * 2 }
      m
    }, list(list(3L))),
    dim_set = list(function(n) {
      m <- c(1.5, 2, 3, 4); w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) dim(m) <- c(2L, 2L); m[i] <- m[i] * 2 }
      m
    }, list(list(3L))),
    length_set = list(function(n) {
      x <- c(1, 2, 3); w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) length(x) <- 1; x[i] <- i }
      x
    }, list(list(3L))),
    scalar_to_vector = list(function(n) {
      s <- 0; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) s <- c(s, s); s <- s + 1 }
      s
    }, list(list(3L))),
    formal_rebound = list(function(x, n) {
      w <- 0; s <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) x <- rev(as.list(x)); s <- s + x[[i]] }
      s
    }, list(list(c(1, 2, 3), 3L), list(1:3, 3L))),
    loop_variable_by_r = list(function(n) {
      w <- 0; s <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; i <- as.character(i); s <- s + nchar(i) }
      list(s, i)
    }, list(list(3L))),
    removed = list(function(n) {
      s <- 0; t <- 1; w <- 0
      for (i in seq_len(n)) { for (k in 1:2) w <- w + k; if (i == 2) rm(t); s <- s + i }
      c(s, exists("t", inherits = FALSE))
    }, list(list(3L)))
  ))
})
