// Curves, clips, controller data and the clock helpers shared by the clip player and the animator.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "platform/anim/anim.h"
#include "platform/anim/detail/pose.h"
#include "platform/log/log.h"

namespace engine {

// ------------------------------------------------------------------------------------------------- Curves

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys, Interpolation interpolation)
    : keys_(std::move(keys)), interpolation_(interpolation) {
#ifndef NDEBUG
    for (size_t i = 1; i < keys_.size(); ++i)
        assert(keys_[i].time > keys_[i - 1].time && "key times must increase");
#endif
}

// Overwrites both tangents of each key with the slope between its two neighbours. With keys (0,
// 0), (1, 3) and (2, 4) the middle key gets (4 - 0) / (2 - 0) = 2.
void AnimationCurve::SetAutoTangents() {
    size_t n = keys_.size();
    for (size_t i = 0; i < n; ++i) {
        float slope = 0;
        // The first and last key have a neighbour on one side only and keep slope 0, so the curve
        // starts and ends flat.
        if (i > 0 && i + 1 < n)
            slope = (keys_[i + 1].value - keys_[i - 1].value) / (keys_[i + 1].time - keys_[i - 1].time);
        keys_[i].inTangent = keys_[i].outTangent = slope;
    }
}

float AnimationCurve::Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    // The first key after `time`: the segment ends there. Short curves (the usual) are scanned.
    auto it = keys_.begin() + 1;
    if (keys_.size() <= 8) {
        while (it->time <= time) ++it;
    } else {
        it = std::upper_bound(keys_.begin(), keys_.end(), time,
                              [](float t, const Keyframe& k) { return t < k.time; });
    }
    const Keyframe& b = *it;
    const Keyframe& a = *(it - 1);
    switch (interpolation_) {
        case Interpolation::Step:
            return a.value;
        case Interpolation::Linear: {
            float s = (time - a.time) / (b.time - a.time);
            return a.value + (b.value - a.value) * s;
        }
        case Interpolation::Hermite: {
            float dt = b.time - a.time;
            float s = (time - a.time) / dt;
            float s2 = s * s, s3 = s2 * s;
            float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
            return h00 * a.value + h10 * a.outTangent * dt + h01 * b.value + h11 * b.inTangent * dt;
        }
    }
    return a.value;
}

// -------------------------------------------------------------------------------------------------- Clips

float AnimationClip::length() const {
    return length_ >= 0 ? length_ : endTime_;
}

void AnimationClip::AddCurve(std::string path, std::string property, AnimationCurve curve) {
    // Must come before the move below, which empties `curve`. endTime_ is what length() reports
    // while length_ is negative.
    endTime_ = std::max(endTime_, curve.EndTime());
    curves_.push_back({std::move(path), std::move(property), std::move(curve)});
}

void AnimationClip::AddEvent(float time, std::string method, MethodArg arg) {
    // Finds the place behind events of the same time, so the list stays sorted and equal times
    // keep the order in which they were added.
    auto at = std::upper_bound(events_.begin(), events_.end(), time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    // The insertion can shift or reallocate the stored events, so pointers to them taken earlier
    // may no longer be valid.
    events_.insert(at, AnimationEvent{time, std::move(method), std::move(arg)});
    endTime_ = std::max(endTime_, time);
}

// ------------------------------------------------------------------------------------------ Controllers

int AnimatorController::FindState(std::string_view stateName) const {
    // The index found here is what transitions, conditions and entryState store, so reordering
    // states after they are resolved would redirect them.
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == parameterName) return static_cast<int>(i);
    return -1;
}

namespace {
bool Finite(float v) {
    return std::isfinite(v);
}

std::string CheckTransition(const AnimatorController& c, const AnimatorTransition& t,
                            const std::string& where) {
    int states = static_cast<int>(c.states.size());
    int params = static_cast<int>(c.parameters.size());
    if (t.destination < 0 || t.destination >= states) return where + ": no destination state";
    if (t.conditions.empty() && !t.hasExitTime) return where + ": needs a condition or an exit time";
    if (!Finite(t.exitTime) || t.exitTime < 0) return where + ": exit time must be 0 or more";
    if (!Finite(t.duration) || t.duration < 0) return where + ": duration must be 0 or more";
    if (!Finite(t.offset) || t.offset < 0) return where + ": offset must be 0 or more";
    for (const AnimatorCondition& k : t.conditions) {
        if (k.parameter < 0 || k.parameter >= params) return where + ": condition on no parameter";
        AnimatorParameterType type = c.parameters[static_cast<size_t>(k.parameter)].type;
        bool numeric = type == AnimatorParameterType::Float || type == AnimatorParameterType::Int;
        bool isTest = k.mode == ConditionMode::If || k.mode == ConditionMode::IfNot;
        if (numeric == isTest || (type == AnimatorParameterType::Trigger && k.mode != ConditionMode::If))
            return where + ": condition does not fit the type of '" +
                   c.parameters[static_cast<size_t>(k.parameter)].name + "'";
        if (!Finite(k.threshold)) return where + ": threshold is not a number";
    }
    return {};
}
}  // namespace

