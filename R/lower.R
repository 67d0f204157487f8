# Lowering a function body for the translator's driver mode: every call is
# either kept for the native code or handed to R whole (`.kiln_r(call)`),
# base constants are folded, and the names R code can see are listed so
# that they live in the call's environment. Both walks keep their own
# stack, so a deep body costs no R or C stack, and each visits a node once.

# Calls nested inside one another that a body may have; the translator
# follows calls to the same depth.
MAX_NESTING <- 5000L

# The marker of a call R evaluates in the call's environment.
R_CALL <- as.name(".kiln_r")

# Where an expression stands. A statement's value is not used; an argument
# is compiled by the translator's argument step, which takes any constant
# or name; a value or the function's last value stands where the
# translator compiles a call, so a bare name or constant is grouped as (x).
CTX_ARG  <- 1L # argument of a call
CTX_STMT <- 2L # statement whose value is not used
CTX_VAL  <- 3L # statement position whose value is used
CTX_KEEP <- 4L # not walked: a binder, a field name after `$`
CTX_TARGET <- 5L # a level of a replacement target: `f(x, i)` in `f(x, i) <- v` calls `f<-`

# Marks a statement that goes (a constant or a local's name no one uses).
DROPPED <- structure(list(), class = "kiln_dropped")
is_dropped <- function(x) inherits(x, "kiln_dropped")

is_empty_arg <- function(x) identical(x, quote(expr = ))

# Whether element i of a call's parts is the empty argument, read without
# binding it to a variable (which would make that variable "missing").
empty_at <- function(parts, i) is.symbol(parts[[i]]) && as.character(parts[[i]]) == ""

# The same for a list of one element.
is_empty_part <- function(part) is.symbol(part[[1L]]) && as.character(part[[1L]]) == ""

#' Lower a function for translation
#'
#' @param f A closure.
#' @return list(body, params, env, seen, locals): the lowered body, the
#'   formals (without `...`), the names that live in the call's
#'   environment, the names R code of the body names (or all, when it
#'   reaches its frame by name), and every local the body assigns.
#' @keywords internal
#' @noRd
lower_function <- function(f, literal_calls = TRUE, memo = new.env(parent = emptyenv())) {
  formal_names <- names(formals(f))
  scope <- new_scope(f)
  scope$memo <- memo
  collect_locals(body(f), scope)
  if (literal_calls) scope$safe_literals <- frame_safe_literals(body(f), formals(f), scope)
  scope$inline_literals <- inline_literals(body(f), scope)
  scope$enclosing_inline <- state$enclosing_inline
  scope$enclosing_names <- state$enclosing_names
  body <- lower_body(body(f), scope)
  note_defaults(formals(f), scope)
  # Calls of the frame-safe locals are safe only while nothing else may
  # reach the frame, which the walks have now decided.
  if (length(scope$safe_literals) && (scope$reaches_frame || scope$reflective))
    return(lower_function(f, literal_calls = FALSE, memo = memo))
  list(body = body, params = setdiff(formal_names, "..."), env = resident_names(scope),
       seen = seen_names(scope), locals = set_names(scope$locals))
}

# The names that live in `rho`: every local or formal R code may read or
# write, or all of them when the body can reach its own frame, itself or
# through a function it calls.
resident_names <- function(scope) {
  if (scope$reaches_frame) return(own_names(scope))
  seen_names(scope)
}

# The locals and formals R code of the body names, or all of them when the
# body reaches its frame by name (eval, get, assign, environment(), ...).
# Typed code binds these around every call of R code, and all of its
# locals around a call that may reach the frame.
seen_names <- function(scope) {
  own <- own_names(scope)
  if (scope$reflective) return(own)
  intersect(own, set_names(scope$seen_by_r))
}

own_names <- function(scope) c(setdiff(scope$formals, "..."), set_names(scope$locals))

