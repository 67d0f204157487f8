# Translates one grown body once, for callgrind to count (see
# translate_callgrind.sh); arguments: <library> <statements> <locals> <loop>.

local({
  args <- commandArgs(trailingOnly = TRUE)
  .libPaths(c(args[[1]], .libPaths()))
  library(kiln)
  sys.source(file.path("bench", "translation.R"), envir = environment())
  body <- grown_body(as.numeric(args[[2]]), as.numeric(args[[3]]), as.logical(args[[4]]))
  sink(nullfile())
  on.exit(sink())
  invisible(kiln::translate(body, "grown", params = "a"))
})
