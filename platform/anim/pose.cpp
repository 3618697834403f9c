// Where clips write: transform channels and component properties of the animated object and its bones.
#include <cassert>

#include "platform/anim/detail/pose.h"
#include "platform/log/log.h"

namespace engine::detail {

namespace {
// Slots: >= 0 a transform channel (target * 16 + channel); <= -2 a float target (-2 - index); -1 none.
constexpr int32_t kNone = -1;
int32_t EncodeTransform(size_t target, int channel) {
    return static_cast<int32_t>(target) * 16 + channel;
}
int32_t EncodeFloat(size_t target) {
    return -2 - static_cast<int32_t>(target);
}

// An empty path means the animated object itself. A bare name that Find does not resolve is tried
// again with FindDeep, while a path with a slash must resolve exactly or yields null.
Transform* FindTarget(Transform& root, std::string_view path) {
    if (path.empty()) return &root;
    if (Transform* t = root.Find(path)) return t;
    if (path.find('/') == std::string_view::npos) return root.FindDeep(path);
    return nullptr;
}
}  // namespace

// Clips that animate the same transform share one entry, so their contributions blend. Slots hold
// indices rather than pointers, which keeps them valid when the vector grows.
int32_t PoseBinder::TransformSlot(Transform* t, int channel) {
    for (size_t i = 0; i < transforms_.size(); ++i)
        if (transforms_[i].transform.get() == t) return EncodeTransform(i, channel);
    transforms_.emplace_back();
    transforms_.back().transform = t;
    return EncodeTransform(transforms_.size() - 1, channel);
}

int32_t PoseBinder::FloatSlot(GameObject* o, const std::string& property) {
    for (size_t i = 0; i < floats_.size(); ++i) {
        FloatTarget& f = floats_[i];
        if (f.object.get() == o && f.property == property) {
            f.missing = false;  // look for a taker again: components may have been added
            return EncodeFloat(i);
        }
    }
    floats_.emplace_back();
    floats_.back().object = o;
    floats_.back().property = property;
    return EncodeFloat(floats_.size() - 1);
}

// Fills out with one slot per curve, in curve order. A curve whose path finds nothing gets kNone
// and is skipped during playback.
void PoseBinder::Bind(GameObject& root, const AnimationClip& clip, std::vector<int32_t>& out) {
    // A target that has gone (a bone destroyed) is not reused in place, since other clips' slots may still
    // name it: everything is forgotten and each clip binds again at its next use.
    bool gone = false;
    for (const TransformTarget& t : transforms_) gone |= !t.transform;
    for (const FloatTarget& f : floats_) gone |= !f.object;
    if (gone) Clear();
    const auto& curves = clip.curves();
    out.resize(curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        const CurveBinding& c = curves[i];
        Transform* t = FindTarget(root.transform(), c.path);
        if (!t) {
            out[i] = kNone;
            continue;
        }
        int channel = TransformChannel(c.property);
        // A property that is not a transform channel is taken as a component float on the same
        // object.
        out[i] = channel >= 0 ? TransformSlot(t, channel) : FloatSlot(t->gameObject(), c.property);
    }
}

// Only accumulates; nothing reaches the scene before Apply. Dropping weights of zero or less keeps
// a touched target from having a zero total to divide by.
void PoseBinder::Add(int32_t slot, float value, float weight) {
    if (slot == kNone || weight <= 0) return;
    anyTouched_ = true;
    if (slot >= 0) {
        TransformTarget& t = transforms_[static_cast<size_t>(slot / 16)];
        int ch = slot % 16;
        t.sum[ch] += value * weight;
        t.weight[ch] += weight;
        t.touched = static_cast<uint16_t>(t.touched | (1u << ch));
    } else {
        FloatTarget& f = floats_[static_cast<size_t>(-2 - slot)];
        f.sum += value * weight;
        f.weight += weight;
        f.touched = true;
    }
}

// The slots must come from Bind for this same clip, because curve i writes to slot i.
void PoseBinder::AddClip(const AnimationClip& clip, const std::vector<int32_t>& slots, float clipTime,
                         float weight) {
    const auto& curves = clip.curves();
    assert(slots.size() == curves.size());
    for (size_t i = 0; i < curves.size(); ++i)
        if (slots[i] != kNone) Add(slots[i], curves[i].curve.Evaluate(clipTime), weight);
}

// The component that last took the property is tried first. If it refuses, the search starts over,
// and the first component to accept is remembered.
void PoseBinder::ApplyFloat(FloatTarget& f, float value) {
    if (Component* c = f.component.get()) {
        if (c->SetAnimatedFloat(f.property, value)) return;
        f.component = nullptr;
    }
    // A failed search is not repeated each frame; FloatSlot clears the flag when a clip binds the
    // property again.
    if (f.missing) return;
    GameObject* o = f.object.get();
    for (const auto& c : o->components()) {
        if (c->SetAnimatedFloat(f.property, value)) {
            f.component = c.get();
            return;
        }
    }
    f.missing = true;
    if (!f.warned) {
        f.warned = true;
        LogWarning("animation: no component of '", o->name, "' takes the property '", f.property, "'");
    }
}

// Writes the weighted averages and resets the sums for the next round. Values 2 and 6 at weight
// 0.25 each sum to 2 over a total of 0.5, giving 4, so weights need not add up to 1.
void PoseBinder::Apply() {
    if (!anyTouched_) return;
    anyTouched_ = false;
    for (TransformTarget& t : transforms_) {
        if (!t.touched) continue;
        if (Transform* tr = t.transform.get()) {
            auto blended = [&](int ch, float current) {
                return (t.touched & (1u << ch)) ? t.sum[ch] / t.weight[ch] : current;
            };
            // The masks pick three channels each: bits 0 to 2 position, 3 to 5 angles, 6 to 8
            // scale. An axis without a curve keeps its current value.
            if (t.touched & 0x7) {
                Vector3 p = tr->LocalPosition();
                tr->SetLocalPosition({blended(0, p.x), blended(1, p.y), blended(2, p.z)});
            }
            if (t.touched & 0x38) {
                Vector3 e = tr->LocalEulerAngles();
                tr->SetLocalEulerAngles({blended(3, e.x), blended(4, e.y), blended(5, e.z)});
            }
            if (t.touched & 0x1c0) {
                Vector3 s = tr->LocalScale();
                tr->SetLocalScale({blended(6, s.x), blended(7, s.y), blended(8, s.z)});
            }
        }
        // Cleared even when the transform is gone, so old sums cannot leak into a later blend.
        for (int ch = 0; ch < 9; ++ch) t.sum[ch] = t.weight[ch] = 0;
        t.touched = 0;
    }
    for (FloatTarget& f : floats_) {
        if (!f.touched) continue;
        // ApplyFloat dereferences the object, so it must still exist here.
        if (f.object) ApplyFloat(f, f.sum / f.weight);
        f.sum = f.weight = 0;
        f.touched = false;
    }
}

// Slots handed out earlier mean nothing after this; the changed generation marks them as stale.
void PoseBinder::Clear() {
    transforms_.clear();
    floats_.clear();
    anyTouched_ = false;
    ++generation_;
}

BinderHolder::BinderHolder() : binder_(std::make_unique<PoseBinder>()) {}
// A copy starts with an empty binder of its own, since the bindings belong to the original's
// object.
BinderHolder::BinderHolder(const BinderHolder&) : BinderHolder() {}
BinderHolder::~BinderHolder() = default;

}  // namespace engine::detail
