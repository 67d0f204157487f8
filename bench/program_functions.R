# Whole programs, written the way R users write them (vectorised and naive
# loops), each a set of functions that call one another: the classic
# shootout programs, small functions called many times (sapply, recursion,
# S3 methods), data-frame and string loops. Each entry is list(fns, main,
# args): fns the program's closures by name, main the name of the one to
# call, args its arguments, sized so that a byte-compiled run takes some
# milliseconds.

program_nbody <- function() {
  # Bodies as the rows of a position, a velocity matrix and a mass vector;
  # every pair visited in a double loop of scalars.
  advance <- function(pos, vel, mass, dt, steps) {
    n <- length(mass)
    for (s in seq_len(steps)) {
      for (i in 1:(n - 1)) {
        for (j in (i + 1):n) {
          dx <- pos[i, 1] - pos[j, 1]
          dy <- pos[i, 2] - pos[j, 2]
          dz <- pos[i, 3] - pos[j, 3]
          d2 <- dx * dx + dy * dy + dz * dz
          mag <- dt / (d2 * sqrt(d2))
          vel[i, 1] <- vel[i, 1] - dx * mass[j] * mag
          vel[i, 2] <- vel[i, 2] - dy * mass[j] * mag
          vel[i, 3] <- vel[i, 3] - dz * mass[j] * mag
          vel[j, 1] <- vel[j, 1] + dx * mass[i] * mag
          vel[j, 2] <- vel[j, 2] + dy * mass[i] * mag
          vel[j, 3] <- vel[j, 3] + dz * mass[i] * mag
        }
      }
      for (i in 1:n) {
        pos[i, 1] <- pos[i, 1] + dt * vel[i, 1]
        pos[i, 2] <- pos[i, 2] + dt * vel[i, 2]
        pos[i, 3] <- pos[i, 3] + dt * vel[i, 3]
      }
    }
    list(pos = pos, vel = vel)
  }
  energy <- function(pos, vel, mass) {
    e <- 0
    n <- length(mass)
    for (i in 1:n) {
      e <- e + 0.5 * mass[i] * sum(vel[i, ]^2)
      if (i < n) for (j in (i + 1):n) e <- e - mass[i] * mass[j] / sqrt(sum((pos[i, ] - pos[j, ])^2))
    }
    e
  }
  nbody <- function(steps) {
    solar <- 4 * pi * pi
    dpy <- 365.24
    pos <- matrix(c(0, 0, 0,
                    4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
                    8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
                    1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
                    1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01),
                  ncol = 3, byrow = TRUE)
    vel <- matrix(c(0, 0, 0,
                    1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05,
                    -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05,
                    2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05,
                    2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05),
                  ncol = 3, byrow = TRUE) * dpy
    mass <- c(1, 9.54791938424326609e-04, 2.85885980666130812e-04, 4.36624404335156298e-05,
              5.15138902046611451e-05) * solar
    vel[1, ] <- -colSums(vel * mass) / solar
    e0 <- energy(pos, vel, mass)
    st <- advance(pos, vel, mass, 0.01, steps)
    c(e0, energy(st$pos, st$vel, mass))
  }
  list(fns = list(advance = advance, energy = energy, nbody = nbody), main = "nbody", args = list(2000L))
}

program_nbody_vec <- function() {
  # The same system stepped with vector arithmetic over all pairs at once.
  step <- function(pos, vel, mass, dt) {
    n <- nrow(pos)
    acc <- matrix(0, n, 3)
    for (i in 1:n) {
      d <- -sweep(pos, 2, pos[i, ])
      r2 <- rowSums(d * d)
      r2[i] <- 1
      w <- mass / (r2 * sqrt(r2))
      w[i] <- 0
      acc[i, ] <- colSums(d * w)
    }
    vel <- vel + dt * acc
    list(pos = pos + dt * vel, vel = vel)
  }
  nbody_vec <- function(steps) {
    set.seed(3)
    pos <- matrix(rnorm(15, sd = 5), 5, 3)
    vel <- matrix(rnorm(15, sd = 0.1), 5, 3)
    mass <- runif(5, 0.5, 2)
    st <- list(pos = pos, vel = vel)
    for (s in seq_len(steps)) st <- step(st$pos, st$vel, mass, 0.001)
    sum(st$pos)
  }
  list(fns = list(step = step, nbody_vec = nbody_vec), main = "nbody_vec", args = list(400L))
}

program_spectralnorm <- function() {
  # The inner matrix entry is a local function, as the program is usually
  # written; A times u and its transpose are naive double loops.
  spectralnorm <- function(n) {
    eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
    times_u <- function(u) {
      v <- numeric(n)
      for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(i, j) * u[j + 1]; v[i + 1] <- s }
      v
    }
    times_ut <- function(u) {
      v <- numeric(n)
      for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(j, i) * u[j + 1]; v[i + 1] <- s }
      v
    }
    u <- rep(1, n)
    for (k in 1:10) { v <- times_ut(times_u(u)); u <- times_ut(times_u(v)) }
    sqrt(sum(u * v) / sum(v * v))
  }
  list(fns = list(spectralnorm = spectralnorm), main = "spectralnorm", args = list(60L))
}

