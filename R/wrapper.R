# The R function a compiled unit is called through: f's formals and one
# .Call of the resolved entry point, nothing else.

# function(<f's formals>) .Call(<entry>, <parameters in the unit's order>)
# The entry is the resolved symbol itself, so nothing is looked up by name
# per call but `.Call`, which the byte-code compiler calls directly. The
# closure's environment (a child of f's, so that defaults mean what they
# meant) holds what c_source() reports and the DLL, kept loaded while the
# wrapper lives.
make_wrapper <- function(f, entry, argsyms, info) {
  g <- function() NULL
  formals(g) <- formals(f)
  body(g) <- as.call(c(list(as.name(".Call"), entry), lapply(argsyms, as.name)))
  env <- new.env(parent = environment(f))
  env$.kiln <- info
  environment(g) <- env
  g
}

# function(<f's formals>) .External2(<entry>): the unit reads the formals
# from the call's environment itself, lazily, as f would.
make_frame_wrapper <- function(f, entry, info) {
  g <- function() NULL
  formals(g) <- formals(f)
  body(g) <- call(".External2", entry)
  env <- new.env(parent = environment(f))
  env$.kiln <- info
  environment(g) <- env
  g
}
