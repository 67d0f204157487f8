# compile() time as the body grows: each step of the driver timed apart
# (lower, translate, write the source, build, load) for straight-line
# bodies of 10 to 6,000 statements, with debug information and without it
# (-g0, what compile() builds unless asked).

# A function of n statements v<k+1> <- v<k> * a + 4, returning the last.
straight_function <- function(n, salt) {
  k <- seq_len(n)
  text <- c(sprintf("v1 <- a + %s", format(salt, digits = 17)), sprintf("v%d <- v%d * a + 4", k + 1, k),
            sprintf("v%d", n + 1))
  f <- function(a) NULL
  body(f) <- str2lang(paste0("{\n", paste(text, collapse = "\n"), "\n}"))
  environment(f) <- globalenv()
  f
}

# Seconds of each step of compile() for one body: the lowering (R's meaning
# of the names and calls), the translator in driver mode, the unit's source,
# the C build (debug information or not, as compile() chooses it) and the
# load with its setup.
time_steps <- function(f, debug) {
  ns <- asNamespace("kiln")
  t <- function(expr) system.time(expr)[["elapsed"]]
  s_lower <- t(lowered <- ns$lower_function(f))
  name <- ns$unit_name(formals(f), lowered$body)
  s_trans <- t(unit <- ns$translate_lowered(lowered, name))
  s_source <- t(source <- ns$unit_source(unit, name))
  dir <- tempfile("kiln-compile-time-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  s_build <- t(object <- ns$build_unit(source, name, function(build) {
    file.copy(file.path(build, ns$shlib_file(name)), dir)
    file.path(dir, ns$shlib_file(name))
  }, debug = debug))
  s_load <- t({
    dll <- dyn.load(object)
    payload <- ns$unit_payload(unit, name, source)
    setup <- c(payload$constants, lapply(payload$params, as.name))
    .Call(ns$C_kiln_unit_setup, getNativeSymbolInfo("kiln_setup", dll)$address, payload$sites, setup)
  })
  dyn.unload(object)
  c(normalize = s_lower, translate = s_trans, source = s_source, build = s_build, load = s_load)
}

# One row per body size and flag set: the steps' seconds, their total and
# the total over the 10-statement body's (and over the previous size's).
compile_timing <- function(quick) {
  sizes <- if (quick) c(10, 300, 1500) else c(10, 300, 1500, 6000)
  flags <- list("with debug information (-g)" = TRUE, "compile()'s build (-g0)" = FALSE)
  rows <- list()
  for (fl in names(flags)) {
    for (n in sizes) {
      steps <- time_steps(straight_function(n, runif(1)), flags[[fl]])
      rows[[length(rows) + 1]] <- data.frame(flags = fl, statements = n, t(steps), total = sum(steps))
    }
  }
  tab <- do.call(rbind, rows)
  base <- tab$total[match(paste(tab$flags, 10), paste(tab$flags, tab$statements))]
  tab$over_10 <- tab$total / base
  prev <- c(NA, tab$total[-nrow(tab)])
  tab$over_previous <- ifelse(c(FALSE, tab$flags[-1] == tab$flags[-nrow(tab)]), tab$total / prev, NA)
  tab
}

compile_time_markdown <- function(tab) {
  c("| flags | statements | normalize | translate | source | build | load | total (s) | / 10 statements | / previous size |",
    "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
    sprintf("| %s | %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %s |", tab$flags, as.integer(tab$statements),
            tab$normalize, tab$translate, tab$source, tab$build, tab$load, tab$total, tab$over_10,
            ifelse(is.na(tab$over_previous), "-", sprintf("%.2f", tab$over_previous))))
}
