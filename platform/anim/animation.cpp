// The clip player: clips by name with their own clocks, played, cross-faded and stopped.
#include <cmath>

#include "platform/anim/anim.h"
#include "platform/anim/detail/pose.h"
#include "platform/log/log.h"

namespace engine {

// -------------------------------------------------------------------------------------------------- State

float AnimationState::length() const {
    return clip_ ? clip_->length() : 0.0f;
}

// Jumps the clock. A NaN or infinite time becomes 0, so that it can't spread into later steps.
// Setting fireFromStart makes the next step treat the new time like a fresh start when it collects
// events.
void AnimationState::SetTime(float seconds) {
    playback_.time = std::isfinite(seconds) ? seconds : 0.0;
    playback_.fireFromStart = true;
}

// A clip without length has nothing to divide by, so its time in seconds is returned as it is;
// SetNormalizedTime mirrors this. The clock of a looping state isn't wrapped, so the result can
// pass 1: 5 s into a 2 s clip gives 2.5.
float AnimationState::normalizedTime() const {
    float len = length();
    return len > 0 ? time() / len : time();
}

void AnimationState::SetNormalizedTime(float normalized) {
    float len = length();
    SetTime(len > 0 ? normalized * len : normalized);
}

// --------------------------------------------------------------------------------------------- Animation

Animation::Animation(const Animation& other)
    : Behaviour<Animation>(other),
      detail::AnimTicker(other),
      defaultClip(other.defaultClip),
      playAutomatically(other.playAutomatically),
      updateMode(other.updateMode) {
    // States are copied with their clocks, weights and fades, so the copy goes on where the source
    // stood. Bindings are made against one root object, so they are dropped here and made again on
    // the copy's next pose.
    states_.reserve(other.states_.size());
    for (const auto& s : other.states_) {
        auto copy = std::make_unique<AnimationState>(*s);
        copy->playback_.bindings.clear();
        copy->playback_.needsBind = true;
        // Room for the slots now, so that the copy's first play binds without allocating.
        if (copy->clip_) copy->playback_.bindings.reserve(copy->clip_->curves().size());
        states_.push_back(std::move(copy));
    }
    ReserveEvents();
}

Animation::~Animation() = default;

// Has to run again whenever a clip is added, as the sum covers the clips held at that moment.
void Animation::ReserveEvents() {
    // Room for the events of every clip in one frame (clips cross-fade), so that the first allocate nothing.
    size_t events = 0;
    for (const auto& s : states_)
        if (s->clip_) events += s->clip_->events().size();
    pending_.reserve(events);
}

// Adds a clip, or swaps the clip of the state that already has this name. A swapped state keeps
// its clock, weight and playing flag and takes the new clip's wrap mode. The returned pointer
// stays valid while other clips are added, because states_ holds each state through its own
// allocation; RemoveClip ends its life.
AnimationState* Animation::AddClip(std::shared_ptr<const AnimationClip> clip, std::string name) {
    if (!clip) {
        LogWarning("animation: AddClip without a clip on '", gameObject() ? gameObject()->name : "?", "'");
        return nullptr;
    }
    if (name.empty()) name = clip->name();
    AnimationState* s = GetState(name);
    if (!s) {
        states_.push_back(std::make_unique<AnimationState>());
        s = states_.back().get();
        s->name_ = std::move(name);
    }
    s->wrapMode = clip->wrapMode();
    // Must come before the move on the next line, which leaves clip empty.
    s->playback_.bindings.reserve(clip->curves().size());  // the first play binds without allocating
    s->clip_ = std::move(clip);
    s->playback_.needsBind = true;
    ReserveEvents();
    return s;
}

void Animation::RemoveClip(std::string_view name) {
    std::erase_if(states_, [&](const std::unique_ptr<AnimationState>& s) { return s->name_ == name; });
}

// Linear search by name. The index is written only on a match and only if the caller passed
// somewhere to put it.
AnimationState* Animation::StateAt(std::string_view name, int* index) {
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i]->name_ == name) {
            if (index) *index = static_cast<int>(i);
            return states_[i].get();
        }
    return nullptr;
}

AnimationState* Animation::GetState(std::string_view name) {
    return StateAt(name, nullptr);
}

const AnimationState* Animation::GetState(std::string_view name) const {
    for (const auto& s : states_)
        if (s->name_ == name) return s.get();
    return nullptr;
}

// Leaves the clock alone. StopState has put it back to 0, so a start begins there unless SetTime
// was called in between, which is how to start a clip partway.
void Animation::StartState(AnimationState& s) {
    s.playing_ = true;
    s.playback_.fireFromStart = true;
    s.playback_.needsBind = true;
}

void Animation::StopState(AnimationState& s) {
    s.playing_ = false;
    s.playback_.time = 0;
    s.playback_.fireFromStart = false;
    s.weight_ = 0;
    s.fadeTarget_ = 0;
    s.fadeRate_ = 0;
}

bool Animation::Play(std::string_view name) {
    AnimationState* s = GetState(name);
    if (!s) {
        LogWarning("animation: no clip '", name, "' to play on '", gameObject() ? gameObject()->name : "?",
                   "'");
        return false;
    }
    for (auto& other : states_)
        if (other.get() != s && other->playing_) StopState(*other);
    if (!s->playing_) StartState(*s);
    s->weight_ = s->fadeTarget_ = 1;
    s->fadeRate_ = 0;
    return true;
}

bool Animation::Play() {
    return !defaultClip.empty() && Play(defaultClip);
}

