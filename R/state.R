# The driver's state in this R session: what it loaded, what it checked once
# and how often it built.
state <- new.env(parent = emptyenv())
state$builds <- 0L         # units built by the C compiler in this session
state$loaded <- new.env(parent = emptyenv()) # loaded units by key: see new_loaded_unit()
state$busy <- 0L           # > 0 while the driver changes `loaded`: releases wait
state$runtime_md5 <- NULL  # hash of the installed runtime, once computed
state$toolchain <- NULL    # TRUE once a probe build worked in this session
state$byte_code <- NULL    # whether byte code keeps the source expression kiln sets
state$cache_checked <- new.env(parent = emptyenv()) # cache folder -> whether it can be written
state$session_serial <- 0L # keys made for units whose constants have no digest
