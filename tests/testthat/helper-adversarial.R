# Differential cases run both ways a compiled function can run: with byte
# code bodies where the native code would not be faster (the default), and
# with the native code always. Each case is one line: a label, f, its
# argument lists; draws start from the same seed on both sides, and the
# random stream after the call is compared too.

observe_seeded <- function(fn, args, seed) {
  if (!is.null(seed)) set.seed(seed)
  seen <- observe(fn, args)
  if (!is.null(seed)) seen$seed <- .Random.seed
  seen
}

expect_both_ways <- function(label, f, inputs, seed = NULL) {
  for (bodies in c(TRUE, FALSE)) {
    withr::local_options(kiln.byte_code_bodies = bodies)
    g <- kiln::compile(f)
    for (k in seq_along(inputs)) {
      want <- observe_seeded(f, inputs[[k]], seed)
      got <- observe_seeded(g, inputs[[k]], seed)
      testthat::expect_identical(got, want, label = sprintf("%s %s on input %d (byte code bodies %s)",
                                                            label, paste(deparse(f), collapse = " "),
                                                            k, bodies))
    }
  }
}
