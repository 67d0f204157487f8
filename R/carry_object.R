# Compiled functions that carry their shared object, for workers without a
# C toolchain: with options(kiln.carry_objects = TRUE) when compile() runs,
# the handle's payload holds the unit's built object, its hash and the cache
# key it was built under. A process whose cache lacks the unit installs the
# carried object into its cache instead of building it, but only when its
# own key for the unit is the same (the same source and constants, runtime,
# build configuration, R version and platform) and the bytes have the
# recorded hash. The hash guards against damage, not against a forger: a
# function that carries an object runs native code made elsewhere, as
# trustworthy as the file or the process it came from (the same trust as in
# any R function read from a file, whose R code can do anything).

carry_objects_option <- function() flag_option("kiln.carry_objects")

# The payload with the loaded unit's object in it.
carry_object <- function(payload, unit) {
  bytes <- readBin(unit$path, "raw", file.size(unit$path))
  payload$object <- bytes
  payload$object_md5 <- bytes_md5(bytes)
  payload$object_key <- unit$key
  payload
}

# Whether the payload carries an object built under key, undamaged.
carried_object_fits <- function(payload, key) {
  is.raw(payload$object) && identical(payload$object_key, key) &&
    identical(payload$object_md5, bytes_md5(payload$object))
}

# Installs the carried object as the entry key under root, as a build would.
install_carried_object <- function(payload, root, key) {
  dir <- tempfile("kiln-carried-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  writeBin(charToRaw(payload$source), file.path(dir, paste0(payload$name, ".c")))
  writeBin(payload$object, file.path(dir, shlib_file(payload$name)))
  install_entry(dir, root, key, payload$name, payload$source)
}
