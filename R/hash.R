# Content hashes for the driver's names and cache keys (base R hashes files
# only, so the bytes go through a scratch file).

bytes_md5 <- function(bytes) {
  path <- tempfile("kiln-hash-")
  on.exit(unlink(path))
  writeBin(bytes, path)
  unname(tools::md5sum(path))
}

text_md5 <- function(text) bytes_md5(charToRaw(enc2utf8(paste(text, collapse = "\n"))))

file_md5 <- function(path) unname(tools::md5sum(path))