// A fade of zero, below zero or NaN is a plain Play; the negated test is what catches NaN.
bool Animation::CrossFade(std::string_view name, float fadeSeconds) {
    if (!(fadeSeconds > 0)) return Play(name);
    AnimationState* s = GetState(name);
    if (!s) {
        LogWarning("animation: no clip '", name, "' to cross-fade to on '",
                   gameObject() ? gameObject()->name : "?", "'");
        return false;
    }
    // Weight per second for a full 0 to 1 change. With fadeSeconds 0.5 the rate is 2, so a state
    // already at weight 0.5 arrives after 0.25 s.
    float rate = 1.0f / fadeSeconds;
    for (auto& other : states_) {
        if (other.get() == s || !other->playing_) continue;
        // A state that has no weight yet has nothing to fade. Cross-fading from A to B and then to
        // C before the next tick stops B here, while A goes on fading out.
        if (other->weight_ <= 0) {
            StopState(*other);
        } else {
            other->fadeTarget_ = 0;
            other->fadeRate_ = rate;
        }
    }
    // Only a stopped state starts from weight 0. One that was still fading out turns round from
    // its present weight, without a jump.
    if (!s->playing_) {
        StartState(*s);
        s->weight_ = 0;
    }
    s->fadeTarget_ = 1;
    s->fadeRate_ = s->weight_ < 1 ? rate : 0;
    return true;
}

void Animation::Stop() {
    for (auto& s : states_) StopState(*s);
}

void Animation::Stop(std::string_view name) {
    if (AnimationState* s = GetState(name)) StopState(*s);
}

// Moves the clock only; a stopped state stays stopped and a playing one plays on from 0.
void Animation::Rewind(std::string_view name) {
    if (AnimationState* s = GetState(name)) s->SetTime(0);
}

bool Animation::IsPlaying(std::string_view name) const {
    const AnimationState* s = GetState(name);
    return s && s->playing_;
}

bool Animation::isPlaying() const {
    for (const auto& s : states_)
        if (s->playing_) return true;
    return false;
}

// Emptying the binder makes the states' bindings stale, so both must happen together; the next
// pose binds again.
void Animation::Rebind() {
    binder_->Clear();
    for (auto& s : states_) s->playback_.needsBind = true;
}

// Writes the pose of the playing states at their present times, with no step, fade or event.
void Animation::Sample() {
    if (gameObject()) WritePose(false, 0);
}

// Steps each playing state if asked, adds its pose by weight, and applies the sum once at the end.
// Needs a game object. The clip can be dereferenced because AddClip refuses a null one.
void Animation::WritePose(bool advance, float dt) {
    GameObject& root = *gameObject();
    for (auto& sp : states_) {
        AnimationState& s = *sp;
        if (!s.playing_) continue;
        const AnimationClip& clip = *s.clip_;
        detail::ClipPlayback& p = s.playback_;
        binder_->BindIfNeeded(root, clip, p);
        double len = clip.length();
        bool loop = s.wrapMode == WrapMode::Loop;
        bool finished = false;
        if (advance) {
            // Fades run on dt alone, so a state's speed doesn't change how long its fade takes.
            if (s.fadeRate_ > 0) {
                s.weight_ = Mathf::MoveTowards(s.weight_, s.fadeTarget_, s.fadeRate_ * dt);
                if (s.weight_ == s.fadeTarget_) {
                    s.fadeRate_ = 0;
                    if (s.weight_ <= 0) finished = true;  // faded out
                }
            }
            double step = static_cast<double>(dt) * s.speed;
            // A zero step (paused, or speed 0) skips the events but leaves fireFromStart set, so
            // the first real step still sees it.
            if (step != 0 && std::isfinite(step)) {
                double t0 = p.time, t1 = t0 + step;
                // A Once clip is clamped to the end it runs into. With length 2, time 1.95 and
                // step 0.1, t1 would be 2.05 and becomes 2; backwards it stops at 0.
                if (s.wrapMode == WrapMode::Once && (step > 0 ? t1 >= len : t1 <= 0)) {
                    t1 = step > 0 ? len : 0;
                    finished = true;
                }
                detail::CollectEvents(clip.events(), len, loop, t0, t1, p.fireFromStart, s.clip_, pending_);
                p.fireFromStart = false;
                p.time = t1;
            }
        }
        // Only the sampling time is wrapped; p.time itself keeps growing in a loop.
        binder_->AddClip(clip, p.bindings, detail::WrapClipTime(p.time, len, loop), s.weight_);
        // Stopping resets time and weight, so it has to wait until the last pose has been added.
        if (finished) StopState(s);
    }
    binder_->Apply();
}

void Animation::AnimTick(const Time& time) {
    float dt = updateMode == AnimationUpdateMode::UnscaledTime ? time.unscaledDeltaTime : time.deltaTime;
    WritePose(true, dt);
    // Fired after the walk over states_, so that a handler that plays, adds or removes clips
    // doesn't change the list under the loop.
    if (!pending_.empty()) detail::FirePending(*this, pending_, warned_);
}

void Animation::OnEnable() {
    JoinSystem(*this);
    // Play doesn't restart a default clip that was still playing when the component was disabled.
    if (playAutomatically && !defaultClip.empty()) Play(defaultClip);
}

void Animation::Update() {
    // When the system steps this component, ticking here too would advance it twice in a frame.
    if (!steppedBySystem()) AnimTick(time());
}

}  // namespace engine
