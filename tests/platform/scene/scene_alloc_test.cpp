// Once running, the scene allocates nothing per frame while a timer component is added to a kept object,
// makes its delayed calls, cancels them and is destroyed, again and again, nor while objects made before
// are destroyed (with their children, at once, later, or from a callback). This program counts every
// allocation of the process: the C allocation functions are replaced by counting ones over glibc's own.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "platform/scene/scene.h"
#include "tools/alloc_counter/alloc_counter.h"

using namespace engine;

namespace {

/// A bar's timer: counts ticks, closes itself after a while (its own memory is kept, as the game's timer's).
class Timer : public Behaviour<Timer> {
public:
    static inline int closed = 0;
    int ticks = 0;
    void Start() override {
        InvokeRepeating("Tick", 0.0f, 0.02f);
        Invoke("Close", 0.1f);
        Invoke("Never", 10.0f);
    }
    void Tick() { ++ticks; }
    void Never() { ADD_FAILURE() << "a cancelled call ran"; }
    void Close() {
        CancelInvoke("Tick");
        ++closed;
        world().Destroy(this);
    }
    static void RegisterMethods(MethodList<Timer>& m) {
        m.Add<&Timer::Tick>("Tick").Add<&Timer::Close>("Close").Add<&Timer::Never>("Never");
    }
    static void* operator new(std::size_t size) {
        if (size == sizeof(Timer) && !roomTaken) {
            roomTaken = true;
            return room;
        }
        return ::operator new(size);
    }
    static void operator delete(void* p, std::size_t size) noexcept {
        if (p == room)
            roomTaken = false;
        else
            ::operator delete(p, size);
    }

private:
    alignas(alignof(std::max_align_t)) static inline unsigned char room[1024];
    static inline bool roomTaken = false;
};
static_assert(sizeof(Timer) <= 1024);

/// Destroys its object's next sibling when it is itself destroyed.
class TakesNeighbour : public Behaviour<TakesNeighbour> {
public:
    GameObject* neighbour = nullptr;
    void OnDestroy() override { world().Destroy(neighbour); }
};

}  // namespace

TEST(SceneAllocations, NonePerFrameWhileATimerComponentComesAndGoes) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    World world;
    GameObject* bar = world.CreateObject("bar");
    world.CreateObject("fill", &bar->transform());
    Ref<Timer> last;
    auto uses = [&](int n) {
        for (int i = 0; i < n; ++i) {
            Timer* t = bar->AddComponent<Timer>();
            last = t;
            for (int f = 0; f < 12; ++f) world.Step(1.0f / 60);
            EXPECT_FALSE(last) << "the timer is gone, and a Ref to it reads as null";
            EXPECT_EQ(bar->GetComponent<Timer>(), nullptr);
        }
    };
    uses(3);
    const int closed = Timer::closed;
    const uint64_t start = alloc_counter::Count();
    uses(20);
    EXPECT_EQ(alloc_counter::Count() - start, 0u);
    EXPECT_EQ(Timer::closed, closed + 20);
}

TEST(SceneAllocations, NoneWhileObjectsMadeBeforeAreDestroyed) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    World world;
    std::vector<Ref<GameObject>> trees;
    for (int i = 0; i < 40; ++i) {
        GameObject* o = world.CreateObject("tree");
        for (int c = 0; c < 3; ++c) world.CreateObject("branch", &o->transform());
        trees.emplace_back(o);
    }
    for (int i = 0; i < 40; i += 4) trees[i]->AddComponent<TakesNeighbour>()->neighbour = trees[i + 1].get();
    world.Step(1.0f / 60);
    const size_t objects = world.ObjectCount();
    const uint64_t start = alloc_counter::Count();
    for (int i = 0; i < 40; i += 4) {
        world.Destroy(trees[i].get());             // and, from its OnDestroy, trees[i + 1]
        world.Destroy(trees[i + 2].get(), 0.05f);  // a few frames later
        world.Step(1.0f / 60);
    }
    for (int f = 0; f < 6; ++f) world.Step(1.0f / 60);
    EXPECT_EQ(alloc_counter::Count() - start, 0u);
    EXPECT_EQ(world.ObjectCount(), objects - 30 * 4);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(static_cast<bool>(trees[i]), i % 4 == 3) << i;
}