program_spectralnorm_vec <- function() {
  # The matrix made once with outer(), the products as %*%.
  spectralnorm_vec <- function(n) {
    i <- 0:(n - 1)
    A <- outer(i, i, function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1))
    u <- rep(1, n)
    for (k in 1:10) { v <- crossprod(A, A %*% u); u <- crossprod(A, A %*% v) }
    sqrt(sum(u * v) / sum(v * v))
  }
  list(fns = list(spectralnorm_vec = spectralnorm_vec), main = "spectralnorm_vec", args = list(300L))
}

program_fannkuch <- function() {
  # Permutations in place: copy, reverse a prefix, rotate, count.
  fannkuch <- function(n) {
    perm1 <- 0:(n - 1)
    count <- integer(n)
    perm <- integer(n)
    max_flips <- 0L
    checksum <- 0L
    r <- n
    nperm <- 0L
    repeat {
      while (r != 1L) { count[r] <- r; r <- r - 1L }
      perm <- perm1
      flips <- 0L
      k <- perm[1]
      while (k != 0L) {
        perm[1:(k + 1L)] <- rev(perm[1:(k + 1L)])
        flips <- flips + 1L
        k <- perm[1]
      }
      if (flips > max_flips) max_flips <- flips
      checksum <- checksum + if (nperm %% 2L == 0L) flips else -flips
      repeat {
        if (r == n) return(c(checksum, max_flips))
        p0 <- perm1[1]
        for (i in 1:r) perm1[i] <- perm1[i + 1L]
        perm1[r + 1L] <- p0
        count[r + 1L] <- count[r + 1L] - 1L
        if (count[r + 1L] > 0L) break
        r <- r + 1L
      }
      nperm <- nperm + 1L
    }
  }
  list(fns = list(fannkuch = fannkuch), main = "fannkuch", args = list(7L))
}

program_binarytrees <- function() {
  # Trees as nested lists, made and walked recursively.
  bottom_up <- function(depth) {
    if (depth == 0L) return(list())
    list(bottom_up(depth - 1L), bottom_up(depth - 1L))
  }
  check <- function(tree) {
    if (length(tree) == 0L) return(1L)
    1L + check(tree[[1L]]) + check(tree[[2L]])
  }
  binarytrees <- function(max_depth) {
    total <- 0L
    for (d in seq(4L, max_depth, by = 2L)) {
      iters <- 2L^(max_depth - d + 4L)
      for (i in seq_len(iters)) total <- total + check(bottom_up(d))
    }
    total
  }
  list(fns = list(bottom_up = bottom_up, check = check, binarytrees = binarytrees),
       main = "binarytrees", args = list(8L))
}

program_mandelbrot <- function() {
  # Escape counts with scalar loops over the grid.
  mandelbrot <- function(n) {
    inside <- 0L
    for (y in 0:(n - 1)) {
      ci <- 2 * y / n - 1
      for (x in 0:(n - 1)) {
        cr <- 2 * x / n - 1.5
        zr <- 0; zi <- 0; k <- 0L
        while (k < 50L && zr * zr + zi * zi <= 4) {
          t <- zr * zr - zi * zi + cr
          zi <- 2 * zr * zi + ci
          zr <- t
          k <- k + 1L
        }
        if (k == 50L) inside <- inside + 1L
      }
    }
    inside
  }
  list(fns = list(mandelbrot = mandelbrot), main = "mandelbrot", args = list(120L))
}

program_mandelbrot_vec <- function() {
  # The whole grid as one complex vector, iterated with vector arithmetic.
  mandelbrot_vec <- function(n) {
    re <- rep(2 * (0:(n - 1)) / n - 1.5, times = n)
    im <- rep(2 * (0:(n - 1)) / n - 1, each = n)
    c0 <- complex(real = re, imaginary = im)
    z <- complex(length.out = n * n)
    alive <- rep(TRUE, n * n)
    for (k in 1:50) {
      z[alive] <- z[alive] * z[alive] + c0[alive]
      alive <- alive & Mod(z) <= 2
    }
    sum(alive)
  }
  list(fns = list(mandelbrot_vec = mandelbrot_vec), main = "mandelbrot_vec", args = list(200L))
}

program_fasta <- function() {
  # A linear congruential generator driving weighted picks, the output
  # built as strings line by line.
  fasta <- function(n) {
    seed <- 42
    rand <- function(max) { seed <<- (seed * 3877 + 29573) %% 139968; max * seed / 139968 }
    codes <- c("a", "c", "g", "t", "B", "D", "H", "K")
    probs <- cumsum(c(0.27, 0.12, 0.12, 0.27, 0.02, 0.02, 0.02, 0.18))
    lines <- character(0)
    line <- character(60)
    pos <- 0L
    for (i in seq_len(n)) {
      r <- rand(1)
      k <- 1L
      while (probs[k] < r) k <- k + 1L
      pos <- pos + 1L
      line[pos] <- codes[k]
      if (pos == 60L) { lines <- c(lines, paste(line, collapse = "")); pos <- 0L }
    }
    if (pos > 0L) lines <- c(lines, paste(line[1:pos], collapse = ""))
    lines
  }
  list(fns = list(fasta = fasta), main = "fasta", args = list(6000L))
}

