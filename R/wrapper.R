# The R function a compiled unit is called through: f's formals and one
# .Call of the resolved entry point, nothing else.

# function(<f's formals>) .Call(<entry>, <parameters in the unit's order>)
# The entry is the resolved symbol itself, so nothing is looked up by name
# per call but `.Call`, which the byte-code compiler calls directly. The
# closure's environment (a child of f's, so that defaults mean what they
# meant) holds what c_source() reports and the DLL, kept loaded while the
# wrapper lives.
# A unit whose value is always invisible returns invisible(.Call(...)); one
# whose visibility R decides asks the unit after the call (visible_entry).
make_wrapper <- function(f, entry, argsyms, info, visibility = "visible", visible_entry = NULL) {
  g <- function() NULL
  formals(g) <- formals(f)
  call <- as.call(c(list(as.name(".Call"), entry), lapply(argsyms, as.name)))
  body(g) <- switch(visibility,
    invisible = call("invisible", call),
    dynamic = substitute({ .kiln_value <- CALL; if (.Call(VIS)) .kiln_value else invisible(.kiln_value) },
                         list(CALL = call, VIS = visible_entry)),
    call)
  env <- new.env(parent = environment(f))
  env$.kiln <- info
  environment(g) <- env
  g
}
