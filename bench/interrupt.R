# The cost of the interrupt check every compiled loop makes: the same
# kernel's unit built as compile() writes it and with its RC__tick() lines
# removed, both timed on the same input.

INTERRUPT_KERNEL <- "function(x) { s <- 0; for (i in x) s <- s + i; (s) }"

# The unit's entry from source, built and set up; list(run, dll).
built_entry <- function(source, name, calls, constants) {
  ns <- asNamespace("kiln")
  dir <- tempfile("kiln-tick-")
  dir.create(dir)
  path <- ns$build_unit(source, name, function(build) {
    file.copy(file.path(build, ns$shlib_file(name)), dir)
    file.path(dir, ns$shlib_file(name))
  })
  dll <- dyn.load(path)
  .Call(getNativeSymbolInfo("kiln_setup", dll)$address, ns$site_table(calls), constants)
  entry <- getNativeSymbolInfo("kiln_entry", dll)$address
  # The unit reads its formal from the call's frame.
  list(run = function(x) .Call(entry, environment()), dll = path)
}

# ns per pass with and without the check, medians of rounds.
interrupt_cost <- function(quick) {
  f <- eval(parse(text = INTERRUPT_KERNEL)[[1]], globalenv())
  ns <- asNamespace("kiln")
  lowered <- ns$lower_function(f)
  name <- paste0("kiln_tick_", as.integer(runif(1) * 1e8))
  utils::capture.output(unit <- ns$translate_lowered(lowered, name))
  source <- ns$unit_source(unit, name)
  constants <- c(as.list(attr(unit, "constants")), lapply(as.character(attr(unit, "argsyms")), as.name))
  with_check <- built_entry(source, name, attr(unit, "calls"), constants)
  name2 <- paste0(name, "n")
  plain <- gsub("RC__tick();\n", "", gsub(name, name2, source, fixed = TRUE), fixed = TRUE)
  without <- built_entry(plain, name2, attr(unit, "calls"), constants)
  x <- as.double(seq_len(if (quick) 1e5 else 1e6))
  stopifnot(identical(with_check$run(x), without$run(x)))
  rounds <- if (quick) 5 else 15
  t <- function(run) { gc(); system.time(for (k in 1:5) run(x))[["elapsed"]] / 5 / length(x) * 1e9 }
  samples <- replicate(rounds, c(with = t(with_check$run), without = t(without$run)))
  data.frame(version = c("with the check (compile()'s unit)", "RC__tick() lines removed"),
             ns_per_pass = c(median(samples["with", ]), median(samples["without", ])))
}

interrupt_markdown <- function(tab) {
  c("| loop `s <- s + i` | ns per pass |", "|---|---:|",
    sprintf("| %s | %.2f |", tab$version, tab$ns_per_pass),
    "", sprintf("The check costs %.2f ns per pass (%.1f%% of the pass).",
                tab$ns_per_pass[1] - tab$ns_per_pass[2],
                100 * (tab$ns_per_pass[1] - tab$ns_per_pass[2]) / tab$ns_per_pass[2]))
}