program_knucleotide <- function() {
  # Counting k-mers of a sequence in a named vector (a hash by names).
  kmer_counts <- function(s, k) {
    counts <- integer(0)
    for (i in 1:(nchar(s) - k + 1L)) {
      key <- substr(s, i, i + k - 1L)
      if (is.na(counts[key])) counts[key] <- 1L else counts[key] <- counts[key] + 1L
    }
    counts[order(-counts, names(counts))]
  }
  knucleotide <- function(n) {
    set.seed(5)
    s <- paste(sample(c("a", "c", "g", "t"), n, replace = TRUE), collapse = "")
    list(kmer_counts(s, 1L), kmer_counts(s, 2L))
  }
  list(fns = list(kmer_counts = kmer_counts, knucleotide = knucleotide), main = "knucleotide",
       args = list(1500L))
}

program_convolution <- function() {
  convolve_loop <- function(x, y) {
    z <- numeric(length(x) + length(y) - 1)
    for (i in seq_along(x)) for (j in seq_along(y)) z[i + j - 1] <- z[i + j - 1] + x[i] * y[j]
    sum(z)
  }
  convolution <- function(n) { set.seed(9); convolve_loop(runif(n), runif(n)) }
  list(fns = list(convolve_loop = convolve_loop, convolution = convolution), main = "convolution",
       args = list(300L))
}

program_fib <- function() {
  fib <- function(n) if (n < 2L) n else fib(n - 1L) + fib(n - 2L)
  list(fns = list(fib = fib), main = "fib", args = list(18L))
}

program_tak <- function() {
  # Takeuchi's function: deep, branching self-calls whose arguments are
  # calls of itself.
  tak <- function(x, y, z) if (y >= x) z else tak(tak(x - 1, y, z), tak(y - 1, z, x), tak(z - 1, x, y))
  list(fns = list(tak = tak), main = "tak", args = list(18, 12, 6))
}

program_spectralnorm_top <- function() {
  # spectralnorm with every function at top level: the loops call eval_A,
  # a compiled scalar function of their program.
  eval_A <- function(i, j) 1 / ((i + j) * (i + j + 1) / 2 + i + 1)
  times_u <- function(u) {
    n <- length(u)
    v <- numeric(n)
    for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(i, j) * u[j + 1]; v[i + 1] <- s }
    v
  }
  times_ut <- function(u) {
    n <- length(u)
    v <- numeric(n)
    for (i in 0:(n - 1)) { s <- 0; for (j in 0:(n - 1)) s <- s + eval_A(j, i) * u[j + 1]; v[i + 1] <- s }
    v
  }
  spectralnorm_top <- function(n) {
    u <- rep(1, n)
    for (k in 1:10) { v <- times_ut(times_u(u)); u <- times_ut(times_u(v)) }
    sqrt(sum(u * v) / sum(v * v))
  }
  list(fns = list(eval_A = eval_A, times_u = times_u, times_ut = times_ut, spectralnorm_top = spectralnorm_top),
       main = "spectralnorm_top", args = list(60L))
}

program_sapply_small <- function() {
  sq <- function(v) v * v + 1
  sapply_small <- function(x) sum(sapply(x, sq)) + sum(vapply(x, function(v) v / 2, 0))
  list(fns = list(sq = sq, sapply_small = sapply_small), main = "sapply_small", args = list(1:5000 / 7))
}

program_s3 <- function() {
  area <- function(s) UseMethod("area")
  area.square <- function(s) s$side^2
  area.circle <- function(s) pi * s$r^2
  s3_areas <- function(n) {
    shapes <- lapply(seq_len(n), function(i) if (i %% 2L) structure(list(side = i), class = "square")
                                             else structure(list(r = i), class = "circle"))
    total <- 0
    for (s in shapes) total <- total + area(s)
    total
  }
  list(fns = list(area = area, area.square = area.square, area.circle = area.circle, s3_areas = s3_areas),
       main = "s3_areas", args = list(3000L))
}

program_df_loop <- function() {
  df_loop <- function(d) {
    for (i in seq_len(nrow(d))) d$c[i] <- d$a[i] * 2 + d$b[i]
    sum(d$c)
  }
  list(fns = list(df_loop = df_loop), main = "df_loop",
       args = list(data.frame(a = as.numeric(1:2000), b = 2000:1, c = 0)))
}

program_matrix_rows <- function() {
  # An epidemic model filling a matrix with colnames row by row.
  sir <- function(steps) {
    out <- matrix(0, steps + 1, 3, dimnames = list(NULL, c("S", "I", "R")))
    S <- 990; I <- 10; R <- 0
    out[1, ] <- c(S, I, R)
    for (t in seq_len(steps)) {
      new_inf <- 0.3 * S * I / 1000
      new_rec <- 0.1 * I
      S <- S - new_inf; I <- I + new_inf - new_rec; R <- R + new_rec
      out[t + 1, ] <- c(S, I, R)
    }
    out
  }
  list(fns = list(sir = sir), main = "sir", args = list(5000L))
}

