#include "platform/time/time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace engine {

// ------------------------------------------------------------------------------------------ FrameClock

FrameClock::FrameClock(TimeSettings settings) : settings_(settings) {
    time_.fixedDeltaTime = settings_.fixedDeltaTime;
}

int FrameClock::BeginFrame(float realSeconds) {
    if (!(realSeconds >= 0)) realSeconds = 0;  // also NaN
    time_.unscaledDeltaTime = realSeconds;
    time_.unscaledTime += realSeconds;
    float scaled = std::min(realSeconds, settings_.maximumDeltaTime) * std::max(0.0f, time_.timeScale);
    frameDelta_ = scaled;
    time_.smoothDeltaTime =
        time_.frameCount++ == 0
            ? realSeconds
            : time_.smoothDeltaTime + (realSeconds - time_.smoothDeltaTime) * settings_.smoothing;
    time_.fixedDeltaTime = settings_.fixedDeltaTime;
    accumulator_ += scaled;
    int steps = 0;
    // A tiny tolerance keeps 0.02 s frames from losing a step to rounding.
    double step = time_.fixedDeltaTime;
    double acc = accumulator_;
    while (acc + 1e-9 >= step && step > 0) {
        acc -= step;
        ++steps;
    }
    frameTime_ = time_.time + scaled;
    // Frames without a fixed step see this frame's values too.
    time_.deltaTime = scaled;
    time_.time = frameTime_;
    return steps;
}

void FrameClock::BeginFixedStep() {
    accumulator_ -= time_.fixedDeltaTime;
    // A step granted by the tolerance in BeginFrame can leave a tiny negative rest.
    if (accumulator_ < 0) accumulator_ = 0;
    time_.fixedTime += time_.fixedDeltaTime;
    time_.time = time_.fixedTime;
    time_.deltaTime = time_.fixedDeltaTime;
    time_.inFixedStep = true;
}

void FrameClock::EndFixedStep() {
    time_.inFixedStep = false;
    time_.deltaTime = frameDelta_;
    time_.time = frameTime_;
}

void FrameClock::EndFrame() {
    // Fixed time may run a little ahead of frame time within a frame; the frame's time is the scaled sum.
    time_.deltaTime = frameDelta_;
    time_.time = frameTime_;
}

// ------------------------------------------------------------------------------------------ Random

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
inline uint32_t Rotl(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}
}  // namespace

void Random::InitState(uint64_t seed) {
    uint64_t x = seed;
    uint64_t a = SplitMix(x), b = SplitMix(x);
    s_[0] = static_cast<uint32_t>(a);
    s_[1] = static_cast<uint32_t>(a >> 32);
    s_[2] = static_cast<uint32_t>(b);
    s_[3] = static_cast<uint32_t>(b >> 32);
    // An all-zero state would only ever produce zeros, since the update is made of XORs, shifts
    // and rotations.
    if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Random::NextUInt() {
    uint32_t result = Rotl(s_[1] * 5, 7) * 9;
    uint32_t t = s_[1] << 9;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 11);
    return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened to 64 bits because the distance between two ints can exceed the int range.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - minInclusive);
    // Rejection sampling keeps every value equally likely.
    uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % span);
    uint64_t r;
    // For a span of 10, 2^32 % 10 is 6, so the limit is 4294967290 and the top six draws are
    // repeated.
    do {
        r = NextUInt();
    } while (r >= limit);
    return static_cast<int>(static_cast<int64_t>(minInclusive) + static_cast<int64_t>(r % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    // 2^24 + 1 equally spaced values, both ends included.
    constexpr uint32_t kSteps = 1u << 24;
    uint32_t r;
    // Just over half of the 25-bit values pass, so expect about two draws per call.
    do {
        r = NextUInt() >> 7;  // 25 bits
    } while (r > kSteps);
    float t = static_cast<float>(r) / static_cast<float>(kSteps);
    float v = minInclusive + (maxInclusive - minInclusive) * t;
    // Rounding in the line above could miss the upper bound, so the last step returns it exactly.
    if (r == kSteps) v = maxInclusive;
    return v;
}

// ------------------------------------------------------------------------------------------ Routine

void Routine::promise_type::unhandled_exception() {
    std::fputs("routine: unhandled exception\n", stderr);
    std::terminate();
}

std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    wait = WaitKind::Seconds;
    // At time 10, a wait of 0.5 resumes at 10.5. Without a clock Ready never reports this wait as
    // over.
    resumeAt = (time ? time->time : 0) + w.seconds;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitRealSeconds w) {
    wait = WaitKind::RealSeconds;
    resumeAt = (time ? time->unscaledTime : 0) + w.seconds;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    wait = WaitKind::Frame;
    // Ready asks for a greater count, so a wait begun in frame 7 ends in frame 8 at the earliest.
    frame = time ? time->frameCount : 0;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitFixedStep) {
    wait = WaitKind::FixedStep;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    wait = WaitKind::Until;
    condition = std::move(w.condition);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine&& c) {
    wait = WaitKind::Child;
    // Release takes the handle from the awaited object, whose destructor would otherwise destroy
    // the child. Advance moves it onto the stack.
    child = c.Release();
    return {};
}

