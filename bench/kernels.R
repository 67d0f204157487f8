# The benchmark kernels: each one's R source, its hand-written C entry in
# kernels.c, its input and how many elements one call processes.

# The user's R function the call kernel calls once per element.
BENCH_USER_FN <- "function(v) v * v + 1"

# The driver that makes many calls of the trivial function from R; its own
# loop is measured separately (the empty driver) and subtracted.
CALL_DRIVER <- "function(f, x, n) { for (k in seq_len(n)) f(x); NULL }"
EMPTY_DRIVER <- "function(f, x, n) { for (k in seq_len(n)) x; NULL }"

# The fill kernel: every element written in place.
FILL_SRC <- "function(x) { out <- numeric(length(x)); for (i in seq_along(x)) out[i] <- x[i] * 2; out }"

# The while/if kernel: the total number of Collatz steps of every start value.
COLLATZ_SRC <- paste("function(x) { s <- 0; for (v in x) { n <- v; while (n != 1) {",
                     "if (n %% 2 == 0) n <- n / 2 else n <- 3 * n + 1; s <- s + 1 } }; (s) }")

# The edit distance of two integer sequences made from x: one integer
# matrix cell a pass.
EDIT_SRC <- paste("function(x) { a <- as.integer(x) %% 7L; b <- rev(a) %% 5L; n <- length(a); m <- length(b);",
                  "d <- matrix(0L, n + 1L, m + 1L); for (i in 0:n) d[i + 1L, 1L] <- i;",
                  "for (j in 0:m) d[1L, j + 1L] <- j; for (i in seq_len(n)) for (j in seq_len(m)) {",
                  "cost <- if (a[i] == b[j]) 0L else 1L;",
                  "d[i + 1L, j + 1L] <- min(d[i, j + 1L] + 1L, d[i + 1L, j] + 1L, d[i, j] + cost) };",
                  "d[n + 1L, m + 1L] }")

# The same edit distance as written without L: the offsets `i + 1` are
# doubles, the matrix and the values stay integer.
EDIT_DBL_SRC <- paste("function(x) { a <- as.integer(x) %% 7L; b <- rev(a) %% 5L; n <- length(a); m <- length(b);",
                      "d <- matrix(0L, n + 1, m + 1); for (i in 0:n) d[i + 1, 1] <- i;",
                      "for (j in 0:m) d[1, j + 1] <- j; for (i in seq_len(n)) for (j in seq_len(m)) {",
                      "cost <- if (a[i] == b[j]) 0L else 1L;",
                      "d[i + 1, j + 1] <- min(d[i, j + 1] + 1L, d[i + 1, j] + 1L, d[i, j] + cost) };",
                      "d[n + 1, m + 1] }")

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
         c_entry = "c_vector_expr", size = "vector", goal = "fused", what = "`sqrt(x * x + 1) * 2` on 1e6 doubles"),
    list(name = "vector_sum",  src = "function(x) sum(sqrt(x) * 2 + 1)",
         c_entry = "c_vector_sum",  size = "vector", goal = "fused", what = "`sum(sqrt(x) * 2 + 1)` on 1e6 doubles"),
    list(name = "call_r",      src = "function(x) { s <- 0; for (i in x) s <- s + bench_user_fn(i); (s) }",
         c_entry = "c_call_r",      size = "loop",   what = "`s <- s + f(i)`, f an R function"),
    list(name = "trivial",     src = "function(x) x + 1",
         c_entry = "c_trivial",     size = "calls",  what = "`x + 1` called from R, per call"),
    list(name = "fill_1e5",    src = FILL_SRC,
         c_entry = "c_fill",        size = "fill_small", goal = "generic", what = "`out[i] <- x[i] * 2`, 1e5 elements"),
    list(name = "fill_1e6",    src = FILL_SRC,
         c_entry = "c_fill",        size = "loop",   goal = "generic", what = "`out[i] <- x[i] * 2`, 1e6 elements"),
    list(name = "collatz",     src = COLLATZ_SRC,
         c_entry = "c_collatz",     size = "collatz", goal = "generic", what = "Collatz steps (`while`, `if`, `%%`), per start value"),
    list(name = "running_max", src = "function(x) { m <- -Inf; for (v in x) if (v > m) m <- v; (m) }",
         c_entry = "c_running_max", size = "loop",   goal = "generic", what = "running maximum with `if`"),
    list(name = "edit_distance", src = EDIT_SRC,
         c_entry = "c_edit_distance", size = "edit", goal = "generic", what = "edit distance, per integer matrix cell"),
    list(name = "edit_distance_dbl", src = EDIT_DBL_SRC,
         c_entry = "c_edit_distance", size = "edit", goal = "generic",
         what = "edit distance with double offsets `i + 1`, per integer matrix cell")
  )
  names(rows) <- vapply(rows, `[[`, "", "name")
  rows
}

# Elements per call of each size class, for a full or a quick run.
bench_sizes <- function(quick) {
  if (quick) list(loop = 1e5, vector = 1e6, calls = 1e5, fill_small = 1e4, collatz = 1e3, edit = 1e4)
  else       list(loop = 1e6, vector = 1e6, calls = 1e6, fill_small = 1e5, collatz = 1e4, edit = 9e4)
}

# The input of one kernel: the doubles 1..n (the trivial kernel takes one
# double, the driver makes n calls).
bench_input <- function(kernel, n) {
  if (kernel$size == "edit") return(as.double(seq_len(round(sqrt(n)))))  # n cells
  if (kernel$size == "calls") 1.5 else as.double(seq_len(n))
}
