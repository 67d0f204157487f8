# Every unit the translator writes is C that compiles against the runtime,
# with the call macros the driver adds, and without a warning.

test_that("units for the basic forms compile cleanly", {
  bodies <- list(
    quote({ y <- 2 * 3; sqrt(x + y) }), quote(-x), NULL, quote({ exp(x); sqrt(x); ceil(y) }),
    quote(k * x), quote(sqrt(k)), quote(sum(v)), quote(sum(1:10)), quote(1:10),
    quote({ print(x); g(y); sqrt(z) }), quote((x * y)), quote({ x <- 1; x <- 2; x <- y; sqrt(x) }),
    quote({ x <- list(1); g(x, y) }), quote(h({ NULL }, identity(NULL), x)),
    quote({ is.na(x); x %in% y; x[1]; `_ar2`(x); h(1:n) }), quote(seq(1, n, length.out = 4)),
    quote({ x[i] <- v; (x) }), quote({ names(x)[2] <- v; (x) }), quote({ y <- 1; y[2] <- 5; g(y, x) }),
    quote({ g(k); k <- g(k, x); k <- k; (k) }),
    quote(g(x, get("identity"), globalenv(), as.name("zz"), c(a = 1), list(1), c("a", "b"), as.raw(1))),
    quote(g(x, nul, lng, u8)),
    call("g", as.name("a b"), as.name("\u00fc"), as.name("_x"), as.name("x.1"),
         "q\"b\\s??=\n\t\001", -0, 1e300, NA, NA_integer_, NaN, Inf, 1 / 3)
  )
  globals <- list(k = 3, v = c(1, 2, 3), nul = NULL, lng = quote(a + b), u8 = enc2utf8("h\u00e9"))
  with_globals(globals, for (body in bodies) {
    unit <- translate_run(body)$unit
    expect_identical(c_diagnostics(unit), character(0), label = deparse(body)[1])
  })
})

test_that("units with loops compile cleanly", {
  bodies <- list(
    quote(for (i in x) print(i)), quote({ for (i in x) g(i); h(x) }), quote(for (i in 1:3) g(i)),
    quote(for (i in 1:n) g(i)), quote({ for (i in x) g(i); for (i in y) g(i) }),
    quote({ for (i in NULL) g(i); h(x) }), quote({ for (i in x) z <- g(i); (z) }),
    quote({ for (i in x) x <- x + i; (x) }), quote({ for (i in x) kk <- kk + i; (kk) }),
    quote({ for (i in x) for (j in y) z <- i + j; (z) }),
    quote({ w <- x; for (i in 1:2) names(w)[i] <- "a"; (w) }),
    quote({ s <- 0; for (i in 1:3) s <- s + 1; s + 1 }),
    quote({ g(i, kk); for (i in x) g(i); for (kk in x) h(kk) }),
    # A body that is no call still binds the loop variable, which must be declared.
    quote(for (i in x) i)
  )
  with_globals(list(kk = 5), for (body in bodies) {
    unit <- translate_run(body)$unit
    expect_identical(c_diagnostics(unit), character(0), label = deparse(body)[1])
  })
})
