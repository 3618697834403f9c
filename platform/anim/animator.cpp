// The animator: one layer of states with clips, parameters and transitions.
//
// Each frame: while no transition runs, the first transition that may be taken is taken (any-state
// transitions first, then the current state's, in their order); then the current state (and during a
// transition the destination too) advances, the pose is written (blended by the transition's progress) and
// the events passed are fired.
#include <algorithm>
#include <cmath>

#include "platform/anim/anim.h"
#include "platform/anim/detail/pose.h"
#include "platform/log/log.h"

namespace engine {

namespace {
// The name getters return references, so they need a string that outlives the call.
const std::string kEmpty;
}

// The copy shares the controller but has its own parameters and clocks, and it resumes in the same
// state, even in the middle of a transition. Bindings belong to the source's objects, so they are
// cleared and made again for the copy.
Animator::Animator(const Animator& o)
    : Behaviour<Animator>(o),
      detail::AnimTicker(o),
      updateMode(o.updateMode),
      speed(o.speed),
      keepStateOnDisable(o.keepStateOnDisable),
      controller_(o.controller_),
      params_(o.params_),
      playbacks_(o.playbacks_),
      current_(o.current_),
      next_(o.next_),
      transitionTime_(o.transitionTime_),
      transitionLength_(o.transitionLength_) {
    for (detail::ClipPlayback& p : playbacks_) {
        p.bindings.clear();
        p.needsBind = true;
    }
    ReserveBindings();
}

void Animator::ReserveBindings() {
    // Room for every state's slots, so that the first play of a state binds without allocating; and for the
    // events of two states in one frame (a transition), so that the first events allocate nothing either.
    if (!controller_) return;
    // Takes the largest event count of a single state and doubles it, since at most current_ and
    // next_ advance in one frame. States with 3, 5 and 1 events reserve 10.
    size_t events = 0;
    for (size_t i = 0; i < controller_->states.size(); ++i) {
        const AnimatorStateDef& def = controller_->states[i];
        if (def.clip && i < playbacks_.size()) playbacks_[i].bindings.reserve(def.clip->curves().size());
        events = std::max(events, def.events.size() + (def.clip ? def.clip->events().size() : 0));
    }
    pending_.reserve(2 * events);
}

Animator::~Animator() = default;

// Validates before touching anything, so a rejected controller leaves the old one running. Null is
// accepted and leaves the animator without a state. The playbacks must be sized before
// ResetToEntry, because Enter indexes them.
bool Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    if (controller) {
        std::string error = controller->Validate();
        if (!error.empty()) {
            LogError("animator: ", error);
            return false;
        }
    }
    controller_ = std::move(controller);
    binder_->Clear();
    playbacks_.assign(controller_ ? controller_->states.size() : 0, detail::ClipPlayback{});
    ReserveBindings();
    warned_.clear();
    ResetToEntry();
    return true;
}

// Puts the parameters back to their defaults, which also drops pending triggers, and enters the
// entry state from its start. Without a controller current_ stays -1, which is what makes AnimTick
// do nothing.
void Animator::ResetToEntry() {
    next_ = -1;
    current_ = -1;
    if (!controller_) {
        params_.clear();
        return;
    }
    params_.resize(controller_->parameters.size());
    for (size_t i = 0; i < params_.size(); ++i) params_[i] = controller_->parameters[i].defaultValue;
    Enter(controller_->entryState, 0);
}

// ------------------------------------------------------------------------------------------- Parameters

void Animator::Warn(std::string_view name, const char* what) const {
    // One warning per name until the controller is replaced, so that a call made every frame
    // doesn't flood the log. The list is keyed by name alone: a second kind of problem with the
    // same name stays silent.
    if (std::find(warned_.begin(), warned_.end(), name) != warned_.end()) return;
    warned_.emplace_back(name);
    LogWarning("animator on '", gameObject() ? gameObject()->name : "?", "': ", what, " '", name, "'");
}

