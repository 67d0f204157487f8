# Typed versions: for a call whose formals are all plain logical, integer
# or double scalars or vectors, kiln_run asks build_typed() once per new
# signature for a version specialised on those types. It is translated from
# the lowered body the payload keeps, built (or found in the cache on disk,
# keyed also by the signature), loaded and recorded in the unit's record;
# a body outside the typed subset, or a failed build, records the signature
# as generic so that it is never tried again.

# A formal's code: 1 logical, 2 integer, 3 double, plus 4 for a vector or
# 12 for a matrix; a character scalar is 8, a character vector 12; 4 alone
# a list or NULL, which typed code leaves to R.
SIGNATURE_NAMES <- c("logical", "integer", "double")

# The key kiln_run computes: four bits a formal.
signature_key <- function(codes, deferred = FALSE) {
  as.integer(sum(as.numeric(codes) * 16^(seq_along(codes) - 1L)) + if (deferred) DEFERRED_KEY_BIT else 0)
}

# Whether a key is a deferred version's.
key_deferred <- function(key) bitwAnd(key, DEFERRED_KEY_BIT) != 0L

# Readable signatures, e.g. "double vector, integer scalar".
describe_signature <- function(codes) {
  if (!length(codes)) return("(no formals)")
  boxed <- codes == 4L
  string <- bitwAnd(codes, 3L) == 0L
  type <- ifelse(string, "character", SIGNATURE_NAMES[pmax(bitwAnd(codes, 3L), 1L)])
  shape <- ifelse(string, ifelse(bitwAnd(codes, 4L) > 0L, "vector", "scalar"),
                  ifelse(bitwAnd(codes, 8L) > 0L, "matrix", ifelse(bitwAnd(codes, 4L) > 0L, "vector", "scalar")))
  paste(ifelse(boxed, "list", paste(type, shape)), collapse = ", ")
}

signature_codes <- function(key, n) {
  vapply(seq_len(n) - 1L, function(i) bitwAnd(bitwShiftR(key, 4L * i), 15L), 0L)
}

# The bit of a key whose version forces no formal before its first read
# (kiln_run's DEFERRED_KEY_BIT): it serves calls whose promises were
# chosen by what earlier calls' promises turned out to be.
DEFERRED_KEY_BIT <- 2^28

# Called by kiln_run; records the version (or the signature as generic) and
# signals nothing: a version that cannot be had is the generic code.
build_typed <- function(handle, codes, deferred = FALSE, env = globalenv(), direct = FALSE) {
  # A body without a loop or a vector expression worth fusing runs the
  # generic code whatever its signature: its calls then skip reading one.
  # A direct call (direct) still tries its version, which only direct
  # calls use, and so does a body that calls itself (R/direct_calls.R).
  lowered <- handle_payload(handle)$lowered
  if (!is.null(lowered) && !body_has_loop(lowered$body) && !fused_candidate(lowered$body) &&
      !direct_recursive_body(lowered$body) && !(isTRUE(direct) && direct_entry_candidate(lowered$body))) {
    tryCatch(.Call(C_kiln_typed_off, handle), error = function(e) NULL)
    return(invisible())
  }
  key <- signature_key(codes, deferred)
  builds <- state$builds
  started <- proc.time()[["elapsed"]]
  version <- tryCatch(suppressWarnings(typed_version(handle, codes, deferred, env, direct)),
                      error = function(e) note_typed_failure(handle, codes, e))
  seconds <- if (state$builds > builds) proc.time()[["elapsed"]] - started
  tryCatch(.Call(C_kiln_typed_add, handle, key, version$entry, version$visible, version$direct),
           error = function(e) NULL)
  # Said once the version is recorded: a handler that leaves at the message
  # cannot leave the record half made.
  payload <- handle_payload(handle)
  # A bad kiln.verbose is compile()'s error; a call goes on quietly.
  if (isTRUE(payload$verbose) || isTRUE(tryCatch(verbose_option(), error = function(e) FALSE))) {
    say_lines(TRUE, if (!is.null(version)) typed_build_report(payload, codes, version$translation, seconds)
                    else paste0("kiln: no typed version for ", named_signature(codes, payload$lowered$params),
                                ": the generic code runs for it"))
  }
  invisible()
}

# A failure to make a version, which the call survives by running the
# generic code. The translator declines what it does not type by returning
# NULL, so an error here is a fault of kiln's (or of the build): the test
# command sets KILN_TYPED_FAILURES so that each one is kept and reported
# rather than hidden behind a right but slower answer.
note_typed_failure <- function(handle, codes, e) {
  if (nzchar(Sys.getenv("KILN_TYPED_FAILURES"))) {
    lowered <- handle_payload(handle)$lowered
    body <- substr(paste(deparse(unlower(lowered$body), width.cutoff = 500L), collapse = " "), 1L, 80L)
    state$typed_failures <- c(state$typed_failures,
                              paste0(body, " [", named_signature(codes, lowered$params), "]: ",
                                     conditionMessage(e)))
  }
  NULL
}

