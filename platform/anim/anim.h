// Animation: keyframed clips, a clip player addressed by clip name, animator state machines, and the library
// that loads clips and controllers from JSON data files (the formats are described in
// platform/anim/README.md).
//
// Index
//   AnimationCurve, AnimationClip   keyframed float curves on (path, property) targets, plus events
//   AnimationLibrary                clips and controllers by name, loaded once from JSON and shared
//   AnimationState, Animation       the clip player: Play, CrossFade, speed, time, wrap mode, length
//   AnimatorController, Animator    state machine: states with clips, parameters, triggers, transitions
//   AnimationSystem                 samples every Animation and Animator once a frame
//
//   engine::AnimationSystem animation(world);             // after the world, destroyed before it
//   engine::AnimationLibrary library;
//   library.LoadDirectory("content/clips");
//   auto* player = hero->AddComponent<engine::Animation>();
//   player->AddClip(library.FindClip("HeroRun"));
//   player->GetState("HeroRun")->speed = 1.75f;
//   player->Play("HeroRun");
//
// Targets. A curve names a path and a property. The path is "" for the animated object itself, "A/B" for a
// chain of child names, or a single name that, when it is not a direct child, is looked up among all
// descendants (bones). The property is one of localPosition.x|y|z, localEulerAngles.x|y|z (degrees),
// localScale.x|y|z, or any other name, which is handed to Component::SetAnimatedFloat of the target's
// components; the first component that takes it receives that property from then on ("alpha", "scale",
// "anchoredPosition.x" of UI elements). Missing bones are skipped; they are looked for again whenever the
// clip starts (Play, CrossFade, entering a state) or on Rebind().
//
// Frame order. With an AnimationSystem on the world, every enabled Animation and Animator on an active object
// advances, writes its pose and then fires its events in the system's PostUpdate: after Update, delayed calls
// and routines, before LateUpdate; components in the order they were first enabled. Without a system each
// component does the same in its own Update. Each component steps with the frame's scaled time, or with the
// unscaled time for an unscaled update mode or state (those run on while the time scale is 0). Once running,
// sampling allocates no memory.
//
// Events call a method by name (with its optional argument) on every component of the animated object
// (GameObject::SendMessage), once each time the playback passes the event's time, also when a frame passes
// several loops (at most 64 loops' worth of events per frame). An event at the clip's start fires when the
// clip starts; one at the end of a clip played once fires as it ends. Everything runs on the game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/scene.h"

namespace engine {

class AnimationSystem;

// ------------------------------------------------------------------------------------------------- Curves

enum class Interpolation : uint8_t {
    Linear,   ///< straight lines between keys
    Step,     ///< each key's value holds until the next key
    Hermite,  ///< cubic through the keys with each key's in/out tangents (value change per second)
};

struct Keyframe {
    float time = 0;  ///< seconds
    float value = 0;
    float inTangent = 0;   ///< slope arriving at the key, value per second (Hermite)
    float outTangent = 0;  ///< slope leaving the key, value per second (Hermite)
};

/// A float over time. Before the first key it is the first value, after the last key the last value.
class AnimationCurve {
public:
    AnimationCurve() = default;
    /// Keys in strictly increasing time order.
    explicit AnimationCurve(std::vector<Keyframe> keys, Interpolation interpolation = Interpolation::Linear);

    /// Sets every key's tangents from its neighbours (flat at the two ends): a smooth Hermite curve.
    void SetAutoTangents();
    float Evaluate(float time) const;
    const std::vector<Keyframe>& keys() const { return keys_; }
    Interpolation interpolation() const { return interpolation_; }
    /// Time of the last key, 0 without keys.
    float EndTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }

private:
    std::vector<Keyframe> keys_;
    Interpolation interpolation_ = Interpolation::Linear;
};

// -------------------------------------------------------------------------------------------------- Clips

enum class WrapMode : uint8_t {
    Once,          ///< plays to the end, holds the last pose and stops (the clip player rewinds it to 0)
    Loop,          ///< starts again from the beginning
    ClampForever,  ///< plays to the end and keeps holding the last pose; never stops by itself
};