# A formal's default is evaluated by R in the call's environment, so every
# local or formal it names must be there.
note_defaults <- function(defaults, scope) {
  for (i in seq_along(defaults)) {
    if (!is_empty_arg(defaults[[i]])) note_names_seen(defaults[[i]], scope)
  }
}

# The second walk: rewrites the body bottom-up with an explicit stack of
# frames. A frame is opened when its call is met and closed once all its
# parts are lowered; a call R evaluates is wrapped whole and not entered.
lower_body <- function(body, scope) {
  if (!is.call(body)) return(lower_atom(body, CTX_VAL, scope))
  top <- open_node(body, CTX_VAL, NULL, 0L, 1L, 0L, scope)
  if (!is.environment(top)) return(top)
  repeat {
    i <- top$i
    if (i > length(top$parts)) {
      value <- close_node(top)
      parent <- top$parent
      if (is.null(parent)) return(value)
      set_part(parent, top$slot, value)
      if (top$changed) parent$changed <- TRUE
      top <- parent
      next
    }
    top$i <- i + 1L
    ctx <- top$child_ctx[[i]]
    # The part is taken as a list of one, which may hold the empty argument:
    # handing the whole list to a function would count a second reference
    # to it, and the next assignment into it would copy it.
    part <- top$parts[i]
    if (ctx == CTX_KEEP || is_empty_part(part)) next
    child <- part[[1L]]
    if (ctx == CTX_TARGET && is.call(child)) {
      top <- open_target(child, top, i, top$depth + 1L, top$child_loops[[i]], scope)
      next
    }
    simple <- NULL
    skip <- 0L
    if (is.call(child) && top$skip > 0L) {
      skip <- top$skip - 1L
    } else if (is.call(child)) {
      shape <- is_simple_call(child, SIMPLE_LEVELS)
      if (isTRUE(shape)) {
        simple <- lower_simple(child, top$child_loops[[i]], scope, top$depth + 1L)
      } else if (is_simple_assignment(child)) {
        simple <- lower_simple_assignment(child, top$child_loops[[i]], scope, top$depth + 1L)
      } else if (is.na(shape)) {
        skip <- SIMPLE_LEVELS - 1L
      }
    }
    if (!is.null(simple)) {
      set_part(top, i, simple$value)
      if (simple$changed) top$changed <- TRUE
    } else if (is.call(child)) {
      opened <- open_node(child, ctx, top, i, top$depth + 1L, top$child_loops[[i]], scope)
      if (is.environment(opened)) {
        opened$skip <- skip
        top <- opened
      } else {
        set_part(top, i, opened)
        top$changed <- TRUE
      }
    } else {
      lowered <- lower_atom(child, ctx, scope)
      if (!identical(lowered, child)) top$changed <- TRUE
      set_part(top, i, lowered)
    }
  }
}

# Calls whose function is a name other than the translator's forms and
# whose arguments are names, constants or such calls again, down to
# SIMPLE_LEVELS levels (most of a body's arithmetic), are lowered by
# recursion instead of the walk's frames: none of their parts is a
# statement or a binder, so where they stand changes nothing in them. A
# call deeper than that (NA) has no simple call among its next levels
# either: the walk does not look again for SIMPLE_LEVELS - 1 levels (a
# frame's skip), so that a deep chain costs two looks a level.
SIMPLE_LEVELS <- 8L

is_simple_call <- function(call, levels) {
  fun <- call[[1L]]
  if (!is.symbol(fun) || as.character(fun) %in% NOT_SIMPLE_CALLS) return(FALSE)
  args <- as.list(call)[-1L]
  for (i in seq_along(args)) {
    if (is.call(args[[i]])) {
      if (levels == 1L) return(NA)
      inner <- is_simple_call(args[[i]], levels - 1L)
      if (!isTRUE(inner)) return(inner)
    }
  }
  TRUE
}