// Gives the index of a parameter of exactly this type, or -1 after a warning. The index fits
// params_ as well, since ResetToEntry sizes it to the controller's parameter list.
int Animator::Param(std::string_view name, AnimatorParameterType type) const {
    if (!controller_) {
        Warn(name, "no controller for the parameter");
        return -1;
    }
    int i = controller_->FindParameter(name);
    if (i < 0) {
        Warn(name, "no parameter");
        return -1;
    }
    if (controller_->parameters[static_cast<size_t>(i)].type != type) {
        Warn(name, "wrong type of parameter");
        return -1;
    }
    return i;
}

// The trigger stays set until a transition that tests it is taken, or ResetTrigger clears it; it
// doesn't expire at the end of the frame.
bool Animator::SetTrigger(std::string_view name) {
    int i = Param(name, AnimatorParameterType::Trigger);
    if (i >= 0) params_[static_cast<size_t>(i)] = 1;
    return i >= 0;
}

bool Animator::ResetTrigger(std::string_view name) {
    int i = Param(name, AnimatorParameterType::Trigger);
    if (i >= 0) params_[static_cast<size_t>(i)] = 0;
    return i >= 0;
}

bool Animator::SetBool(std::string_view name, bool value) {
    int i = Param(name, AnimatorParameterType::Bool);
    if (i >= 0) params_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
    return i >= 0;
}

bool Animator::GetBool(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Bool);
    return i >= 0 && params_[static_cast<size_t>(i)] != 0;
}

bool Animator::SetFloat(std::string_view name, float value) {
    int i = Param(name, AnimatorParameterType::Float);
    // A NaN or infinite value is dropped and the old one kept. The result still is true, as it
    // only tells whether the parameter was found.
    if (i >= 0 && std::isfinite(value)) params_[static_cast<size_t>(i)] = value;
    return i >= 0;
}

float Animator::GetFloat(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Float);
    return i >= 0 ? params_[static_cast<size_t>(i)] : 0.0f;
}

bool Animator::SetInteger(std::string_view name, int value) {
    int i = Param(name, AnimatorParameterType::Int);
    // Parameters of every type share one float array, so whole numbers are exact only up to
    // 16,777,216 in size.
    if (i >= 0) params_[static_cast<size_t>(i)] = static_cast<float>(value);
    return i >= 0;
}

int Animator::GetInteger(std::string_view name) const {
    int i = Param(name, AnimatorParameterType::Int);
    return i >= 0 ? static_cast<int>(params_[static_cast<size_t>(i)]) : 0;
}

// Asks the controller directly rather than through Param, so a missing name gives no warning.
bool Animator::HasParameter(std::string_view name) const {
    return controller_ && controller_->FindParameter(name) >= 0;
}

// ------------------------------------------------------------------------------------------------ States

const std::string& Animator::GetCurrentStateName(int layer) const {
    if (layer != 0 || !controller_ || current_ < 0) return kEmpty;
    return controller_->states[static_cast<size_t>(current_)].name;
}

bool Animator::IsName(std::string_view stateName, int layer) const {
    return layer == 0 && controller_ && current_ >= 0 && GetCurrentStateName(layer) == stateName;
}

const std::string& Animator::GetNextStateName() const {
    if (!controller_ || next_ < 0) return kEmpty;
    return controller_->states[static_cast<size_t>(next_)].name;
}

// Callers must make sure that there is a controller and that the index is valid.
float Animator::StateLength(int state) const {
    const auto& clip = controller_->states[static_cast<size_t>(state)].clip;
    return clip ? clip->length() : 0.0f;
}

// The clock isn't wrapped, so a loop counts its passes: 5 s into a 2 s clip gives 2.5. A state
// without a clip has no length and reports plain seconds.
float Animator::StateNormalizedTime(int state) const {
    float len = StateLength(state);
    float t = static_cast<float>(playbacks_[static_cast<size_t>(state)].time);
    return len > 0 ? t / len : t;
}

float Animator::GetCurrentStateTime() const {
    return controller_ && current_ >= 0 ? static_cast<float>(playbacks_[static_cast<size_t>(current_)].time)
                                        : 0;
}

