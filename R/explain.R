# explain(): how each statement of a compiled function runs. The lowered
# body says which calls go through R; the typed translator, run again for a
# signature without building anything, says which statements its version
# runs, which of those call R code, which always hand the rest of the
# function back to R, and where and why a body is not typed at all. Each
# typed version counts, since it was loaded, how often each statement
# handed back.

#' How a compiled function runs, statement by statement
#'
#' Shows `f`'s code with every statement marked by how the compiled
#' function runs it: in a typed version (native code on unboxed values), in
#' the generic native code, or through R, and, where it is not the fastest
#' tier, why. For each typed version built so far (or, given arguments, for
#' the version a call with them would run, without running it) it lists the
#' version's signature and, since it was loaded, how often each statement
#' handed the rest of the function back to R.
#'
#' @param g A function made by [compile()].
#' @param ... Arguments of a call of `g`, matched to its formals as the call
#'   would match them: explain what a call with these values (held in
#'   variables) would run, without running it. Nothing is evaluated but
#'   these arguments themselves. An argument written as code
#'   (`explain(g, runif(10))`) is noted: a call of `g` written so passes a
#'   promise R has not evaluated, whose type is unknown when the call
#'   starts, and runs the generic code.
#' @details Where calls ran the generic code because of their arguments,
#'   the generic code's heading says how many did since the build was
#'   loaded and why the last did: an argument that was a promise not yet
#'   evaluated (`g(c(1, 2))`), a default evaluated only in the body, or a
#'   value that is not a plain logical, integer, double or character vector
#'   (a list, a value with attributes).
#' @return A data frame of class `kiln_explain` with one row a statement
#'   (and version): `version` (the version's heading: a typed version's
#'   signature, `"generic code"` or `"R's byte code of f"`, with the reason
#'   where it is not typed), `line` (in `f`'s source, when it has one),
#'   `depth`, `statement`, `runs` (`"typed"`,
#'   `"through R"` for a statement R runs inside typed code, `"generic"`,
#'   `"R"`), `detail`
#'   (calls through R, or why the statement is not typed) and `handbacks`
#'   (how often typed code handed back to R at the statement since the
#'   version was loaded; `NA` for other code). It prints as annotated
#'   source, with f's line numbers when f kept its source.
#' @examples
#' \dontshow{old <- options(kiln.cache_dir = file.path(tempdir(), "kiln-example-cache"))}
#' f <- function(x) { s <- 0; for (v in x) s <- s + v; s }
#' g <- compile(f)
#' explain(g, c(1, 2, 3))
#' \dontshow{options(old)}
#' @export
explain <- function(g, ...) {
  handle <- function_handle(g)
  if (is.null(handle))
    kiln_abort("kiln: `g` is not a function compiled by kiln::compile()", "kiln_not_compiled")
  payload <- handle_payload(handle)
  lowered <- payload$lowered
  if (is.null(lowered))
    kiln_abort("kiln: this compiled function carries no lowered body to explain", "kiln_handle_error")
  stmts <- explain_statements(lowered$body, body(g))
  versions <- if (runs_own_byte_code(g))
                list(list(title = "R's byte code of f", typed = FALSE, byte_code = TRUE,
                          why = byte_code_reason(lowered)))
              else if (...length()) list(explain_call_version(g, lowered, list(...), explain_promised(g, sys.call())))
              else explain_built_versions(g, handle, lowered)
  # Calls no typed version takes run f's byte code where the payload has it.
  if (!is.null(payload$generic)) versions <- lapply(versions, function(v) {
    untyped <- identical(v$typed, FALSE) && startsWith(v$title, "typed version for ")
    if (!identical(v$title, "generic code") && !untyped) return(v)
    # A signature whose translation failed runs the byte code too.
    if (untyped)
      v$why <- paste0("the ", sub(" [(]built .*$", "", v$title), " is not made: ",
                      sub(", so the generic code runs$", "", v$why))
    v$title <- "R's byte code of f, which runs calls no typed version takes"
    v$byte_code <- TRUE
    v
  })
  versions <- lapply(versions, function(v) {
    # A reason no statement stands for goes with the version.
    if (!isTRUE(v$typed) && length(v$why) && nzchar(v$why) && !length(v$detail$why_path))
      v$title <- paste0(v$title, ": ", v$why)
    v
  })
  rows <- lapply(versions, function(v) explain_rows(stmts, v, lowered))
  tab <- do.call(rbind, rows)
  rownames(tab) <- NULL
  structure(tab, class = c("kiln_explain", "data.frame"),
            versions = vapply(versions, function(v) v$title, ""))
}

