// Costs of the physics on a track-like world: 1,500 boxes moved by their transforms every fixed step with one
// dynamic body riding on them; ray casts and sphere overlaps against that world; heap allocations per step.
//
//   ./physics_bench                     all of it
//   ./physics_bench --benchmark_filter=Step
#include <LinearMath/btAlignedAllocator.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/physics/physics.h"

namespace {
std::atomic<uint64_t> g_allocations{0};

void* CountingAlloc(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
}  // namespace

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

constexpr int kBoxes = 1500;
constexpr float kStep = 0.02f;
constexpr float kMovePerStep = 0.3f;  // 15 m/s towards the runner
constexpr float kTrackLength = 1000;

struct Track {
    World world;
    std::vector<Transform*> boxes;
    GameObject* hero = nullptr;

    /// Three lanes of ground slabs 2 long, every tenth row an obstacle standing on the middle lane.
    explicit Track(bool kinematicBodies) {
        int terrain = world.LayerFromName("MCG-Terrain");
        int barrier = world.LayerFromName("MCG-Barrier");
        for (int i = 0; i < kBoxes; ++i) {
            int row = i / 3, lane = i % 3;
            bool obstacle = row % 10 == 5 && lane == 1;
            GameObject* o = world.CreateObject(obstacle ? "barrier" : "ground");
            o->SetLayer(obstacle ? barrier : terrain);
            o->transform().SetPosition({(lane - 1) * 5.0f, obstacle ? 1.0f : -0.5f, row * 2.0f - 10});
            o->AddComponent<BoxCollider>()->SetSize(obstacle ? Vector3{2, 2, 1} : Vector3{4.8f, 1, 2});
            if (kinematicBodies) o->AddComponent<Rigidbody>()->SetKinematic(true);
            boxes.push_back(&o->transform());
        }
        // The runner on the left lane, where no obstacle comes.
        hero = world.CreateObject("hero");
        hero->transform().SetPosition({-5, 0.5f, 0});
        hero->AddComponent<BoxCollider>();
        hero->AddComponent<Rigidbody>()->SetConstraints({false, false, true, true, true, true});
        for (int i = 0; i < 50; ++i) Step();
    }

    void Move() {
        for (Transform* t : boxes) {
            Vector3 p = t->Position();
            p.z -= kMovePerStep;
            if (p.z < -20) p.z += kTrackLength;  // laid again far ahead, as the pool does
            t->SetPosition(p);
        }
    }
    void Step() {
        Move();
        world.Step(kStep);
    }
};

/// One fixed step: every box moved, then the world steps (the physics is its only work). Only the step is
/// timed; moving the transforms is the game's cost.
void StepBench(benchmark::State& state, bool kinematicBodies) {
    Track track(kinematicBodies);
    for (int i = 0; i < 200; ++i) track.Step();  // warm the pools
    uint64_t allocations = 0, steps = 0;
    for (auto _ : state) {
        track.Move();
        uint64_t before = g_allocations.load();
        auto start = std::chrono::steady_clock::now();
        track.world.Step(kStep);
        auto end = std::chrono::steady_clock::now();
        allocations += g_allocations.load() - before;
        ++steps;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["allocs/step"] = static_cast<double>(allocations) / static_cast<double>(steps);
    state.counters["contacts"] = PhysicsWorld::Find(track.world)->ContactCount();
    state.counters["heroY"] = track.hero->transform().Position().y;
}

void BM_StepPlainColliders(benchmark::State& state) {
    StepBench(state, false);
}
void BM_StepKinematicBodies(benchmark::State& state) {
    StepBench(state, true);
}
BENCHMARK(BM_StepPlainColliders)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepKinematicBodies)->UseManualTime()->Unit(benchmark::kMicrosecond);

/// 10,000 rays per iteration: straight down onto the lanes (bounded, like the shadow and ground checks) and
/// unlimited ones along the lanes and up.
void BM_Raycast(benchmark::State& state) {
    Track track(false);
    Random random(7);
    struct Ray {
        Vector3 origin, dir;
        float length;
    };
    std::vector<Ray> rays;
    for (int i = 0; i < 10000; ++i) {
        float x = random.Range(-7.0f, 7.0f), z = random.Range(-10.0f, 900.0f);
        switch (i % 4) {
            case 0:
            case 1:
                rays.push_back({{x, 10, z}, {0, -1, 0}, 50});
                break;
            case 2:
                rays.push_back({{x, 0.5f, z}, {0, 0, 1}, Physics::kInfinity});
                break;
            default:
                rays.push_back({{x, 0.5f, z}, {0, 1, 0}, Physics::kInfinity});
                break;
        }
    }
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        RaycastHit hit;
        for (const Ray& r : rays) hits += Physics::Raycast(track.world, r.origin, r.dir, hit, r.length);
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 10000);
    state.counters["hit%"] = hits / 100.0;
}
BENCHMARK(BM_Raycast)->Unit(benchmark::kMillisecond);

/// 1,000 sphere overlaps per iteration, radius 10 (the coin magnet) and 15 (barriers near the runner).
void BM_OverlapSphere(benchmark::State& state) {
    Track track(false);
    Random random(11);
    std::vector<Vector3> centres;
    for (int i = 0; i < 1000; ++i)
        centres.push_back({random.Range(-5.0f, 5.0f), 1, random.Range(-10.0f, 900.0f)});
    std::vector<Collider*> out;
    out.reserve(256);
    uint64_t found = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        found = 0;
        uint64_t before = g_allocations.load();
        for (int i = 0; i < 1000; ++i)
            found += static_cast<uint64_t>(
                Physics::OverlapSphere(track.world, centres[static_cast<size_t>(i)], i % 2 ? 15.0f : 10.0f,
                                       LayerMask::kEverything, out));
        allocations += g_allocations.load() - before;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
    state.counters["found/query"] = static_cast<double>(found) / 1000.0;
    state.counters["allocs/query"] =
        static_cast<double>(allocations) / (1000.0 * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OverlapSphere)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Bullet's aligned allocations go through these too; set before Bullet allocates anything.
    btAlignedAllocSetCustom(CountingAlloc, std::free);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
