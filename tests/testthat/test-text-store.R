# The chunked text store and symbol tables, driven through a test-only
# library built from the sources (textstore/shim.cpp plus src/core).

CHUNK <- 8191L

build_text_store <- function() {
  src <- test_path("..", "..", "src")
  skip_if_not(dir.exists(file.path(src, "core")), "the source tree is not available")
  work <- tempfile("textstore-")
  dir.create(file.path(work, "core"), recursive = TRUE)
  core <- c("text_chunk", "text_format", "compile_state", "symbol_table")
  headers <- list.files(file.path(src, "core"), pattern = "[.]h$", full.names = TRUE)
  file.copy(c(headers, file.path(src, "core", paste0(core, ".cpp"))), file.path(work, "core"))
  file.copy(test_path("textstore", "shim.cpp"), work)
  sources <- c("shim.cpp", file.path("core", paste0(core, ".cpp")))
  old <- setwd(work)
  on.exit(setwd(old))
  Sys.setenv(PKG_CPPFLAGS = "-I.")
  on.exit(Sys.unsetenv("PKG_CPPFLAGS"), add = TRUE)
  log <- system2(file.path(R.home("bin"), "R"), c("CMD", "SHLIB", "-o", "textstore.so", sources),
                 stdout = TRUE, stderr = TRUE)
  if (!file.exists("textstore.so")) stop(paste(log, collapse = "\n"))
  dyn.load(file.path(work, "textstore.so"))
}

text_store <- local({
  dll <- NULL
  function() {
    if (is.null(dll)) dll <<- build_text_store()
    dll
  }
})

# Runs a script: each step is list(op, handle, text); handle names an earlier step.
run_store <- function(...) {
  steps <- list(...)
  ops <- vapply(steps, `[[`, "", 1)
  handles <- vapply(steps, function(s) as.integer(s[[2]]), 0L)
  texts <- vapply(steps, function(s) s[[3]], "")
  res <- .Call(getNativeSymbolInfo("ts_run", text_store()), ops, handles, texts)
  list(position = res[[1]], len = res[[2]][[1]], text = res[[2]][[2]], heads_ok = res[[2]][[3]],
       flat = res[[3]])
}
doc <- function() list("document", 0, "")
app <- function(h, text) list("append", h, text)
letters_of <- function(n, from = "a") strrep(from, n)

test_that("appending the empty text returns the same chunk and changes nothing", {
  r <- run_store(doc(), app(1, "abc"), app(2, ""))
  expect_identical(r$position, c(1L, 1L, 1L))
  expect_identical(r$len, 3L)
  expect_identical(r$flat, "abc")
})

test_that("text that exactly fills the room leaves a full chunk and a new empty one", {
  r <- run_store(doc(), app(1, "abc"), app(2, letters_of(CHUNK - 3L)))
  expect_identical(r$position, c(1L, 1L, 2L))
  expect_identical(r$len, c(CHUNK, 0L))
  expect_true(r$heads_ok)
  # The next append continues in the new chunk.
  r <- run_store(doc(), app(1, letters_of(CHUNK)), app(2, "z"))
  expect_identical(r$position, c(1L, 2L, 2L))
  expect_identical(r$len, c(CHUNK, 1L))
})

test_that("one character less than the room stays in the chunk", {
  r <- run_store(doc(), app(1, letters_of(CHUNK - 1L)))
  expect_identical(r$position, c(1L, 1L))
  expect_identical(r$len, CHUNK - 1L)
})

test_that("appending to a full chunk writes the text into a new chunk after it", {
  # Filling the chunk exactly left an empty successor; the new chunk goes
  # between the full chunk and that successor.
  r <- run_store(doc(), app(1, letters_of(CHUNK)), app(1, "xyz"))
  expect_identical(r$position, c(1L, 3L, 2L))
  expect_identical(r$len, c(CHUNK, 3L, 0L))
  expect_identical(r$text[2], "xyz")
})

test_that("20,000 characters fill an empty chunk and two more", {
  text <- paste0(letters_of(8191, "a"), letters_of(8191, "b"), letters_of(3618, "c"))
  r <- run_store(doc(), app(1, text))
  expect_identical(r$position, c(1L, 3L))
  expect_identical(r$len, c(8191L, 8191L, 3618L))
  expect_identical(r$text, c(letters_of(8191, "a"), letters_of(8191, "b"), letters_of(3618, "c")))
  expect_identical(r$flat, text)
})

test_that("appending in the middle of a chain inserts before the old successor", {
  # Two sections: "A..." in front of the body "body"; the first section then
  # grows past its chunk and its overflow lands between it and the body.
  r <- run_store(doc(), app(1, "body"),
                 list("section", 1, "head:"),
                 app(3, letters_of(9000, "x")),
                 app(4, ":end"))
  expect_identical(r$position, c(3L, 3L, 1L, 2L, 2L))
  expect_identical(r$len, c(CHUNK, 9000L + 5L - CHUNK + 4L, 4L))
  expect_identical(r$flat, paste0("head:", letters_of(9000, "x"), ":end", "body"))
  expect_true(r$heads_ok)
})

test_that("sections put in front of each other flatten in document order", {
  r <- run_store(doc(), app(1, "4"),
                 list("section", 1, "3"),
                 list("section", 3, "1"),
                 app(4, "2"),
                 app(2, "5"))
  expect_identical(r$flat, "12345")
  expect_true(r$heads_ok)
})

test_that("state_printf appends at the very end of the document, never cut", {
  long <- letters_of(3000, "p")
  r <- run_store(doc(), app(1, "body"),
                 list("section", 1, "head"),
                 list("printf", 3, long))
  expect_identical(r$flat, paste0("head", "body", long))
  expect_identical(r$position[4], 2L)
  # An empty result leaves the cursor where it was.
  r <- run_store(doc(), app(1, "body"), list("section", 1, "head"), list("printf", 3, ""))
  expect_identical(r$position[4], 1L)
  expect_identical(r$flat, "headbody")
})

test_that("table_add keeps both entries of a symbol and lookup finds the newer", {
  res <- .Call(getNativeSymbolInfo("ts_table", text_store()),
               c("a", "b", "a"), list(1, 2, 3), c("a", "b", "c"))
  expect_identical(res[[1]], c("a", "b", "a"))
  expect_identical(res[[2]], list(3, 2, NULL))
})
