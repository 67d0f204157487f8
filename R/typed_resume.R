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
# given is NULL, or list(site, value) when the statement's call of R code
# ran already: the statement holds that value in place of the call, which
# is not evaluated again.
typed_rest <- function(point, positions, info, rho, given = NULL) {
  count_handback(info$counts, point)
  path <- info$points[[point + 1L]]
  if (is.null(given)) {
    rest <- typed_continuation(info$body, path, positions)
    return(compiler::compile(rest, env = rho, options = list(suppressAll = TRUE)))
  }
  site <- list(call = info$sites[[given[[1L]] + 1L]], value = given[[2L]], visible = given[[3L]])
  rest <- typed_continuation(info$body, path, positions, site)
  code <- compiler::compile(rest, env = rho, options = list(suppressAll = TRUE))
  with_calls_as_written(code, changed_calls(rest, typed_continuation(info$body, path, positions), site$call))
}

# The calls that differ between the rest with a value in place of a call
# and the rest as written: list(list(with_value, as_written), ...), the
# calls around the value (not the value itself, quote(value) for code,
# which the byte code may evaluate).
changed_calls <- function(a, b, site) {
  if (identical(a, b) || identical(b, site) || !is.call(a) || !is.call(b) || length(a) != length(b))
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
# body down, as e[[i]]). A point inside a loop becomes
#   { .kiln_brk_1 <- FALSE
#     repeat { <rest of this pass>; break }
#     if (!.kiln_brk_1) <the loop over what is left> }
# where, in the rest of the pass, `next` is `break` (it ends the pass) and
# `break` sets the flag first (it ends the loop too).
typed_continuation <- function(body, path, positions, given = NULL) {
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

# The statement e with the call given$call (its first occurrence, in the
# order R evaluates) replaced by its value given$value; a value that is
# code is quoted, so that it stays a value.
with_value <- function(e, given) {
  if (is.null(given)) return(e)
  done <- FALSE
  value <- given$value
  if (is.language(value)) value <- call("quote", value)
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

# One more hand-back at point, for explain().
count_handback <- function(counts, point) {
  if (!is.environment(counts)) return(invisible())
  key <- as.character(point)
  old <- counts[[key]]
  assign(key, if (is.null(old)) 1L else old + 1L, envir = counts)
}
