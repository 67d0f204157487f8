\name{c_source}
\alias{c_source}
\title{The C source of a compiled function}
\description{
Returns the C translation unit a function returned by \code{compile()} was
built from: the translator's unit with the driver's call-site macros and its
entry point.
}
\usage{
c_source(g)
}
\arguments{
\item{g}{a function returned by \code{compile()}.}
}
\value{
A character string.
}
\examples{
\dontrun{
g <- compile(function(x) x * 2)
cat(c_source(g))
}
}