# A simple call lowered as open_node and close_node would: list(value,
# changed), changed when any part of it was.
lower_simple <- function(call, loops, scope, depth) {
  if (depth > MAX_NESTING) nesting_error()
  if (classify_call(call, scope) == "r") return(list(value = r_call(call, loops, scope), changed = TRUE))
  parts <- as.list(call)
  changed <- FALSE
  for (i in seq_along(parts)[-1L]) {
    if (empty_at(parts, i)) next
    child <- parts[[i]]
    if (is.call(child)) {
      lowered <- lower_simple(child, loops, scope, depth + 1L)
      if (lowered$changed) changed <- TRUE
      parts[i] <- list(lowered$value)
    } else {
      lowered <- lower_atom(child, CTX_ARG, scope)
      if (!identical(lowered, child)) changed <- TRUE
      parts[i] <- list(lowered)
    }
  }
  value <- as.call(parts)
  if (changed) attr(value, "kiln.source") <- call
  list(value = value, changed = changed)
}

# `name <- value` with a simple call or an atom for value: the name is a
# binder, the value lowered as an argument is, as open_assignment sets
# them.
is_simple_assignment <- function(call) {
  fun <- call[[1L]]
  length(call) == 3L && (identical(fun, quote(`<-`)) || identical(fun, quote(`=`))) &&
    is.symbol(call[[2L]]) && !(is.symbol(call[[3L]]) && as.character(call[[3L]]) == "") &&
    (!is.call(call[[3L]]) || isTRUE(is_simple_call(call[[3L]], SIMPLE_LEVELS)))
}

lower_simple_assignment <- function(call, loops, scope, depth) {
  if (depth > MAX_NESTING) nesting_error()
  if (node_action(call, loops, scope) == "r") return(list(value = r_call(call, loops, scope), changed = TRUE))
  value <- call[[3L]]
  if (is.call(value)) {
    lowered <- lower_simple(value, loops, scope, depth + 1L)
  } else {
    atom <- lower_atom(value, CTX_ARG, scope)
    lowered <- list(value = atom, changed = !identical(atom, value))
  }
  # Made anew, as close_node makes a call: no attribute of the call as
  # written is kept.
  out <- as.call(list(call[[1L]], call[[2L]], lowered$value))
  if (lowered$changed) attr(out, "kiln.source") <- call
  list(value = out, changed = lowered$changed)
}

# Sets part i of a frame. A frame's child frames refer to it, and R copies a
# list held in an environment that something else refers to whenever it is
# assigned into: so the list leaves the frame while it is changed.
set_part <- function(frame, i, value) {
  parts <- frame$parts
  frame$parts <- NULL
  parts[i] <- list(value)
  frame$parts <- parts
}

# A call met by the walk: evaluated by R (returned wrapped, not a frame),
# or a frame whose parts the walk lowers next. loops counts the native
# loops around it.
open_node <- function(call, ctx, parent, slot, depth, loops, scope) {
  if (depth > MAX_NESTING) nesting_error()
  action <- node_action(call, loops, scope)
  if (action == "r") return(r_call(call, loops, scope))
  frame <- new_frame(call, ctx, parent, slot, depth, loops)
  if (action == "form") open_form(frame, scope) else open_call(frame)
  frame
}

# The walk's frame of call: its parts to lower, each in the context of an
# argument and inside the loops around the call.
new_frame <- function(call, ctx, parent, slot, depth, loops) {
  frame <- new.env(parent = emptyenv())
  frame$call <- call
  frame$changed <- FALSE
  frame$name <- call_name(call)
  frame$parts <- as.list(call)
  frame$parts[[1L]] <- as.name(frame$name)
  frame$ctx <- ctx
  frame$parent <- parent
  frame$slot <- slot
  frame$depth <- depth
  frame$i <- 2L
  frame$skip <- 0L
  n <- length(frame$parts)
  frame$child_ctx <- c(CTX_KEEP, rep(CTX_ARG, n - 1L))
  frame$child_loops <- rep(loops, n)
  frame
}

