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
translate(body, name, params = NULL)
}
\arguments{
\item{body}{the body of an R function: a call (such as \code{body(f)}), an
  expression vector (its first element is translated) or \code{NULL}.}
\item{name}{the name of the generated C function: a character vector whose
  first element is a C identifier of at most 174 characters.}
\item{params}{names that are always parameters of the generated function,
  whatever R binds them to (the formals of the function being compiled).}
}
\value{
A character string holding the translation unit, with attributes
\code{argnames} (the C names of the parameters, in parameter order),
\code{argsyms} (their R names), \code{calls} (the calls that reach R, named
by their C callee) and \code{constants} (the R objects the unit refers to
by address; such a unit is valid only in the R process that made it).
}
\examples{
unit <- translate(quote(x * 2), "f")
cat(unit)
attr(unit, "argnames")
}
