// Layout: element sizes, vertical and horizontal groups, content size fitters, and the canvas pass.
#include <algorithm>
#include <cmath>

#include "platform/ui/detail/ui_detail.h"
#include "platform/ui/ui.h"

namespace engine::ui {

using detail::Component2;
using detail::IsProperty;
using detail::SetComponent2;

namespace {

template <class T>
T* Enabled(const GameObject& o) {
    for (const auto& c : o.components())
        if (auto* t = dynamic_cast<T*>(c.get()); t && c->isActiveAndEnabled()) return t;
    return nullptr;
}

bool Ignored(const GameObject& o) {
    LayoutElement* e = Enabled<LayoutElement>(o);
    return e && e->ignoreLayout;
}

// Alignment of content along an axis: 0 start (left / top), 0.5 middle, 1 end.
float AlignmentOnAxis(TextAnchor a, int axis) {
    int i = static_cast<int>(a);
    return axis == 0 ? (i % 3) * 0.5f : (i / 3) * 0.5f;
}

}  // namespace

bool LayoutElement::SetAnimatedFloat(std::string_view property, float value) {
    constexpr std::string_view T = "LayoutElement";
    if (IsProperty(property, T, "minWidth")) return minWidth = value, true;
    if (IsProperty(property, T, "minHeight")) return minHeight = value, true;
    if (IsProperty(property, T, "preferredWidth")) return preferredWidth = value, true;
    if (IsProperty(property, T, "preferredHeight")) return preferredHeight = value, true;
    if (IsProperty(property, T, "flexibleWidth")) return flexibleWidth = value, true;
    if (IsProperty(property, T, "flexibleHeight")) return flexibleHeight = value, true;
    return false;
}

LayoutSizes GetLayoutSizes(const RectTransform& element, int axis) {
    const GameObject& o = *element.gameObject();
    LayoutSizes s;
    if (LayoutGroup* g = Enabled<LayoutGroup>(o)) {
        s = {g->TotalMin(axis), g->TotalPreferred(axis), g->TotalFlexible(axis)};
    } else {
        for (const auto& c : o.components()) {
            auto* graphic = dynamic_cast<Graphic*>(c.get());
            if (!graphic || !c->isActiveAndEnabled()) continue;
            float p = Component2(graphic->PreferredSize(), axis);
            if (p >= 0) s.preferred = std::max(s.preferred, p);
        }
    }
    if (LayoutElement* e = Enabled<LayoutElement>(o)) {
        float mn = axis == 0 ? e->minWidth : e->minHeight;
        float pr = axis == 0 ? e->preferredWidth : e->preferredHeight;
        float fl = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        if (mn >= 0) s.min = mn;
        if (pr >= 0) s.preferred = pr;
        if (fl >= 0) s.flexible = fl;
    }
    s.preferred = std::max(s.preferred, s.min);
    return s;
}

/// The two passes of Canvas::UpdateLayout, per axis: sizes from the leaves up, then placement from the
/// root down (a group sets its children's sizes before they place their own children).
struct LayoutPass {
    static std::vector<RectTransform*> Children(const GameObject& o) {
        std::vector<RectTransform*> out;
        for (Transform* t : o.transform().Children()) {
            GameObject* c = t->gameObject();
            if (!c->activeInHierarchy() || Ignored(*c)) continue;
            if (RectTransform* rt = c->GetComponent<RectTransform>()) out.push_back(rt);
        }
        return out;
    }

    static LayoutSizes ChildSizes(const RectTransform& child, int axis, bool controlSize, bool forceExpand) {
        LayoutSizes s;
        if (!controlSize) {
            s.min = s.preferred = Component2(child.sizeDelta(), axis);
        } else {
            s = GetLayoutSizes(child, axis);
        }
        if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
        return s;
    }

    static float CombinedPadding(const LayoutGroup& g, int axis) {
        return axis == 0 ? g.padding.left + g.padding.right : g.padding.top + g.padding.bottom;
    }
    static bool ControlSize(const LayoutGroup& g, int axis) {
        return axis == 0 ? g.childControlWidth : g.childControlHeight;
    }
    static bool ForceExpand(const LayoutGroup& g, int axis) {
        return axis == 0 ? g.childForceExpandWidth : g.childForceExpandHeight;
    }

    static void Calc(LayoutGroup& g, int axis) {
        float padding = CombinedPadding(g, axis);
        bool alongOther = g.vertical_ != (axis == 1);
        LayoutGroup::Totals t{padding, padding, 0};
        auto children = Children(*g.gameObject());
        for (RectTransform* child : children) {
            LayoutSizes s = ChildSizes(*child, axis, ControlSize(g, axis), ForceExpand(g, axis));
            if (alongOther) {
                t.min = std::max(s.min + padding, t.min);
                t.preferred = std::max(s.preferred + padding, t.preferred);
                t.flexible = std::max(s.flexible, t.flexible);
            } else {
                t.min += s.min + g.spacing;
                t.preferred += s.preferred + g.spacing;
                t.flexible += s.flexible;
            }
        }
        if (!alongOther && !children.empty()) {
            t.min -= g.spacing;
            t.preferred -= g.spacing;
        }
        t.preferred = std::max(t.min, t.preferred);
        g.totals_[axis] = t;
    }

