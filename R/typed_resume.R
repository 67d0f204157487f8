# The way back from typed code: at a statement typed code does not run
# itself, it binds its locals in the call's frame and R runs "the rest of the
# function from that statement" there: the statement, the rest of its
# block, and for each loop around it the rest of the pass and the passes
# left, then the rest of the body. R computes that rest itself, so values,
# visibility, warnings and errors are R's, and nothing that already ran
# runs again.

# The rest of the function from statement `point`, as byte code that the
# typed code evaluates in the call's frame (src/entry/resume.cpp). It is
# built at the first use of the point and kept in info$rests: what differs
# from one use to the next (where each loop around the statement is, the
# values of the statement's effects) is not in the code, which asks for it
# (resume_state) from the use in progress. info is list(body = the lowered
# body, points = each statement's path, sites = the calls of R code as
# written, ..., rests, counts, site_paths and draw_paths = where each call
# of R code and each draw stands in its statement). The rest is evaluated from C, not by eval(), so
# that the calls conditions carry are the function's own and return()
# returns from the function, as in R; it is byte code, as R's JIT makes of
# the function itself, so that conditions name the calls byte code names.
#
# given is NULL, or the values of the statement's effects (its call of R
# code, its draws), a list with each slot NULL for an effect that did not
# run or list(type, k, value, visible) for site k (type 0) or draw k (type
# 1) that did, or operand k computed before the site (type 2, see
# typed_given): the statement holds each value in place of its call, which
# is not evaluated again. The code depends on which effects ran and their
# visibility (the use's shape, see src/entry/resume.cpp), not on their
# values, which it fetches from the use (resume_state(RESUME_VALUE, slot)).
typed_rest <- function(point, info, rho, given = NULL) {
  path <- info$points[[point + 1L]]
  given <- typed_given(info, given, statement_at(info$body, path))
  rest <- typed_continuation(info$body, path, given)
  code <- with_literal_units(compiler::compile(rest, env = rho, options = list(suppressAll = TRUE)), info$body)
  calls <- lapply(given, `[[`, "call")
  # As written: the same shape (a while loop's first test made an if),
  # with the calls in place of the values.
  shape <- if (!is.null(given)) lapply(given, function(g) list(path = g$path))
  written <- typed_continuation(info$body, path, shape, rewrite = FALSE)
  changed <- changed_calls(rest, written, calls)
  # A while loop's first test, made an if: conditions name the loop.
  stmt <- unlower(statement_at(info$body, path))
  if (!is.null(given) && is_while(stmt)) {
    once <- while_once(stmt, stmt[[2L]], loops_around(info$body, path) + 1L, rewrite = FALSE)
    for (i in seq_along(changed)) if (identical(changed[[i]][[2L]], once)) changed[[i]][[2L]] <- stmt
  }
  with_calls_as_written(code, changed)
}

statement_at <- function(body, path) {
  for (i in path) body <- body[[i]]
  body
}

# The loops the statement at path is in, as typed_continuation numbers them.
loops_around <- function(body, path) {
  n <- 0L
  for (i in path) {
    if (!as.character(body[[1L]]) %in% c("{", "if", "switch")) n <- n + 1L
    body <- body[[i]]
  }
  n
}

is_while <- function(e) is.call(e) && identical(e[[1L]], as.name("while"))

# A while loop whose first test holds values its typed code computed: that
# test as an if, then the pass it starts, then the loop as written (its
# test is evaluated anew at every pass):
#   if (<test>) { repeat { <body>; break }; if (!<broken m>) <loop> }
# where, in the pass, `next` is `break` and `break` tells the use first
# (<break m>), m being the loop's number after those around it.
while_once <- function(loop, test, m, rewrite = TRUE) {
  pass <- if (rewrite) rewrite_jumps(loop[[3L]], m) else loop[[3L]]
  call("if", test, call("{", call("repeat", call("{", pass, quote(break))),
                        call("if", call("!", resume_state(RESUME_BROKEN, m)), loop)))
}

# The effects that ran, each list(path, call, value, visible): its place
# in the statement, its call as written (a site's), the fetch of its value
# from the use and its visibility. NULL when none ran. An operand typed
# code computed before the statement's call of R code (type 2) is kept
# where R computes it before that call too: the call may have changed the
# locals it read. The formal whose forcing went back to R (type 3: a
# default whose code assigned a local), after the call or in a statement
# without one, takes the call's place: it was forced at its first read in
# the statement, and the operands before that read keep their values.
typed_given <- function(info, given, stmt) {
  out <- list()
  site_path <- NULL
  for (slot in seq_along(given)) {
    g <- given[[slot]]
    if (is.null(g)) next
    type <- g[[1L]]
    k <- g[[2L]] + 1L
    if (type == 3L) {
      if (k <= length(info$params)) site_path <- first_read(stmt, as.name(info$params[[k]]))
      next
    }
    paths <- switch(type + 1L, info$site_paths[k], info$draw_paths[k], info$read_paths[k])
    if (is.null(paths[[1L]])) next
    if (type == 0L) site_path <- paths[[1L]]
    if (type == 2L) {
      if (is.null(site_path)) next
      if (is.symbol(paths[[1L]])) paths <- name_reads(stmt, paths[[1L]])
      paths <- Filter(function(p) evaluated_before(stmt, p, site_path), paths)
    }
    call <- if (type == 0L) info$sites[[k]]
    for (path in paths)
      out[[length(out) + 1L]] <- list(path = path, call = call, value = resume_state(RESUME_VALUE, slot),
                                      visible = isTRUE(g[[4L]]))
  }
  if (length(out)) out
}

