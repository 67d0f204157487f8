# Memory R allocates per loop pass of each kernel's kiln version, from R's
# memory profiler: every vector above the small-vector classes is one
# record with its size, and small vectors show as the pages R takes for
# them. Zero for a typed loop, whose passes allocate nothing.

# R's page for small vectors, in bytes (R_PAGE_SIZE in memory.c).
SMALL_VECTOR_PAGE <- 2000

# Bytes allocated by one call of f(input), over the n elements it processes;
# NA when R was built without memory profiling or f is no function.
bytes_per_pass <- function(f, input, n) {
  if (!is.function(f) || !isTRUE(capabilities("profmem"))) return(NA_real_)
  force(input)
  f(input)
  log <- tempfile()
  on.exit(unlink(log))
  gc()
  utils::Rprofmem(log, threshold = 0)
  f(input)
  utils::Rprofmem(NULL)
  lines <- if (file.exists(log)) readLines(log, warn = FALSE) else character()
  records <- unlist(strsplit(lines, "(?<=:)(?=[0-9]|new page)", perl = TRUE))
  sizes <- suppressWarnings(as.numeric(sub(" *:.*$", "", records)))
  pages <- sum(grepl("^new page", records))
  (sum(sizes, na.rm = TRUE) + pages * SMALL_VECTOR_PAGE) / n
}
