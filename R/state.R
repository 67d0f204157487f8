# The driver's state in this R session: what it loaded and how often it built.
state <- new.env(parent = emptyenv())
state$builds <- 0L         # units built by the C compiler in this session
state$loaded <- new.env(parent = emptyenv()) # by shared-object path: list(dll, entry, source)
state$runtime_md5 <- NULL  # hash of the installed runtime, once computed
