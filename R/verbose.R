# What compile(verbose = TRUE) says, in words: one decision a line, read
# from the lowered body and the unit's attributes (no addresses, no
# internal codes). The translator itself reports nothing in driver mode.

# The lines that describe how the body of f was compiled into unit `name`.
compile_report <- function(lowered, unit, name) {
  parts <- lowered_parts(lowered$body)
  formals <- as.character(lowered$params)
  locals <- setdiff(as.character(lowered$locals), formals)
  heads <- setdiff(unique(parts$heads), c("{", "("))
  native <- heads[heads %in% c(translator_natives(), runtime_natives())]
  by_value <- setdiff(heads, native)
  free <- setdiff(parts$free, c(formals, locals))
  r_code <- unique(vapply(parts$r_calls, short_code, ""))
  c(sprintf("kiln: translating the body into C (unit %s)", name),
    lines_for(formals, "kiln: argument `%s` %s",
              home(formals, lowered$env, "is read from the call when first used and kept in C")),
    lines_for(locals, "kiln: local `%s` %s", home(locals, lowered$env, "is a C variable")),
    lines_for(free, "kiln: free name `%s` is read from the function's environment when it runs"),
    if (length(native)) paste("kiln: runs natively:", paste(call_words(native), collapse = ", ")),
    lines_for(call_words(by_value), "kiln: `%s` is R's function, called with the values of its arguments"),
    lines_for(r_code, "kiln: `%s` is evaluated by R in the call's frame"),
    paste("kiln: the function's value is", switch(unit_visibility(unit), visible = "always visible",
                                                   invisible = "always invisible",
                                                   "visible or not as R decides")))
}

# One line per name (none for none).
lines_for <- function(names, format, ...) if (length(names)) sprintf(format, names, ...)

# Where each name lives: in the call's frame when R code can see it.
home <- function(names, resident, c_text) {
  ifelse(names %in% as.character(resident), "lives in the call's frame, where R code it runs can see it",
         c_text)
}

# A function's name as a call (`length()`), an operator or a form as it is.
call_words <- function(names) {
  ifelse(grepl("^[A-Za-z.][A-Za-z0-9._]*$", names) &
           !names %in% c("if", "for", "while", "repeat", "break", "next", "return", "switch", "function"),
         paste0(names, "()"), names)
}

# Code in one short line.
short_code <- function(e) {
  text <- paste(trimws(deparse(e, width.cutoff = 500L)), collapse = " ")
  if (nchar(text) > 60L) paste0(substr(text, 1L, 57L), "...") else text
}

# The lowered body taken apart: the heads of the calls kept for the native
# code, the names read outside calls R evaluates, and those calls (as
# written). An explicit stack: a body may nest calls 5000 deep.
lowered_parts <- function(body) {
  stack <- vector("list", 64L)
  top <- 1L
  stack[[1L]] <- body
  heads <- character()
  free <- character()
  r_calls <- list()
  while (top > 0L) {
    e <- stack[[top]]
    stack[top] <- list(NULL)
    top <- top - 1L
    if (is.symbol(e)) {
      name <- as.character(e)
      if (nzchar(name)) free <- c(free, name)
      next
    }
    if (!is.call(e)) next
    head <- e[[1L]]
    if (identical(head, R_CALL) && length(e) == 2L) {
      r_calls <- c(r_calls, list(e[[2L]]))
      next
    }
    if (is.symbol(head)) heads <- c(heads, as.character(head))
    parts <- as.list(e)
    skip <- 1L
    # A for loop's variable is a binder, a field after `$` a name: no reads.
    if (identical(head, as.name("for"))) skip <- 2L
    if (identical(head, as.name("$")) || identical(head, as.name("@"))) parts <- parts[1:2]
    for (i in seq_along(parts)[-seq_len(skip)]) {
      if (empty_at(parts, i)) next
      if (top == length(stack)) length(stack) <- 2L * length(stack)
      top <- top + 1L
      stack[top] <- parts[i]
    }
  }
  list(heads = heads, free = unique(free), r_calls = r_calls)
}

# A build, in words: what was built and how long it took, then the C
# compiler's commands and output as make printed them, indented.
build_words <- function(log, name, seconds) {
  log <- log[nzchar(log)]
  c(sprintf("kiln: built %s with R's C compiler in %s%s", shlib_file(name), seconds_words(seconds),
            if (length(log)) "; its commands and output:" else ""),
    if (length(log)) paste0("  ", log))
}

# A duration as people read it: "0.8 s", "12 s".
seconds_words <- function(seconds) {
  if (seconds < 10) sprintf("%.1f s", seconds) else sprintf("%.0f s", seconds)
}