    static void SetChild(RectTransform& child, int axis, float pos, float size) {
        child.SetAnchors({0, 1}, {0, 1});
        Vector2 d = child.sizeDelta();
        SetComponent2(d, axis, size);
        child.SetSizeDelta(d);
        Vector2 p = child.anchoredPosition();
        Vector2 pivot = child.pivot();
        SetComponent2(p, axis, axis == 0 ? pos + size * pivot.x : -pos - size * (1 - pivot.y));
        child.SetAnchoredPosition(p);
    }

    static void SetChildPosition(RectTransform& child, int axis, float pos) {
        SetChild(child, axis, pos, Component2(child.sizeDelta(), axis));
    }

    static float StartOffset(const LayoutGroup& g, const RectTransform& rt, int axis, float requiredWithoutPadding) {
        float required = requiredWithoutPadding + CombinedPadding(g, axis);
        float available = Component2(rt.Size(), axis);
        float surplus = available - required;
        return (axis == 0 ? g.padding.left : g.padding.top) + surplus * AlignmentOnAxis(g.childAlignment, axis);
    }

    static void Set(LayoutGroup& g, int axis) {
        RectTransform* rt = g.gameObject()->GetComponent<RectTransform>();
        if (!rt) return;
        float size = Component2(rt->Size(), axis);
        bool control = ControlSize(g, axis), expand = ForceExpand(g, axis);
        bool alongOther = g.vertical_ != (axis == 1);
        float alignment = AlignmentOnAxis(g.childAlignment, axis);
        auto children = Children(*g.gameObject());
        if (alongOther) {
            float inner = size - CombinedPadding(g, axis);
            for (RectTransform* child : children) {
                LayoutSizes s = ChildSizes(*child, axis, control, expand);
                float hi = s.flexible > 0 ? size : s.preferred;
                float required = inner < s.min ? s.min : (inner > hi ? hi : inner);
                float start = StartOffset(g, *rt, axis, required);
                if (control) {
                    SetChild(*child, axis, start, required);
                } else {
                    float offsetInCell = (required - Component2(child->sizeDelta(), axis)) * alignment;
                    SetChildPosition(*child, axis, start + offsetInCell);
                }
            }
            return;
        }
        const LayoutGroup::Totals& t = g.totals_[axis];
        float pos = axis == 0 ? g.padding.left : g.padding.top;
        float flexibleMultiplier = 0;
        float surplus = size - t.preferred;
        if (surplus > 0) {
            if (t.flexible == 0) pos = StartOffset(g, *rt, axis, t.preferred - CombinedPadding(g, axis));
            else if (t.flexible > 0) flexibleMultiplier = surplus / t.flexible;
        }
        float minMaxLerp = 0;
        if (t.min != t.preferred) minMaxLerp = Mathf::Clamp01((size - t.min) / (t.preferred - t.min));
        for (RectTransform* child : children) {
            LayoutSizes s = ChildSizes(*child, axis, control, expand);
            float childSize = s.min + (s.preferred - s.min) * minMaxLerp + s.flexible * flexibleMultiplier;
            if (control) {
                SetChild(*child, axis, pos, childSize);
            } else {
                float offsetInCell = (childSize - Component2(child->sizeDelta(), axis)) * alignment;
                SetChildPosition(*child, axis, pos + offsetInCell);
            }
            pos += childSize + g.spacing;
        }
    }

    static void CalcTree(GameObject& o, int axis) {
        for (Transform* t : o.transform().Children())
            if (t->gameObject()->activeInHierarchy()) CalcTree(*t->gameObject(), axis);
        if (LayoutGroup* g = Enabled<LayoutGroup>(o)) Calc(*g, axis);
    }

    static void PlaceTree(GameObject& o, int axis) {
        if (ContentSizeFitter* f = Enabled<ContentSizeFitter>(o)) {
            auto mode = axis == 0 ? f->horizontalFit : f->verticalFit;
            RectTransform* rt = o.GetComponent<RectTransform>();
            if (rt && mode != ContentSizeFitter::FitMode::Unconstrained) {
                LayoutSizes s = GetLayoutSizes(*rt, axis);
                float size = mode == ContentSizeFitter::FitMode::MinSize ? s.min : s.preferred;
                rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
            }
        }
        if (LayoutGroup* g = Enabled<LayoutGroup>(o)) Set(*g, axis);
        for (Transform* t : o.transform().Children())
            if (t->gameObject()->activeInHierarchy()) PlaceTree(*t->gameObject(), axis);
    }

    static void Run(GameObject& root) {
        for (int axis = 0; axis < 2; ++axis) {
            CalcTree(root, axis);
            PlaceTree(root, axis);
        }
    }

    static void SyncTree(GameObject& o) {
        if (RectTransform* rt = o.GetComponent<RectTransform>()) rt->Sync();
        for (Transform* t : o.transform().Children()) SyncTree(*t->gameObject());
    }
};

void Canvas::UpdateLayout() {
    Drive();
    if (!IsRoot()) return;
    LayoutPass::Run(*gameObject());
    LayoutPass::SyncTree(*gameObject());
}

}  // namespace engine::ui