# The statements of a lowered body, in order: path (as the typed
# translator numbers statements), depth, the statement as written and its
# line in the source, and the lowered node (a compound statement's own
# node stands for its head: the test, the sequence).
explain_statements <- function(lowered, source) {
  out <- list()
  walk <- function(node, src, path, depth, lines) {
    if (is.call(node) && identical(node[[1L]], as.name("{"))) {
      refs <- attr(src, "srcref")
      for (i in seq_along(node)[-1L]) {
        sub_src <- if (is.call(src) && length(src) >= i) src[[i]]
        line <- if (length(refs) >= i) refs[[i]][[1L]] else lines
        walk(node[[i]], sub_src, c(path, i), depth, line)
      }
      return(invisible())
    }
    out[[length(out) + 1L]] <<- list(path = path, depth = depth, node = node,
                                     line = if (length(lines)) lines[[1L]] else NA_integer_)
    if (!is.call(node) || !is.symbol(node[[1L]])) return(invisible())
    head <- as.character(node[[1L]])
    inner <- switch(head, "if" = 3:4, "for" = 4L, "while" = 3L, "repeat" = 2L,
                    "switch" = switch_alternatives(node), integer())
    for (i in inner[inner <= length(node)]) {
      sub_src <- if (is.call(src) && length(src) >= i) src[[i]]
      walk(node[[i]], sub_src, c(path, i), depth + 1L, lines)
    }
  }
  walk(lowered, source, integer(), 0L, NA_integer_)
  out
}

# The positions of a switch's alternatives that hold a statement (an empty
# one, `a = ,`, falls through to the next).
switch_alternatives <- function(node) {
  if (length(node) < 3L) return(integer())
  keep <- vapply(3:length(node), function(i) !identical(node[[i]], quote(expr = )), TRUE)
  (3:length(node))[keep]
}

# The calls a statement hands to R (its own part: a compound statement's
# head, not its body).
explain_r_calls <- function(node) {
  own <- node
  if (is.call(node) && is.symbol(node[[1L]])) {
    head <- as.character(node[[1L]])
    own <- switch(head, "if" = node[[2L]], "for" = node[[3L]], "while" = node[[2L]], "repeat" = NULL,
                  "switch" = if (length(node) >= 2L) node[[2L]], node)
  }
  calls <- character()
  visit <- function(e) {
    if (!is.call(e)) return(invisible())
    if (identical(e[[1L]], as.name(".kiln_r"))) {
      inner <- e[[2L]]
      calls <<- c(calls, if (is.call(inner)) deparse_head(inner[[1L]]) else deparse_head(inner))
      return(invisible())
    }
    for (a in as.list(e)[-1L]) if (!missing(a)) visit(a)
  }
  visit(own)
  unique(calls)
}

deparse_head <- function(fun) {
  text <- paste(deparse(fun, width.cutoff = 60L), collapse = " ")
  if (is.symbol(fun)) paste0(text, "()") else text
}

# Whether the statement's whole work is a call through R.
explain_all_r <- function(node) {
  is_r <- function(e) is.call(e) && identical(e[[1L]], as.name(".kiln_r"))
  if (is_r(node)) return(TRUE)
  is.call(node) && (identical(node[[1L]], as.name("<-")) || identical(node[[1L]], as.name("="))) &&
    length(node) == 3L && is_r(node[[3L]])
}

