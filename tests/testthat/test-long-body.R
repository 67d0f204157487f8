# A straight-line body of 30,000 statements: compiled in time linear in the
# body, and run without filling R's protect stack (which holds 50,000
# values), whether its statements make temporaries (calls through R) or
# read the locals before them. In a child process: the build is long.

skip_without_runtime()
skip_if_not_installed("callr")

test_that("30,000 statements compile and give R's value", {
  got <- callr::r(function() {
    compiler::enableJIT(0)
    n <- 30000L
    name <- function(i) as.name(paste0("x", i))
    bodies <- list(
      through_r = c(lapply(seq_len(n), function(i) bquote(.(name(i)) <- identity(.(i)) + 1)),
                    list(quote(x1 + x30000))),
      chained = c(list(quote(s <- 0)),
                  lapply(seq_len(n), function(i) bquote(s <- s + identity(.(i)) * 2L)),
                  list(quote(s))))
    lapply(bodies, function(statements) {
      f <- function() NULL
      body(f) <- as.call(c(as.name("{"), statements))
      g <- kiln::compile(f)
      list(g = g(), f = f(), again = g())
    })
  }, libpath = .libPaths(), timeout = 900)
  for (case in names(got)) {
    expect_identical(got[[case]]$g, got[[case]]$f, label = case)
    expect_identical(got[[case]]$again, got[[case]]$f, label = case)
  }
})
