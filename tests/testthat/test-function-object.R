# The compiled function as an R object: what R's own tools show of it, how
# it prints, what compile() does with it, and the visibility of its value.

skip_without_runtime()

parsed <- function(text, env = globalenv()) {
  eval(parse(text = text, keep.source = TRUE), env)
}

test_that("body, formals, args and the srcref are f's; the class marks it compiled", {
  f <- parsed("function(x, y = 2) {\n  # scaled\n  x * y + 1\n}")
  g <- kiln::compile(f)
  expect_identical(body(g), body(f))
  expect_identical(formals(g), formals(f))
  expect_identical(args(g), args(f))
  expect_identical(attr(g, "srcref"), attr(f, "srcref"))
  expect_identical(utils::getSrcref(g), utils::getSrcref(f))
  expect_identical(environment(g), environment(f))
  expect_identical(class(g), c("kiln_function", "function"))
  expect_true(is.function(g))
  expect_identical(g(3), f(3))
  # Compiling a compiled function gives it back.
  expect_identical(kiln::compile(g), g)
  # R's byte-code compiler compiles the body again, as R code: the result
  # has no native code, says so, and compile() makes it native again.
  rebuilt <- compiler::cmpfun(g)
  expect_null(kiln:::function_handle(rebuilt))
  expect_identical(tail(utils::capture.output(print(rebuilt)), 1),
                   "<no native code any more: compile() the function again>")
  again <- kiln::compile(rebuilt)
  expect_false(is.null(kiln:::function_handle(again)))
  expect_identical(again(3), f(3))
})

# print(x) without R's own <bytecode> line, which the JIT may add to f.
printed <- function(x) grep("^<bytecode", utils::capture.output(print(x)), value = TRUE, invert = TRUE)

test_that("print() shows f's code, then one line saying it is compiled, then a non-global environment", {
  f <- parsed("function(n) {\n  s <- 0  # sum\n  for (i in seq_len(n)) s <- s + i\n  s\n}")
  g <- kiln::compile(f)
  line <- "<compiled by kiln; typed versions built: none>"
  expect_identical(printed(g), c(printed(f), line))
  expect_identical(printed(g)[2], "  s <- 0  # sum")
  # Without a srcref: R's deparsed code.
  h <- f
  attr(h, "srcref") <- NULL
  gh <- kiln::compile(h)
  expect_identical(printed(gh), c(printed(h), line))
  expect_identical(utils::capture.output(print(g, useSource = FALSE)), c(printed(h), line))
  # In another environment, R's environment line comes last.
  local_f <- local(function(x) x * 3)
  gl <- kiln::compile(local_f)
  shown <- printed(local_f)
  expect_identical(printed(gl), c(head(shown, -1), line, tail(shown, 1)))
  utils::capture.output(shown <- withVisible(print(g)))
  expect_identical(shown, list(value = g, visible = FALSE))
})

test_that("without byte code that keeps its source, the body is the plain call and runs the same", {
  state <- kiln:::state
  old <- state$byte_code
  withr::defer(state$byte_code <- old)
  state$byte_code <- FALSE
  f <- function(x) x * 2 + 1
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_identical(body(g)[[1]], as.name(".External2"))
  expect_identical(g(1:3), f(1:3))
  expect_match(kiln::c_source(g), "kiln_entry")
})

# Builds a unit written for the test: `code` follows the include line and
# defines kiln_<16 hex digits>(SEXP _sym_x), the function's C body.
fixture_function <- function(code, visibility) {
  name <- paste0("kiln_", substr(kiln:::text_md5(c(code, visibility)), 1L, 16L))
  unit <- structure(paste0("#include \"basis.c\"\n", gsub("NAME", name, code, fixed = TRUE)),
                    argnames = character(), argsyms = character(), calls = list(), constants = list(),
                    visibility = visibility)
  handle <- kiln:::new_handle(kiln:::unit_payload(unit, name, kiln:::unit_source(unit, name)))
  kiln:::attach_handle(handle)
  kiln:::make_wrapper(function(x) x, handle)
}

FIXTURE_BASE <- paste(
  "static void kiln_bind_constants(SEXP constants) { (void) constants; }",
  "static void kiln_init_globals(void) {}", sep = "\n")

