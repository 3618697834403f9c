// The store's writes during play take nothing from the heap once warm: SQLite works in blocks of the store's
// own allocator (platform/storage/detail/sqlite_memory.h). This program counts every allocation of the
// process (tools/alloc_counter); it installs the allocator before anything else uses SQLite.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/storage/detail/sqlite_memory.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"
#include "tools/alloc_counter/alloc_counter.h"

namespace {

using engine::KeyValueStore;
using quindle_test::TempDir;

// The game's kind of saving: a few counters and a short text, each write followed by a flush.
void SaveRound(KeyValueStore& store, int i) {
    EXPECT_TRUE(store.SetInt("Coins", 1000 + i));
    EXPECT_TRUE(store.SetInt("Skis", i % 7));
    EXPECT_TRUE(store.SetString("DataMissions", i % 2 ? "1,0,250,coin" : "2,1,3,jump"));
    EXPECT_TRUE(store.Flush());
}

TEST(StoreAllocation, WritesAndFlushesTakeNothingFromTheHeapOnceWarm) {
    ASSERT_TRUE(engine::storage_detail::InstallSqliteMemory());
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    TempDir dir;
    KeyValueStore store({.dataDir = dir.Path()});
    ASSERT_TRUE(store.IsPersistent());
    for (int i = 0; i < 20; ++i) SaveRound(store, i);
    const uint64_t start = alloc_counter::Count();
    for (int i = 20; i < 220; ++i) SaveRound(store, i);
    EXPECT_EQ(alloc_counter::Count() - start, 0u);
    EXPECT_EQ(store.GetInt("Coins"), 1219);
}

// Blocks of every size keep their bytes through growth and shrinking, also past the arena (the heap then).
TEST(StoreAllocation, BlocksKeepTheirBytesThroughReallocAndPastTheArena) {
    ASSERT_TRUE(engine::storage_detail::InstallSqliteMemory());
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 600; ++i) {
        const int n = 1 + (i * 37) % 3000;  // up to past the largest size class
        auto* p = static_cast<unsigned char*>(sqlite3_malloc(n));
        ASSERT_NE(p, nullptr);
        ASSERT_GE(sqlite3_msize(p), static_cast<sqlite3_uint64>(n));
        std::memset(p, i & 0xff, static_cast<size_t>(n));
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const int n = 1 + (static_cast<int>(i) * 37) % 3000;
        const int grown = n * 3 + 5;
        auto* q = static_cast<unsigned char*>(sqlite3_realloc(blocks[i], grown));
        ASSERT_NE(q, nullptr);
        for (int k = 0; k < n; ++k) ASSERT_EQ(q[k], static_cast<unsigned char>(i & 0xff)) << "block " << i;
        auto* r = static_cast<unsigned char*>(sqlite3_realloc(q, n / 2 + 1));
        ASSERT_NE(r, nullptr);
        for (int k = 0; k < n / 2 + 1; ++k)
            ASSERT_EQ(r[k], static_cast<unsigned char>(i & 0xff)) << "block " << i;
        blocks[i] = r;
    }
    for (unsigned char* p : blocks) sqlite3_free(p);
    // And the store works on the blocks given back.
    TempDir dir;
    KeyValueStore store({.dataDir = dir.Path()});
    EXPECT_TRUE(store.SetString("k", std::string(5000, 'x')));
    EXPECT_TRUE(store.Flush());
    EXPECT_EQ(store.GetString("k"), std::string(5000, 'x'));
}

}  // namespace
