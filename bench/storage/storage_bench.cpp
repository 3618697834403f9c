// The key-value store's write rate: 10,000 writes, each flushed (committed) on its own, as the game
// stores a value and flushes at once. Also unflushed writes and reads for comparison.
//
//   storage_bench                        # files in $TMPDIR (or /tmp)
//   storage_bench --benchmark_filter=Flushed
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/storage.h"

namespace {

// Times a key-value store in four ways: integer and string writes with a flush after each, integer
// writes without one, and reads. Each benchmark makes its own temporary folder and store, so none
// sees another's data. The folder is declared before the store and is therefore removed only after
// the store is destroyed.
constexpr int kWrites = 10000;

// A fresh data folder for one benchmark run, removed afterwards.
class BenchDir {
public:
    BenchDir() {
        // mkdtemp replaces the X characters in place, so it needs a writable string; the folder's
        // real name is what remains in it.
        std::string pattern = (std::filesystem::temp_directory_path() / "quindle-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~BenchDir() {
        // Passing an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Wraps after 200 keys, so 10,000 writes touch each key 50 times and mostly overwrite: write 200
// goes to SaveKey0 again.
std::string KeyName(int i) {
    return "SaveKey" + std::to_string(i % 200);
}

void FlushedIntWrites(benchmark::State& state) {
    BenchDir dir;
    engine::KeyValueStore store({.dataDir = dir.path, .syncOnFlush = state.range(0) != 0});
    int i = 0;
    for (auto _ : state) {
        store.SetInt(KeyName(i), i);
        store.Flush();
        ++i;
    }
    state.counters["writes/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
// Runs once with syncOnFlush off and once with it on. Real time is used so that waiting for the
// disk counts, which CPU time would leave out.
BENCHMARK(FlushedIntWrites)->ArgName("syncOnFlush")->Arg(0)->Arg(1)->Iterations(kWrites)->UseRealTime();

void FlushedStringWrites(benchmark::State& state) {
    BenchDir dir;
    engine::KeyValueStore store({.dataDir = dir.path, .syncOnFlush = state.range(0) != 0});
    const std::string value = "001;002;003;004;005;006;007;AbCdEfGhIjKlMnOpQrStUvWxYz0123456789";
    int i = 0;
    for (auto _ : state) {
        store.SetString(KeyName(i), value);
        store.Flush();
        ++i;
    }
    state.counters["writes/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(FlushedStringWrites)->ArgName("syncOnFlush")->Arg(0)->Arg(1)->Iterations(kWrites)->UseRealTime();

void UnflushedWrites(benchmark::State& state) {
    BenchDir dir;
    engine::KeyValueStore store({.dataDir = dir.path});
    int i = 0;
    for (auto _ : state) {
        store.SetInt(KeyName(i), i);
        ++i;
    }
    // Outside the timed loop, so the cost of this flush is not part of the write rate.
    store.Flush();
    state.counters["writes/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(UnflushedWrites)->Iterations(kWrites)->UseRealTime();

void Reads(benchmark::State& state) {
    BenchDir dir;
    engine::KeyValueStore store({.dataDir = dir.path});
    // Fills all 200 keys that KeyName can produce, so the timed reads find a stored value and do
    // not fall back to -1.
    for (int i = 0; i < 200; ++i) store.SetInt(KeyName(i), i);
    store.Flush();
    int i = 0;
    for (auto _ : state) {
        // Keeps the compiler from dropping a read whose result is otherwise unused.
        benchmark::DoNotOptimize(store.GetInt(KeyName(i), -1));
        ++i;
    }
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}
BENCHMARK(Reads)->Iterations(100000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