program_clamp_vec <- function() {
  clamp <- function(x, lo, hi) { x[x < lo] <- lo; x[x > hi] <- hi; x }
  clamp_many <- function(n) { set.seed(2); x <- rnorm(n); s <- 0; for (k in 1:20) s <- s + sum(clamp(x, -1, 1)); s }
  list(fns = list(clamp = clamp, clamp_many = clamp_many), main = "clamp_many", args = list(2e4))
}

program_grow <- function() {
  grow <- function(n) {
    v <- c()
    l <- list()
    for (i in seq_len(n)) {
      if (i %% 3L == 0L) v <- c(v, i)
      l[[length(l) + 1L]] <- i
    }
    c(sum(v), length(l))
  }
  list(fns = list(grow = grow), main = "grow", args = list(3000L))
}

program_strings <- function() {
  caesar <- function(s, k) {
    codes <- utf8ToInt(s)
    for (i in seq_along(codes)) {
      c0 <- codes[i]
      if (c0 >= 97L && c0 <= 122L) codes[i] <- (c0 - 97L + k) %% 26L + 97L
    }
    intToUtf8(codes)
  }
  strings <- function(n) {
    s <- paste(rep("the quick brown fox jumps over the lazy dog", n), collapse = " ")
    nchar(caesar(caesar(s, 3L), 23L))
  }
  list(fns = list(caesar = caesar, strings = strings), main = "strings", args = list(200L))
}

program_row_fill <- function() {
  # A matrix filled a row at a time from a vector made in the pass.
  row_fill <- function(n) {
    m <- matrix(0, n, 3)
    for (i in seq_len(n)) m[i, ] <- c(i, i / 2, i %% 7)
    colSums(m)
  }
  list(fns = list(row_fill = row_fill), main = "row_fill", args = list(5000L))
}

program_df_read <- function() {
  # Columns of a data frame read element by element, nothing written.
  df_read <- function(d) {
    s <- 0
    for (i in seq_len(nrow(d))) if (d$a[i] > d$b[i]) s <- s + d$a[i] - d$b[i]
    s
  }
  list(fns = list(df_read = df_read), main = "df_read",
       args = list(data.frame(a = as.numeric(1:3000), b = 3000:1)))
}

program_grow_c <- function() {
  # A result grown by c(), one element a pass.
  grow_c <- function(n) {
    v <- c()
    for (i in seq_len(n)) if (i %% 2L == 1L) v <- c(v, i * 0.5)
    sum(v)
  }
  list(fns = list(grow_c = grow_c), main = "grow_c", args = list(4000L))
}

program_grow_list <- function() {
  # A list grown at its end with [[length + 1]].
  grow_list <- function(n) {
    l <- list()
    for (i in seq_len(n)) l[[length(l) + 1L]] <- c(i, -i)
    length(l)
  }
  list(fns = list(grow_list = grow_list), main = "grow_list", args = list(5000L))
}

program_grow_vec <- function() {
  # A vector grown at its end with [length + 1], from NULL.
  grow_vec <- function(n) {
    v <- c()
    for (i in seq_len(n)) v[length(v) + 1L] <- i / 2
    sum(v)
  }
  list(fns = list(grow_vec = grow_vec), main = "grow_vec", args = list(5000L))
}

program_grow_nchar <- function() {
  # Growth at the end whose value comes from a base closure (nchar): the
  # closure's call is where the generic native code loses.
  grow_nchar <- function(words) {
    out <- c()
    for (w in words) out[length(out) + 1L] <- nchar(w)
    sum(out)
  }
  list(fns = list(grow_nchar = grow_nchar), main = "grow_nchar", args = list(as.list(as.character(1:4000))))
}

program_sir_long <- function() {
  # The epidemic model of matrix_rows over 120,000 steps: each pass writes
  # one row of a long matrix with colnames.
  sir_long <- function(steps) {
    out <- matrix(0, steps + 1, 3, dimnames = list(NULL, c("S", "I", "R")))
    S <- 990; I <- 10; R <- 0
    out[1, ] <- c(S, I, R)
    for (t in seq_len(steps)) {
      new_inf <- 0.3 * S * I / 1000
      new_rec <- 0.1 * I
      S <- S - new_inf; I <- I + new_inf - new_rec; R <- R + new_rec
      out[t + 1, ] <- c(S, I, R)
    }
    out[steps + 1, ]
  }
  list(fns = list(sir_long = sir_long), main = "sir_long", args = list(1.2e5))
}

program_call_loop <- function() {
  # A user function called in a loop over a list: its elements have no
  # typed signature.
  weight <- function(p) p$w * p$v
  call_loop <- function(items) {
    s <- 0
    for (p in items) s <- s + weight(p)
    s
  }
  list(fns = list(weight = weight, call_loop = call_loop), main = "call_loop",
       args = list(lapply(1:3000, function(i) list(w = i %% 5, v = i / 3))))
}

