# Function literals inside a compiled function (closures made from a body
# compiled once, with rho as their environment), calls of user functions
# run as byte code, and compiled functions that keep f's byte code.

skip_without_runtime()

parsed <- function(text) eval(parse(text = text, keep.source = TRUE)[[1]], globalenv())

# A function as printed, without the lines of its byte code and environment.
source_lines <- function(fun) grep("^<(bytecode|environment)", utils::capture.output(print(fun)),
                                   value = TRUE, invert = TRUE)

# A function's bytecode line when its body is byte code, else NULL.
code_line <- function(fun) grep("^<bytecode", utils::capture.output(print(fun)), value = TRUE)

test_that("literals run as R runs them: loops, apply functions, nesting, defaults, recursion", {
  cases <- list(
    list(function(n) {
      s <- 0
      for (i in seq_len(n)) {
        sq <- function(v) v * v + i
        s <- s + sq(i)
      }
      s
    }, list(list(4L), list(0L))),
    list(function(x, k) sapply(x, function(v) v * k), list(list(1:3, 2), list(numeric(), 1))),
    list(function(x, k) vapply(x, function(v) v + k, numeric(1)), list(list(c(1, 5), 2), list(1:2, "a"))),
    list(function(x, k) Map(function(a, b) a + b + k, x, rev(x)), list(list(1:3, 10L))),
    list(function(x, k) lapply(x, function(v) if (v > k) stop("too big: ", v) else v),
         list(list(1:3, 5), list(1:3, 2))),
    list(function(k) {
      outer <- function(a) {
        inner <- function(b) a + b + k
        inner(a * 2)
      }
      outer(3) + outer(k)
    }, list(list(1), list(2L))),
    list(function(k) {
      g <- function(a, b = a * k) a + b
      c(g(1), g(1, 2), g(k))
    }, list(list(3), list(0L))),
    list(function(n) {
      fact <- function(m) if (m <= 1) 1 else m * fact(m - 1)
      fact(n)
    }, list(list(5), list(1))),
    list(function(x) {
      h <- function() x
      identical(environment(h), environment())
    }, list(list(1))),
    list(function(x) {
      g <- function(a, ...) match.call()
      g(x, 2, z = 3)
    }, list(list(1))),
    list(function(x) {
      show <- function(f) deparse(substitute(f))
      show(function(v) v + x)
    }, list(list(1))),
    list(function(x) {
      w <- function(v) { warning("careful ", v); v }
      tryCatch(w(x), error = function(e) "no") + 1
    }, list(list(1), list("a"))),
    list(function(x) {
      for (i in 1:2) x <- (function(v) v * 2)(x)
      x
    }, list(list(3))),
    # R's compiler leaves a body that may call browser() uncompiled.
    list(function(x) {
      g <- function(v) { if (v < 0) browser(); v + 1 }
      for (i in 1:2) x <- g(x)
      x
    }, list(list(3)))
  )
  for (case in cases) expect_same_as_r(case[[1]], case[[2]])
})

