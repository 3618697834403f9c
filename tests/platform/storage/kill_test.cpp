// A writer process is killed with SIGKILL at random moments, many times over; after each kill the
// store must open cleanly and hold exactly the state of its last commit.
//
// The writer applies numbered batches of writes (a batch's keys, kinds and values follow from its
// number alone), stores the batch number under "batch" and flushes. After a kill the checker reads
// "batch" = B and replays batches 1..B on a model: every key must read exactly as the model says. So a
// value from an uncommitted batch, a lost commit, a torn value or a damaged file all fail the test.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/log/log.h"
#include "platform/storage/storage.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

constexpr int kKeys = 150;
constexpr int kRounds = 200;

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

struct Op {
    enum Kind { SetInt, SetString, Delete, DeleteAll } kind = SetInt;
    int key = 0;
    int intValue = 0;
    std::string text;
};

std::string KeyName(int key) {
    return "SaveKey" + std::to_string(key);
}

// The writes of batch `batch`, the same in writer and checker.
std::vector<Op> BatchOps(std::int64_t batch) {
    std::uint64_t state = Mix(static_cast<std::uint64_t>(batch));
    auto next = [&state] { return state = Mix(state); };
    std::vector<Op> ops;
    if (next() % 400 == 0) {
        Op clear;
        clear.kind = Op::DeleteAll;
        ops.push_back(clear);
    }
    const bool big = next() % 30 == 0;
    const int count = big ? 100 : 1 + static_cast<int>(next() % 20);
    for (int i = 0; i < count; ++i) {
        Op op;
        op.key = static_cast<int>(next() % kKeys);
        const std::uint64_t kind = next() % 100;
        if (kind < 45) {
            op.kind = Op::SetInt;
            op.intValue = static_cast<int>(static_cast<std::int32_t>(next()));
        } else if (kind < 91) {
            op.kind = Op::SetString;
            const std::size_t length = next() % (big ? 8000 : 3000);
            op.text.resize(length);
            std::uint64_t letters = next();
            for (std::size_t c = 0; c < length; ++c) {
                if (c % 8 == 0) letters = Mix(letters);
                op.text[c] = static_cast<char>('a' + ((letters >> (c % 8 * 8)) & 0xff) % 26);
            }
        } else {
            op.kind = Op::Delete;
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

using Value = std::variant<std::monostate, int, std::string>;

void Apply(const Op& op, std::map<int, Value>& model) {
    switch (op.kind) {
        case Op::SetInt:
            model[op.key] = op.intValue;
            break;
        case Op::SetString:
            model[op.key] = op.text;
            break;
        case Op::Delete:
            model.erase(op.key);
            break;
        case Op::DeleteAll:
            model.clear();
            break;
    }
}

// Runs in the child until killed. `lastFlushed` is shared with the parent.
[[noreturn]] void RunWriter(const std::string& dir, bool sync, std::atomic<std::int64_t>* lastFlushed) {
    engine::KeyValueStore store({.dataDir = dir, .syncOnFlush = sync});
    if (!store.IsPersistent()) _exit(3);
    for (std::int64_t batch = store.GetInt("batch", 0) + 1;; ++batch) {
        for (const Op& op : BatchOps(batch)) {
            bool ok = true;
            switch (op.kind) {
                case Op::SetInt:
                    ok = store.SetInt(KeyName(op.key), op.intValue);
                    break;
                case Op::SetString:
                    ok = store.SetString(KeyName(op.key), op.text);
                    break;
                case Op::Delete:
                    ok = store.DeleteKey(KeyName(op.key));
                    break;
                case Op::DeleteAll:
                    ok = store.DeleteAll();
                    break;
            }
            if (!ok) _exit(4);
        }
        if (!store.SetInt("batch", static_cast<int>(batch)) || !store.Flush()) _exit(5);
        lastFlushed->store(batch, std::memory_order_release);
    }
}

TEST(KeyValueStoreKill, EveryKillLeavesTheLastCommittedState) {
    quindle_test::TempDir dir;
    auto* lastFlushed = static_cast<std::atomic<std::int64_t>*>(
        mmap(nullptr, sizeof(std::atomic<std::int64_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
             -1, 0));
    ASSERT_NE(lastFlushed, MAP_FAILED);
    new (lastFlushed) std::atomic<std::int64_t>(0);

    std::mt19937 random(20260305);
    std::map<int, Value> model;
    std::int64_t modelBatch = 0;
    int killsWhileWriting = 0;

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const bool sync = round % 10 == 9;
        // Mostly some tens of milliseconds of writing; now and then a kill during start-up.
        const int delayUs =
            random() % 8 == 0 ? static_cast<int>(random() % 2000) : 2000 + static_cast<int>(random() % 80000);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) RunWriter(dir.Path(), sync, lastFlushed);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ASSERT_EQ(kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "writer ended by itself, status " << status;
        const std::int64_t flushed = lastFlushed->load(std::memory_order_acquire);

        engine::LogCapture log;
        engine::KeyValueStore store({.dataDir = dir.Path()});
        ASSERT_TRUE(store.IsPersistent());
        ASSERT_TRUE(log.Entries().empty()) << log.Text();
        const std::int64_t batch = store.GetInt("batch", 0);
        // A flush that returned is never lost, and nothing after the last commit shows.
        ASSERT_GE(batch, flushed);
        ASSERT_GE(batch, modelBatch);
        if (batch > modelBatch) ++killsWhileWriting;
        for (; modelBatch < batch; ++modelBatch) {
            for (const Op& op : BatchOps(modelBatch + 1)) Apply(op, model);
        }
        for (int key = 0; key < kKeys; ++key) {
            const std::string name = KeyName(key);
            const auto found = model.find(key);
            if (found == model.end()) {
                ASSERT_FALSE(store.HasKey(name)) << name;
            } else if (const int* number = std::get_if<int>(&found->second)) {
                ASSERT_EQ(store.GetInt(name, -1), *number) << name;
                ASSERT_EQ(store.GetString(name, "<none>"), "<none>") << name;
            } else {
                ASSERT_EQ(store.GetString(name, "<none>"), std::get<std::string>(found->second)) << name;
            }
        }
        ASSERT_TRUE(log.Entries().empty()) << log.Text();
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("prefs.db.corrupt")) << entry.path();
    }
    // The kills must have hit a writer at work, not only one that was still starting.
    EXPECT_GT(killsWhileWriting, kRounds / 2);
    EXPECT_GT(modelBatch, 1000);
    std::printf("%d kills, %lld batches committed\n", kRounds, static_cast<long long>(modelBatch));
    munmap(lastFlushed, sizeof(std::atomic<std::int64_t>));
}

}  // namespace
