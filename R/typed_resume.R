# The way back from typed code: at a statement typed code does not run
# itself, it binds its locals in the call's frame and R runs "the rest of the
# function from that statement" there: the statement, the rest of its
# block, and for each loop around it the rest of the pass and the passes
# left, then the rest of the body. R computes that rest itself, so values,
# visibility, warnings and errors are R's, and nothing that already ran
# runs again.

# The rest of the function from statement `point`, as R code that the
# typed code evaluates in the call's frame. positions holds, for each loop
# around the statement (outermost first), where it is: c(pass, first,
# step, count) for a for loop over a range, list(pass, sequence) for a for
# loop over a vector, NULL for while and repeat. info is list(body = the
# lowered body, points = each statement's path). The rest is evaluated
# from C, not by eval(), so that the calls conditions carry are the
# function's own and return() returns from the function, as in R; it is
# byte code, as R's JIT makes of the function itself, so that conditions
# name the calls byte code names.
#
# given is NULL, or the values of the statement's effects that ran (its
# call of R code, its draws), each list(type, k, value, visible) for site k
# (type 0) or draw k (type 1): the statement holds each value in place of
# its call, which is not evaluated again.
typed_rest <- function(point, positions, info, rho, given = NULL) {
  path <- info$points[[point + 1L]]
  given <- typed_given(info, given)
  if (is.null(given)) {
    rest <- typed_continuation(info$body, path, positions)
    return(compiler::compile(rest, env = rho, options = list(suppressAll = TRUE)))
  }
  rest <- typed_continuation(info$body, path, positions, given)
  code <- compiler::compile(rest, env = rho, options = list(suppressAll = TRUE))
  calls <- lapply(given, `[[`, "call")
  written <- typed_continuation(info$body, path, positions, lapply(given, function(g) list(path = g$path)))
  changed <- changed_calls(rest, written, calls)
  # A while loop's first test, made an if: conditions name the loop.
  stmt <- unlower(statement_at(info$body, path))
  if (is_while(stmt)) {
    once <- while_once(stmt, stmt[[2L]])
    for (i in seq_along(changed)) if (identical(changed[[i]][[2L]], once)) changed[[i]][[2L]] <- stmt
  }
  with_calls_as_written(code, changed)
}

statement_at <- function(body, path) {
  for (i in path) body <- body[[i]]
  body
}

is_while <- function(e) is.call(e) && identical(e[[1L]], as.name("while"))

# A while loop whose first test holds values its typed code computed: that
# test as an if, then the pass it starts, then the loop as written (its
# test is evaluated anew at every pass):
#   if (<test>) { .kiln_brk_w <- FALSE; repeat { <body>; break }; if (!.kiln_brk_w) <loop> }
# where, in the pass, `next` is `break` and `break` sets the flag first.
while_once <- function(loop, test) {
  flag <- as.name(".kiln_brk_w")
  pass <- rewrite_jumps(loop[[3L]], flag)
  call("if", test, call("{", call("<-", flag, FALSE), call("repeat", call("{", pass, quote(break))),
                        call("if", call("!", flag), loop)))
}

# The effects that ran, each list(path, call, value, visible): its place
# in the statement, its call as written (a site's) and its value. NULL
# when none ran.
typed_given <- function(info, given) {
  out <- list()
  for (g in given) {
    if (is.null(g)) next
    site <- g[[1L]] == 0L
    k <- g[[2L]] + 1L
    path <- if (site) info$site_paths[[k]] else info$draw_paths[[k]]
    if (is.null(path)) next
    # A draw's value is a number, which no call around it is confused with.
    call <- if (site) info$sites[[k]]
    out[[length(out) + 1L]] <- list(path = path, call = call, value = g[[3L]], visible = isTRUE(g[[4L]]))
  }
  if (length(out)) out
}

# The calls that differ between the rest with a value in place of a call
# and the rest as written: list(list(with_value, as_written), ...), the
# calls around the value (not the value itself, quote(value) for code,
# which the byte code may evaluate).
changed_calls <- function(a, b, sites) {
  if (identical(a, b) || !is.call(a) || !is.call(b) || length(a) != length(b)) return(list())
  for (site in sites) if (identical(b, site)) return(list())
  inner <- list()
  for (i in seq_along(a)) {
    if (is.symbol(a[[i]]) && !nzchar(as.character(a[[i]]))) next
    inner <- c(inner, changed_calls(a[[i]], b[[i]], sites))
  }
  here <- list(list(a, b))
  # x[i] <- v: byte code names the replacement call it makes of it.
  setter_a <- setter_call(a)
  if (!is.null(setter_a)) here <- c(here, list(list(setter_a, setter_call(b))))
  c(here, inner)
}

