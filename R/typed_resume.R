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
# value of the statement's call of R code) is not in the code, which asks
# for it (resume_state) from the use in progress. info is list(body = the
# lowered body, points = each statement's path, sites = the calls of R
# code as written, rests). The rest is evaluated from C, not by eval(), so
# that the calls conditions carry are the function's own and return()
# returns from the function, as in R; it is byte code, as R's JIT makes of
# the function itself, so that conditions name the calls byte code names.
#
# given is NULL, or list(site, value, visible) when the statement's call of
# R code ran already: the statement holds that value in place of the call,
# which is not evaluated again.
typed_rest <- function(point, info, rho, given = NULL) {
  path <- info$points[[point + 1L]]
  site <- if (!is.null(given))
    list(call = info$sites[[given[[1L]] + 1L]], value = resume_state(RESUME_VALUE), visible = given[[3L]])
  rest <- typed_continuation(info$body, path, site)
  code <- compiler::compile(rest, env = rho, options = list(suppressAll = TRUE))
  written <- typed_continuation(info$body, path, rewrite = FALSE)
  with_calls_as_written(code, changed_calls(rest, written, site$call))
}

# What the rest asks of the use in progress (kiln_resume_state): the
# operation and the loop (1 the outermost around the statement).
RESUME_BREAK <- 1L # the pass's break: the loop ends
RESUME_MORE <- 2L  # whether the loop goes on after the pass
RESUME_LEFT <- 3L  # the sequence of the passes left
RESUME_VALUE <- 4L # the value of the statement's call of R code

# A call of the resume state's routine, with the function and the routine
# as values, so that no name of the frame or its enclosures can change it.
resume_state <- function(op, loop = 0L) {
  as.call(list(base::.External2, C_kiln_resume_state, op, loop))
}

# The calls that differ between the rest R runs (a value in place of a
# call, the jumps of a pass rewritten) and the rest as written:
# list(list(run, as_written), ...), the calls around the value and the
# jumps (not the value or the jump itself, which the byte code evaluates).
changed_calls <- function(a, b, site) {
  if (identical(a, b) || identical(b, site) || identical(b, quote(next)) || identical(b, quote(break)) ||
      !is.call(a) || !is.call(b) || length(a) != length(b))
    return(list())
  inner <- list()
  for (i in seq_along(a)) {
    if (is.symbol(a[[i]]) && !nzchar(as.character(a[[i]]))) next
    inner <- c(inner, changed_calls(a[[i]], b[[i]], site))
  }
  c(list(list(a, b)), inner)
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
    if (!length(path)) return(with_value(unlower(node), given))
    i <- path[[1L]]
    inner <- path[-1L]
    head <- as.character(node[[1L]])
    if (head == "{") {
      after <- if (i < length(node)) lapply((i + 1L):length(node), function(k) unlower(node[[k]]))
      return(as.call(c(list(as.name("{"), rest(node[[i]], inner)), after)))
    }
    if (head == "if") return(rest(node[[i]], inner))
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

# The statement e with the call given$call (its first occurrence, in the
# order R evaluates) replaced by given$value, the call that fetches the
# value it had.
with_value <- function(e, given) {
  if (is.null(given)) return(e)
  done <- FALSE
  value <- given$value
  # The statement is the call: its value stays as visible as it was.
  if (identical(e, given$call)) return(if (isTRUE(given$visible)) value else as.call(list(base::invisible, value)))
  swap <- function(x) {
    if (done) return(x)
    if (identical(x, given$call)) {
      done <<- TRUE
      return(value)
    }
    if (!is.call(x)) return(x)
    parts <- as.list(x)
    for (i in seq_along(parts)) {
      if (is.symbol(parts[[i]]) && !nzchar(as.character(parts[[i]]))) next
      parts[i] <- list(swap(parts[[i]]))
    }
    as.call(parts)
  }
  swap(e)
}