program_hanoi <- function() {
  # Towers of Hanoi solved without recursion (the move m takes the disk of
  # peg (m & (m - 1)) %% 3 to peg ((m | (m - 1)) + 1) %% 3), each peg a list
  # used as a stack whose top is its last element.
  hanoi <- function(n) {
    pegs <- list(as.list(n:1), list(), list())
    moves <- 0L
    for (m in seq_len(2^n - 1)) {
      from <- bitwAnd(m, m - 1L) %% 3L + 1L
      to <- (bitwOr(m, m - 1L) + 1L) %% 3L + 1L
      src <- pegs[[from]]
      dst <- pegs[[to]]
      disk <- src[[length(src)]]
      if (length(dst) && dst[[length(dst)]] < disk) stop("a larger disk on a smaller one")
      pegs[[from]][[length(src)]] <- NULL
      pegs[[to]][[length(dst) + 1L]] <- disk
      moves <- moves + 1L
    }
    c(moves, lengths(pegs))
  }
  list(fns = list(hanoi = hanoi), main = "hanoi", args = list(12L))
}

program_queens <- function() {
  # Every placement of n queens counted by backtracking with a loop (no
  # recursion): free rows and diagonals as logical vectors.
  queens <- function(n) {
    rows <- integer(n)
    free_row <- rep(TRUE, n)
    free_up <- rep(TRUE, 2L * n - 1L)
    free_down <- rep(TRUE, 2L * n - 1L)
    col <- 1L
    count <- 0L
    while (col >= 1L) {
      r <- rows[col]
      if (r > 0L) {
        free_row[r] <- TRUE; free_up[r + col - 1L] <- TRUE; free_down[r - col + n] <- TRUE
      }
      r <- r + 1L
      while (r <= n && !(free_row[r] && free_up[r + col - 1L] && free_down[r - col + n])) r <- r + 1L
      if (r > n) {
        rows[col] <- 0L
        col <- col - 1L
        next
      }
      rows[col] <- r
      free_row[r] <- FALSE; free_up[r + col - 1L] <- FALSE; free_down[r - col + n] <- FALSE
      if (col == n) count <- count + 1L else { col <- col + 1L; rows[col] <- 0L }
    }
    count
  }
  list(fns = list(queens = queens), main = "queens", args = list(8L))
}

program_sieve <- function() {
  # The sieve of Eratosthenes on a logical vector, run several times.
  sieve <- function(size, reps) {
    total <- 0L
    for (r in seq_len(reps)) {
      flags <- rep(TRUE, size)
      primes <- 0L
      for (i in 2:size) {
        if (flags[i]) {
          primes <- primes + 1L
          k <- i + i
          while (k <= size) {
            flags[k] <- FALSE
            k <- k + i
          }
        }
      }
      total <- total + primes
    }
    total
  }
  list(fns = list(sieve = sieve), main = "sieve", args = list(5000L, 10L))
}

program_permute <- function() {
  # Every permutation of 1:n by Heap's algorithm without recursion, folded
  # into a checksum.
  permute <- function(n) {
    a <- seq_len(n)
    c <- integer(n)
    check <- a[1L]
    count <- 1L
    i <- 2L
    while (i <= n) {
      if (c[i] < i - 1L) {
        if (i %% 2L == 1L) j <- 1L else j <- c[i] + 1L
        t <- a[j]; a[j] <- a[i]; a[i] <- t
        check <- (check * 31L + a[1L] * 7L + a[n]) %% 1000003L
        count <- count + 1L
        c[i] <- c[i] + 1L
        i <- 2L
      } else {
        c[i] <- 0L
        i <- i + 1L
      }
    }
    c(count, check)
  }
  list(fns = list(permute = permute), main = "permute", args = list(8L))
}

program_bounce <- function() {
  # Balls as a list of lists bouncing in a box, their starts from a linear
  # congruential generator.
  bounce <- function(nballs, steps) {
    seed <- 74755
    balls <- vector("list", nballs)
    for (i in seq_len(nballs)) {
      seed <- (seed * 1309 + 13849) %% 65536; x <- seed %% 500
      seed <- (seed * 1309 + 13849) %% 65536; y <- seed %% 500
      seed <- (seed * 1309 + 13849) %% 65536; xv <- seed %% 300 - 150
      seed <- (seed * 1309 + 13849) %% 65536; yv <- seed %% 300 - 150
      balls[[i]] <- list(x = x, y = y, xv = xv, yv = yv)
    }
    bounces <- 0L
    for (s in seq_len(steps)) {
      for (i in seq_along(balls)) {
        b <- balls[[i]]
        b$x <- b$x + b$xv
        b$y <- b$y + b$yv
        hit <- FALSE
        if (b$x > 500) { b$x <- 500; b$xv <- -abs(b$xv); hit <- TRUE }
        if (b$x < 0) { b$x <- 0; b$xv <- abs(b$xv); hit <- TRUE }
        if (b$y > 500) { b$y <- 500; b$yv <- -abs(b$yv); hit <- TRUE }
        if (b$y < 0) { b$y <- 0; b$yv <- abs(b$yv); hit <- TRUE }
        if (hit) bounces <- bounces + 1L
        balls[[i]] <- b
      }
    }
    bounces
  }
  list(fns = list(bounce = bounce), main = "bounce", args = list(100L, 50L))
}

