# Translating a lowered body in the translator's driver mode: the unit takes
# the call's environment, reads free names when it runs and evaluates the
# calls the lowering handed to R there. It reports nothing (no "report"
# attribute): compile() says in words what it decided.
translate_lowered <- function(lowered, name) {
  attr(name, "params") <- lowered$params
  attr(name, "driver") <- TRUE
  attr(name, "env") <- lowered$env
  attr(name, "locals") <- lowered$locals
  .Call(C_c, lowered$body, name)
}

# The translator's way to fold a call: its value in a list, or NULL when
# evaluating it signals any condition (that warning or error belongs to the
# run, not to the translation).
fold_quietly <- function(call, env) {
  tryCatch(list(eval(call, env)), condition = function(c) NULL)
}