# A version to explain: list(title, codes, key, typed, detail from the
# translator, counts of hand-backs).
explain_built_versions <- function(g, handle, lowered) {
  v <- .Call(C_kiln_typed_versions, handle)
  n <- length(lowered$params)
  untyped <- if (length(v) >= 3L) v[[3L]] else c(0L, 0L, 0L)
  why <- if (untyped[[1L]] > 0L) untyped_words(untyped, lowered$params)
         else if (length(v[[1L]])) ""
         else "no typed version has been built yet: call the function"
  if (!length(v[[1L]]) && !untyped[[1L]] && !body_has_loop(lowered$body) && !fused_candidate(lowered$body))
    why <- "the body has no loop or vector expression worth a typed version"
  generic <- list(title = "generic code", codes = NULL, typed = FALSE, why = why)
  versions <- list()
  for (i in seq_along(v[[1L]])) {
    codes <- signature_codes(v[[1L]][[i]], n)
    version <- explain_version(g, lowered, codes, built = TRUE, deferred = key_deferred(v[[1L]][[i]]))
    if (length(v) >= 4L && isTRUE(v[[4L]][[i]]))
      version$title <- paste0(version$title, " (retired: it handed nearly every call back to R ",
                              "before its first loop, so they run the generic code)")
    versions[[length(versions) + 1L]] <- version
  }
  # The generic code's statements, unless every call so far ran typed code.
  if (!length(versions) || !all(v[[2L]]) || untyped[[1L]] > 0L) versions <- c(list(generic), versions)
  versions
}

# Whether g's body is f's own byte code, which never enters the native
# code (see keeps_byte_code()): its code has no call of kiln_run.
runs_own_byte_code <- function(g) {
  code <- NULL
  # disassemble() prints the code too (it dput()s it).
  utils::capture.output(code <- tryCatch(compiler::disassemble(g), error = function(e) NULL))
  if (!is.list(code) || length(code) < 3L) return(FALSE)
  !any(vapply(code[[3L]], function(k) identical(k, as.name("C_kiln_run")), NA))
}

# Why calls ran the generic code for their arguments, from the unit's count
# c(calls, formal of the last one (1-based), reason; see untyped_reason in
# src/entry/unit_record.h).
untyped_words <- function(untyped, params) {
  calls <- untyped[[1L]]
  formal <- if (untyped[[2L]] >= 1L && untyped[[2L]] <= length(params)) params[[untyped[[2L]]]] else "?"
  reason <- switch(untyped[[3L]],
    sprintf(paste("the argument `%s` was a promise R had not evaluated (as in `g(c(1, 2))`), whose type",
                  "is unknown before the body runs; a value in a variable (`g(v)`) has one"), formal),
    sprintf("`%s` was not given and its default is evaluated only when the body runs", formal),
    sprintf("the argument `%s` was not a plain logical, integer, double or character value", formal),
    "the function has more formals than a typed version takes",
    "its arguments")
  sprintf("%d call%s since the build was loaded ran it, the last because %s", calls,
          if (calls == 1L) "" else "s", reason)
}

explain_version <- function(g, lowered, codes, built, deferred = FALSE) {
  detail <- .Call(C_kiln_typed_explain, lowered$body, as.character(lowered$params),
                  typed_seen(lowered), as.integer(codes), typed_lazy(lowered, deferred))
  title <- sprintf("typed version for %s", explain_signature(lowered$params, codes))
  if (deferred) title <- paste0(title, deferred_words(DEFERRED_KEY_BIT))
  if (!built) title <- paste(title, "(built at the first such call)")
  list(title = title, codes = codes, typed = detail$typed, detail = detail,
       counts = if (built) explain_counts(g, codes, deferred), why = detail$why)
}

explain_signature <- function(params, codes) {
  if (!length(codes)) return("no formals")
  words <- strsplit(describe_signature(codes), ", ", fixed = TRUE)[[1L]]
  paste(paste(params, "=", words), collapse = ", ")
}

# Hand-backs per point of the loaded typed version of codes.
explain_counts <- function(g, codes, deferred = FALSE) {
  unit <- bound_unit(g)
  counts <- if (!is.null(unit)) unit$typed_counts[[counts_name(codes, deferred)]]
  if (is.null(counts)) return(integer())
  counts <- counts + 0L
  names(counts) <- as.character(seq_along(counts) - 1L)
  counts
}