/// A method called by name at a clip time.
struct AnimationEvent {
    float time = 0;  ///< seconds into the clip
    std::string method;
    MethodArg arg;  ///< the call's one argument, none by default
};

/// One animated float: a curve on a property of the object at `path` below the animated object.
struct CurveBinding {
    std::string path;
    std::string property;
    AnimationCurve curve;
};

/// Keyframed curves and events. Built in code or loaded by an AnimationLibrary; shared read-only once handed
/// to players (std::shared_ptr<const AnimationClip>).
class AnimationClip {
public:
    explicit AnimationClip(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    /// Seconds: the length set, or else the latest key or event time.
    float length() const;
    /// Sets the length explicitly (a clip may run on past its last key). Negative: back to the computed
    /// length.
    void SetLength(float seconds) { length_ = seconds; }
    WrapMode wrapMode() const { return wrapMode_; }
    void SetWrapMode(WrapMode mode) { wrapMode_ = mode; }

    void AddCurve(std::string path, std::string property, AnimationCurve curve);
    /// Keeps the events in time order (events at the same time in the order they were added).
    void AddEvent(float time, std::string method, MethodArg arg = {});

    const std::vector<CurveBinding>& curves() const { return curves_; }
    const std::vector<AnimationEvent>& events() const { return events_; }

private:
    std::string name_;
    float length_ = -1;
    float endTime_ = 0;  // latest key or event time
    WrapMode wrapMode_ = WrapMode::Once;
    std::vector<CurveBinding> curves_;
    std::vector<AnimationEvent> events_;
};

// ------------------------------------------------------------------------------------- Animator controller

enum class AnimatorParameterType : uint8_t { Trigger, Bool, Float, Int };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Trigger;
    float defaultValue = 0;  ///< 0/1 for triggers and bools
};

enum class ConditionMode : uint8_t {
    If,         ///< trigger set, or bool true
    IfNot,      ///< bool false
    Greater,    ///< float/int above the threshold
    Less,       ///< float/int below the threshold
    Equals,     ///< float/int equal to the threshold
    NotEquals,  ///< float/int not equal to the threshold
};

struct AnimatorCondition {
    int parameter = -1;  ///< index into AnimatorController::parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

/// Taken when every condition holds and, with an exit time, once the source state's normalized time has
/// reached it. The triggers among its conditions are used up when it is taken.
struct AnimatorTransition {
    int destination = -1;  ///< index into AnimatorController::states
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;  ///< normalized time of the source state (1 = the end of its clip's first run)
    float duration = 0;  ///< seconds of cross-fade; 0 switches at once
    float offset = 0;    ///< normalized time at which the destination starts
    bool canTransitionToSelf = false;  ///< any-state transitions only: may restart the current state
};

struct AnimatorStateDef {
    std::string name;
    std::shared_ptr<const AnimationClip> clip;  ///< none: an empty state (holds the pose)
    float speed = 1;
    int speedParameter = -1;             ///< index of a float parameter multiplying the speed; -1 for none
    bool loop = false;                   ///< loops the clip; otherwise the last pose holds at the end
    bool unscaledTime = false;           ///< runs on unscaled time (on while the time scale is 0)
    std::vector<AnimationEvent> events;  ///< in time order, fired like the clip's own events
    std::vector<AnimatorTransition> transitions;
};

/// A state machine's data, shared read-only by the animators that use it. A state's normalized time is its
/// time divided by its clip's length (it goes on past 1 as it runs); an empty state counts seconds.
struct AnimatorController {
    std::string name;
    bool unscaledTime = false;  ///< every state runs on unscaled time
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorStateDef> states;
    std::vector<AnimatorTransition> anyStateTransitions;  ///< checked before the current state's own
    int entryState = 0;

