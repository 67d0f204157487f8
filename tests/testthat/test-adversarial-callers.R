# Compiled functions called by R's higher-order functions (sapply, vapply,
# lapply, Map, mapply, Reduce, do.call, outer, Recall): each driver below
# is run on f and on its compiled twin three times (later calls take the
# versions earlier ones built, promises of X[[i]] included), both ways a
# compiled function can run; value, visibility, output and conditions
# with their calls must be R's. The drivers call the function by a name,
# so that calls naming it read the same on both sides (Map and mapply
# write the function's value into the calls they make, which shows the
# compiled function's class).

skip_without_runtime()

caller_drivers <- list(
  sapply = function(h) sapply(list(1, 2, -1), h),
  sapply_kinds = function(h) sapply(list(1, 2L, TRUE, "a"), h),
  vapply = function(h) vapply(c(1, 2, -1), h, 0),
  lapply = function(h) lapply(list(1, NA, -1), h),
  map = function(h) { hh <- h; Map(function(v) hh(v), c(1, 2, -1)) },
  mapply = function(h) { hh <- h; mapply(function(v) hh(v), c(1, -1)) },
  reduce = function(h) { hh <- h; Reduce(function(a, b) a + hh(b), c(1, 2, -1), accumulate = TRUE) },
  do_call = function(h) { hh <- h; do.call("hh", list(-1)) },
  outer = function(h) { hh <- h; outer(1:2, c(-1, 2), Vectorize(function(a, b) hh(a * b))) },
  handlers = function(h) withCallingHandlers(tryCatch(sapply(c(1, -1), h), error = function(e) conditionCall(e)),
                                             warning = function(w) { print(conditionCall(w)); invokeRestart("muffleWarning") })
)

expect_callers_same <- function(bodies) {
  for (byte_code in c(TRUE, FALSE)) {
    withr::local_options(kiln.byte_code_bodies = byte_code)
    for (name in names(bodies)) {
      f <- bodies[[name]]
      environment(f) <- globalenv()
      g <- kiln::compile(f)
      for (driver in names(caller_drivers)) for (k in 1:3) {
        want <- observe_seeded(caller_drivers[[driver]], list(f), 1L)
        got <- observe_seeded(caller_drivers[[driver]], list(g), 1L)
        expect_identical(got, want, label = sprintf("%s through %s, call %d (byte code bodies %s)",
                                                    name, driver, k, byte_code))
      }
    }
  }
}

test_that("calls through higher-order functions keep R's conditions, calls and frames", {
  expect_callers_same(list(
    warns = function(x) { cl1 <- 0; for (i in 1:3) cl1 <- cl1 + sqrt(x); cl1 },
    stops = function(x) { cl2 <- 0; for (i in 1:3) cl2 <- cl2 + x; if (cl2 < 0) stop("negative ", cl2); cl2 },
    warns_r = function(x) { cl3 <- 0; for (i in 1:3) cl3 <- cl3 + x; if (cl3 < 0) warning("negative"); cl3 },
    calls = function(x) { cl4 <- 0; for (i in 1:3) cl4 <- cl4 + x; list(cl4, sys.call(), match.call(), nargs()) },
    frames = function(x) { cl5 <- 0; for (i in 1:3) cl5 <- cl5 + x; c(sort(ls(parent.frame())), length(formals(sys.function()))) },
    index = function(x) { cl6 <- 0; for (i in 1:3) cl6 <- cl6 + x[[1]]; c(cl6, x[[2]]) },
    recall = function(x) { cl7 <- 0; for (i in 1:2) cl7 <- cl7 + i; if (x <= 1) cl7 else x * Recall(x - 1) }
  ))
})

test_that("extra arguments and ... reach the compiled function as R passes them", {
  dots_drivers <- list(
    function(h) sapply(1:3, h, 2, 3),
    function(h) vapply(1:3, h, 0, z = 4),
    function(h) { hh <- h; do.call("hh", list(1, 2, 3)) },
    function(h) { hh <- h; Reduce(function(a, b) hh(a, b), 1:4, accumulate = TRUE) },
    function(h) { hh <- h; lapply(1:2, function(i) hh(i, i * 2)) })
  bodies <- list(
    function(x, ...) { cd1 <- 0; for (i in seq_len(x)) cd1 <- cd1 + ...length() + nargs(); cd1 },
    function(x, ...) { cd2 <- 0; for (i in seq_len(x)) cd2 <- cd2 + if (...length()) ..1 else 0; cd2 },
    function(x, ...) { cd3 <- 0; for (i in seq_len(x)) cd3 <- cd3 + max(i, ...); list(cd3, match.call(expand.dots = FALSE)) })
  for (byte_code in c(TRUE, FALSE)) {
    withr::local_options(kiln.byte_code_bodies = byte_code)
    for (f in bodies) {
      environment(f) <- globalenv()
      g <- kiln::compile(f)
      for (d in seq_along(dots_drivers)) for (k in 1:2)
        expect_identical(observe(dots_drivers[[d]], list(g)), observe(dots_drivers[[d]], list(f)),
                         label = sprintf("%s through driver %d (byte code bodies %s)",
                                         paste(deparse(f), collapse = " "), d, byte_code))
    }
  }
})
