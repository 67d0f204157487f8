/* rc_alloc.h: the vectors compiled code fills and returns. A large one
   comes from kiln's pool of blocks that R's collector freed, which the
   kernel need not fault and clear again; the rest from R's allocator. */

/* Below this many elements R's own allocator reuses memory well. */
#define RC__POOL_MIN_LENGTH 131072

typedef SEXP (*rc_alloc_vector_fn)(SEXPTYPE, R_xlen_t);
static rc_alloc_vector_fn rc_alloc_vector_fp __attribute__((unused)) = NULL;

/* A logical, integer or double vector of n elements; the caller writes
   every element before anything reads it. */
static inline SEXP RC__alloc_result(SEXPTYPE type, R_xlen_t n)
{
    if (n < RC__POOL_MIN_LENGTH) return Rf_allocVector(type, n);
    if (rc_alloc_vector_fp == NULL)
        rc_alloc_vector_fp = (rc_alloc_vector_fn) R_GetCCallable("kiln", "kiln_alloc_vector");
    return rc_alloc_vector_fp(type, n);
}
