# Turns the medians into the results: the kernel table (markdown and CSV),
# the chart of speed-ups over byte-code, and the translation-time table.

# Goals: kiln's time over the reference version's, per size class.
# Loops run typed: within 3x of hand-written C.
GOALS <- list(loop   = list(ref = "c",           limit = 3,   text = "<= 3x C"),
              vector = list(ref = "interpreter", limit = 1.1, text = "<= 1.1x R"),
              calls  = list(ref = NA,            limit = NA,  text = "none"),
              generic = list(ref = "c",          limit = 3,   text = "<= 3x C"),
              fused  = list(ref = "c",           limit = 1.5, text = "<= 1.5x C and <= 0.5x R",
                            also = list(ref = "interpreter", limit = 0.5)))


# One row a kernel: ns per element of each version, the ratios and the goal.
kernel_table <- function(medians, kernels, elements, checks, allocs = NULL) {
  rows <- lapply(kernels, function(k) {
    ns <- vapply(VARIANTS, function(v) {
      m <- medians$ns[medians$kernel == k$name & medians$version == v]
      if (length(m)) m else NA_real_
    }, 0)
    goal <- GOALS[[if (is.null(k$goal)) k$size else k$goal]]
    ref <- if (is.na(goal$ref)) NA_real_ else ns[[goal$ref]]
    # A goal may bound kiln's time by a second version's too.
    also_met <- is.null(goal$also) || ns[["kiln"]] / ns[[goal$also$ref]] <= goal$also$limit
    data.frame(kernel = k$name, what = k$what, elements = elements[[k$name]],
               interpreter_ns = ns[["interpreter"]], bytecode_ns = ns[["bytecode"]],
               kiln_ns = ns[["kiln"]], c_ns = ns[["c"]],
               kiln_over_bytecode = ns[["kiln"]] / ns[["bytecode"]],
               kiln_over_c = ns[["kiln"]] / ns[["c"]],
               kiln_over_r = ns[["kiln"]] / ns[["interpreter"]],
               goal = goal$text, goal_met = if (is.na(ref)) NA else ns[["kiln"]] / ref <= goal$limit && also_met,
               kiln_bytes_per_pass = if (is.null(allocs)) NA_real_ else allocs[[k$name]],
               results_identical = checks[[k$name]])
  })
  do.call(rbind, rows)
}

fmt <- function(x, digits = 3) ifelse(is.na(x), "-", trimws(formatC(signif(x, digits), digits = digits, format = "fg")))

# The markdown table of the kernels.
kernel_markdown <- function(tab) {
  met <- ifelse(is.na(tab$goal_met), "-", ifelse(tab$goal_met, "yes", "**no**"))
  c("| kernel | R interpreter | byte-code | kiln | C | kiln / byte-code | kiln / C | kiln / R | kiln bytes / pass | goal | met |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---|",
    sprintf("| %s: %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", tab$kernel, tab$what,
            fmt(tab$interpreter_ns), fmt(tab$bytecode_ns), fmt(tab$kiln_ns), fmt(tab$c_ns),
            fmt(tab$kiln_over_bytecode), fmt(tab$kiln_over_c), fmt(tab$kiln_over_r),
            fmt(tab$kiln_bytes_per_pass), tab$goal, met))
}

# Geometric mean of byte-code's time over kiln's on the loop kernels whose
# passes run natively (call_r calls an R function every pass).
loop_speedup <- function(tab) {
  loops <- vapply(tab$kernel, function(k) kernel_size(k) %in% c("loop", "generic"), NA) &
    tab$kernel != "call_r"
  r <- tab$bytecode_ns[loops] / tab$kiln_ns[loops]
  exp(mean(log(r[is.finite(r)])))
}

