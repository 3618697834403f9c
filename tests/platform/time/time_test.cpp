// Delayed calls by name, routines, the time scale and the random source.
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Steps a world by hand, mostly 0.02 s a frame, and checks what delayed calls and routines have
// done after a known number of frames. Caller records what reaches it, and RegisterMethods ties
// its methods to the names that calls by name use. TimeTest builds a fresh world and Caller for
// each test, so no pending call or routine carries over. The last two tests need no world and
// check random draws and math helpers directly.
class Caller : public Behaviour<Caller> {
public:
    std::vector<std::pair<std::string, double>> calls;
    int lastArg = 0;
    bool lastFlag = false;
    std::string lastText;
    void Flag(bool v) { lastFlag = v; }
    void Say(const std::string& v) { lastText = v; }
    void Ping() { calls.push_back({"Ping", time().time}); }
    void Pong() { calls.push_back({"Pong", time().time}); }
    void Take(int v) { lastArg = v; }
    static void RegisterMethods(MethodList<Caller>& m) {
        m.Add<&Caller::Ping>("Ping").Add<&Caller::Pong>("Pong").Add<&Caller::Take>("Take");
        m.Add<&Caller::Flag>("Flag").Add<&Caller::Say>("Say");
    }
};

class TimeTest : public ::testing::Test {
protected:
    World world;
    // Must stay below world: members are initialised in declaration order, and this one calls into
    // it.
    Caller* caller = world.CreateObject("caller")->AddComponent<Caller>();
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(0.02f);
    }
};

TEST_F(TimeTest, OneShotRepeatingAndCancelByName) {
    caller->Invoke("Ping", 0.1f);
    caller->InvokeRepeating("Pong", 0.05f, 0.1f);
    EXPECT_TRUE(caller->IsInvoking("Ping"));
    // The end at 0.4 s lies midway between the Pongs due at 0.35 and 0.45, so small rounding
    // errors in the summed steps cannot change the count.
    Frames(20);  // 0.4 s
    std::map<std::string, int> count;
    for (auto& c : caller->calls) ++count[c.first];
    EXPECT_EQ(count["Ping"], 1);
    EXPECT_EQ(count["Pong"], 4);  // 0.05, 0.15, 0.25, 0.35
    EXPECT_FALSE(caller->IsInvoking("Ping"));
    caller->CancelInvoke("Pong");
    caller->calls.clear();
    // Another 0.4 s would bring about four more Pongs if the repeat were still running.
    Frames(20);
    EXPECT_TRUE(caller->calls.empty());
}

TEST_F(TimeTest, CancelAllAndUnknownNames) {
    caller->Invoke("Ping", 0.1f);
    caller->Invoke("Pong", 0.1f);
    caller->Invoke("NoSuchMethod", 0.1f);  // logged and ignored
    caller->CancelInvoke();
    Frames(10);
    EXPECT_TRUE(caller->calls.empty());
    EXPECT_FALSE(caller->IsInvoking());
}

TEST_F(TimeTest, DelayedCallsGoOnWhileInactiveAndVanishWithTheComponent) {
    caller->Invoke("Ping", 0.1f);
    caller->gameObject()->SetActive(false);
    Frames(10);
    EXPECT_EQ(caller->calls.size(), 1u);
    caller->gameObject()->SetActive(true);
    caller->InvokeRepeating("Pong", 0.02f, 0.02f);
    // Only the component goes; its object stays, so the check below finds the object by name and
    // does not touch the caller pointer again.
    world.Destroy(caller);
    Frames(10);  // must not call into the destroyed component
    EXPECT_EQ(world.Find("caller")->GetComponent<Caller>(), nullptr);
}

TEST_F(TimeTest, TimeScaleZeroStopsScaledWorkAndRealWaitsGoOn) {
    int realResumed = 0, scaledResumed = 0;
    // A coroutine lambda reaches its captures through the closure object, so the closure is a
    // named local that outlives the waits. Started from a temporary, it would read dead captures
    // on resuming.
    auto real = [&]() -> Routine {
        co_await WaitRealSeconds{0.1f};
        ++realResumed;
    };
    auto scaled = [&]() -> Routine {
        co_await WaitSeconds{0.1f};
        ++scaledResumed;
    };
    caller->StartCoroutine(real());
    caller->StartCoroutine(scaled());
    caller->Invoke("Ping", 0.05f);
    world.SetTimeScale(0);
    double before = world.time().time;
    // Passes 0.4 s of unscaled time, well beyond the 0.1 s real wait, while scaled time gains
    // exactly zero, so the equality test below needs no tolerance.
    Frames(20);
    EXPECT_EQ(world.time().time, before);
    EXPECT_EQ(realResumed, 1);
    EXPECT_EQ(scaledResumed, 0);
    EXPECT_TRUE(caller->calls.empty());
    world.SetTimeScale(1);
    // 0.2 s of scaled time covers both the 0.1 s wait and the 0.05 s call, showing that a zero
    // scale held them back without dropping them.
    Frames(10);
    EXPECT_EQ(scaledResumed, 1);
    EXPECT_EQ(caller->calls.size(), 1u);
}

