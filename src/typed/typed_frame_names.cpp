// Names of functions that reach the frame of the function that calls them
// or that function's own context: R code that names one cannot run with
// the typed locals merely bound in rho and read back after, since it may
// read or change locals by name, evaluate code there, or ask for the
// function's call, arguments or exit code. Both ways typed code lets R run
// code (calls of R code, statements R runs) refuse these names.
#include "typed/typed_state.h"
#include <cstring>

static const char* const CONTEXT_NAMES[] = {"eval",
                                            "evalq",
                                            "get",
                                            "get0",
                                            "mget",
                                            "exists",
                                            "assign",
                                            "rm",
                                            "remove",
                                            "ls",
                                            "objects",
                                            "environment",
                                            "sys.frame",
                                            "sys.frames",
                                            "local",
                                            "with",
                                            "within",
                                            "delayedAssign",
                                            "makeActiveBinding",
                                            "list2env",
                                            "browser",
                                            "sys.source",
                                            "source",
                                            "attach",
                                            "environment<-",
                                            "parent.env",
                                            "on.exit",
                                            "sys.on.exit",
                                            "Recall",
                                            "return",
                                            "UseMethod",
                                            "NextMethod",
                                            "standardGeneric",
                                            "missing",
                                            "substitute",
                                            "match.arg",
                                            "sys.call",
                                            "sys.function",
                                            "match.call",
                                            "nargs",
                                            "parent.frame"};

bool typed_context_name(SEXP sym) {
  const char* name = CHAR(PRINTNAME(sym));
  for (const char* c : CONTEXT_NAMES)
    if (!strcmp(c, name)) return true;
  return false;
}
