# compile() time as the body grows: each step of the driver timed apart
# (normalise, translate, write the source, build, load) for straight-line
# bodies of 10 to 6,000 statements, with the C compiler's flags as R gives
# them and without debug information (-g0).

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

# A Makevars file for R CMD SHLIB with the given C flags (NULL: R's own).
makevars_with <- function(cflags) {
  if (is.null(cflags)) return("")
  path <- tempfile("kiln-makevars-")
  writeLines(paste("CFLAGS =", cflags), path)
  path
}

# Seconds of each step for one body, built with the Makevars file given.
time_steps <- function(f, makevars) {
  old <- Sys.getenv("R_MAKEVARS_USER", NA)
  if (nzchar(makevars)) Sys.setenv(R_MAKEVARS_USER = makevars)
  on.exit(if (is.na(old)) Sys.unsetenv("R_MAKEVARS_USER") else Sys.setenv(R_MAKEVARS_USER = old))
  ns <- asNamespace("kiln")
  formal_names <- names(formals(f))
  t <- function(expr) system.time(expr)[["elapsed"]]
  s_norm <- t(lowered <- ns$lower_function(f))
  name <- ns$unit_name(formals(f), lowered$body)
  # The report goes to a file: capture.output() would cost time of its own.
  sink(nullfile())
  s_trans <- tryCatch(t(unit <- ns$translate_lowered(lowered, name)), finally = sink())
  s_source <- t(source <- ns$unit_source(unit, name))
  dir <- tempfile("kiln-compile-time-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  s_build <- t(object <- ns$build_unit(source, name, function(build) {
    file.copy(file.path(build, ns$shlib_file(name)), dir)
    file.path(dir, ns$shlib_file(name))
  }))
  s_load <- t({
    dll <- dyn.load(object)
    .Call(getNativeSymbolInfo("kiln_setup", dll)$address, ns$site_table(attr(unit, "calls")),
          c(as.list(attr(unit, "constants")), lapply(as.character(attr(unit, "argsyms")), as.name)))
  })
  dyn.unload(object)
  c(normalize = s_norm, translate = s_trans, source = s_source, build = s_build, load = s_load)
}

# One row per body size and flag set: the steps' seconds, their total and
# the total over the 10-statement body's (and over the previous size's).
compile_timing <- function(quick) {
  sizes <- if (quick) c(10, 300, 1500) else c(10, 300, 1500, 6000)
  flags <- list("R's flags (-g -O2)" = NULL, "-O2 -g0" = "-O2 -g0 -fpic")
  rows <- list()
  for (fl in names(flags)) {
    makevars <- makevars_with(flags[[fl]])
    for (n in sizes) {
      steps <- time_steps(straight_function(n, runif(1)), makevars)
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