# The formals whose argument explain's call wrote as code (a call, not a
# name or a constant): a call of g written so passes a promise R has not
# evaluated, which gives no signature.
explain_promised <- function(g, call) {
  exprs <- match.call(explain, call, expand.dots = FALSE)$...
  quoted <- lapply(exprs, function(e) if (is.language(e)) call("quote", e) else e)
  matched <- as.list(match.call(g, as.call(c(list(as.name("g")), quoted))))[-1L]
  names(matched)[vapply(matched, function(e) is.call(e) && is.call(e[[2L]]), NA)]
}

# The version a call with args would run; promised: the formals whose
# argument was written as code.
explain_call_version <- function(g, lowered, args, promised = character()) {
  codes <- explain_codes(g, args)
  if (!all(codes > 0L)) {
    first <- which(codes <= 0L)[[1L]]
    why <- if (codes[[first]] < 0L) "the call gives no argument `%s`, which has no default"
           else "the argument `%s` is not a plain logical, integer, double or character value or a list"
    return(list(title = "generic code", typed = FALSE, why = sprintf(why, lowered$params[[first]])))
  }
  if (length(codes) > SIGNATURE_MAX_FORMALS)
    return(list(title = "generic code", typed = FALSE, why = "more formals than a typed version takes"))
  if (!any(c("for", "while", "repeat") %in% all.names(lowered$body)) && !fused_candidate(lowered$body) &&
      !direct_recursive_body(lowered$body))
    return(list(title = "generic code", typed = FALSE, why = "the body has no loop or vector expression worth a typed version"))
  # A call passing a promise runs the version made for unevaluated
  # arguments once it is built; one passing values runs the plain one, or
  # that one when it is the only one built.
  keys <- .Call(C_kiln_typed_versions, function_handle(g))[[1L]]
  deferred <- signature_key(codes, TRUE) %in% keys &&
    (length(promised) > 0L || !signature_key(codes) %in% keys)
  built <- signature_key(codes, deferred) %in% keys
  version <- explain_version(g, lowered, codes, built, deferred)
  if (length(promised) && isTRUE(version$typed))
    version$title <- sprintf(paste("%s; a call that passes %s as written, not held in a variable,",
                                   "passes a promise, which takes the type such a promise had at an",
                                   "earlier call (the generic code runs until one had)"),
                             version$title, paste0("`", promised, "`", collapse = " or "))
  version
}

SIGNATURE_MAX_FORMALS <- 7L

# The signature codes kiln_run would read for a call with args: a
# supplied value's code; a missing formal's constant default's code; 0
# for anything else.
explain_codes <- function(g, args) {
  fmls <- formals(g)
  call <- as.call(c(list(as.name("g")), lapply(args, function(a) if (is.language(a)) call("quote", a) else a)))
  matched <- as.list(match.call(g, call))[-1L]
  vapply(names(fmls), function(p) {
    # A formal the call leaves out, without a default, has no value: -1.
    if (!(p %in% names(matched)) && identical(fmls[[p]], quote(expr = ))) return(-1L)
    v <- if (p %in% names(matched)) matched[[p]] else fmls[[p]]
    if (is.call(v) && identical(v[[1L]], as.name("quote"))) return(0L)
    if (missing(v) || is.language(v)) return(0L)
    value_code(v)
  }, 0L, USE.NAMES = FALSE)
}

# The signature code kiln_run reads for a formal holding v.
value_code <- function(v) .Call(C_kiln_value_code, v)