    /// -1 when missing.
    int FindState(std::string_view stateName) const;
    int FindParameter(std::string_view parameterName) const;
    /// Empty when the indices, names and values are consistent; else what is wrong.
    std::string Validate() const;
};

// ------------------------------------------------------------------------------------------------ Library

struct AnimationLoadResult {
    bool ok = false;
    std::string error;    ///< empty when ok; else one line per problem, "<source>: <what>"
    int clips = 0;        ///< clips added (or replaced)
    int controllers = 0;  ///< controllers added (or replaced)
    explicit operator bool() const { return ok; }
};

/// Clips and controllers by name, loaded once and shared. A JSON text that does not parse adds nothing; past
/// that, every valid clip and controller of it is added and every invalid one is reported and skipped. A name
/// that is already there is replaced (with a warning). Controllers find their clips among the library's
/// (loaded before or in the same load). Errors are also logged. Never throws.
class AnimationLibrary {
public:
    AnimationLoadResult LoadText(std::string_view json, std::string_view sourceName = "<text>");
    AnimationLoadResult LoadFile(const std::string& path);
    /// Every *.json below `folder` (subfolders too), in path order; the clips of all files before any
    /// controller.
    AnimationLoadResult LoadDirectory(const std::string& folder);

    /// Null when missing.
    std::shared_ptr<const AnimationClip> FindClip(std::string_view name) const;
    std::shared_ptr<const AnimatorController> FindController(std::string_view name) const;
    void AddClip(std::shared_ptr<const AnimationClip> clip);
    /// False (with a log line) when the controller does not validate.
    bool AddController(std::shared_ptr<const AnimatorController> controller);
    size_t ClipCount() const { return clips_.size(); }
    size_t ControllerCount() const { return controllers_.size(); }
    std::vector<std::string> ClipNames() const;
    std::vector<std::string> ControllerNames() const;

private:
    struct Parsed;
    void AddParsedClips(Parsed& parsed, AnimationLoadResult& result);
    void AddParsedControllers(Parsed& parsed, AnimationLoadResult& result);
    std::vector<std::shared_ptr<const AnimationClip>> clips_;
    std::vector<std::shared_ptr<const AnimatorController>> controllers_;
};

// ----------------------------------------------------------------------------------------- Shared plumbing

enum class AnimationUpdateMode : uint8_t {
    Normal,        ///< scaled frame time: stops while the time scale is 0
    UnscaledTime,  ///< real frame time
};

namespace detail {
class PoseBinder;

/// What the AnimationSystem drives: the part of Animation and Animator that steps once a frame.
class AnimTicker {
public:
    AnimTicker() = default;
    AnimTicker(const AnimTicker&) {}  // a copy is registered nowhere yet
    AnimTicker& operator=(const AnimTicker&) { return *this; }
    virtual ~AnimTicker() = default;
    /// Advances by one frame of `time`, writes the pose, fires the events.
    virtual void AnimTick(const Time& time) = 0;

protected:
    /// Joins the world's AnimationSystem, when it has one and this is not in it yet.
    void JoinSystem(Component& self);
    bool steppedBySystem() const { return system_ != nullptr; }

private:
    friend class engine::AnimationSystem;
    AnimationSystem* system_ = nullptr;
};

/// One playing clip: its clock and where its curves write. Shared by the clip player and the animator.
struct ClipPlayback {
    double time = 0;             ///< unwrapped seconds (loops count on past the length)
    bool fireFromStart = false;  ///< events exactly at `time` fire on the next advance (a fresh start)
    bool needsBind = true;
    uint32_t generation = 0;        ///< of the PoseBinder when bound
    std::vector<int32_t> bindings;  ///< per curve, a slot of the PoseBinder (-1: no target)
};

/// Keeps a PoseBinder behind a pointer and gives a copy its own fresh one.
class BinderHolder {
public:
    BinderHolder();
    BinderHolder(const BinderHolder&);
    BinderHolder& operator=(const BinderHolder&) = delete;
    ~BinderHolder();
    PoseBinder& operator*() const { return *binder_; }
    PoseBinder* operator->() const { return binder_.get(); }

private:
    std::unique_ptr<PoseBinder> binder_;
};

/// An event waiting to be fired after the pose is written; holds what owns the event alive meanwhile.
struct PendingAnimEvent {
    std::shared_ptr<const void> owner;
    const AnimationEvent* event = nullptr;
};
}  // namespace detail

// -------------------------------------------------------------------------------------------- Clip player

/// A clip in an Animation: its speed, time, wrap mode and weight.
class AnimationState {
public:
    const std::string& name() const { return name_; }
    const std::shared_ptr<const AnimationClip>& clip() const { return clip_; }
    /// The clip's length in seconds.
    float length() const;