std::string AnimatorController::Validate() const {
    if (states.empty()) return "controller '" + name + "' has no states";
    if (entryState < 0 || entryState >= static_cast<int>(states.size()))
        return "controller '" + name + "': entry state out of range";
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name.empty()) return "controller '" + name + "': a parameter has no name";
        for (size_t j = 0; j < i; ++j)
            if (parameters[j].name == parameters[i].name)
                return "controller '" + name + "': parameter '" + parameters[i].name + "' appears twice";
        if (!Finite(parameters[i].defaultValue))
            return "controller '" + name + "': parameter '" + parameters[i].name +
                   "' default is not a number";
    }
    for (size_t i = 0; i < states.size(); ++i) {
        const AnimatorStateDef& s = states[i];
        std::string where = "controller '" + name + "' state '" + s.name + "'";
        if (s.name.empty()) return "controller '" + name + "': a state has no name";
        for (size_t j = 0; j < i; ++j)
            if (states[j].name == s.name) return where + " appears twice";
        if (!Finite(s.speed)) return where + ": speed is not a number";
        if (s.speedParameter >= static_cast<int>(parameters.size()) ||
            (s.speedParameter >= 0 &&
             parameters[static_cast<size_t>(s.speedParameter)].type != AnimatorParameterType::Float))
            return where + ": speed parameter must be a float parameter";
        for (size_t e = 1; e < s.events.size(); ++e)
            if (s.events[e].time < s.events[e - 1].time) return where + ": events are not in time order";
        for (size_t t = 0; t < s.transitions.size(); ++t) {
            std::string err =
                CheckTransition(*this, s.transitions[t], where + " transition " + std::to_string(t));
            if (!err.empty()) return err;
        }
    }
    for (size_t t = 0; t < anyStateTransitions.size(); ++t) {
        std::string err =
            CheckTransition(*this, anyStateTransitions[t],
                            "controller '" + name + "' any-state transition " + std::to_string(t));
        if (!err.empty()) return err;
    }
    return {};
}

// ------------------------------------------------------------------------------------------ Clock helpers

namespace detail {

// Maps unwrapped playback time to a time inside the clip. A clip without length has just one
// moment, 0, and returning early also keeps fmod from a zero divisor.
float WrapClipTime(double time, double length, bool loop) {
    if (length <= 0) return 0;
    if (loop) {
        double t = std::fmod(time, length);
        // fmod keeps the sign of its first argument, as happens when playing backwards: time -0.5
        // in a clip of 2 seconds gives -0.5, which becomes 1.5.
        if (t < 0) t += length;
        return static_cast<float>(t);
    }
    return static_cast<float>(std::clamp(time, 0.0, length));
}

void CollectEvents(const std::vector<AnimationEvent>& events, double length, bool loop, double t0, double t1,
                   bool includeStart, const std::shared_ptr<const void>& owner,
                   std::vector<PendingAnimEvent>& out) {
    if (events.empty()) return;
    if (t0 == t1) {
        // A fresh start that does not move (a clip of length 0 played once): events at that very time.
        if (!includeStart) return;
        double at = loop && length > 0 ? WrapClipTime(t0, length, true) : t0;
        for (const AnimationEvent& e : events)
            if (e.time == at) out.push_back({owner, &e});
        return;
    }
    auto inRange = [&](double et) {
        if (t1 > t0) return (et > t0 || (includeStart && et == t0)) && et <= t1;
        return (et < t0 || (includeStart && et == t0)) && et >= t1;
    };
    if (!loop || length <= 0) {
        if (t1 > t0) {
            for (const AnimationEvent& e : events)
                if (inRange(e.time)) out.push_back({owner, &e});
        } else {
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (inRange(it->time)) out.push_back({owner, &*it});
        }
        return;
    }
    constexpr double kMaxLoops = 64;
    double k0 = std::floor(t0 / length), k1 = std::floor(t1 / length);
    if (t1 > t0) {
        k0 = std::max(k0, k1 - kMaxLoops);
        for (double k = k0; k <= k1; ++k)
            for (const AnimationEvent& e : events)
                if (inRange(k * length + e.time)) out.push_back({owner, &e});
    } else {
        k1 = std::max(k1, k0 - kMaxLoops);
        for (double k = k0; k >= k1; --k)
            for (auto it = events.rbegin(); it != events.rend(); ++it)
                if (inRange(k * length + it->time)) out.push_back({owner, &*it});
    }
}

void FirePending(Component& self, std::vector<PendingAnimEvent>& pending,
                 std::vector<const AnimationEvent*>& warned) {
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!self.isActiveAndEnabled()) break;
        const AnimationEvent* e = pending[i].event;
        if (!self.gameObject()->SendMessage(e->method, e->arg, SendMessageOptions::DontRequireReceiver)) {
            if (std::find(warned.begin(), warned.end(), e) == warned.end()) {
                warned.push_back(e);
                LogWarning("animation: no component of '", self.gameObject()->name,
                           "' has the event method '", e->method, "'");
            }
        }
    }
    pending.clear();
}

int TransformChannel(std::string_view p) {
    static constexpr std::string_view kNames[9] = {
        "localPosition.x",    "localPosition.y",    "localPosition.z",     //
        "localEulerAngles.x", "localEulerAngles.y", "localEulerAngles.z",  //
        "localScale.x",       "localScale.y",       "localScale.z",
    };
    for (int i = 0; i < 9; ++i)
        if (kNames[i] == p) return i;
    return -1;
}

}  // namespace detail
}  // namespace engine
