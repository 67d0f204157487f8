// The memory of the large vectors compiled code fills and returns: blocks
// kept after R frees them, for the next vector of about the same size.
// A fresh block costs the kernel a fault and a cleared page every 4 KiB,
// more than computing `sqrt(x * x + 1) * 2` into it; R frees a large vector
// only at its next collection, so several are alive at once and malloc
// hands their memory back to the kernel between calls.
//
// A kept block is marked MADV_FREE: the kernel may take its pages back
// when memory runs short (they read as zeros then), and until it does they
// are reused without a fault. R calls the block's free function from its
// collector, so that code must outlive every such vector: the library is
// pinned in memory at load (RTLD_NODELETE), and without the pin (or off
// Linux) every vector comes from R's own allocator.
#include "entry/vector_pool.h"

#include <R_ext/Rallocators.h>
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <dlfcn.h>
#include <sys/mman.h>
#endif

#if defined(__linux__) && defined(MADV_FREE) && defined(RTLD_NODELETE)
#define KILN_VECTOR_POOL 1
#endif

namespace {

#ifdef KILN_VECTOR_POOL
constexpr size_t POOL_MIN_BYTES  = size_t(1) << 20;  // smaller vectors: malloc reuses them well
constexpr size_t POOL_MAX_BLOCK  = size_t(32) << 20; // a larger block is returned at once
constexpr size_t POOL_KEPT_BYTES = size_t(64) << 20; // the most kept at once
constexpr int POOL_BLOCKS        = 16;               // the most blocks kept at once
constexpr size_t BLOCK_HEAD      = 64;               // the block's size, before what R sees
constexpr size_t BLOCK_GRAIN     = size_t(64) << 10; // block sizes are multiples of this

struct pool_block {
  char* base;   // the mapping
  size_t bytes; // its length
};

// The pool is process state by nature: one address space, one collector.
pool_block kept[POOL_BLOCKS];
int n_kept        = 0;
size_t kept_bytes = 0;
bool pinned       = false;

size_t block_bytes(size_t asked) {
  size_t need = asked + BLOCK_HEAD;
  return (need + BLOCK_GRAIN - 1) / BLOCK_GRAIN * BLOCK_GRAIN;
}

// The kept block that fits `bytes` best, wasting at most a quarter; -1 if none.
int best_fit(size_t bytes) {
  int best = -1;
  for (int i = 0; i < n_kept; i++) {
    size_t have = kept[i].bytes;
    if (have < bytes || have - bytes > bytes / 4) continue;
    if (best < 0 || have < kept[best].bytes) best = i;
  }
  return best;
}

char* take_kept(int i) {
  char* base = kept[i].base;
  kept_bytes -= kept[i].bytes;
  kept[i] = kept[--n_kept];
  return base;
}

void release_kept() {
  while (n_kept > 0) {
    n_kept--;
    munmap(kept[n_kept].base, kept[n_kept].bytes);
  }
  kept_bytes = 0;
}

void* pool_alloc(R_allocator_t*, size_t asked) {
  size_t bytes = block_bytes(asked);
  int i        = best_fit(bytes);
  char* base   = nullptr;
  if (i >= 0) {
    bytes = kept[i].bytes;
    base  = take_kept(i);
  } else {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) release_kept();
    if (m == MAP_FAILED)
      m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr; // R reports that it cannot allocate the vector
    base = static_cast<char*>(m);
  }
  // Written again at every reuse: the kernel may have cleared the page.
  *reinterpret_cast<size_t*>(base) = bytes;
  return base + BLOCK_HEAD;
}

// Called by R's collector: no R API here.
void pool_free(R_allocator_t*, void* p) {
  char* base   = static_cast<char*>(p) - BLOCK_HEAD;
  size_t bytes = *reinterpret_cast<size_t*>(base);
  if (bytes <= POOL_MAX_BLOCK && n_kept < POOL_BLOCKS && kept_bytes + bytes <= POOL_KEPT_BYTES &&
      madvise(base, bytes, MADV_FREE) == 0) {
    kept[n_kept++] = pool_block{base, bytes};
    kept_bytes += bytes;
    return;
  }
  munmap(base, bytes);
}

R_allocator_t pool_allocator = {pool_alloc, pool_free, nullptr, nullptr};

size_t element_bytes(SEXPTYPE type) {
  switch (type) {
  case REALSXP: return sizeof(double);
  case INTSXP:
  case LGLSXP: return sizeof(int);
  default: return 0;
  }
}
#endif

} // namespace

void kiln_vector_pool_pin(void) {
#ifdef KILN_VECTOR_POOL
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(&pool_free), &info) == 0 || info.dli_fname == nullptr) return;
  pinned = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#endif
}

extern "C" SEXP kiln_alloc_vector(SEXPTYPE type, R_xlen_t n) {
#ifdef KILN_VECTOR_POOL
  size_t size = element_bytes(type);
  if (pinned && size != 0 && n > 0 && static_cast<size_t>(n) >= POOL_MIN_BYTES / size) {
    SEXP x = PROTECT(Rf_allocVector3(type, n, &pool_allocator));
    // R's collector runs by the memory R allocates, and it does not count
    // a vector whose memory comes from a custom allocator: an untouched
    // raw vector of the same size, dropped at once, makes it count. Its
    // pages are never touched, so the kernel never faults them in.
    Rf_allocVector(RAWSXP, static_cast<R_xlen_t>(size) * n);
    UNPROTECT(1);
    return x;
  }
#endif
  return Rf_allocVector(type, n);
}
