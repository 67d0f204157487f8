\name{compile}
\alias{compile}
\title{Compile an R function to native code}
\description{
Translates the body of \code{f} into C, builds it with R's own toolchain and
flags (as \code{R CMD SHLIB} does), loads it and returns an R function with
\code{f}'s formals that calls the native code. Compiling the same function
again reuses the earlier build: in this session, and for functions that
refer to no R object by address, across sessions (under
\code{tools::R_user_dir("kiln", "cache")}).
}
\usage{
compile(f, verbose = FALSE)
}
\arguments{
\item{f}{an R function (a closure) without \code{...}.}
\item{verbose}{whether to show the translator's report and the compiler's
  output.}
}
\details{
A body may use calls, assignments (replacement assignments included),
blocks, control flow (\code{if}/\code{else}, \code{for}, \code{while},
\code{repeat}, \code{break}, \code{next}, \code{return} anywhere,
\code{&&}, \code{||}, \code{switch}) and \code{invisible}, all compiled
as C control flow with R's conditions, errors and visibility. Element
assignments (\code{x[i] <- v}, \code{x[[i]] <- v}, \code{m[i, j] <- v})
change a local that nothing else holds in place, and copy a shared value
once; every loop can be interrupted (and stops at \code{setTimeLimit()}).
Constructs whose meaning the native code would lose are refused with an
error naming them: \code{function}, \code{<<-}, \code{...}, and calls
that need their arguments unevaluated (such as \code{quote} or
\code{tryCatch}). A name that is neither a formal, a local nor bound in R
is an error naming it.
}
\value{
A function with \code{f}'s formals that runs the native code.
}
\examples{
\dontrun{
f <- function(x) { s <- 0; for (v in x) s <- s + v / 2; s }
g <- compile(f)
identical(g(1:10), f(1:10))
}
}