# The call byte code makes of `f(x, i) <- v` (x a name) for its
# conditions, `f<-`(`*tmp*`, i, value = v); NULL for any other call.
setter_call <- function(e) {
  if (!(identical(e[[1L]], as.name("<-")) || identical(e[[1L]], as.name("="))) || length(e) != 3L)
    return(NULL)
  place <- e[[2L]]
  if (!is.call(place) || !is.symbol(place[[1L]]) || length(place) < 2L || !is.symbol(place[[2L]]))
    return(NULL)
  acall <- as.call(c(as.name(paste0(as.character(place[[1L]]), "<-")), as.list(place[-1L]), list(value = e[[3L]])))
  acall[[2L]] <- as.name("*tmp*")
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
# body down, as e[[i]]). A point inside a loop becomes
#   { .kiln_brk_1 <- FALSE
#     repeat { <rest of this pass>; break }
#     if (!.kiln_brk_1) <the loop over what is left> }
# where, in the rest of the pass, `next` is `break` (it ends the pass) and
# `break` sets the flag first (it ends the loop too).
typed_continuation <- function(body, path, positions, given = NULL) {
  loops <- 0L
  rest <- function(node, path) {
    if (!length(path)) {
      node <- unlower(node)
      # Values given for a while loop's test are those of its first test only.
      if (!is.null(given) && is_while(node)) return(while_once(node, with_value(node, given)[[2L]]))
      return(with_value(node, given))
    }
    i <- path[[1L]]
    inner <- path[-1L]
    head <- as.character(node[[1L]])
    if (head == "{") {
      after <- if (i < length(node)) lapply((i + 1L):length(node), function(k) unlower(node[[k]]))
      return(as.call(c(list(as.name("{"), rest(node[[i]], inner)), after)))
    }
    if (head == "if") return(rest(node[[i]], inner))
    loops <<- loops + 1L
    flag <- as.name(paste0(".kiln_brk_", loops))
    left <- loop_left(node, head, positions[[loops]])
    pass <- rewrite_jumps(rest(node[[i]], inner), flag)
    stmts <- list(call("<-", flag, FALSE), call("repeat", call("{", pass, quote(break))))
    if (!is.null(left)) stmts <- c(stmts, list(call("if", call("!", flag), left)))
    as.call(c(list(as.name("{")), stmts))
  }
  rest(body, path)
}

# The loop over what is left after the current pass, or NULL when no pass
# is left (a for loop over nothing would set its variable to NULL).
loop_left <- function(node, head, pos) {
  if (head != "for") return(unlower(node))
  if (is.list(pos)) {
    k <- pos[[1L]]
    seq <- pos[[2L]]
    if (k + 2 > length(seq)) return(NULL)
    left <- seq[(k + 2):length(seq)]
  } else {
    k <- pos[[1L]]
    n <- pos[[4L]]
    if (k + 2 > n) return(NULL)
    left <- as.integer(pos[[2L]] + pos[[3L]] * ((k + 1):(n - 1)))
  }
  call("for", node[[2L]], left, unlower(node[[4L]]))
}

# break and next of the loop the rest of a pass belongs to (not those of
# loops inside it).
rewrite_jumps <- function(e, flag) {
  if (!is.call(e)) return(e)
  if (identical(e, quote(next))) return(quote(break))
  if (identical(e, quote(break))) return(call("{", call("<-", flag, TRUE), quote(break)))
  head <- e[[1L]]
  if (is.name(head) && as.character(head) %in% c("for", "while", "repeat", "function")) return(e)
  as.call(lapply(as.list(e), rewrite_jumps, flag = flag))
}

# The statement e with each effect's value in its place (given, from
# typed_given: the paths are those of the lowered statement, whose shape
# the code as written keeps); a value that is code is quoted, so that it
# stays a value.
with_value <- function(e, given) {
  if (is.null(given)) return(e)
  for (g in given) {
    # Without a value (the rest as written): the statement as it is.
    if (is.null(g$value) && !"value" %in% names(g)) next
    value <- g$value
    if (is.language(value)) value <- call("quote", value)
    # The statement is the call: its value stays as visible as it was.
    if (!length(g$path)) return(if (g$visible) value else as.call(list(base::invisible, value)))
    e <- replace_at(e, g$path, value)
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
