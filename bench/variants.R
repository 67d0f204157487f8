# Builds the four versions of a kernel that are timed against each other: R's
# interpreter, R's byte-code, kiln, and the hand-written C through .Call.

VARIANTS <- c("interpreter", "bytecode", "kiln", "c")

# A closure parsed from source with the JIT off, so that R never compiles it.
interpreted <- function(src, env) {
  f <- eval(parse(text = src, keep.source = FALSE)[[1]], env)
  if (any(grepl("<bytecode", capture.output(print(f)), fixed = TRUE)))
    stop("the interpreter's version of ", src, " is byte-compiled")
  f
}

# Builds the hand-written kernels with R CMD SHLIB in a scratch directory and
# loads them; returns the loaded DLL's info.
build_c_kernels <- function(bench_dir) {
  dir <- tempfile("kiln-bench-c-")
  dir.create(dir)
  file.copy(file.path(bench_dir, "kernels.c"), dir)
  log <- file.path(dir, "build.log")
  old <- setwd(dir)
  on.exit(setwd(old))
  status <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", "kernels.so", "kernels.c"),
                    stdout = log, stderr = log)
  if (status != 0) stop("building kernels.c failed:\n", paste(readLines(log), collapse = "\n"))
  dyn.load(file.path(dir, "kernels.so"))
}

# An R function (x) whose body is .Call of the C entry, the same shape as the
# functions kiln returns; the call kernel also passes the user's function.
# Both wrappers are byte-compiled, as R's JIT compiles them in a default
# session (uncompiled, the .Call wrapper costs some 60 ns more per call).
c_wrapper <- function(kernel, dll) {
  address <- getNativeSymbolInfo(kernel$c_entry, dll)$address
  extra <- if (kernel$name == "call_r") list(as.name("bench_user_fn")) else list()
  f <- function(x) NULL
  body(f) <- as.call(c(list(as.name(".Call"), address, as.name("x")), extra))
  environment(f) <- globalenv()
  compiler::cmpfun(f)
}

# kiln's version, or the error message that stopped it (kiln::compile may
# not exist yet, or may refuse the kernel).
kiln_version <- function(kernel) {
  if (!exists("compile", envir = asNamespace("kiln"), inherits = FALSE))
    return("kiln::compile is not available")
  f <- interpreted(kernel$src, globalenv())
  # compile() returns byte code already; compiler::cmpfun() would compile
  # the R body again instead.
  tryCatch(kiln::compile(f), error = function(e) conditionMessage(e))
}

# The user's function for the call kernel: uncompiled where the interpreter
# runs, byte-compiled everywhere else (what R's JIT would give a user).
user_fn_envs <- function() {
  plain <- new.env(parent = globalenv())
  plain$bench_user_fn <- interpreted(BENCH_USER_FN, globalenv())
  compiled <- new.env(parent = globalenv())
  compiled$bench_user_fn <- compiler::cmpfun(interpreted(BENCH_USER_FN, globalenv()))
  assign("bench_user_fn", compiled$bench_user_fn, envir = globalenv())
  list(plain = plain, compiled = compiled)
}

# The four versions of one kernel as a named list; a version that could not
# be made is its error message (a string) instead of a function.
kernel_variants <- function(kernel, dll, envs) {
  list(interpreter = interpreted(kernel$src, envs$plain),
       bytecode    = compiler::cmpfun(interpreted(kernel$src, envs$compiled)),
       kiln        = kiln_version(kernel),
       c           = c_wrapper(kernel, dll))
}

# Whether every working version returns what the interpreter returns
# (identical()); names the versions that differ.
check_versions <- function(versions, input) {
  ok <- Filter(is.function, versions)
  want <- ok$interpreter(input)
  differ <- names(ok)[!vapply(ok, function(f) identical(f(input), want), TRUE)]
  if (length(differ)) paste("differs:", paste(differ, collapse = ", ")) else "yes"
}