    float speed = 1;                     ///< playback rate; negative plays backwards
    WrapMode wrapMode = WrapMode::Once;  ///< the clip's own mode when added

    /// Seconds; with Loop it counts on past the length (its whole part over the length is the loop count).
    float time() const { return static_cast<float>(playback_.time); }
    /// Moves the clock without firing the events in between; an event exactly at `seconds` fires next.
    void SetTime(float seconds);
    /// time / length (time for a clip of length 0).
    float normalizedTime() const;
    void SetNormalizedTime(float normalized);

    bool isPlaying() const { return playing_; }
    /// 0..1; 1 while playing without a fade.
    float weight() const { return weight_; }

private:
    friend class Animation;
    std::string name_;
    std::shared_ptr<const AnimationClip> clip_;
    detail::ClipPlayback playback_;
    bool playing_ = false;
    float weight_ = 0;
    float fadeTarget_ = 0;
    float fadeRate_ = 0;  // weight per second; 0: no fade
};

/// Plays clips by name on its object and the object's descendants. Play starts a clip and stops the others;
/// playing a clip that is already playing goes on from where it is (SetTime(0) first to restart it).
class Animation final : public Behaviour<Animation>, public detail::AnimTicker {
public:
    Animation() = default;
    Animation(const Animation& other);
    ~Animation() override;

    /// Played when the component is enabled, if playAutomatically (empty: nothing).
    std::string defaultClip;
    bool playAutomatically = true;
    AnimationUpdateMode updateMode = AnimationUpdateMode::Normal;

    /// Adds a clip under its own name (or `name`); a state of that name gets the new clip. Null clip:
    /// nothing.
    AnimationState* AddClip(std::shared_ptr<const AnimationClip> clip, std::string name = {});
    void RemoveClip(std::string_view name);
    /// Null when there is no clip of that name.
    AnimationState* GetState(std::string_view name);
    const AnimationState* GetState(std::string_view name) const;
    int GetClipCount() const { return static_cast<int>(states_.size()); }

    /// Starts the clip (weight 1) and stops every other; false when there is no such clip.
    bool Play(std::string_view name);
    /// Plays defaultClip.
    bool Play();
    /// Fades the clip in over `fadeSeconds` while every other playing clip fades out and then stops.
    bool CrossFade(std::string_view name, float fadeSeconds = 0.3f);
    /// Stops and rewinds every clip, or one.
    void Stop();
    void Stop(std::string_view name);
    void Rewind(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    /// True while any clip plays.
    bool isPlaying() const;
    /// Writes the pose of the playing clips at their current times, without advancing or firing events.
    void Sample();
    /// Looks for every clip's bones and properties again at their next use.
    void Rebind();

    void OnEnable() override;
    void Update() override;
    void AnimTick(const Time& time) override;

private:
    AnimationState* StateAt(std::string_view name, int* index);
    void StartState(AnimationState& s);
    void StopState(AnimationState& s);
    void WritePose(bool advance, float dt);
    void ReserveEvents();

    std::vector<std::unique_ptr<AnimationState>> states_;
    detail::BinderHolder binder_;
    std::vector<detail::PendingAnimEvent> pending_;
    std::vector<const AnimationEvent*> warned_;  // events that found no receiver, reported once
};

// ------------------------------------------------------------------------------------------------ Animator

/// Runs an AnimatorController on its object and the object's descendants: one layer (layer 0) with a
/// current state, parameters and transitions. Disabling the component stops it where it is; enabling it
/// again starts over from the entry state with the parameters' defaults unless keepStateOnDisable.
class Animator final : public Behaviour<Animator>, public detail::AnimTicker {
public:
    Animator() = default;
    Animator(const Animator& other);
    ~Animator() override;