test_that("errors and warnings inside a literal name the calls R names", {
  f <- function(x) {
    g <- function(v) sqrt(v) + stop("bad ", v)
    for (i in 1:2) x <- x + 1
    g(x)
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  call_of <- function(fn) tryCatch(suppressWarnings(fn(-1)), error = conditionCall)
  expect_identical(call_of(g), call_of(f))
  warned <- function(fn) tryCatch(fn(-3), warning = function(w) conditionCall(w))
  expect_identical(warned(g), warned(f))
})

test_that("closures a compiled function returns keep their state as R's do", {
  f <- function(start) {
    count <- start
    for (i in 1:2) count <- count + 0
    list(up = function(by = 1) { count <<- count + by; count }, get = function() count)
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  run <- function(fn) {
    obj <- fn(10)
    c(obj$up(), obj$up(5), obj$get(), fn(0)$up())
  }
  expect_identical(run(g), run(f))
})

test_that("a made closure has R's formals, body, srcref and byte code, one body for all", {
  f <- parsed(paste("function(n) {",
                    "  add <- function(i, j = i + 1) {",
                    "    i + j + n  # inner",
                    "  }",
                    "  for (k in 1:2) n <- n + 1",
                    "  list(add, function(v) v)",
                    "}", sep = "\n"))
  g <- kiln::compile(f)
  mine <- g(1)
  theirs <- compiler::cmpfun(f)(1)
  for (k in 1:2) {
    expect_identical(formals(mine[[k]]), formals(theirs[[k]]))
    expect_identical(body(mine[[k]]), body(theirs[[k]]))
    expect_identical(attr(mine[[k]], "srcref"), attr(theirs[[k]], "srcref"))
    expect_identical(source_lines(mine[[k]]), source_lines(theirs[[k]]))
    expect_length(code_line(mine[[k]]), 1L)
  }
  expect_identical(environment(environment(mine[[1]])$add), environment(mine[[1]]))
  expect_identical(mine[[1]](2), theirs[[1]](2))
  # Every closure the generic code makes runs the one body compiled with g.
  withr::local_options(kiln.byte_code_bodies = FALSE)
  generic <- kiln::compile(parsed("function(x) { h <- function(v) v + x; for (i in 1:2) x <- x + 1; h }"))
  # (An attribute keeps the argument off the typed code.)
  expect_identical(code_line(generic(structure(1, a = 1))), code_line(generic(structure(2, a = 1))))
  # Without kept source the closure has no srcref, as in R.
  h <- f
  attr(h, "srcref") <- NULL
  plain <- eval(parse(text = deparse(h), keep.source = FALSE)[[1]])
  expect_null(attr(kiln::compile(plain)(1)[[1]], "srcref"))
})

test_that("the names a literal reads stay in the frame it closes over", {
  f <- function(x, y) {
    scale <- 2
    shift <- y + 1
    g <- function(v) v * scale + shift
    for (i in seq_along(x)) x[i] <- g(x[i])
    list(x, ls(environment(g)))
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  got <- g(c(1, 2), 3)
  expect_identical(got[[1]], f(c(1, 2), 3)[[1]])
  expect_true(all(c("scale", "shift", "g") %in% got[[2]]))
  expect_true(all(c("scale", "shift", "g") %in% kiln:::lower_function(f)$env))
})

test_that("a literal whose `function` is masked is R's", {
  env <- new.env(parent = globalenv())
  env$`function` <- function(...) "masked"
  f <- function(x) {
    g <- function(v) v + 1
    for (i in 1:2) x <- x + 1
    g
  }
  environment(f) <- env
  lowered <- kiln:::lower_function(f)
  expect_identical(deparse(lowered$body[[2]][[3]]), ".kiln_r(function(v) v + 1)")
})

test_that("calls of user functions run as R runs them, as byte code", {
  env <- new.env(parent = globalenv())
  eval(quote({
    lazy <- function(a, b) if (a > 0) a else b
    quiet <- function(v) invisible(v)
    area <- function(s) UseMethod("area")
    area.circle <- function(s) 3 * s$r^2
    area.default <- function(s) stop("no area for ", class(s)[1])
  }), env)
  f <- function(x, shapes) {
    s <- 0
    for (sh in shapes) s <- s + area(sh)
    for (i in 1:2) x <- lazy(x, stop("never"))
    list(s, x, lazy(-1, x * 2), quiet(x))
  }
  g <- function(x) for (i in 1:2) if (i == 2) return(quiet(x))
  environment(f) <- env
  environment(g) <- env
  circle <- structure(list(r = 2), class = "circle")
  fc <- kiln::compile(f)
  expect_identical(fc(1, list(circle, circle)), f(1, list(circle, circle)))
  got <- tryCatch(fc(1, list(circle, 3)), error = function(e) e)
  want <- tryCatch(f(1, list(circle, 3)), error = function(e) e)
  expect_identical(conditionMessage(got), conditionMessage(want))
  expect_identical(conditionCall(got), conditionCall(want))
  gc <- kiln::compile(g)
  expect_identical(withVisible(gc(1)), withVisible(g(1)))
  lowered <- kiln:::lower_function(f)
  expect_identical(typeof(attr(lowered$body[[3]][[4]][[3]][[3]], "kiln.code")), "bytecode")
})

test_that("a body the native code would not speed up keeps f's byte code", {
  withr::local_options(kiln.byte_code_bodies = TRUE)
  native_call <- function(fun) {
    shown <- utils::capture.output(print(compiler::disassemble(fun)))
    any(grepl(".External2", shown, fixed = TRUE))
  }
  f <- parsed("function(x, y = 2) {\n  # shifted\n  x + y\n}")
  g <- kiln::compile(f)
  expect_false(native_call(g))
  expect_identical(body(g), body(f))
  expect_identical(formals(g), formals(f))
  expect_identical(attr(g, "srcref"), attr(f, "srcref"))
  expect_identical(class(g), c("kiln_function", "function"))
  expect_identical(tail(utils::capture.output(print(g)), 1), "<compiled by kiln; typed versions built: none>")
  expect_match(kiln::c_source(g), "kiln_entry")
  # Nothing calls the native code, so it is not built.
  expect_null(kiln:::bound_unit(g))
  expect_identical(kiln::compile(g), g)
  for (args in list(list(3), list(1:3, 0.5), list("a"), list())) {
    expect_identical(run_recording(g, args), run_recording(f, args))
  }
  back <- unserialize(serialize(g, NULL))
  expect_identical(back(3), f(3))
  expect_false(is.null(kiln:::function_handle(back)))
  plain <- new.env(parent = globalenv())
  plain$fib <- function(n) if (n < 2) n else fib(n - 1) + fib(n - 2)
  environment(plain$fib) <- plain
  compiled <- new.env(parent = globalenv())
  compiled$fib <- plain$fib
  environment(compiled$fib) <- compiled
  compiled$fib <- kiln::compile(compiled$fib)
  # A body whose calls of R code could all be direct calls (it calls
  # itself) is native: its typed version makes them (R/direct_calls.R).
  expect_true(native_call(compiled$fib))
  expect_identical(compiled$fib(12), plain$fib(12))
  # A loop or a vector expression the typed code fuses stays native.
  expect_true(native_call(kiln::compile(function(n) { s <- 0; for (i in 1:n) s <- s + i; s })))
  fused <- kiln::compile(function(x) sum(x * x))
  expect_true(native_call(fused))
  # ... and runs f's byte code where no typed version does.
  plain_sum <- function(x) sum(x * x)
  for (args in list(list(c(1, 2)), list(list(1)), list(structure(1:3, class = "counts"))))
    expect_identical(run_recording(fused, args), run_recording(plain_sum, args))
  expect_false(native_call(kiln::compile(function(s) pi * s$r^2)))
  # R's byte code would show return(y <- x) where R shows nothing.
  for (fn in list(function(x) return(y <- x), function(x) return(if (x > 5) 1))) {
    made <- kiln::compile(fn)
    expect_true(native_call(made))
    expect_identical(withVisible(made(3)), withVisible(fn(3)))
  }
  browsing <- function(x) { if (x < 0) browser(); x + 1 }
  expect_true(native_call(kiln::compile(browsing)))
  expect_identical(kiln::compile(browsing)(1), 2)
  withr::local_options(kiln.byte_code_bodies = FALSE)
  expect_true(native_call(kiln::compile(function(x) x * 3 + 1)))
})

test_that("typed code makes a literal's closure itself, and the way back finds it", {
  f <- function(n, big) {
    eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
    s <- 0
    k <- 1L
    for (i in 1:n) {
      for (j in 1:n) s <- s + eval_A(i - 1, j - 1)
      # An integer overflow sends the rest of the call back to R, which
      # still calls eval_A from the frame.
      k <- k + big
    }
    c(s, eval_A(n, n), k)
  }
  environment(f) <- globalenv()
  g <- expect_same_as_r(f, list(list(3, 1L), list(4, .Machine$integer.max), list(0, 1L)))
  expect_true(all(kiln:::typed_versions(g)$typed))
  lowered <- kiln:::lower_function(f)
  translation <- .Call(kiln:::C_kiln_typed_translate, lowered$body, lowered$params, lowered$env, c(3L, 2L),
                       c(FALSE, FALSE))
  # Beside the statement making the closure, the table holds what each
  # inlined call of eval_A checks (test-literal-units.R).
  expect_length(Filter(is.call, translation$literals), 1L)
  expect_match(translation$code, "RC__tliteral(_lit[0], _rho);", fixed = TRUE)
})
