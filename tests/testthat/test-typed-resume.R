# The way back from typed code to R, and for-loop variables, against R:
# a loop over nothing leaves its variable NULL in both tiers, the rest R
# runs binds no name of its own in the call's frame, resumes a range where
# it stopped without building the rest of it, and handing back on every
# call gives the same results and warnings each time.

skip_without_runtime()

# f against its compiled twin on each input (value, visibility, output,
# conditions with their calls); typed says whether every signature tried
# must have a typed version (TRUE), none may (FALSE), or either (NA).
expect_resume_same <- function(f, inputs, typed = TRUE) {
  environment(f) <- globalenv()
  g <- expect_same_observed(f, inputs, label = paste(deparse(f), collapse = " "))
  versions <- kiln:::typed_versions(g)
  label <- paste(deparse(f), collapse = " ")
  if (isTRUE(typed)) {
    expect_true(nrow(versions) > 0L && all(versions$typed), label = paste("typed:", label))
  } else if (identical(typed, FALSE)) {
    expect_false(any(versions$typed), label = paste("generic:", label))
  }
  invisible(g)
}

test_that("a for loop over nothing leaves its variable NULL, typed and generic", {
  bodies <- list(
    function(x) { v <- 5; for (v in x) {}; v },
    function(x) { v <- 5; s <- 0; for (v in x) s <- s + 1; list(v, s) },
    function(x, v) { for (v in x) {}; v },
    function(x) { v <- 5; for (k in 1:2) for (v in x) {}; v },
    function(x) { v <- 5; for (k in 1:2) { for (v in x) {}; if (k == 1) break; v <- 1 }; v },
    function(x) { v <- 5; for (v in x) v <- 3; is.null(v) },
    function(x) { v <- 5; for (v in x) {}; get("v") }
  )
  typed_inputs <- list(numeric(0), integer(0), character(0), logical(0), c(1, 2))
  generic_inputs <- list(list(), NULL, structure(numeric(0), names = character(0)),
                         structure(integer(0), class = "foo"), structure(character(0), names = character(0)),
                         list(1, "a"))
  for (f in bodies) {
    two <- length(formals(f)) == 2L
    args <- function(inputs) lapply(inputs, function(x) if (two) list(x, 9) else list(x))
    # Generic first: the unit keeps the typed versions later calls make.
    expect_resume_same(f, args(generic_inputs), typed = FALSE)
    expect_resume_same(f, args(typed_inputs), typed = NA)
  }
  # The first two are typed for plain vectors: the typed code itself
  # leaves the variable NULL.
  expect_resume_same(bodies[[1]], list(list(numeric(0)), list(integer(0)), list(character(0))))
  expect_resume_same(function(n) { v <- 5L; s <- 0L; for (v in seq_len(n)) s <- s + v; v },
                     list(list(0L), list(3L)))
})