    AnimationUpdateMode updateMode = AnimationUpdateMode::Normal;  ///< UnscaledTime: every state unscaled
    float speed = 1;                                               ///< multiplies every state's speed
    bool keepStateOnDisable = false;

    /// Starts the controller in its entry state with default parameters. False (and no change) when it
    /// does not validate; null detaches.
    bool SetController(std::shared_ptr<const AnimatorController> controller);
    const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

    // Parameters. Each returns false (with a warning, once per name) for an unknown name or a wrong type.
    bool SetTrigger(std::string_view name);
    bool ResetTrigger(std::string_view name);
    bool SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    bool SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    bool SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    bool HasParameter(std::string_view name) const;

    /// The current state on `layer` (only layer 0 exists); during a cross-fade, the state being left.
    /// Empty without a controller or for another layer.
    const std::string& GetCurrentStateName(int layer = 0) const;
    bool IsName(std::string_view stateName, int layer = 0) const;
    float GetCurrentStateTime() const;            ///< seconds in the current state
    float GetCurrentStateNormalizedTime() const;  ///< see AnimatorController
    float GetCurrentStateLength() const;          ///< its clip's length; 0 for an empty state
    bool IsInTransition() const { return next_ >= 0; }
    /// The state being faded to; empty when not in a transition.
    const std::string& GetNextStateName() const;

    /// Switches to the state at once, at `normalizedTime`; false for an unknown state.
    bool Play(std::string_view stateName, float normalizedTime = 0);
    /// Fades from the current state to the named one over `seconds`.
    bool CrossFade(std::string_view stateName, float seconds, float normalizedOffset = 0);
    /// Looks for every state's bones and properties again at their next use.
    void Rebind();
    /// Looks for every state's bones and properties now, so that the first play of each state allocates
    /// nothing (for pooled copies made before play; a switched-off copy keeps what was found).
    void PrepareBindings();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void AnimTick(const Time& time) override;

private:
    int Param(std::string_view name, AnimatorParameterType type) const;
    void Warn(std::string_view name, const char* what) const;
    void ResetToEntry();
    void ReserveBindings();
    void Enter(int state, float normalizedTime);
    void BeginTransition(int destination, float seconds, float normalizedOffset);
    const AnimatorTransition* FindTransition() const;
    bool ConditionsHold(const AnimatorTransition& t) const;
    float StateLength(int state) const;
    float StateNormalizedTime(int state) const;
    float StateDelta(int state, const Time& time) const;
    void Advance(int state, float dt);
    void Accumulate(int state, float weight);

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<float> params_;
    std::vector<detail::ClipPlayback> playbacks_;  // per state of the controller
    int current_ = -1;
    int next_ = -1;               // destination of the running transition, -1 for none
    float transitionTime_ = 0;    // seconds into the transition
    float transitionLength_ = 0;  // seconds
    bool wasDisabled_ = false;
    detail::BinderHolder binder_;
    std::vector<detail::PendingAnimEvent> pending_;
    mutable std::vector<std::string> warned_;          // parameter and state names already reported
    std::vector<const AnimationEvent*> warnedEvents_;  // events that found no receiver, reported once
};

// ------------------------------------------------------------------------------------------------- System

/// Samples every Animation and Animator of one world in its PostUpdate. Create it after the world and
/// destroy it before the world (declare it after); one per world.
class AnimationSystem final : public WorldSystem {
public:
    explicit AnimationSystem(World& world);
    ~AnimationSystem() override;
    AnimationSystem(const AnimationSystem&) = delete;
    AnimationSystem& operator=(const AnimationSystem&) = delete;

    void PostUpdate(World& world) override;
    /// The system installed on `world`, null when none.
    static AnimationSystem* Of(const World& world);
    /// Components it steps (live ones, including disabled and inactive).
    size_t ComponentCount() const;

private:
    friend class detail::AnimTicker;
    void Join(Component& component, detail::AnimTicker& ticker);

    struct Entry {
        Ref<Component> component;
        detail::AnimTicker* ticker;
    };
    World& world_;
    std::vector<Entry> entries_;
};

}  // namespace engine