float Animator::GetCurrentStateNormalizedTime() const {
    return controller_ && current_ >= 0 ? StateNormalizedTime(current_) : 0.0f;
}

float Animator::GetCurrentStateLength() const {
    return controller_ && current_ >= 0 ? StateLength(current_) : 0.0f;
}

// Makes the state current at once, drops a running transition and sets the clock. On a 2 s clip a
// normalizedTime of 0.25 starts at 0.5 s; without a length the value is taken as seconds.
void Animator::Enter(int state, float normalizedTime) {
    current_ = state;
    next_ = -1;
    float len = StateLength(state);
    detail::ClipPlayback& p = playbacks_[static_cast<size_t>(state)];
    float nt = std::isfinite(normalizedTime) ? normalizedTime : 0.0f;
    p.time = len > 0 ? nt * len : nt;
    p.fireFromStart = true;
    p.needsBind = true;
}

void Animator::BeginTransition(int destination, float seconds, float normalizedOffset) {
    // Each state has a single playback, so a state can't be blended with itself. A transition to
    // the current state restarts it at the offset instead, and a duration that isn't above 0
    // switches at once.
    if (!(seconds > 0) || destination == current_) {
        Enter(destination, normalizedOffset);
        return;
    }
    // Enter is used here to set up the destination's clock, but it also makes it current, so the
    // source is saved first and put back.
    int from = current_;
    Enter(destination, normalizedOffset);
    current_ = from;
    next_ = destination;
    transitionTime_ = 0;
    transitionLength_ = seconds;
}

// Unlike Animation::Play, this restarts a state that is already current, and it cuts off a running
// transition.
bool Animator::Play(std::string_view stateName, float normalizedTime) {
    int s = controller_ ? controller_->FindState(stateName) : -1;
    if (s < 0) {
        Warn(stateName, "no state to play");
        return false;
    }
    Enter(s, normalizedTime);
    return true;
}

bool Animator::CrossFade(std::string_view stateName, float seconds, float normalizedOffset) {
    int s = controller_ ? controller_->FindState(stateName) : -1;
    if (s < 0) {
        Warn(stateName, "no state to cross-fade to");
        return false;
    }
    // The old destination becomes the source at full weight, since only two states can be blended
    // at a time.
    if (next_ >= 0) current_ = next_;  // a running transition is cut short
    next_ = -1;
    BeginTransition(s, seconds, normalizedOffset);
    return true;
}

void Animator::Rebind() {
    binder_->Clear();
    for (detail::ClipPlayback& p : playbacks_) p.needsBind = true;
}

void Animator::PrepareBindings() {
    if (!controller_ || !gameObject()) return;
    for (size_t i = 0; i < playbacks_.size() && i < controller_->states.size(); ++i)
        if (const auto& clip = controller_->states[i].clip)
            binder_->BindIfNeeded(*gameObject(), *clip, playbacks_[i]);
}

