// Counts every heap allocation of the process — malloc, calloc, realloc and the aligned forms, so also the
// C++ operators and libraries that call malloc directly — for benchmarks and allocation tests. A program gets
// the counting by linking the object library `alloc_counter`.
#pragma once

#include <cstdint>

namespace alloc_counter {

/// False under AddressSanitizer, which owns the allocator: nothing is counted there.
bool Counting();
/// Allocations made so far.
uint64_t Count();
/// Allocations made so far by the calling thread.
uint64_t CountOnThisThread();

}  // namespace alloc_counter
