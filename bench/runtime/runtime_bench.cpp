// Costs of the frame loop: per-frame and fixed-step callbacks, delayed calls by name, and heap allocations
// per frame once a world is running.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/scene/scene.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// Counting replacements of the global allocation functions (malloc/free underneath, on purpose).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

class Spinner : public Behaviour<Spinner> {
public:
    float angle = 0;
    int fixedCount = 0;
    void Update() override { angle += time().deltaTime; }
    void FixedUpdate() override { ++fixedCount; }
};

class Timer : public Behaviour<Timer> {
public:
    int fired = 0;
    void Tick() { ++fired; }
    void Tock() { ++fired; }
    static void RegisterMethods(MethodList<Timer>& m) {
        m.Add<&Timer::Tick>("Tick").Add<&Timer::Tock>("Tock");
    }
};

// 10,000 components; each frame of 0.02 s runs one fixed step and one update of each: 20,000 callbacks.
void BM_Callbacks(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) world.CreateObject("o")->AddComponent<Spinner>();
    for (int i = 0; i < 10; ++i) world.Step(0.02f);  // starts run, buffers settle
    uint64_t before = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        world.Step(0.02f);
        ++frames;
    }
    uint64_t allocs = g_allocations.load() - before;
    state.counters["ns_per_callback"] = benchmark::Counter(
        static_cast<double>(frames) * 2 * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(frames);
    state.SetItemsProcessed(frames * 2 * n);
}
BENCHMARK(BM_Callbacks)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 100,000 delayed calls by name over 1,000 components: schedule, cancel half by name, fire the rest.
void BM_DelayedCalls(benchmark::State& state) {
    World world;
    std::vector<Timer*> timers;
    for (int i = 0; i < 1000; ++i) timers.push_back(world.CreateObject("t")->AddComponent<Timer>());
    const int calls = 100000;
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i)
            timers[static_cast<size_t>(i % 1000)]->Invoke((i & 1) ? "Tick" : "Tock",
                                                          0.01f * static_cast<float>(i % 50));
        for (Timer* t : timers) t->CancelInvoke("Tock");
        world.Step(0.5f);
        world.Step(0.5f);
    }
    // Each iteration: 100,000 schedules, 50,000 cancels (by name), 50,000 fires.
    state.SetItemsProcessed(state.iterations() * 200000);
    state.counters["ns_per_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 200000,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DelayedCalls)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