# The rows of one version.
explain_rows <- function(stmts, version, lowered) {
  detail <- version$detail
  point_of <- if (isTRUE(version$typed))
    vapply(stmts, function(s) {
      hit <- which(vapply(detail$points, function(p) identical(as.integer(p), as.integer(s$path)), FALSE))
      if (length(hit)) hit[[1L]] - 1L else -1L
    }, 0L)
  # The statements R runs inside typed code: those inside one are R's too.
  boxed_paths <- if (isTRUE(version$typed))
    lapply(which(as.logical(detail$point_boxed)), function(p) as.integer(detail$points[[p]]))
  inside_boxed <- function(path) {
    any(vapply(boxed_paths, function(b) length(path) > length(b) && identical(as.integer(path[seq_along(b)]), b), FALSE))
  }
  rows <- lapply(seq_along(stmts), function(k) {
    s <- stmts[[k]]
    r_calls <- explain_r_calls(s$node)
    through <- if (length(r_calls)) paste("calls", paste(r_calls, collapse = ", "), "through R") else ""
    runs <- if (explain_all_r(s$node)) "R" else "generic"
    what <- through
    handbacks <- NA_integer_
    if (isTRUE(version$byte_code)) {
      runs <- "R"
      what <- ""
    } else if (isTRUE(version$typed)) {
      p <- point_of[[k]]
      handbacks <- 0L
      if (p >= 0L) {
        count <- version$counts[as.character(p)]
        if (length(count) && !is.na(count)) handbacks <- as.integer(count)
      }
      if (p >= 0L && isTRUE(detail$point_soft[[p + 1L]])) {
        runs <- "R"
        what <- "typed code does not run it: R runs the rest of the function from here"
      } else if (p >= 0L && isTRUE(detail$point_boxed[p + 1L])) {
        runs <- "through R"
        what <- "R runs this statement in the frame; typed code reads back what it assigns and goes on"
      } else if (inside_boxed(s$path)) {
        runs <- "through R"
        what <- "R runs it with the statement that holds it"
      } else {
        runs <- "typed"
        site <- if (p >= 0L) detail$point_sites[[p + 1L]] else -1L
        if (site >= 0L) {
          call <- detail$sites[[site + 1L]]
          if (is.call(call) && identical(call[[1L]], as.name(".kiln_r"))) call <- call[[2L]]
          what <- sprintf("calls %s through R", if (is.call(call)) deparse_head(call[[1L]]) else deparse_head(call))
        } else {
          what <- ""
        }
      }
    } else if (!is.null(version$detail) && identical(as.integer(detail$why_path), as.integer(s$path))) {
      what <- paste(c(if (nzchar(version$why)) version$why else "typed code does not run this statement",
                      if (nzchar(through)) through), collapse = "; ")
    }
    data.frame(version = version$title, line = s$line, depth = s$depth,
               statement = explain_text(s$node), runs = runs, detail = what, handbacks = handbacks,
               stringsAsFactors = FALSE)
  })
  do.call(rbind, rows)
}

# One line for a statement as written: a compound statement's head.
explain_text <- function(node) {
  e <- unlower(node)
  if (is.call(e) && is.symbol(e[[1L]])) {
    head <- as.character(e[[1L]])
    e <- switch(head,
                "if" = call("if", e[[2L]], quote(...)),
                "for" = call("for", e[[2L]], e[[3L]], quote(...)),
                "while" = call("while", e[[2L]], quote(...)),
                "repeat" = quote(repeat ...),
                e)
  }
  text <- paste(trimws(deparse(e, width.cutoff = 500L)), collapse = " ")
  if (nchar(text) > 70L) paste0(substr(text, 1L, 67L), "...") else text
}

#' @export
print.kiln_explain <- function(x, ...) {
  for (title in attr(x, "versions")) {
    rows <- x[x$version == title, , drop = FALSE]
    cat(title, ":\n", sep = "")
    typed <- any(rows$runs %in% c("typed", "through R"))
    width <- max(7L, nchar(rows$runs))
    if (!typed && !startsWith(title, "generic code") && !startsWith(title, "R's byte code"))
      cat("  not typed: the generic code runs\n")
    # f's line numbers, when it kept its source.
    lines <- if (any(!is.na(rows$line))) sprintf("%4s ", ifelse(is.na(rows$line), "", rows$line))
             else rep("", nrow(rows))
    for (i in seq_len(nrow(rows))) {
      mark <- paste0(lines[[i]], formatC(rows$runs[[i]], width = -width))
      count <- if (!is.na(rows$handbacks[[i]]) && rows$handbacks[[i]] > 0L)
        sprintf("  [handed back %d time%s]", rows$handbacks[[i]], if (rows$handbacks[[i]] == 1L) "" else "s") else ""
      note <- if (nzchar(rows$detail[[i]])) paste0("  # ", rows$detail[[i]]) else ""
      cat(sprintf("  %s| %s%s%s%s\n", mark, strrep("  ", rows$depth[[i]]), rows$statement[[i]], note, count))
    }
  }
  invisible(x)
}