# The loaded typed version of a signature: list(entry, visible,
# translation), or NULL when the body is not typed for it.
typed_version <- function(handle, codes, deferred = FALSE, env = globalenv(), direct = FALSE) {
  payload <- handle_payload(handle)
  translation <- typed_translation(payload, codes, deferred)
  if (is.null(translation)) return(NULL)
  # A version typed only because direct calls can call it is built for
  # them (direct), or for a body that makes such calls itself; a call from
  # R runs the generic code, as without direct calls.
  if (isTRUE(translation$direct_only) && !isTRUE(direct) && !direct_recursive_body(payload$lowered$body))
    return(NULL)
  loaded <- obtain_typed(translation$source, translation$name, codes)
  unit <- handle_unit(handle)
  if (!is.null(unit)) unit$typed_keys <- c(unit$typed_keys, loaded$key)
  # Hand-backs counted per point since the version was loaded, for explain().
  counts <- integer(length(translation$points))
  if (!is.null(unit)) unit$typed_counts[[counts_name(codes, deferred)]] <- counts
  # The unit reads sites' code, literals and rests by position (4th to
  # 6th), and counts hand-backs in counts (7th). rests: the byte code of the rest from each point, a list
  # a point (see typed_rest), filled in by kiln_resume as points are used. site_paths,
  # draw_paths and read_paths (read by name) place given values in the rest.
  info <- list(body = payload$lowered$body, points = translation$points,
               sites = lapply(translation$sites, unlower),
               code = typed_site_codes(translation, payload$lowered$params, env),
               literals = translation$literals, rests = vector("list", length(translation$points)),
               counts = counts, site_paths = translation$site_paths, draw_paths = translation$draw_paths,
               read_paths = translation$read_paths, params = as.character(payload$lowered$params),
               early = early_points(translation$points, payload$lowered$body))
  .Call(C_kiln_unit_setup, getNativeSymbolInfo("kiln_typed_setup", loaded$dll)$address, NULL, info)
  list(entry = getNativeSymbolInfo("kiln_typed_entry", loaded$dll)$address,
       visible = getNativeSymbolInfo("kiln_typed_visible", loaded$dll)$address,
       direct = if (isTRUE(translation$direct)) getNativeSymbolInfo("kiln_typed_direct", loaded$dll)$address,
       translation = translation)
}

# Which points come before the body's first loop: the start, and the
# statements of the body's block ahead of the first one holding a loop
# (a point's path starts with its statement's place in the block).
early_points <- function(points, body) {
  first_loop <- if (is.call(body) && identical(body[[1L]], as.name("{"))) {
    holds <- vapply(as.list(body)[-1L], body_has_loop, NA)
    if (any(holds)) which(holds)[[1L]] + 1L else length(body) + 1L
  } else 1L
  vapply(points, function(path) length(path) == 0L || path[[1L]] < first_loop, NA)
}

# The typed unit of a signature as it is built: list(name, source, points,
# sites), or NULL when the body is not typed for it. The translation is a
# function of the lowered body and the signature alone, so c_source() gets
# the very text that was built.
typed_translation <- function(payload, codes, deferred = FALSE) {
  lowered <- payload$lowered
  if (is.null(lowered) || length(codes) != length(lowered$params)) return(NULL)
  translation <- .Call(C_kiln_typed_translate, lowered$body, as.character(lowered$params),
                       typed_seen(lowered), as.integer(codes), typed_lazy(lowered, deferred))
  if (is.null(translation)) return(NULL)
  name <- paste0(payload$name, "_t", signature_key(codes, deferred))
  list(name = name, source = paste0(translation$code, typed_unload_trampoline(name)),
       points = translation$points, sites = translation$sites, literals = translation$literals,
       site_paths = translation$site_paths, draw_paths = translation$draw_paths,
       read_paths = translation$read_paths, boxed = translation$boxed, names = translation$names,
       direct = translation$direct, direct_only = translation$direct_only)
}

# Which formals have a default R evaluates in the call's frame: the typed
# code forces those at their first read whatever the body calls. A payload
# without the defaults (an older one) has every formal treated so.
# The names R code sees, which typed code binds around its calls of R code.
# A payload from before `seen` has only env, which holds them.
typed_seen <- function(lowered) as.character(if (is.null(lowered$seen)) lowered$env else lowered$seen)

