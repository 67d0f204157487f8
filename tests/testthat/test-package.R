# kiln as an R package: the build lists every source, R finds kiln's
# routines only through its registration table, and supported() reads the
# translator's table and the runtime as installed.

# The package's source tree, when the tests run from it.
source_root <- function() {
  root <- normalizePath(file.path(testthat::test_path(), "..", ".."), mustWork = FALSE)
  if (!file.exists(file.path(root, "src", "Makevars"))) testthat::skip("not run from the source tree")
  root
}

test_that("src/Makevars lists exactly the C++ sources of src/", {
  src <- file.path(source_root(), "src")
  lines <- readLines(file.path(src, "Makevars"))
  # OBJECTS = a.o \ (continued lines) ... up to the first line without "\".
  start <- grep("^OBJECTS *=", lines)
  expect_length(start, 1L)
  end <- start
  while (grepl("\\\\ *$", lines[end])) end <- end + 1L
  text <- sub("^OBJECTS *=", "", paste(sub("\\\\ *$", "", lines[start:end]), collapse = " "))
  listed <- sort(strsplit(trimws(text), "[[:space:]]+")[[1]])
  files <- sort(sub("[.]cpp$", ".o", list.files(src, pattern = "[.]cpp$", recursive = TRUE)))
  expect_identical(listed, files)
  expect_false(any(grepl("wildcard|\\$\\(shell", lines)))
})

test_that("routines are registered and nothing else is found by name", {
  info <- getDLLRegisteredRoutines("kiln")
  expect_true(all(c("c", "kiln_unit_record", "kiln_handle_new", "kiln_op_table") %in% names(info$.Call)))
  expect_identical(names(info$.External), c("kiln_run", "kiln_resume_state"))
  dll <- getLoadedDLLs()[["kiln"]]
  expect_false(unclass(dll)[["dynamicLookup"]])
  expect_error(getNativeSymbolInfo("c_fn", "kiln"), "no such symbol")
  expect_s3_class(get("C_kiln_run", asNamespace("kiln")), "NativeSymbolInfo")
})

test_that("supported() lists the translator's table and the runtime's native entries by R name", {
  s <- kiln::supported()
  generic <- s$name[s$tier != "typed"]
  # The rows of the operator table that are R functions (not print, plot,
  # show: those are always R's calls) and the runtime's entries.
  expect_true(all(c("{", "for", ":", "=", "<-", "+", "sqrt", "exp") %in% generic))
  expect_identical(s$kind[s$name == "sqrt"], "math")
  expect_true(all(c("length", "seq_len", "seq_along", "[", "[[", "==", "<") %in% generic))
  expect_identical(s$kind[match(c("[", "length", "=="), s$name)], c("indexing", "indexing", "comparison"))
  expect_true(all(vapply(s$name[s$tier != "typed"], exists, NA, envir = baseenv())))
})
