#include "tools/alloc_counter/alloc_counter.h"

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define QUINDLE_COUNT_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUINDLE_COUNT_ALLOCATIONS 0
#endif
#endif
#ifndef QUINDLE_COUNT_ALLOCATIONS
#define QUINDLE_COUNT_ALLOCATIONS 1
#endif

namespace {
std::atomic<uint64_t> g_allocations{0};
thread_local uint64_t t_allocations = 0;  // a plain integer: no allocation when a thread first uses it
}  // namespace

namespace alloc_counter {
bool Counting() {
    return QUINDLE_COUNT_ALLOCATIONS != 0;
}
uint64_t Count() {
    return g_allocations.load(std::memory_order_relaxed);
}
uint64_t CountOnThisThread() {
    return t_allocations;
}
}  // namespace alloc_counter

#if QUINDLE_COUNT_ALLOCATIONS
// The C allocation functions, replaced by counting ones over glibc's own.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    ++t_allocations;
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}
#endif