# A deferred version has NA for the others: a caller's promise, which may
# run code, forced at its first read.
typed_lazy <- function(lowered, deferred = FALSE) {
  lazy <- if ("defaults" %in% names(lowered)) lowered$params %in% lowered$defaults
          else rep(TRUE, length(lowered$params))
  if (deferred) lazy[!lazy] <- NA
  lazy
}

# The name of a version's hand-back counts in its unit.
counts_name <- function(codes, deferred = FALSE) {
  paste0(paste(codes, collapse = ","), if (deferred) ",deferred")
}

# What R evaluates for a site: the byte code the lowering compiled for the
# call, or the call as written.
site_code <- function(node) {
  code <- attr(node, "kiln.code", exact = TRUE)
  if (typeof(code) == "bytecode") code else unlower(node)
}

# What each site evaluates: a statement R runs inside typed code is
# compiled once here, as R's compiler compiles it inside f (its formals and
# locals hiding base functions, above f's environment), so that each pass
# runs byte code; R's compiler refusing it leaves the statement as written.
typed_site_codes <- function(translation, params, env) {
  frame <- NULL
  lapply(seq_along(translation$sites), function(k) {
    node <- translation$sites[[k]]
    if (!isTRUE(translation$boxed[k])) return(site_code(node))
    if (is.null(frame)) {
      frame <<- new.env(parent = if (is.environment(env)) env else globalenv())
      for (name in setdiff(unique(c(as.character(params), translation$names)), c("...", "")))
        assign(name, NULL, envir = frame)
    }
    stmt <- unlower(node)
    code <- tryCatch(suppressWarnings(compiler::compile(stmt, env = frame, options = list(suppressAll = TRUE))),
                     error = function(e) NULL)
    if (typeof(code) == "bytecode") with_literal_units(code, node) else stmt
  })
}

# R unloads the typed unit's info with it.
typed_unload_trampoline <- function(name) {
  sprintf(paste0("\nvoid R_unload_%s(DllInfo *dll) {\n  (void) dll;\n",
                 "  if (kiln_typed_info != NULL) R_ReleaseObject(kiln_typed_info);\n",
                 "  kiln_typed_info = NULL;\n}\n"), check_c_identifier(name))
}

# The key of a typed unit in the cache: its source, its signature, and what
# the generic unit's key holds besides.
typed_key <- function(source, codes, debug) {
  text_md5(c(source, "typed", paste(codes, collapse = ","), if (debug) "debug" else "plain",
             runtime_md5(), build_config_md5(), R.version.string, R.version$platform))
}

# Typed units loaded in this session, by key: list(key, path, dll, users).
typed_units <- function() {
  if (is.null(state$typed_units)) state$typed_units <- new.env(parent = emptyenv())
  state$typed_units
}

# The loaded typed unit of source: loaded already, from the cache, or built
# into the cache and loaded.
obtain_typed <- function(source, name, codes, debug = debug_option()) {
  key <- typed_key(source, codes, debug)
  units <- typed_units()
  known <- units[[key]]
  if (!is.null(known)) {
    known$users <- known$users + 1L
    return(known)
  }
  root <- cache_root(across_sessions = TRUE)
  path <- cached_object(root, key, name, source, function(dir) {
    build_unit(source, name, function(build) install_entry(build, root, key, name, source), debug)
  })
  make_room_for_dll()
  dll <- loaded_dll(path)
  if (is.null(dll)) dll <- load_dll(path)
  loaded <- new.env(parent = emptyenv())
  loaded$key <- key
  loaded$path <- path
  loaded$dll <- dll
  loaded$users <- 1L
  assign(key, loaded, envir = units)
  loaded
}

# The typed units a unit used lose a user as it is unloaded; the last user
# unloads them.
unload_typed_units <- function(unit) {
  units <- typed_units()
  for (key in unit$typed_keys) {
    loaded <- units[[key]]
    if (is.null(loaded)) next
    loaded$users <- loaded$users - 1L
    if (loaded$users <= 0L) {
      rm(list = key, envir = units)
      try(dyn.unload(loaded$path), silent = TRUE)
    }
  }
  unit$typed_keys <- NULL
  invisible()
}

# The loaded unit a handle is bound to, or NULL.
handle_unit <- function(handle) {
  for (key in ls(state$loaded, all.names = TRUE)) {
    unit <- state$loaded[[key]]
    if (.Call(C_kiln_handle_points_to, handle, unit$record)) return(unit)
  }
  NULL
}