// ---------------------------------------------------------------------------------------- Transitions

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
    if (t.hasExitTime && StateNormalizedTime(current_) < t.exitTime) return false;
    for (const AnimatorCondition& c : t.conditions) {
        float v = params_[static_cast<size_t>(c.parameter)];
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v != 0;
                break;
            case ConditionMode::IfNot:
                ok = v == 0;
                break;
            case ConditionMode::Greater:
                ok = v > c.threshold;
                break;
            case ConditionMode::Less:
                ok = v < c.threshold;
                break;
            case ConditionMode::Equals:
                ok = v == c.threshold;
                break;
            case ConditionMode::NotEquals:
                ok = v != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// The order in the lists is the priority, as the first match wins. Any-state transitions are
// tested against the current state's time as well. The pointer leads into the controller's own
// data.
const AnimatorTransition* Animator::FindTransition() const {
    for (const AnimatorTransition& t : controller_->anyStateTransitions) {
        // Without this a condition that stays true would enter the same state anew on each tick.
        if (t.destination == current_ && !t.canTransitionToSelf) continue;
        if (ConditionsHold(t)) return &t;
    }
    for (const AnimatorTransition& t : controller_->states[static_cast<size_t>(current_)].transitions)
        if (ConditionsHold(t)) return &t;
    return nullptr;
}

// ------------------------------------------------------------------------------------------------ Frame

float Animator::StateDelta(int state, const Time& time) const {
    // One request for unscaled time is enough, from the animator, the controller or the state, so
    // the two sides of a transition can run on different deltas.
    bool unscaled = updateMode == AnimationUpdateMode::UnscaledTime || controller_->unscaledTime ||
                    controller_->states[static_cast<size_t>(state)].unscaledTime;
    return unscaled ? time.unscaledDeltaTime : time.deltaTime;
}

void Animator::Advance(int state, float dt) {
    const AnimatorStateDef& def = controller_->states[static_cast<size_t>(state)];
    detail::ClipPlayback& p = playbacks_[static_cast<size_t>(state)];
    float rate = def.speed * speed;
    if (def.speedParameter >= 0) rate *= params_[static_cast<size_t>(def.speedParameter)];
    double step = static_cast<double>(dt) * rate;
    if (step == 0 || !std::isfinite(step)) return;
    double t0 = p.time, t1 = t0 + step;
    double len = def.clip ? def.clip->length() : 0.0;
    bool loop = def.loop && def.clip;
    if (def.clip)
        detail::CollectEvents(def.clip->events(), len, loop, t0, t1, p.fireFromStart, def.clip, pending_);
    if (!def.events.empty())
        detail::CollectEvents(def.events, len, loop, t0, t1, p.fireFromStart, controller_, pending_);
    p.fireFromStart = false;
    p.time = t1;
}

// Adds a state's pose to the binder's sum; AnimTick applies it. A state without a clip adds
// nothing. The time is wrapped here and the clock left as it is.
void Animator::Accumulate(int state, float weight) {
    const AnimatorStateDef& def = controller_->states[static_cast<size_t>(state)];
    if (!def.clip) return;
    detail::ClipPlayback& p = playbacks_[static_cast<size_t>(state)];
    binder_->BindIfNeeded(*gameObject(), *def.clip, p);
    float t = detail::WrapClipTime(p.time, def.clip->length(), def.loop);
    binder_->AddClip(*def.clip, p.bindings, t, weight);
}

void Animator::AnimTick(const Time& time) {
    if (!controller_ || current_ < 0) return;
    if (next_ < 0) {
        if (const AnimatorTransition* t = FindTransition()) {
            for (const AnimatorCondition& c : t->conditions)
                if (controller_->parameters[static_cast<size_t>(c.parameter)].type ==
                    AnimatorParameterType::Trigger)
                    params_[static_cast<size_t>(c.parameter)] = 0;
            BeginTransition(t->destination, t->duration, t->offset);
        }
    }
    Advance(current_, StateDelta(current_, time));
    if (next_ >= 0) {
        float dt = StateDelta(next_, time);
        Advance(next_, dt);
        transitionTime_ += dt;
        if (transitionTime_ >= transitionLength_) {
            current_ = next_;
            next_ = -1;
        }
    }
    if (next_ >= 0) {
        float w = transitionTime_ / transitionLength_;
        Accumulate(current_, 1 - w);
        Accumulate(next_, w);
    } else {
        Accumulate(current_, 1);
    }
    binder_->Apply();
    if (!pending_.empty()) detail::FirePending(*this, pending_, warnedEvents_);
}

void Animator::OnEnable() {
    JoinSystem(*this);
    // Only a return from being disabled resets. On the first enable wasDisabled_ is not yet set by
    // OnDisable, so a state or parameter chosen beforehand is kept.
    if (wasDisabled_ && !keepStateOnDisable) ResetToEntry();
    wasDisabled_ = false;
}

void Animator::OnDisable() {
    wasDisabled_ = true;
}

void Animator::Update() {
    // Keeps a component that the system already steps from advancing twice in a frame.
    if (!steppedBySystem()) AnimTick(time());
}

}  // namespace engine