# A level of a replacement target the native code assigns: its function
# names `f<-` (and `f` below the outermost level), base functions
# replacement_is_native checked, whatever a local or formal of the same
# name holds; so the function position is not a call to classify. Its
# object is a level again or the target's name, its other parts values.
open_target <- function(call, parent, slot, depth, loops, scope) {
  if (depth > MAX_NESTING) nesting_error()
  frame <- new_frame(call, CTX_ARG, parent, slot, depth, loops)
  if (is.call(call[[2L]])) frame$child_ctx[2L] <- CTX_TARGET
  open_call(frame)
  frame
}

node_action <- function(call, loops, scope) {
  action <- classify_call(call, scope)
  if (action != "form") return(action)
  name <- call_name(call)
  if (name %in% c("break", "next") && loops == 0L) return("r")
  if (name %in% c("<-", "=") && is.call(call[[2L]]) && !replacement_is_native(call[[2L]], scope))
    return("r")
  "form"
}

# A call R evaluates: the names in it live in the call's environment, and a
# break or next in it may not leave a native loop around it.
r_call <- function(call, loops, scope) {
  escape <- scan_r_code(call, scope)
  if (!is.null(escape) && loops > 0L)
    refuse(escape, sprintf("it would leave the loop around it from inside `%s`, which R evaluates",
                           shown_function(call)),
           call, "Leave the loop outside that call, for example by setting a flag there and testing it after the call.")
  wrapped <- mark_fused_base(call(".kiln_r", call), call, scope)
  wrapped <- mark_base_past_local(wrapped, call, scope)
  wrapped <- with_literal_code(wrapped, call, scope)
  wrapped <- mark_frame_safe(wrapped, call, scope)
  wrapped <- with_inline_literal(wrapped, call, scope)
  if (loops > 0L) with_call_code(wrapped, call, scope) else wrapped
}

shown_function <- function(call) {
  name <- call_name(call)
  if (is.null(name)) deparse1(call[[1L]]) else paste0(name, "()")
}

# Ordinary calls: arguments are values; the field of `$` and `@` is passed
# as the string R would match.
open_call <- function(frame) {
  if (frame$name %in% c("$", "@")) {
    field <- frame$parts[[3L]]
    if (is.name(field)) {
      frame$parts[[3L]] <- as.character(field)
      # The call as written keeps the name: conditions show x$a, not x$"a".
      frame$changed <- TRUE
    }
    frame$child_ctx[3L] <- CTX_KEEP
  }
}

# A name or a constant where ctx says: kept as an argument, grouped as (x)
# where the translator compiles a call; as a statement a constant is
# dropped, a free name read by R, an own name read by the native code. Unmasked base constants are folded.
lower_atom <- function(x, ctx, scope) {
  if (is_empty_arg(x)) return(x)
  if (is.name(x)) {
    name <- as.character(x)
    if (is_dots_arg(x)) return(r_call(x, 0L, scope))
    if (!is_own_name(scope, name)) {
      folded <- folded_constant(scope, name)
      if (is.null(folded)) return(switch_ctx(ctx, free_read(x, scope), bare_name(x), r_call(x, 0L, scope)))
      x <- folded[[1L]]
    } else {
      # As a statement a formal or local is still read: R forces a promise
      # or looks a name not yet assigned up in the enclosures.
      return(switch_ctx(ctx, x, bare_name(x), call("(", x)))
    }
  }
  switch_ctx(ctx, x, call("(", x), DROPPED)
}

# A name where a value is used, grouped as (x) for the translator: it
# carries the name as written, since R's `x` (unlike `(x)`) leaves the
# visibility of a promise it forces.
bare_name <- function(x) {
  value <- call("(", x)
  attr(value, "kiln.source") <- x
  value
}

switch_ctx <- function(ctx, arg, value, statement) {
  if (ctx == CTX_ARG) arg else if (ctx == CTX_VAL) value else statement
}
