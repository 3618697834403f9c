// Time values of the frame loop, the seeded random source and routines (C++20 coroutines).
//
// The loop itself runs in engine::World (platform/scene): input, then as many fixed steps of scaled time as
// have accumulated (never more than maximumDeltaTime of catch-up in one frame), then per-frame callbacks,
// delayed calls, routines, late callbacks, and the destroy queue.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

/// Settings of the frame clock.
struct TimeSettings {
    float fixedDeltaTime = 0.02f;          ///< seconds of scaled time per fixed step
    float maximumDeltaTime = 1.0f / 3.0f;  ///< seconds; a longer frame loses the rest
    float smoothing = 0.1f;                ///< weight of the newest frame in the smoothed frame time
};

/// The clock values a frame sees. Read through World::time.
struct Time {
    float deltaTime = 0;  ///< seconds of scaled time of this frame (the fixed step inside fixed steps)
    float unscaledDeltaTime = 0;   ///< seconds of real time of this frame
    float fixedDeltaTime = 0.02f;  ///< seconds per fixed step
    float smoothDeltaTime = 0;     ///< exponential average of frame times, seconds
    double time = 0;               ///< scaled seconds since the world started (fixed time inside fixed steps)
    double unscaledTime = 0;       ///< real seconds since the world started
    double fixedTime = 0;          ///< scaled seconds at the last fixed step
    float timeScale = 1;           ///< 0 stops fixed steps, scaled delayed calls and scaled waits
    uint64_t frameCount = 0;       ///< frames begun (the current frame's number inside a frame)
    int targetFrameRate = 60;      ///< frames per second the backend aims for (-1: as fast as it can)
    bool inFixedStep = false;      ///< true while fixed-step callbacks run
};

/// Splits frame times into fixed steps of scaled time.
class FrameClock {
public:
    explicit FrameClock(TimeSettings settings = {});
    /// Starts a frame of `realSeconds`; returns how many fixed steps it holds.
    int BeginFrame(float realSeconds);
    /// Enters and leaves one fixed step (updates deltaTime/time for the callbacks inside it).
    void BeginFixedStep();
    void EndFixedStep();
    void EndFrame();
    Time& values() { return time_; }
    const Time& values() const { return time_; }
    const TimeSettings& settings() const { return settings_; }

private:
    TimeSettings settings_;
    Time time_;
    double accumulator_ = 0;
    float frameDelta_ = 0;
    double frameTime_ = 0;
};

/// The one seeded random source (xoshiro128**). Integer draws exclude the upper bound; real draws include
/// both.
class Random {
public:
    explicit Random(uint64_t seed = 1) { InitState(seed); }
    void InitState(uint64_t seed);
    /// Whole number in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    /// Real number in [minInclusive, maxInclusive].
    float Range(float minInclusive, float maxInclusive);
    /// Real number in [0, 1].
    float Value() { return Range(0.0f, 1.0f); }
    uint32_t NextUInt();

private:
    uint32_t s_[4];
};

// ---------------------------------------------------------------------------------------------------------
// Routines. A routine is a coroutine returning Routine; inside it `co_await` one of the waits below, or
// another Routine (which then runs to its end first). Components start them with StartCoroutine.

struct WaitSeconds {
    float seconds;  ///< scaled seconds
};
struct WaitRealSeconds {
    float seconds;  ///< real seconds, also while the time scale is 0
};
struct NextFrame {};
struct WaitFixedStep {};
/// Resumes once the condition holds (checked once per frame).
struct WaitUntil {
    std::function<bool()> condition;
};
/// Resumes once a request reports IsDone() (an HTTP request, a picture download...).
template <class R>
WaitUntil WaitRequest(const R& request) {
    return WaitUntil{[&request] { return request.IsDone(); }};
}

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    enum class WaitKind : uint8_t { None, Seconds, RealSeconds, Frame, FixedStep, Until, Child };
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;  ///< scaled or real seconds, by wait kind
        uint64_t frame = 0;   ///< frame of the suspension, for NextFrame
        std::function<bool()> condition;
        Handle child;          ///< a nested routine awaited by this one
        Time* time = nullptr;  ///< the world's clock, set when the routine is started

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitRealSeconds w);
        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitFixedStep);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(Routine&& child);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    /// Hands the coroutine over to its runner.
    Handle Release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

private:
    explicit Routine(Handle h) : h_(h) {}
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

/// Runs routines for one owner set: each frame every routine whose wait is over resumes.
/// Used by engine::World; a routine's frames are destroyed when it ends or is stopped.
class RoutineRunner {
public:
    using Id = uint32_t;
    ~RoutineRunner();
    /// Starts a routine: it runs at once up to its first wait. Returns 0 when it ended right away.
    Id Start(Routine routine, const void* owner, Time* time);
    void Stop(Id id);
    void StopOwner(const void* owner);
    void StopAll();
    bool IsRunning(Id id) const;
    /// Resumes every routine whose wait is over. `fixed` resumes only WaitFixedStep waits.
    /// `ownerLive(owner)` tells whether an owner's routines may go on; those of a dead owner are dropped.
    void Tick(bool fixed, const std::function<bool(const void*)>& ownerLive);
    size_t Count() const;

private:
    struct Record {
        Id id = 0;
        const void* owner = nullptr;
        bool stopped = false;                // stopped while running: destroyed once control is back here
        std::vector<Routine::Handle> stack;  // innermost last
    };
    bool Ready(const Routine::promise_type& p, bool fixed) const;
    /// Resumes the innermost routine (and its parents as children finish); false when the whole stack ended.
    bool Advance(Record& r, Time* time);
    static void Destroy(Record& r);
    void StopWhere(const std::function<bool(const Record&)>& match);

    std::vector<Record> records_;
    Id nextId_ = 1;
    bool ticking_ = false;
    std::vector<Record> started_;  // routines started during a tick join after it
};

}  // namespace engine
