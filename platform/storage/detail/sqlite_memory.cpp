#include "platform/storage/detail/sqlite_memory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine::storage_detail {
namespace {

// Every block starts with a header of 16 bytes (so the caller's part keeps malloc's alignment): its usable
// size and where it came from (a size class of the arena, or the heap).
struct alignas(16) Header {
    uint32_t size;
    uint32_t source;
};
static_assert(sizeof(Header) == 16);

constexpr uint32_t kHeap = 0xffffffffu;
// These must ascend, as ClassOf takes the first fit, and stay multiples of 16, so that a header
// plus a block keeps the next one aligned.
constexpr uint32_t kClassSizes[] = {32, 64, 128, 256, 512, 1024, 2048};
constexpr int kClasses = static_cast<int>(sizeof kClassSizes / sizeof kClassSizes[0]);
constexpr size_t kArenaBytes = size_t{256} * 1024;

// The link overlays the caller's part of a free block, so the header stays intact.
struct FreeBlock {
    FreeBlock* next;
};

std::mutex g_mutex;
alignas(16) unsigned char g_arena[kArenaBytes];
size_t g_arenaUsed = 0;
FreeBlock* g_free[kClasses] = {};

// 33 bytes go to class 1, of 64; anything above 2048 gives -1.
int ClassOf(int n) {
    for (int c = 0; c < kClasses; ++c)
        if (static_cast<uint32_t>(n) <= kClassSizes[c]) return c;
    return -1;
}

Header* HeaderOf(void* p) {
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(p) - sizeof(Header));
}

void* FromHeap(int n) {
    // Rounds up to a multiple of 8, so 2049 becomes 2056.
    const uint32_t size = (static_cast<uint32_t>(n) + 7u) & ~7u;
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!h) return nullptr;
    h->size = size;
    h->source = kHeap;
    return h + 1;
}

void* Malloc(int n) {
    if (n <= 0) return nullptr;
    const int c = ClassOf(n);
    if (c >= 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A reused block needs no header work: its size and source still hold from when it was
        // carved.
        if (FreeBlock* b = g_free[c]) {
            g_free[c] = b->next;
            return b;
        }
        const size_t need = sizeof(Header) + kClassSizes[c];
        if (kArenaBytes - g_arenaUsed >= need) {
            auto* h = reinterpret_cast<Header*>(g_arena + g_arenaUsed);
            g_arenaUsed += need;
            h->size = kClassSizes[c];
            h->source = static_cast<uint32_t>(c);
            return h + 1;
        }
    }
    return FromHeap(n);
}

void Free(void* p) {
    if (!p) return;
    Header* h = HeaderOf(p);
    if (h->source == kHeap) {
        std::free(h);
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto* b = static_cast<FreeBlock*>(p);
    b->next = g_free[h->source];
    g_free[h->source] = b;
}

int Size(void* p) {
    return p ? static_cast<int>(HeaderOf(p)->size) : 0;
}

void* Realloc(void* p, int n) {
    if (!p) return Malloc(n);
    if (n <= 0) {
        Free(p);
        return nullptr;
    }
    Header* h = HeaderOf(p);
    // A block that is already big enough stays in place, also when shrinking, and keeps its
    // recorded size.
    if (static_cast<uint32_t>(n) <= h->size) return p;
    if (h->source == kHeap) {
        const uint32_t size = (static_cast<uint32_t>(n) + 7u) & ~7u;
        auto* grown = static_cast<Header*>(std::realloc(h, sizeof(Header) + size));
        if (!grown) return nullptr;
        grown->size = size;
        return grown + 1;
    }
    // Malloc and Free each take the mutex, which is not recursive, so it must not be held here. If
    // Malloc fails, the old block stays valid.
    void* q = Malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, std::min<size_t>(h->size, static_cast<size_t>(n)));
    Free(p);
    return q;
}

// Follows the sizes above: 100 becomes 128, and 3001 becomes 3008.
int Roundup(int n) {
    const int c = n > 0 ? ClassOf(n) : -1;
    return c >= 0 ? static_cast<int>(kClassSizes[c]) : (n + 7) & ~7;
}

int Init(void*) {
    return SQLITE_OK;
}
void Shutdown(void*) {}

}  // namespace

bool InstallSqliteMemory() {
    static const bool installed = [] {
        static const sqlite3_mem_methods methods = {Malloc,  Free, Realloc,  Size,
                                                    Roundup, Init, Shutdown, nullptr};
        return sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) == SQLITE_OK;
    }();
    return installed;
}

}  // namespace engine::storage_detail
