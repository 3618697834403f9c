// Private parts shared by the clip player and the animator: where curves write (PoseBinder), clip time
// wrapping and the events a stretch of playback passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/anim/anim.h"

namespace engine::detail {

/// The targets a component's clips write to, and the blend of one frame. Values added to a slot during a
/// frame are averaged by weight; Apply writes them and clears the frame.
class PoseBinder {
public:
    /// Finds the target of each curve of `clip` below `root` and fills `out` with one slot per curve
    /// (-1: no target). Allocates only when a target is new. When a target has gone since the last Bind,
    /// every target is forgotten first (a new generation): slots bound before must be bound again.
    void Bind(GameObject& root, const AnimationClip& clip, std::vector<int32_t>& out);
    /// Changes whenever slots bound before are no longer valid.
    uint32_t generation() const { return generation_; }
    /// Whether `p` must be bound (again) before its slots are used.
    bool NeedsBind(const ClipPlayback& p) const { return p.needsBind || p.generation != generation_; }
    /// Binds `p` to `clip` when it needs it.
    void BindIfNeeded(GameObject& root, const AnimationClip& clip, ClipPlayback& p) {
        if (!NeedsBind(p)) return;
        Bind(root, clip, p.bindings);
        p.needsBind = false;
        p.generation = generation_;
    }
    void Add(int32_t slot, float value, float weight);
    /// Adds every curve of `clip` sampled at `clipTime`, with `weight`.
    void AddClip(const AnimationClip& clip, const std::vector<int32_t>& slots, float clipTime, float weight);
    /// Writes the blended values to their targets and clears the frame.
    void Apply();
    /// Forgets every target (a new generation).
    void Clear();
    size_t TargetCount() const { return transforms_.size() + floats_.size(); }

private:
    // Transform channels: 0-2 localPosition, 3-5 localEulerAngles, 6-8 localScale.
    struct TransformTarget {
        Ref<Transform> transform;
        float sum[9] = {};
        float weight[9] = {};
        uint16_t touched = 0;  // bit per channel
    };
    struct FloatTarget {
        Ref<GameObject> object;
        Ref<Component> component;  // the component that took the property; empty until found
        std::string property;
        float sum = 0;
        float weight = 0;
        bool touched = false;
        bool missing = false;  // no component takes it (looked for again at the next Bind)
        bool warned = false;
    };
    int32_t TransformSlot(Transform* t, int channel);
    int32_t FloatSlot(GameObject* o, const std::string& property);
    void ApplyFloat(FloatTarget& f, float value);

    std::vector<TransformTarget> transforms_;
    std::vector<FloatTarget> floats_;
    bool anyTouched_ = false;
    uint32_t generation_ = 1;
};

/// Time within the clip for sampling: wrapped for loops, clamped to [0, length] otherwise.
float WrapClipTime(double time, double length, bool loop);

/// Appends the events met when playback moves from `t0` to `t1` (unwrapped seconds), in the order met; with
/// `includeStart` an event exactly at `t0` counts. Loops repeat the events every `length` seconds (at most
/// 64 loops). `owner` keeps the events alive until they are fired.
void CollectEvents(const std::vector<AnimationEvent>& events, double length, bool loop, double t0, double t1,
                   bool includeStart, const std::shared_ptr<const void>& owner,
                   std::vector<PendingAnimEvent>& out);

/// Fires the pending events on `self`'s object while `self` stays active and enabled; reports an event with
/// no receiver once (remembered in `warned`). Clears `pending`.
void FirePending(Component& self, std::vector<PendingAnimEvent>& pending,
                 std::vector<const AnimationEvent*>& warned);

/// The property index of a transform property (0-8), -1 for a component property.
int TransformChannel(std::string_view property);

}  // namespace engine::detail
