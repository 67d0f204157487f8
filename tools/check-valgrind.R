# Reads valgrind's log of a test run (tools/check-valgrind.sh): lists the
# errors and definite leaks whose stacks reach kiln's code.
#   Rscript tools/check-valgrind.R LOG
# valgrind's records are blocks of "==pid== " lines separated by blank ones;
# a record is kiln's when a frame of its stack is in kiln.so, in a unit the
# driver built (kiln_*.so) or in the runtime's headers.
read_records <- function(log) {
  lines <- sub("^==[0-9]+== ?", "", readLines(log, warn = FALSE))
  block <- cumsum(lines == "")
  records <- split(lines, block)
  records <- lapply(records, function(r) r[r != ""])
  records[lengths(records) > 0]
}

is_kiln <- function(record) any(grepl("kiln[^ ]*\\.so|/kiln/include/|rc_[a-z_]+\\.h|basis\\.c", record))

ERROR_KINDS <- c("Invalid read", "Invalid write", "Invalid free", "Mismatched free",
                 "uninitialised", "Uninitialised", "Source and destination overlap",
                 "definitely lost", "Syscall param")

report <- function(log) {
  records <- read_records(log)
  heads <- vapply(records, `[`, "", 1)
  errors <- records[vapply(heads, function(h) any(vapply(ERROR_KINDS, grepl, TRUE, h, fixed = TRUE)), TRUE)]
  ours <- Filter(is_kiln, errors)
  summary <- grep("ERROR SUMMARY|definitely lost:|indirectly lost:", unlist(records), value = TRUE)
  cat(unique(summary), sep = "\n")
  cat(sprintf("valgrind: %d error records, %d of them in kiln's code\n", length(errors), length(ours)))
  for (r in ours) cat(paste(head(r, 25), collapse = "\n"), "\n\n")
  length(ours)
}

quit(status = if (report(commandArgs(trailingOnly = TRUE)[[1]])) 1L else 0L)
