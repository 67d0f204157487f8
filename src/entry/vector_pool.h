// The allocator of large result vectors (vector_pool.cpp).
#ifndef KILN_ENTRY_VECTOR_POOL_H
#define KILN_ENTRY_VECTOR_POOL_H

#include <Rinternals.h>

// Pins kiln's library in memory so blocks R frees later can come back to
// the pool; called once at load.
void kiln_vector_pool_pin(void);

// A logical, integer or double vector of n elements whose every element
// the caller writes; units reach it as the C-callable "kiln_alloc_vector".
extern "C" SEXP kiln_alloc_vector(SEXPTYPE type, R_xlen_t n);

#endif