test_that("the value's visibility is the unit's: always, never, or as kiln_visible() says", {
  visible <- kiln::compile(function(x) { invisible(x); x + 1 })
  expect_identical(withVisible(visible(1)), list(value = 2, visible = TRUE))
  invisible_fn <- fixture_function(paste(FIXTURE_BASE, "SEXP NAME(SEXP _rho) { return Rf_eval(Rf_install(\"x\"), _rho); }",
                                         sep = "\n"), "invisible")
  expect_identical(withVisible(invisible_fn(5)), list(value = 5, visible = FALSE))
  dynamic <- fixture_function(paste(
    "static int fixture_visible;", "#define rc_visible fixture_visible", FIXTURE_BASE,
    "SEXP NAME(SEXP _rho) { SEXP x = Rf_eval(Rf_install(\"x\"), _rho);",
    "  fixture_visible = Rf_asLogical(x) == TRUE; return x; }",
    sep = "\n"), "dynamic")
  expect_identical(withVisible(dynamic(TRUE)), list(value = TRUE, visible = TRUE))
  expect_identical(withVisible(dynamic(FALSE)), list(value = FALSE, visible = FALSE))
  expect_identical(utils::capture.output(dynamic(FALSE)), character())
  expect_identical(utils::capture.output(dynamic(TRUE)), "[1] TRUE")
})

test_that("kiln_run refuses what is not a handle", {
  run <- get("C_kiln_run", asNamespace("kiln"))
  expect_error(.External2(run, NULL), "not the handle of a compiled function")
  expect_error(.External2(run, run$address), "not the handle of a compiled function")
})

test_that("g keeps f's attributes, its class behind kiln's, so that f's S3 methods still apply", {
  g <- kiln::compile(stats::SSasymp)
  expect_identical(class(g), c("kiln_function", "selfStart"))
  for (a in c("initial", "pnames")) expect_identical(attr(g, a), attr(stats::SSasymp, a), label = a)
  expect_identical(kiln::compile(g), g)
  lob <- datasets::Loblolly[datasets::Loblolly$Seed == "329", ]
  # getInitial() finds the model's function by name from the global environment.
  assign("kiln_test_ssasymp", g, envir = globalenv())
  withr::defer(rm("kiln_test_ssasymp", envir = globalenv()))
  expect_identical(getInitial(height ~ kiln_test_ssasymp(age, Asym, R0, lrc), data = lob),
                   getInitial(height ~ SSasymp(age, Asym, R0, lrc), data = lob))
  expect_identical(g(1:3, 1, 2, 0), stats::SSasymp(1:3, 1, 2, 0))
  copy <- unserialize(serialize(g, NULL))
  expect_identical(attributes(copy), attributes(g))
  expect_identical(copy(1:3, 1, 2, 0), stats::SSasymp(1:3, 1, 2, 0))
  # print() shows f's code, kiln's line and the environment, then f's
  # attributes as R shows them (the class without kiln's).
  shown <- printed(g)
  want <- printed(stats::SSasymp)
  at <- match("<environment: namespace:stats>", want)
  # The copy shares g's unit: its call with `1:3`, a promise whose kind the
  # earlier call of g told, built a typed version.
  built <- c("<compiled by kiln; typed versions built: 1>",
             paste("  1: input = integer vector, Asym = double scalar, R0 = double scalar, lrc = double scalar",
                   "(for unevaluated arguments)"))
  expect_identical(shown, c(head(want, at - 1L), built, want[-seq_len(at - 1L)]))
  # An attribute of f without a class; a srcref survives too.
  f <- parsed("function(x) x + 1")
  attr(f, "note") <- "kept"
  gf <- kiln::compile(f)
  expect_identical(class(gf), c("kiln_function", "function"))
  expect_identical(attr(gf, "note"), "kept")
  expect_identical(attr(gf, "srcref"), attr(f, "srcref"))
  expect_identical(printed(gf), c(printed(f)[1], "<compiled by kiln; typed versions built: none>", printed(f)[-1]))
})

test_that("Rprof() charges the native code's time to the compiled function's own frame", {
  prof_target <- function(x) { s <- 0; for (i in seq_along(x)) s <- s + sin(x[i]); s }
  environment(prof_target) <- globalenv()
  g_prof <- kiln::compile(prof_target)
  x <- runif(2e5)
  g_prof(x)
  out <- tempfile()
  Rprof(out, interval = 0.002)
  for (k in 1:40) g_prof(x)
  Rprof(NULL)
  lines <- readLines(out)[-1L]
  skip_if(!length(lines), "no profile samples")
  # The native code's own time, inside the frame of the function called.
  expect_true(all(grepl("^\".External2\" \"g_prof\" ", lines)))
  expect_false(any(grepl("^\"[{]\"", lines)))
})
