# Observing a call whole, for the tests of effect order and condition calls:
# the value, visibility, output, every condition with its class, message and
# call object (compared with identical(), not deparsed), and the random
# stream after the call. Arguments may be calls: they reach the function as
# promises, forced where its body first uses them.

# The functions and data the bodies use: p() and q() print their argument
# (q invisibly), m is a matrix, fa a factor.
order_env <- new.env(parent = globalenv())
order_env$p <- function(v) { cat("<", v, ">\n"); v }
order_env$q <- function(v) { cat("[", v, "]\n"); invisible(v) }
order_env$m <- matrix(1:12, 3)
order_env$fa <- factor(c("u", "v"))

observe_whole <- function(fn, args) {
  env <- new.env(parent = order_env)
  env$fn <- fn
  call <- as.call(c(as.name("fn"), args))
  conditions <- list()
  note <- function(c) conditions[[length(conditions) + 1L]] <<-
    list(class = class(c), message = conditionMessage(c), call = conditionCall(c))
  set.seed(7)
  result <- NULL
  output <- utils::capture.output(result <- withCallingHandlers(
    tryCatch(withVisible(eval(call, env)), error = function(e) { note(e); NULL }),
    warning = function(w) { note(w); invokeRestart("muffleWarning") },
    message = function(m) { note(m); invokeRestart("muffleMessage") }))
  list(value = result$value, visible = result$visible, output = output,
       conditions = conditions, stream = stats::runif(1))
}

# function(x, y, z) <text>, closed over order_env.
body_fn <- function(text, formals = "x, y, z") {
  f <- eval(parse(text = sprintf("function(%s) %s", formals, text))[[1]])
  environment(f) <- order_env
  f
}

# Compiles each body and compares every input's observation with R's;
# tier = "generic" checks that no typed version ran, "typed" that one did.
expect_bodies_same <- function(texts, inputs, tier = NULL, formals = "x, y, z") {
  for (text in texts) {
    f <- body_fn(text, formals)
    g <- kiln::compile(f)
    for (k in seq_along(inputs)) {
      want <- observe_whole(f, inputs[[k]])
      got <- observe_whole(g, inputs[[k]])
      testthat::expect_identical(got, want, label = sprintf("%s on input %d", text, k))
    }
    if (!is.null(tier)) {
      typed <- kiln:::typed_versions(g)$typed
      ran <- length(typed) > 0L && all(typed)
      testthat::expect_identical(ran, tier == "typed", label = paste(tier, "tier ran:", text))
    }
  }
}

# Every form with A and B (and C) replaced by each pair of operands.
fill_forms <- function(forms, pairs) {
  out <- character()
  for (form in forms) for (pr in pairs) {
    text <- gsub("A", pr[[1]], form, fixed = TRUE)
    text <- gsub("B", pr[[2]], text, fixed = TRUE)
    out <- c(out, text)
  }
  unique(out)
}