program_storage <- function() {
  # A tree of arrays (lists of four down to leaves of 1 to 10 slots), built
  # recursively; the generator's seed and the count in an environment.
  build_tree <- function(depth, state) {
    state$count <- state$count + 1L
    if (depth == 1L) {
      state$seed <- (state$seed * 1309 + 13849) %% 65536
      return(vector("list", state$seed %% 10 + 1))
    }
    arr <- vector("list", 4L)
    for (i in 1:4) arr[[i]] <- build_tree(depth - 1L, state)
    arr
  }
  storage <- function(reps) {
    total <- 0L
    slots <- 0
    for (r in seq_len(reps)) {
      state <- new.env()
      state$count <- 0L
      state$seed <- 74755
      tree <- build_tree(6L, state)
      total <- total + state$count
      slots <- slots + length(unlist(lapply(tree, lengths)))
    }
    c(total, slots)
  }
  list(fns = list(build_tree = build_tree, storage = storage), main = "storage", args = list(3L))
}

program_linked <- function() {
  # Linked lists as nested lists (list(val, nxt)), walked by while loops.
  make_list <- function(n) {
    l <- NULL
    for (v in seq_len(n)) l <- list(val = v, nxt = l)
    l
  }
  list_length <- function(l) {
    n <- 0L
    while (!is.null(l)) {
      n <- n + 1L
      l <- l$nxt
    }
    n
  }
  is_shorter <- function(x, y) {
    while (!is.null(y)) {
      if (is.null(x)) return(TRUE)
      x <- x$nxt
      y <- y$nxt
    }
    FALSE
  }
  linked <- function(n) {
    total <- 0L
    for (k in seq_len(n)) {
      a <- make_list(k)
      b <- make_list(n - k + 1L)
      total <- total + list_length(a) + is_shorter(a, b)
    }
    total
  }
  list(fns = list(make_list = make_list, list_length = list_length, is_shorter = is_shorter,
                  linked = linked),
       main = "linked", args = list(80L))
}

program_scheduler <- function() {
  # A small scheduler in the manner of richards: tasks are environments
  # with a priority and an inbox of packets; each step runs the highest
  # ready task, whose kind (switch) says what it does with a packet.
  make_task <- function(id, pri, kind) {
    t <- new.env()
    t$id <- id; t$pri <- pri; t$kind <- kind; t$inbox <- 0L; t$done <- 0L
    t
  }
  scheduler <- function(n) {
    tasks <- list(make_task(1L, 10L, "idle"), make_task(2L, 20L, "worker"),
                  make_task(3L, 30L, "handler"), make_task(4L, 40L, "device"))
    tasks[[1L]]$inbox <- n
    steps <- 0L
    repeat {
      best <- NULL
      for (t in tasks) if (t$inbox > 0L && (is.null(best) || t$pri > best$pri)) best <- t
      if (is.null(best)) break
      best$inbox <- best$inbox - 1L
      best$done <- best$done + 1L
      switch(best$kind,
             idle = tasks[[2L]]$inbox <- tasks[[2L]]$inbox + 1L,
             worker = if (best$done %% 2L == 0L) tasks[[3L]]$inbox <- tasks[[3L]]$inbox + 1L,
             handler = tasks[[4L]]$inbox <- tasks[[4L]]$inbox + 1L,
             device = NULL,
             stop("unknown task kind"))
      steps <- steps + 1L
    }
    c(steps, vapply(tasks, function(t) t$done, 0L))
  }
  list(fns = list(make_task = make_task, scheduler = scheduler), main = "scheduler", args = list(2000L))
}

program_pidigits <- function() {
  # Digits of pi by the spigot of Rabinowitz and Wagon: one integer vector
  # of remainders, a carry loop per digit, nines held back until known.
  pidigits <- function(n) {
    len <- (10L * n) %/% 3L + 1L
    a <- rep(2L, len)
    out <- integer(n + 1L)
    pos <- 0L
    nines <- 0L
    predigit <- 0L
    for (j in seq_len(n)) {
      q <- 0L
      for (i in len:1) {
        x <- 10L * a[i] + q * i
        a[i] <- x %% (2L * i - 1L)
        q <- x %/% (2L * i - 1L)
      }
      a[1L] <- q %% 10L
      q <- q %/% 10L
      if (q == 9L) {
        nines <- nines + 1L
      } else if (q == 10L) {
        pos <- pos + 1L; out[pos] <- predigit + 1L
        for (k in seq_len(nines)) { pos <- pos + 1L; out[pos] <- 0L }
        predigit <- 0L
        nines <- 0L
      } else {
        pos <- pos + 1L; out[pos] <- predigit
        predigit <- q
        for (k in seq_len(nines)) { pos <- pos + 1L; out[pos] <- 9L }
        nines <- 0L
      }
    }
    pos <- pos + 1L; out[pos] <- predigit
    paste(out[seq_len(pos)], collapse = "")
  }
  list(fns = list(pidigits = pidigits), main = "pidigits", args = list(150L))
}