// ------------------------------------------------------------------------------------------ RoutineRunner

RoutineRunner::~RoutineRunner() {
    for (auto& r : records_) Destroy(r);
    for (auto& r : started_) Destroy(r);
}

void RoutineRunner::Destroy(Record& r) {
    // Innermost first, since a child may hold references into its parent's frame.
    for (auto it = r.stack.rbegin(); it != r.stack.rend(); ++it) it->destroy();
    r.stack.clear();
}

RoutineRunner::Id RoutineRunner::Start(Routine routine, const void* owner, Time* time) {
    Routine::Handle h = routine.Release();
    if (!h) return 0;
    h.promise().time = time;
    Record rec;
    rec.id = nextId_++;
    // Skips 0 on wraparound, because Start returns 0 for a routine that is not running.
    if (nextId_ == 0) nextId_ = 1;
    rec.owner = owner;
    rec.stack.push_back(h);
    if (!Advance(rec, time)) {
        Destroy(rec);
        return 0;
    }
    // Read before the record is moved away. During a tick the record goes to started_, as growing
    // records_ could invalidate the reference Tick holds.
    Id id = rec.id;
    (ticking_ ? started_ : records_).push_back(std::move(rec));
    return id;
}

bool RoutineRunner::Advance(Record& r, Time* time) {
    for (;;) {
        // Catches a stop made during the resume below before a parent or child runs on; the caller
        // then destroys the stack.
        if (r.stopped) return false;
        Routine::Handle h = r.stack.back();
        auto& p = h.promise();
        p.wait = Routine::WaitKind::None;
        h.resume();
        if (h.done()) {
            h.destroy();
            r.stack.pop_back();
            if (r.stack.empty()) return false;
            // The parent goes on at once from where it awaited the child.
            r.stack.back().promise().child = {};
            continue;
        }
        if (p.wait == Routine::WaitKind::Child) {
            if (!p.child) continue;  // an empty routine: go on
            // The child was created without a clock and needs one before its first await.
            p.child.promise().time = time;
            r.stack.push_back(p.child);
            continue;  // run the child up to its first wait
        }
        return true;
    }
}

bool RoutineRunner::Ready(const Routine::promise_type& p, bool fixed) const {
    using K = Routine::WaitKind;
    if (fixed) return p.wait == K::FixedStep;
    switch (p.wait) {
        case K::None:
            return true;
        case K::Seconds:
            return p.time && p.time->time + 1e-9 >= p.resumeAt;
        case K::RealSeconds:
            return p.time && p.time->unscaledTime + 1e-9 >= p.resumeAt;
        case K::Frame:
            return p.time && p.time->frameCount > p.frame;
        case K::FixedStep:
            return false;
        case K::Until:
            return !p.condition || p.condition();
        case K::Child:
            return false;
    }
    return false;
}

void RoutineRunner::Tick(bool fixed, const std::function<bool(const void*)>& ownerLive) {
    ticking_ = true;
    for (size_t i = 0; i < records_.size(); ++i) {
        Record& r = records_[i];
        if (r.stack.empty()) continue;
        if (r.stopped || (ownerLive && !ownerLive(r.owner))) {
            Destroy(r);
            continue;
        }
        auto& p = r.stack.back().promise();
        if (!Ready(p, fixed)) continue;
        // Copied first because Advance may destroy the coroutine frame that holds p.
        Time* time = p.time;
        if (!Advance(r, time)) Destroy(r);
    }
    ticking_ = false;
    // Frees routines that were marked during the loop, whether before or after their own turn.
    for (auto& r : records_)
        if (r.stopped) Destroy(r);
    std::erase_if(records_, [](const Record& r) { return r.stack.empty(); });
    // These already ran to their first wait in Start, so they are next looked at in the following
    // Tick.
    for (auto& r : started_) {
        if (r.stopped) Destroy(r);
        if (!r.stack.empty()) records_.push_back(std::move(r));
    }
    started_.clear();
}

void RoutineRunner::Stop(Id id) {
    StopWhere([id](const Record& r) { return r.id == id; });
}

void RoutineRunner::StopOwner(const void* owner) {
    StopWhere([owner](const Record& r) { return r.owner == owner; });
}

void RoutineRunner::StopAll() {
    StopWhere([](const Record&) { return true; });
}

void RoutineRunner::StopWhere(const std::function<bool(const Record&)>& match) {
    for (auto* list : {&records_, &started_})
        for (auto& r : *list) {
            if (r.stack.empty() || !match(r)) continue;
            // A routine may stop itself (or its owner's others) while it runs: only mark it then.
            if (ticking_)
                r.stopped = true;
            else
                Destroy(r);
        }
    if (!ticking_) std::erase_if(records_, [](const Record& r) { return r.stack.empty(); });
}

bool RoutineRunner::IsRunning(Id id) const {
    for (auto* list : {&records_, &started_})
        for (auto& r : *list)
            if (r.id == id && !r.stack.empty() && !r.stopped) return true;
    return false;
}

size_t RoutineRunner::Count() const {
    size_t n = 0;
    for (auto& r : records_) n += !r.stack.empty() && !r.stopped;
    for (auto& r : started_) n += !r.stack.empty() && !r.stopped;
    return n;
}

}  // namespace engine
