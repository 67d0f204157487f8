\name{translate}
\alias{translate}
\title{Translate an R function body into a C translation unit}
\description{
Compiles the body of an R function into the source text of a C translation
unit that defines a function of the given name taking and returning R
objects, an initializer \code{R_init_<name>} and an accessor
\code{get_<name>}. Every decision of the compiler is reported on the
console.
}
\usage{
translate(body, name, params = NULL, driver = FALSE)
}
\arguments{
\item{body}{the body of an R function: a call (such as \code{body(f)}), an
  expression vector (its first element is translated) or \code{NULL}.}
\item{name}{the name of the generated C function: a character vector whose
  first element is a C identifier of at most 174 characters.}
\item{params}{names that are always parameters of the generated function,
  whatever R binds them to (the formals of the function being compiled).}
\item{driver}{whether the unit is for \code{compile()}: every C local is
  declared at the top of its C function, a long body is split into several
  C functions, empty arguments (\code{x[, 1]}) are passed to R, and the
  visibility of the function's value is kept for the wrapper. A body with
  control flow (\code{if}, \code{while}, \code{repeat}, \code{break},
  \code{next}, \code{return}, \code{&&}, \code{||}, \code{switch},
  \code{invisible}) gets the same layout in either case.}
}
\value{
A character string holding the translation unit, with attributes
\code{argnames} (the C names of the parameters, in parameter order),
\code{argsyms} (their R names), \code{calls} (the calls that reach R, named
by their C callee) and \code{constants} (the R objects the unit refers to
by address; such a unit is valid only in the R process that made it) and
\code{visibility} (\code{"visible"}, \code{"invisible"} or
\code{"dynamic"}: whether the function's value is always shown, never, or
as R decides after a call through R).
}
\examples{
unit <- translate(quote(x * 2), "f")
cat(unit)
attr(unit, "argnames")
}