# The chart: per kernel, the speed-up over R's byte-code (byte-code's time
# over the version's; higher is better) of kiln and of hand-written C, on a
# log scale, with each kernel's goal marked as the speed-up it asks for.
kernel_chart <- function(tab, file) {
  png(file, width = 900, height = 520, res = 100)
  on.exit(dev.off())
  m <- rbind(tab$bytecode_ns / tab$kiln_ns, tab$bytecode_ns / tab$c_ns)
  colnames(m) <- tab$kernel
  if (all(is.na(m[1, ]))) {
    plot.new()
    title(main = "kiln: no kiln timings yet (kiln::compile not available)")
    return(invisible())
  }
  lim <- range(c(m, 0.3, 3), na.rm = TRUE) * c(0.6, 4)
  x <- barplot(m, beside = TRUE, log = "y", ylim = lim, col = c("#4477aa", "#ee6677"),
               ylab = "speed-up over byte-code (log scale; higher is better)",
               main = "Speed-up over R's byte-code: kiln and hand-written C")
  abline(h = 1, col = "grey40")
  goals <- vapply(seq_len(nrow(tab)), function(i) {
    goal <- GOALS[[kernel_size(tab$kernel[[i]])]]
    if (is.na(goal$ref)) return(NA_real_)
    tab$bytecode_ns[[i]] / (goal$limit * tab[[paste0(goal$ref, "_ns")]][[i]])
  }, 0)
  segments(x[1, ] - 0.5, goals, x[1, ] + 0.5, goals, lty = 2, lwd = 2)
  text(x, m, fmt(m, 2), pos = 3, cex = 0.75, xpd = TRUE)
  legend("topright", fill = c("#4477aa", "#ee6677", NA), border = c("black", "black", NA),
         lty = c(NA, NA, 2), lwd = c(NA, NA, 2), bty = "n", cex = 0.85,
         legend = c("kiln", "hand-written C", "goal: the least speed-up asked of kiln"))
}

# The goal class of a kernel, from its table row.
kernel_size <- function(kernel) {
  k <- Filter(function(k) k$name == kernel, bench_kernel_table())
  if (!length(k)) return("calls")
  if (is.null(k[[1]]$goal)) k[[1]]$size else k[[1]]$goal
}

# The markdown table of translation times.
translation_markdown <- function(tt) {
  c("| body | statements | translate (ms) | us per statement | growth exponent |",
    "|---|---:|---:|---:|---:|",
    sprintf("| %s | %d | %s | %s | %s |", tt$series, as.integer(tt$statements), fmt(tt$ms),
            fmt(tt$us_per_statement), fmt(tt$exponent, 2)))
}

# The markdown table of compile() latency.
latency_markdown <- function(lat) {
  if (is.null(lat)) return("kiln::compile is not available: no latency figures.")
  c("| compile() | median (ms) | runs |", "|---|---:|---:|",
    sprintf("| %s | %s | %d |", lat$case, fmt(lat$ms), lat$runs))
}

# The whole results.md: set-up, kernel table, translation and latency.
results_markdown <- function(tab, empty, tt, lat, failed, rounds, quick, rev = NA, ct = NULL, ic = NULL) {
  empty_ns <- if (nrow(empty)) fmt(empty$empty_ns[1]) else "-"
  missing <- if (length(failed))
    c("", "Versions that could not be built:", "", sprintf("- %s: %s", names(failed), unlist(failed)))
  c("# kiln benchmarks", "",
    sprintf("%s run, %s, %s%s, %d rounds of interleaved samples, medians. R %s, %s.",
            if (quick) "Quick" else "Full", format(Sys.time(), "%Y-%m-%d %H:%M UTC", tz = "UTC"),
            if (is.na(rev)) "" else paste0("commit ", rev, ", "), Sys.info()[["machine"]], rounds,
            getRversion(), cpu_name()), "",
    "## Kernels (ns per element; ratios are the figures)", "",
    kernel_markdown(tab), "",
    sprintf("Geometric mean over the loop kernels (call_r aside) of byte-code's time over kiln's: %sx.",
            fmt(loop_speedup(tab))), "",
    sprintf(paste("The trivial kernel is timed per call from a byte-compiled loop; that loop's own",
                  "cost (%s ns per pass) is subtracted. Results identical to the interpreter's: %s."),
            empty_ns, paste(sprintf("%s %s", tab$kernel, tab$results_identical), collapse = ", ")),
    missing, "",
    "## Translation time", "",
    translation_markdown(tt), "",
    "## compile() latency", "",
    latency_markdown(lat),
    if (!is.null(ct)) c("", "## compile() time as the body grows (seconds per step)", "", compile_time_markdown(ct)),
    if (!is.null(ic)) c("", "## The interrupt check of every loop pass", "", interrupt_markdown(ic)))
}

cpu_name <- function() {
  info <- tryCatch(readLines("/proc/cpuinfo"), error = function(e) character())
  model <- grep("^model name", info, value = TRUE)
  if (length(model)) trimws(sub("^[^:]*:", "", model[1])) else "unknown CPU"
}
