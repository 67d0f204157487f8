# Programs that write vectors in place many times over, in the styles R
# users write them: fannkuch-redux (permutations flipped and rotated in
# integer vectors, a counter vector) and the convolution of two vectors.
# Each is run compiled many times against R: a write into a value that
# another name, argument or list element still holds (or into a value a
# loop pass has dropped) shows as a result that changes from call to call.

# fannkuch-redux, 0-based values, rev() of a prefix, repeat loops.
fannkuch_rev <- function(n) {
  perm1 <- 0:(n - 1L)
  count <- integer(n)
  perm <- integer(n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  repeat {
    while (r != 1L) {
      count[r] <- r
      r <- r - 1L
    }
    for (i in 1:n) perm[i] <- perm1[i]
    flips <- 0L
    k <- perm[1L]
    while (k != 0L) {
      perm[1:(k + 1L)] <- rev(perm[1:(k + 1L)])
      flips <- flips + 1L
      k <- perm[1L]
    }
    if (flips > maxflips) maxflips <- flips
    checksum <- checksum + if (permcount %% 2L == 0L) flips else -flips
    repeat {
      if (r == n) return(c(checksum, maxflips))
      perm0 <- perm1[1L]
      i <- 1L
      while (i < r) {
        perm1[i] <- perm1[i + 1L]
        i <- i + 1L
      }
      perm1[r + 1L] <- perm0
      count[r + 1L] <- count[r + 1L] - 1L
      if (count[r + 1L] > 0L) break
      r <- r + 1L
    }
    permcount <- permcount + 1L
  }
}

# perm <- perm1 copies, a swap loop, for loops rotating, a done flag.
fannkuch_swap <- function(n) {
  perm1 <- seq_len(n)
  count <- integer(n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  while (TRUE) {
    while (r > 1L) {
      count[r] <- r
      r <- r - 1L
    }
    perm <- perm1
    flips <- 0L
    k <- perm[1]
    while (k != 1L) {
      i <- 1L
      j <- k
      while (i < j) {
        t <- perm[i]
        perm[i] <- perm[j]
        perm[j] <- t
        i <- i + 1L
        j <- j - 1L
      }
      flips <- flips + 1L
      k <- perm[1]
    }
    if (flips > maxflips) maxflips <- flips
    if (permcount %% 2L == 0L) checksum <- checksum + flips else checksum <- checksum - flips
    done <- TRUE
    while (r < n) {
      perm0 <- perm1[1]
      for (i in 1:r) perm1[i] <- perm1[i + 1]
      perm1[r + 1] <- perm0
      count[r + 1] <- count[r + 1] - 1L
      if (count[r + 1] > 0L) {
        done <- FALSE
        break
      }
      r <- r + 1L
    }
    if (done) break
    permcount <- permcount + 1L
  }
  c(checksum, maxflips)
}

# perm[1:k] <- perm[k:1], a rotation by vector indices, rep(0L, n).
fannkuch_prefix <- function(n) {
  perm1 <- 1:n
  count <- rep(0L, n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  repeat {
    while (r > 1L) { count[r] <- r; r <- r - 1L }
    perm <- perm1
    flips <- 0L
    while ((k <- perm[1]) != 1L) {
      perm[1:k] <- perm[k:1]
      flips <- flips + 1L
    }
    maxflips <- max(maxflips, flips)
    checksum <- checksum + (if (permcount %% 2L) -flips else flips)
    more <- FALSE
    while (r < n) {
      perm0 <- perm1[1]
      perm1[1:r] <- perm1[2:(r + 1)]
      perm1[r + 1] <- perm0
      count[r + 1] <- count[r + 1] - 1L
      if (count[r + 1] > 0L) { more <- TRUE; break }
      r <- r + 1L
    }
    if (!more) break
    permcount <- permcount + 1L
  }
  c(checksum, maxflips)
}

# Doubles throughout, vectors grown from c(), rev() of a prefix.
fannkuch_grown <- function(n) {
  perm1 <- c()
  for (i in 1:n) perm1[i] <- i
  count <- c()
  maxflips <- 0
  checksum <- 0
  permcount <- 0
  r <- n
  repeat {
    while (r > 1) { count[r] <- r; r <- r - 1 }
    perm <- perm1
    flips <- 0
    k <- perm[1]
    while (k != 1) {
      perm[1:k] <- rev(perm[1:k])
      flips <- flips + 1
      k <- perm[1]
    }
    if (flips > maxflips) maxflips <- flips
    checksum <- checksum + if (permcount %% 2 == 0) flips else -flips
    more <- FALSE
    while (r < n) {
      perm0 <- perm1[1]
      i <- 1
      while (i <= r) { perm1[i] <- perm1[i + 1]; i <- i + 1 }
      perm1[r + 1] <- perm0
      count[r + 1] <- count[r + 1] - 1
      if (count[r + 1] > 0) { more <- TRUE; break }
      r <- r + 1
    }
    if (!more) break
    permcount <- permcount + 1
  }
  c(checksum, maxflips)
}

# The first permutation is the caller's vector, which must stay as it was.
fannkuch_of <- function(p) {
  n <- length(p)
  perm1 <- p
  count <- integer(n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  repeat {
    while (r > 1L) { count[r] <- r; r <- r - 1L }
    perm <- perm1
    flips <- 0L
    k <- perm[1]
    while (k != 1L) {
      perm[1:k] <- perm[k:1]
      flips <- flips + 1L
      k <- perm[1]
    }
    if (flips > maxflips) maxflips <- flips
    checksum <- checksum + if (permcount %% 2L == 0L) flips else -flips
    more <- FALSE
    while (r < n) {
      perm0 <- perm1[1]
      for (i in 1:r) perm1[i] <- perm1[i + 1L]
      perm1[r + 1L] <- perm0
      count[r + 1L] <- count[r + 1L] - 1L
      if (count[r + 1L] > 0L) { more <- TRUE; break }
      r <- r + 1L
    }
    if (!more) break
    permcount <- permcount + 1L
  }
  c(checksum, maxflips)
}

# Element loops only over integer(n) vectors: the typed code runs it.
fannkuch_elements <- function(p) {
  n <- length(p)
  perm1 <- p
  perm <- integer(n)
  count <- integer(n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  more <- TRUE
  while (more) {
    while (r > 1L) { count[r] <- r; r <- r - 1L }
    for (i in 1:n) perm[i] <- perm1[i]
    flips <- 0L
    k <- perm[1]
    while (k != 1L) {
      for (i in 1:(k %/% 2L)) { t <- perm[i]; perm[i] <- perm[k - i + 1L]; perm[k - i + 1L] <- t }
      flips <- flips + 1L
      k <- perm[1]
    }
    if (flips > maxflips) maxflips <- flips
    checksum <- checksum + if (permcount %% 2L == 0L) flips else -flips
    more <- FALSE
    while (r < n) {
      perm0 <- perm1[1]
      for (i in 1:r) perm1[i] <- perm1[i + 1L]
      perm1[r + 1L] <- perm0
      count[r + 1L] <- count[r + 1L] - 1L
      if (count[r + 1L] > 0L) { more <- TRUE; break }
      r <- r + 1L
    }
    permcount <- permcount + 1L
  }
  checksum * 1000L + maxflips
}

# perm <- perm1 copied whole each pass, while loops, typed.
fannkuch_copies <- function(n) {
  perm1 <- integer(n)
  for (i in 1:n) perm1[i] <- i
  perm <- integer(n)
  count <- integer(n)
  maxflips <- 0L
  checksum <- 0L
  permcount <- 0L
  r <- n
  more <- TRUE
  while (more) {
    while (r > 1L) { count[r] <- r; r <- r - 1L }
    perm <- perm1
    flips <- 0L
    k <- perm[1]
    while (k != 1L) {
      i <- 1L; j <- k
      while (i < j) { t <- perm[i]; perm[i] <- perm[j]; perm[j] <- t; i <- i + 1L; j <- j - 1L }
      flips <- flips + 1L
      k <- perm[1]
    }
    if (flips > maxflips) maxflips <- flips
    if (permcount %% 2L == 0L) checksum <- checksum + flips else checksum <- checksum - flips
    more <- FALSE
    while (r < n) {
      perm0 <- perm1[1]
      i <- 1L
      while (i <= r) { perm1[i] <- perm1[i + 1L]; i <- i + 1L }
      perm1[r + 1L] <- perm0
      count[r + 1L] <- count[r + 1L] - 1L
      if (count[r + 1L] > 0L) { more <- TRUE; break }
      r <- r + 1L
    }
    permcount <- permcount + 1L
  }
  checksum * 1000L + maxflips
}

# The convolution of x and y: nested for loops into numeric(n).
convolve_nested <- function(x, y) {
  nx <- length(x); ny <- length(y)
  z <- numeric(nx + ny - 1)
  for (i in 1:nx) for (j in 1:ny) z[i + j - 1] <- z[i + j - 1] + x[i] * y[j]
  z
}

# seq_along loops, the element of x held in a scalar, an index local.
convolve_held <- function(x, y) {
  z <- numeric(length(x) + length(y) - 1)
  for (i in seq_along(x)) {
    xi <- x[i]
    for (j in seq_along(y)) {
      k <- i + j - 1
      z[k] <- z[k] + xi * y[j]
    }
  }
  z
}

# A slice of z updated by a vector expression a pass.
convolve_slices <- function(x, y) {
  ny <- length(y)
  z <- numeric(length(x) + ny - 1)
  for (i in seq_len(length(x))) {
    idx <- i:(i + ny - 1)
    z[idx] <- z[idx] + x[i] * y
  }
  z
}

# z <- z + a shifted copy of x, rep(0, n) preallocated.
convolve_shifted <- function(x, y) {
  nx <- length(x); ny <- length(y)
  z <- rep(0, nx + ny - 1)
  for (j in 1:ny) z <- z + c(rep(0, j - 1), x * y[j], rep(0, ny - j))
  z
}

# z grown from c() as positions are reached.
convolve_grown <- function(x, y) {
  z <- c()
  for (i in 1:length(x)) for (j in 1:length(y)) {
    k <- i + j - 1
    if (k > length(z)) z[k] <- 0
    z[k] <- z[k] + x[i] * y[j]
  }
  z
}

# while loops and a weighted checksum of the result.
convolve_checksum <- function(x, y) {
  nx <- length(x); ny <- length(y)
  z <- double(nx + ny - 1)
  i <- 1
  while (i <= nx) {
    j <- 1
    while (j <= ny) {
      z[i + j - 1] <- z[i + j - 1] + x[i] * y[j]
      j <- j + 1
    }
    i <- i + 1
  }
  sum(z * seq_along(z))
}

# f with one more formal whose default (NULL) has no typed signature, so
# that every call of the compiled twin runs the generic code.
generic_twin <- function(f) {
  formals(f) <- c(formals(f), alist(.generic = NULL))
  f
}

# Compiles f and calls it `times` times on args: every value must be R's,
# identical(), and args (the caller's values) must be as they were.
expect_stable_as_r <- function(f, args, times = 20L, label = "") {
  environment(f) <- globalenv()
  g <- kiln::compile(f)
  before <- unserialize(serialize(args, NULL))
  want <- tryCatch(do.call(f, args), error = conditionMessage)
  for (k in seq_len(times)) {
    got <- tryCatch(do.call(g, args), error = conditionMessage)
    testthat::expect_identical(got, want, label = sprintf("%s, call %d", label, k))
    if (!identical(got, want)) break
  }
  testthat::expect_identical(args, before, label = paste(label, "arguments after the calls"))
  invisible(g)
}
