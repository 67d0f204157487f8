# Straight-line bodies of 30,000 and 60,000 statements: compiled in time
# linear in the body, and run without filling R's protect stack (which
# holds 50,000 values), whether its statements make temporaries (calls
# through R), read the locals before them or assign one local again and
# again. In a child process: the build is long.

skip_without_runtime()
skip_if_not_installed("callr")

test_that("30,000 and 60,000 statements compile and give R's value", {
  got <- callr::r(function() {
    compiler::enableJIT(0)
    n <- 30000L
    name <- function(i) as.name(paste0("x", i))
    bodies <- list(
      through_r = c(lapply(seq_len(n), function(i) bquote(.(name(i)) <- identity(.(i)) + 1)),
                    list(quote(x1 + x30000))),
      chained = c(list(quote(s <- 0)),
                  lapply(seq_len(2L * n), function(i) bquote(s <- s + identity(.(i)) * 2L)),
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

test_that("the locals of a long block stay protected when its statements unwind (under gctorture)", {
  f <- function(x, k) {
    a <- x * 2
    b <- identity(a) + 1
    v <- numeric(3)
    v[2] <- b[1]
    names(v) <- c("p", "q", "r")
    if (k > 0) { c1 <- paste0("s", k); d <- c(a, b) } else d <- 0
    for (i in 1:3) v[i] <- v[i] + i
    e <- list(a, b)
    e$z <- sum(v)
    w <- rev(d)
    m <- matrix(1:4, 2)
    m[1, 2] <- 10L
    y <- sqrt(abs(w)) + 1
    z <- y * 2
    t <- as.character(z)
    u <- nchar(t)
    list(a, b, v, d, e, w, m, y, z, t, u, if (k > 0) c1)
  }
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  expect_match(kiln::c_source(g), "RC__unwind(_pm", fixed = TRUE)
  want <- list(f(c(1.5, 2), 2), f(c(3, 4), 0))
  gctorture(TRUE)
  got <- withCallingHandlers(list(g(c(1.5, 2), 2), g(c(3, 4), 0)), condition = function(c) gctorture(FALSE))
  gctorture(FALSE)
  expect_identical(got, want)
})