TEST_F(TimeTest, RoutinesWaitResumeNestAndEndWithTheirObject) {
    std::vector<std::string> steps;
    auto inner = [&]() -> Routine {
        steps.push_back("inner-start");
        co_await NextFrame{};
        steps.push_back("inner-end");
    };
    bool ready = false;
    auto outer = [&]() -> Routine {
        steps.push_back("start");
        co_await NextFrame{};
        steps.push_back("frame");
        co_await inner();
        steps.push_back("after-inner");
        co_await WaitUntil{[&] { return ready; }};
        steps.push_back("ready");
        co_await WaitSeconds{1.0f};
        steps.push_back("never");
    };
    Frames(1);
    caller->StartCoroutine(outer());
    EXPECT_EQ(steps, (std::vector<std::string>{"start"})) << "runs at once up to its first wait";
    Frames(1);
    EXPECT_EQ(steps, (std::vector<std::string>{"start", "frame", "inner-start"}))
        << "a frame wait takes one frame";
    Frames(1);
    EXPECT_EQ(steps.back(), "after-inner") << "the parent goes on in the frame its child ends";
    Frames(3);
    EXPECT_EQ(steps.back(), "after-inner");
    ready = true;
    Frames(1);
    EXPECT_EQ(steps.back(), "ready");
    caller->gameObject()->SetActive(false);  // ends the routine
    caller->gameObject()->SetActive(true);
    Frames(100);
    EXPECT_EQ(steps.back(), "ready");
    EXPECT_EQ(world.routines().Count(), 0u);
}

TEST_F(TimeTest, RoutineCanStopItself) {
    int after = 0;
    RoutineRunner::Id id = 0;
    auto self = [&]() -> Routine {
        // StartCoroutine runs the body up to its first wait before it returns the id. Without this
        // wait, StopCoroutine would be given the initial 0.
        co_await NextFrame{};
        caller->StopCoroutine(id);
        co_await NextFrame{};
        ++after;
    };
    id = caller->StartCoroutine(self());
    Frames(5);
    EXPECT_EQ(after, 0);
    EXPECT_FALSE(world.routines().IsRunning(id));
}

TEST_F(TimeTest, CallsByNameWithOneArgument) {
    EXPECT_TRUE(caller->CallMethod("Take", MethodArg{7}));
    EXPECT_EQ(caller->lastArg, 7);
    // The float 9.0 arrives at an int parameter as 9, so the argument is converted to what the
    // method takes.
    EXPECT_TRUE(SendMessage(caller->gameObject(), "Take", MethodArg{9.0f}));
    EXPECT_EQ(caller->lastArg, 9);
    EXPECT_FALSE(caller->CallMethod("Missing"));
    // Each argument reaches the method as its own type.
    EXPECT_TRUE(SendMessage(caller->gameObject(), "Flag", MethodArg{true}));
    EXPECT_TRUE(caller->lastFlag);
    // The flag is true from the call before, so false here proves that the int 0 arrived.
    SendMessage(caller->gameObject(), "Flag", MethodArg{0});
    EXPECT_FALSE(caller->lastFlag);
    SendMessage(caller->gameObject(), "Say", MethodArg{std::string("a text longer than fifteen")});
    EXPECT_EQ(caller->lastText, "a text longer than fifteen");
}

TEST_F(TimeTest, SmoothedFrameTimeFollowsFrameTimes) {
    for (int i = 0; i < 200; ++i) world.Step(1 / 30.f);
    EXPECT_NEAR(world.time().smoothDeltaTime, 1 / 30.f, 1e-4);
    EXPECT_EQ(world.time().frameCount, 200u);
}

TEST(RandomTest, IntegerDrawsExcludeTheUpperBoundRealDrawsIncludeBoth) {
    Random r(42);
    std::map<int, int> seen;
    for (int i = 0; i < 10000; ++i) ++seen[r.Range(0, 3)];
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.count(3), 0u);
    // An empty range gives back its bound, although the upper bound is otherwise excluded.
    EXPECT_EQ(r.Range(5, 5), 5);
    // Each starts at the opposite end of the range, so the draws have to pull them apart. About 20
    // of the 200000 draws should fall within 1e-4 of either end.
    float lo = 1, hi = 0;
    for (int i = 0; i < 200000; ++i) {
        float v = r.Range(0.0f, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
    }
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
    Random a(7), b(7);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a.NextUInt(), b.NextUInt()) << "same seed, same draws";
}

TEST(MathTest, SmoothDampRoundingAndFloatText) {
    float v = 0;
    float x = Mathf::SmoothDamp(0, 10, v, 0.3f, 0.02f);
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 10);
    float pos = 0;
    // SmoothDamp keeps its velocity in v between calls, so the value left by the single step above
    // must be cleared.
    v = 0;
    // 10 s in total is 100 times the smoothing time, enough for the remaining distance to vanish.
    for (int i = 0; i < 500; ++i) pos = Mathf::SmoothDamp(pos, 10, v, 0.1f, 0.02f);
    EXPECT_FLOAT_EQ(pos, 10) << "lands on the target, never overshoots";
    // Halves go to the even neighbour: 2.5 gives 2, but 3.5 gives 4.
    EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
    EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
    EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
    EXPECT_EQ(FloatToString(123.0f), "123");
    EXPECT_EQ(FloatToString(123.5f), "123.5");
    EXPECT_EQ(FloatToString(0.1f), "0.1");
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0, 1, 0.3f), 0.3f);
    // A full step would reach 1.2, so the result is held at the target.
    EXPECT_FLOAT_EQ(Mathf::MoveTowards(0.9f, 1, 0.3f), 1.0f);
}

}  // namespace
