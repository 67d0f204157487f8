# The benchmark kernels: each one's R source, its hand-written C entry in
# kernels.c, its input and how many elements one call processes.

# The user's R function the call kernel calls once per element.
BENCH_USER_FN <- "function(v) v * v + 1"

# The driver that makes many calls of the trivial function from R; its own
# loop is measured separately (the empty driver) and subtracted.
CALL_DRIVER <- "function(f, x, n) { for (k in seq_len(n)) f(x); NULL }"
EMPTY_DRIVER <- "function(f, x, n) { for (k in seq_len(n)) x; NULL }"

# One row a kernel: name, R source, C entry, size class (loop, vector or
# calls), and the extra argument the C entry takes after x, if any.
bench_kernel_table <- function() {
  rows <- list(
    list(name = "accumulate",  src = "function(x) { s <- 0; for (i in x) s <- s + i * i; (s) }",
         c_entry = "c_accumulate",  size = "loop",   what = "`s <- s + i * i`, i over 1:n as doubles"),
    list(name = "index_sqrt",  src = "function(x) { s <- 0; for (i in seq_along(x)) s <- s + sqrt(x[i]); (s) }",
         c_entry = "c_index_sqrt",  size = "loop",   what = "`s <- s + sqrt(x[i])`"),
    list(name = "math",        src = "function(x) { s <- 0; for (i in x) s <- s + sin(i) * exp(-i * 1e-6); (s) }",
         c_entry = "c_math",        size = "loop",   what = "`s <- s + sin(i) * exp(-i * 1e-6)`"),
    list(name = "vector_expr", src = "function(x) sqrt(x * x + 1) * 2",
         c_entry = "c_vector_expr", size = "vector", what = "`sqrt(x * x + 1) * 2` on 1e6 doubles"),
    list(name = "call_r",      src = "function(x) { s <- 0; for (i in x) s <- s + bench_user_fn(i); (s) }",
         c_entry = "c_call_r",      size = "loop",   what = "`s <- s + f(i)`, f an R function"),
    list(name = "trivial",     src = "function(x) x + 1",
         c_entry = "c_trivial",     size = "calls",  what = "`x + 1` called from R, per call")
  )
  names(rows) <- vapply(rows, `[[`, "", "name")
  rows
}

# Elements per call of each size class, for a full or a quick run.
bench_sizes <- function(quick) {
  if (quick) list(loop = 1e5, vector = 1e6, calls = 1e5)
  else       list(loop = 1e6, vector = 1e6, calls = 1e6)
}

# The input of one kernel: the doubles 1..n (the trivial kernel takes one
# double, the driver makes n calls).
bench_input <- function(kernel, n) {
  if (kernel$size == "calls") 1.5 else as.double(seq_len(n))
}