# Where R first reads name's value in stmt (NULL if it does not).
first_read <- function(stmt, name) {
  reads <- name_reads(stmt, name)
  first <- NULL
  for (p in reads) if (is.null(first) || evaluated_before(stmt, p, first)) first <- p
  first
}

ASSIGN_FORMS <- c("<-", "=", "<<-")

is_assignment <- function(e) is.call(e) && is.name(e[[1L]]) && as.character(e[[1L]]) %in% ASSIGN_FORMS

# The places in stmt where R reads the value of name: not a call's
# function, not the name an assignment binds (in x[i] <- v the x too).
name_reads <- function(stmt, name) {
  out <- list()
  walk <- function(e, path, target) {
    if (identical(e, name) && length(path) && !target) out[[length(out) + 1L]] <<- path
    if (!is.call(e)) return()
    for (i in seq_along(e)[-1L]) {
      if (is.symbol(e[[i]]) && !nzchar(as.character(e[[i]]))) next
      walk(e[[i]], c(path, i), i == 2L && (target || is_assignment(e)))
    }
  }
  walk(stmt, integer(), FALSE)
  out
}

# Whether R evaluates the node at path a of stmt before the one at b:
# operands left to right, an assignment's value before its target's
# parts; neither holds the other.
evaluated_before <- function(stmt, a, b) {
  n <- min(length(a), length(b))
  for (d in seq_len(n)) {
    if (a[[d]] == b[[d]]) {
      stmt <- stmt[[a[[d]]]]
      next
    }
    if (is_assignment(stmt) && all(c(a[[d]], b[[d]]) %in% 2:3)) return(a[[d]] == 3L)
    return(a[[d]] < b[[d]])
  }
  FALSE
}

# What the rest asks of the use in progress (kiln_resume_state): the
# operation and the loop (1 the outermost around the statement) or the
# slot of the given value.
RESUME_BREAK <- 1L  # the pass's break: the loop ends
RESUME_MORE <- 2L   # whether the loop goes on after the pass
RESUME_LEFT <- 3L   # the sequence of the passes left
RESUME_VALUE <- 4L  # the value of one of the statement's effects
RESUME_BROKEN <- 5L # whether the pass broke the loop

# A call of the resume state's routine, with the function and the routine
# as values, so that no name of the frame or its enclosures can change it.
resume_state <- function(op, loop = 0L) {
  as.call(list(base::.External2, C_kiln_resume_state, op, as.integer(loop)))
}

# Whether e is a fetch of a given value (which stands where a call or a
# draw was written).
is_value_fetch <- function(e) {
  is.call(e) && length(e) == 4L && identical(e[[1L]], base::.External2) && identical(e[[3L]], RESUME_VALUE)
}

# The calls that differ between the rest R runs (values in place of calls,
# the jumps of a pass rewritten) and the rest as written:
# list(list(run, as_written), ...), the calls around the values and the
# jumps (not a value or a jump itself, which the byte code evaluates).
changed_calls <- function(a, b, sites) {
  if (identical(a, b) || is_value_fetch(a) || identical(b, quote(next)) || identical(b, quote(break)) ||
      !is.call(a) || !is.call(b) || length(a) != length(b))
    return(list())
  for (site in sites) if (identical(b, site)) return(list())
  inner <- list()
  for (i in seq_along(a)) {
    if (is.symbol(a[[i]]) && !nzchar(as.character(a[[i]]))) next
    inner <- c(inner, changed_calls(a[[i]], b[[i]], sites))
  }
  here <- list(list(a, b))
  # x[i] <- v: byte code names the replacement calls it makes of it, one
  # on `*tmp*` and one on x (from which R rebuilds `x[i] <- v` when
  # `[<-` signals).
  for (tmp in c(TRUE, FALSE)) {
    setter_a <- setter_call(a, tmp)
    if (!is.null(setter_a)) here <- c(here, list(list(setter_a, setter_call(b, tmp))))
  }
  c(here, inner)
}