program_revcomp <- function() {
  # Reverse complement of sequence lines with chartr(), strsplit() and rev().
  revcomp <- function(lines) {
    n <- length(lines)
    out <- character(n)
    for (i in seq_len(n)) {
      s <- chartr("ACGTUMRWSYKVHDBN", "TGCAAKYWSRMBDHVN", lines[i])
      out[n - i + 1L] <- paste(rev(strsplit(s, "")[[1L]]), collapse = "")
    }
    out
  }
  lines <- local({
    set.seed(3)
    vapply(1:400, function(i) paste(sample(c("A", "C", "G", "T", "N"), 60L, TRUE), collapse = ""), "")
  })
  list(fns = list(revcomp = revcomp), main = "revcomp", args = list(lines))
}

program_fasta_loop <- function() {
  # fasta written as loops: a repeated sequence cut into lines of 60, then
  # weighted random picks from an inline generator (repeat until the
  # cumulative probability passes the draw).
  fasta_loop <- function(n) {
    alu <- strsplit("GGCCGGGCGCGGTGGCTCACGCCTGTAATCCCAGCACTTTGGGAGGCCGAGGCGGGCGGATCACCTGAGGTCAGGAG", "")[[1L]]
    codes <- c("a", "c", "g", "t")
    probs <- c(0.302954942668, 0.5009432431601, 0.6984905497992, 1)
    out <- character(0)
    line <- character(60L)
    k <- 0L
    j <- 0L
    for (i in seq_len(n)) {
      j <- j %% length(alu) + 1L
      k <- k + 1L
      line[k] <- alu[j]
      if (k == 60L) { out[length(out) + 1L] <- paste(line, collapse = ""); k <- 0L }
    }
    seed <- 42
    for (i in seq_len(n)) {
      seed <- (seed * 3877 + 29573) %% 139968
      r <- seed / 139968
      c <- 1L
      repeat {
        if (r < probs[c]) break
        c <- c + 1L
      }
      k <- k + 1L
      line[k] <- codes[c]
      if (k == 60L) { out[length(out) + 1L] <- paste(line, collapse = ""); k <- 0L }
    }
    if (k > 0L) out[length(out) + 1L] <- paste(line[seq_len(k)], collapse = "")
    out
  }
  list(fns = list(fasta_loop = fasta_loop), main = "fasta_loop", args = list(6000L))
}

program_nbody_list <- function() {
  # n-body with every body a list of its coordinates, velocities and mass.
  advance_list <- function(bodies, dt) {
    n <- length(bodies)
    for (i in 1:(n - 1L)) {
      bi <- bodies[[i]]
      for (j in (i + 1L):n) {
        bj <- bodies[[j]]
        dx <- bi$x - bj$x; dy <- bi$y - bj$y; dz <- bi$z - bj$z
        d2 <- dx * dx + dy * dy + dz * dz
        mag <- dt / (d2 * sqrt(d2))
        bi$vx <- bi$vx - dx * bj$mass * mag
        bi$vy <- bi$vy - dy * bj$mass * mag
        bi$vz <- bi$vz - dz * bj$mass * mag
        bj$vx <- bj$vx + dx * bi$mass * mag
        bj$vy <- bj$vy + dy * bi$mass * mag
        bj$vz <- bj$vz + dz * bi$mass * mag
        bodies[[j]] <- bj
      }
      bodies[[i]] <- bi
    }
    for (i in 1:n) {
      b <- bodies[[i]]
      b$x <- b$x + dt * b$vx; b$y <- b$y + dt * b$vy; b$z <- b$z + dt * b$vz
      bodies[[i]] <- b
    }
    bodies
  }
  nbody_list <- function(steps) {
    solar <- 4 * pi * pi
    body <- function(x, y, z, vx, vy, vz, m)
      list(x = x, y = y, z = z, vx = vx * 365.24, vy = vy * 365.24, vz = vz * 365.24, mass = m * solar)
    bodies <- list(body(0, 0, 0, 0, 0, 0, 1),
                   body(4.84, -1.16, -0.104, 0.00166, 0.0077, -0.000069, 0.000955),
                   body(8.34, 4.12, -0.404, -0.00277, 0.005, 0.000023, 0.000286),
                   body(12.9, -15.1, -0.223, 0.00296, 0.00238, -0.00003, 0.0000437),
                   body(15.4, -25.9, 0.179, 0.00268, 0.00163, -0.000095, 0.0000515))
    for (s in seq_len(steps)) bodies <- advance_list(bodies, 0.01)
    vapply(bodies, function(b) b$x + b$y + b$z, 0)
  }
  list(fns = list(advance_list = advance_list, nbody_list = nbody_list), main = "nbody_list",
       args = list(300L))
}