# The typed versions built for a compiled function in this session, in the
# order they were built: a data frame of the signature key, the formals'
# codes (a list column) and the signature in words, which for a version
# serving calls whose arguments were still unevaluated says so (it may be
# built beside a version of the same kinds).
built_versions <- function(handle) {
  v <- .Call(C_kiln_typed_versions, handle)
  keys <- v[[1L]][v[[2L]]]
  params <- as.character(handle_payload(handle)$lowered$params)
  codes <- lapply(keys, signature_codes, n = length(params))
  words <- paste0(vapply(codes, named_signature, "", params = params), deferred_words(keys))
  out <- data.frame(key = keys, signature = words, stringsAsFactors = FALSE)
  out$codes <- codes
  out
}

# What a deferred version's signature adds: its kinds are those earlier
# calls' promises had, and it evaluates each argument at its first use.
deferred_words <- function(keys) {
  ifelse(key_deferred(keys), " (for unevaluated arguments)", "")
}

# A signature with the formals' names: "x = double vector, n = integer scalar".
named_signature <- function(codes, params) {
  if (!length(codes)) return("no arguments")
  paste(params, "=", strsplit(describe_signature(codes), ", ", fixed = TRUE)[[1L]], collapse = ", ")
}

# What verbose says when a call builds a typed version: its signature and
# the C compiler's time (seconds, or NULL when the cache had the build),
# and each statement at which the typed code may hand the rest of the call
# back to R (where R would warn, overflow, index out of range, call R code,
# ...).
typed_build_report <- function(payload, codes, translation, seconds = NULL) {
  params <- as.character(payload$lowered$params)
  points <- hand_back_points(translation$source)
  body <- payload$lowered$body
  where <- vapply(points, function(p) {
    path <- translation$points[[p + 1L]]
    if (!length(path)) return("at the start, when an argument's value is not what the signature says")
    paste("at", statement_words(statement_at(body, path)))
  }, "")
  signature <- named_signature(codes, params)
  c(if (is.null(seconds)) paste0("kiln: loaded the typed version for ", signature, " from the cache")
    else paste0("kiln: built a typed version for ", signature, " in ", seconds_words(seconds)),
    if (length(where)) paste0("kiln:   it may hand the rest of the call back to R ", unique(where))
    else "kiln:   it never hands the call back to R")
}

# The points the typed code can go back to R from, in order. A statement
# whose value is plain C arithmetic on constants and locals, on one line,
# is checked too but can never go back ("{ double _t = _v2; if (_bad) ...").
hand_back_points <- function(source) {
  lines <- strsplit(source, "\n", fixed = TRUE)[[1L]]
  lines <- lines[grepl("_point = [0-9]+; goto _fallback", lines)]
  plain <- "^\\{ [a-z]+ _t = [^;]*; if \\(_bad\\) \\{ _point = [0-9]+; goto _fallback; \\}$"
  before_check <- sub("if \\(_bad\\).*", "", lines)
  vacuous <- grepl(plain, lines) & !grepl("_bad|RC_|rc_|[A-Za-z_][A-Za-z0-9_]*\\(", before_check)
  found <- unlist(regmatches(lines[!vacuous], gregexpr("_point = [0-9]+; goto _fallback", lines[!vacuous])))
  sort(unique(as.integer(sub("_point = ([0-9]+);.*", "\\1", found))))
}

statement_at <- function(body, path) {
  node <- body
  for (i in path) node <- node[[i]]
  node
}

# A statement as written, in one short line: a loop or an if by its head.
statement_words <- function(e) {
  e <- unlower(e)
  one <- function(x) {
    text <- paste(trimws(deparse(x, width.cutoff = 500L)), collapse = " ")
    if (nchar(text) > 60L) paste0(substr(text, 1L, 57L), "...") else text
  }
  head <- if (is.call(e) && is.name(e[[1L]])) as.character(e[[1L]]) else ""
  switch(head,
         "for" = sprintf("`for (%s in %s)`", as.character(e[[2L]]), one(e[[3L]])),
         "while" = sprintf("`while (%s)`", one(e[[2L]])),
         "repeat" = "`repeat`",
         "if" = sprintf("`if (%s)`", one(e[[2L]])),
         sprintf("`%s`", one(e)))
}

# The signatures a compiled function has tried in this session: a data
# frame of the signature and whether a typed version runs for it.
typed_versions <- function(g) {
  handle <- function_handle(g)
  if (is.null(handle)) kiln_abort("kiln: `g` is not a function compiled by kiln::compile()",
                                  "kiln_not_compiled")
  v <- .Call(C_kiln_typed_versions, handle)
  n <- length(handle_payload(handle)$lowered$params)
  data.frame(signature = vapply(v[[1L]], function(k) describe_signature(signature_codes(k, n)), ""),
             typed = v[[2L]], stringsAsFactors = FALSE)
}