# The call byte code makes of `f(x, i) <- v` (x a name) for its
# conditions, `f<-`(`*tmp*`, i, value = v), or `f<-`(x, i, value = v)
# with tmp FALSE; NULL for any other call.
setter_call <- function(e, tmp = TRUE) {
  if (!(identical(e[[1L]], as.name("<-")) || identical(e[[1L]], as.name("="))) || length(e) != 3L)
    return(NULL)
  place <- e[[2L]]
  if (!is.call(place) || !is.symbol(place[[1L]]) || length(place) < 2L || !is.symbol(place[[2L]]))
    return(NULL)
  acall <- as.call(c(as.name(paste0(as.character(place[[1L]]), "<-")), as.list(place[-1L]), list(value = e[[3L]])))
  if (tmp) acall[[2L]] <- as.name("*tmp*")
  acall
}

# Byte code whose calls, as conditions show them, are those written: each
# constant that is a call around the value becomes the call as written
# (in the byte code of promises too), so R's errors and warnings name the
# calls R names, not the value.
with_calls_as_written <- function(code, changed) {
  if (!length(changed)) return(code)
  .Call(C_kiln_code_swap_calls, code, changed)
}

# The code as written: the source call of any call the lowering changed,
# and the call itself of every call it handed to R.
unlower <- function(e) {
  src <- attr(e, "kiln.source", exact = TRUE)
  if (!is.null(src)) return(src)
  if (!is.call(e)) return(e)
  if (identical(e[[1L]], as.name(".kiln_r")) && length(e) == 2L) return(e[[2L]])
  as.call(lapply(as.list(e), unlower))
}

# The rest of the function from the statement at path (indices from the
# body down, as e[[i]]). A point inside the m-th loop becomes
#   { repeat { <rest of this pass>; break }
#     if (<more m>) <the loop over what is left> }
# where, in the rest of the pass, `next` is `break` (it ends the pass) and
# `break` tells the use first (<break m>: it ends the loop too). No name
# is bound in the frame that R code does not bind itself. With rewrite
# FALSE the jumps stay as written (the calls conditions should show).
typed_continuation <- function(body, path, given = NULL, rewrite = TRUE) {
  loops <- 0L
  rest <- function(node, path) {
    if (!length(path)) {
      node <- unlower(node)
      # Values given for a while loop's test are those of its first test only.
      if (!is.null(given) && is_while(node))
        return(while_once(node, with_value(node, given)[[2L]], loops + 1L, rewrite))
      return(with_value(node, given))
    }
    i <- path[[1L]]
    inner <- path[-1L]
    head <- as.character(node[[1L]])
    if (head == "{") {
      after <- if (i < length(node)) lapply((i + 1L):length(node), function(k) unlower(node[[k]]))
      return(as.call(c(list(as.name("{"), rest(node[[i]], inner)), after)))
    }
    if (head %in% c("if", "switch")) return(rest(node[[i]], inner))
    loops <<- loops + 1L
    m <- loops
    pass <- rest(node[[i]], inner)
    if (rewrite) pass <- rewrite_jumps(pass, m)
    call("{", call("repeat", call("{", pass, quote(break))),
         call("if", resume_state(RESUME_MORE, m), loop_left(node, head, m)))
  }
  rest(body, path)
}

# The loop over what is left after the current pass: a for loop walks the
# passes left, which the use in progress makes (a range as R's a:b makes
# it, compact; what is left of a vector).
loop_left <- function(node, head, m) {
  if (head != "for") return(unlower(node))
  call("for", node[[2L]], resume_state(RESUME_LEFT, m), unlower(node[[4L]]))
}

# break and next of the loop the rest of a pass belongs to (not those of
# loops inside it).
rewrite_jumps <- function(e, m) {
  if (!is.call(e)) return(e)
  if (identical(e, quote(next))) return(quote(break))
  if (identical(e, quote(break))) return(call("{", resume_state(RESUME_BREAK, m), quote(break)))
  head <- e[[1L]]
  if (is.name(head) && as.character(head) %in% c("for", "while", "repeat", "function")) return(e)
  parts <- as.list(e)
  for (k in seq_along(parts)) {
    if (is.symbol(parts[[k]]) && !nzchar(as.character(parts[[k]]))) next # x[, 1]
    parts[k] <- list(rewrite_jumps(parts[[k]], m))
  }
  as.call(parts)
}

# The statement e with each effect's value in its place (given, from
# typed_given: the paths are those of the lowered statement, whose shape
# the code as written keeps): the call that fetches it from the use.
with_value <- function(e, given) {
  if (is.null(given)) return(e)
  for (g in given) {
    # Without a value (the rest as written): the statement as it is.
    if (is.null(g$value)) next
    # The statement is the call: its value stays as visible as it was.
    if (!length(g$path)) return(if (g$visible) g$value else as.call(list(base::invisible, g$value)))
    e <- replace_at(e, g$path, g$value)
  }
  e
}

replace_at <- function(e, path, value) {
  i <- path[[1L]]
  if (!is.call(e) || i > length(e)) return(e)
  parts <- as.list(e)
  parts[i] <- list(if (length(path) == 1L) value else replace_at(parts[[i]], path[-1L], value))
  as.call(parts)
}