program_knuc_env <- function() {
  # k-nucleotide counting k-mers in an environment used as a hash table.
  count_env <- function(s, k) {
    counts <- new.env(hash = TRUE)
    for (i in 1:(nchar(s) - k + 1L)) {
      key <- substr(s, i, i + k - 1L)
      n <- counts[[key]]
      counts[[key]] <- if (is.null(n)) 1L else n + 1L
    }
    keys <- sort(ls(counts))
    vapply(keys, function(key) counts[[key]], 0L)
  }
  knuc_env <- function(n) {
    set.seed(5)
    s <- paste(sample(c("a", "c", "g", "t"), n, replace = TRUE), collapse = "")
    list(count_env(s, 1L), count_env(s, 2L), count_env(s, 3L))
  }
  list(fns = list(count_env = count_env, knuc_env = knuc_env), main = "knuc_env", args = list(3000L))
}

program_collatz <- function() {
  # The longest Collatz chain below n, each chain walked by repeat/break.
  collatz <- function(n) {
    best <- 0L
    arg <- 0L
    for (s in seq_len(n)) {
      x <- s
      len <- 0L
      repeat {
        if (x == 1) break
        if (x %% 2 == 0) x <- x / 2 else x <- 3 * x + 1
        len <- len + 1L
      }
      if (len > best) { best <- len; arg <- s }
    }
    c(arg, best)
  }
  list(fns = list(collatz = collatz), main = "collatz", args = list(3000L))
}

program_stack_machine <- function() {
  # A stack machine interpreting a small program with switch() on the
  # operation's name, run many times.
  stack_machine <- function(reps) {
    ops <- c("push", "push", "add", "dup", "mul", "push", "sub", "push", "div", "pop")
    vals <- c(3, 4, 0, 0, 0, 5, 0, 2, 0, 0)
    total <- 0
    for (r in seq_len(reps)) {
      stack <- numeric(8L)
      sp <- 0L
      for (pc in seq_along(ops)) {
        switch(ops[pc],
               push = { sp <- sp + 1L; stack[sp] <- vals[pc] + r },
               add = { stack[sp - 1L] <- stack[sp - 1L] + stack[sp]; sp <- sp - 1L },
               sub = { stack[sp - 1L] <- stack[sp - 1L] - stack[sp]; sp <- sp - 1L },
               mul = { stack[sp - 1L] <- stack[sp - 1L] * stack[sp]; sp <- sp - 1L },
               div = { stack[sp - 1L] <- stack[sp - 1L] / stack[sp]; sp <- sp - 1L },
               dup = { stack[sp + 1L] <- stack[sp]; sp <- sp + 1L },
               pop = { total <- total + stack[sp]; sp <- sp - 1L },
               stop("unknown operation ", ops[pc]))
      }
    }
    total
  }
  list(fns = list(stack_machine = stack_machine), main = "stack_machine", args = list(2000L))
}

program_functional <- function() {
  # The functional style: vapply, Map, Reduce and Filter over a list.
  functional <- function(n) {
    xs <- lapply(seq_len(n), function(i) c(i, i / 3, i %% 7))
    norms <- vapply(xs, function(v) sqrt(sum(v * v)), numeric(1))
    prods <- Map(function(a, b) a * b, norms, rev(norms))
    big <- Filter(function(v) v[3L] > 3, xs)
    c(Reduce(`+`, prods), length(big), Reduce(function(acc, v) acc + v[2L], xs, 0))
  }
  list(fns = list(functional = functional), main = "functional", args = list(3000L))
}

bench_programs <- function() {
  list(nbody = program_nbody(), nbody_vec = program_nbody_vec(), spectralnorm = program_spectralnorm(),
       spectralnorm_vec = program_spectralnorm_vec(), fannkuch = program_fannkuch(),
       binarytrees = program_binarytrees(), mandelbrot = program_mandelbrot(),
       mandelbrot_vec = program_mandelbrot_vec(), fasta = program_fasta(),
       knucleotide = program_knucleotide(), convolution = program_convolution(), fib = program_fib(),
       tak = program_tak(), spectralnorm_top = program_spectralnorm_top(),
       sapply_small = program_sapply_small(), s3 = program_s3(), df_loop = program_df_loop(),
       matrix_rows = program_matrix_rows(), clamp_vec = program_clamp_vec(), grow = program_grow(),
       strings = program_strings(), row_fill = program_row_fill(), df_read = program_df_read(),
       grow_c = program_grow_c(), grow_list = program_grow_list(), grow_vec = program_grow_vec(),
       grow_nchar = program_grow_nchar(), sir_long = program_sir_long(), call_loop = program_call_loop(),
       hanoi = program_hanoi(), queens = program_queens(), sieve = program_sieve(),
       permute = program_permute(), bounce = program_bounce(), storage = program_storage(),
       linked = program_linked(), scheduler = program_scheduler(), pidigits = program_pidigits(),
       revcomp = program_revcomp(), fasta_loop = program_fasta_loop(), nbody_list = program_nbody_list(),
       knuc_env = program_knuc_env(), collatz = program_collatz(), stack_machine = program_stack_machine(),
       functional = program_functional())
}
