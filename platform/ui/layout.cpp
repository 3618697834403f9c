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

// Gives null both when the object has no entry and when the list is empty, so a FindEntry result
// can be passed in unchecked. If several components are listed, the front one is used.
template <class T>
T* First(const detail::ObjectEntry* e, std::vector<T*> detail::ObjectEntry::*list) {
    return e && !(e->*list).empty() ? (e->*list).front() : nullptr;
}

int Depth(const Transform& t) {
    int d = 0;
    for (const Transform* p = t.Parent(); p; p = p->Parent()) ++d;
    return d;
}

// Alignment of content along an axis: 0 start (left / top), 0.5 middle, 1 end.
float AlignmentOnAxis(TextAnchor a, int axis) {
    // Treats the anchor as an index into a 3 by 3 grid, row by row. Index 5 gives 5 % 3 = 2, so 1
    // horizontally, and 5 / 3 = 1, so 0.5 vertically. Both rely on integer arithmetic.
    int i = static_cast<int>(a);
    return axis == 0 ? (i % 3) * 0.5f : (i / 3) * 0.5f;
}

}  // namespace

// Values are stored as given. Since GetLayoutSizes reads a negative value as not set, animating a
// property below zero switches that override off.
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

void LayoutElement::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::layoutElements, this);
}
void LayoutElement::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::layoutElements, this);
}
void LayoutElement::OnDestroy() {
    detail::Forget(*gameObject());
}

void LayoutGroup::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::layoutGroups, this);
    detail::GetRegistry().layout.push_back(this);
}
void LayoutGroup::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::layoutGroups, this);
    std::erase(detail::GetRegistry().layout, static_cast<Component*>(this));
}
void LayoutGroup::OnDestroy() {
    detail::Forget(*gameObject());
}

void ContentSizeFitter::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::fitters, this);
    detail::GetRegistry().layout.push_back(this);
}
void ContentSizeFitter::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::fitters, this);
    std::erase(detail::GetRegistry().layout, static_cast<Component*>(this));
}
void ContentSizeFitter::OnDestroy() {
    detail::Forget(*gameObject());
}

// A group on the object decides the sizes by itself; without one, the largest preferred size among
// the graphics counts. A LayoutElement then overrides single values. For a group, the totals have
// to be calculated for this axis beforehand, which is why Run goes from the deepest groups up.
LayoutSizes GetLayoutSizes(const RectTransform& element, int axis) {
    const detail::ObjectEntry* entry = detail::FindEntry(*element.gameObject());
    LayoutSizes s;
    if (LayoutGroup* g = First(entry, &detail::ObjectEntry::layoutGroups)) {
        s = {g->TotalMin(axis), g->TotalPreferred(axis), g->TotalFlexible(axis)};
    } else if (entry) {
        for (Graphic* graphic : entry->graphics) {
            float p = Component2(graphic->PreferredSize(), axis);
            if (p >= 0) s.preferred = std::max(s.preferred, p);
        }
    }
    if (LayoutElement* e = First(entry, &detail::ObjectEntry::layoutElements)) {
        float mn = axis == 0 ? e->minWidth : e->minHeight;
        float pr = axis == 0 ? e->preferredWidth : e->preferredHeight;
        float fl = axis == 0 ? e->flexibleWidth : e->flexibleHeight;
        // Negative means not set and leaves the value found above; zero is a real override.
        if (mn >= 0) s.min = mn;
        if (pr >= 0) s.preferred = pr;
        if (fl >= 0) s.flexible = fl;
    }
    // Preferred never ends up below min: a graphic preferring 80 with a minWidth of 100 gives 100
    // for both. Set relies on this when it interpolates between them.
    s.preferred = std::max(s.preferred, s.min);
    return s;
}

/// The two passes of Canvas::UpdateLayout, per axis: sizes from the leaves up, then placement from the
/// root down (a group sets its children's sizes before they place their own children).
struct LayoutPass {
    // Collects the direct children that take part in layout: active, with a rect transform and not
    // marked ignoreLayout. Calc and Set both use it, so placement covers the same children that
    // were measured.
    static std::vector<RectTransform*> Children(const GameObject& o) {
        std::vector<RectTransform*> out;
        for (Transform* t : o.transform().Children()) {
            GameObject* c = t->gameObject();
            if (!c->activeInHierarchy()) continue;
            const detail::ObjectEntry* e = detail::FindEntry(*c);
            LayoutElement* le = First(e, &detail::ObjectEntry::layoutElements);
            if (le && le->ignoreLayout) continue;
            if (RectTransform* rt = First(e, &detail::ObjectEntry::rects)) out.push_back(rt);
        }
        return out;
    }

    static LayoutSizes ChildSizes(const RectTransform& child, int axis, bool controlSize, bool forceExpand) {
        LayoutSizes s;
        if (!controlSize) {
            // A size the group does not control is fixed, so its current sizeDelta serves as both
            // minimum and preferred.
            s.min = s.preferred = Component2(child.sizeDelta(), axis);
        } else {
            s = GetLayoutSizes(child, axis);
        }
        // Forced expansion gives each child at least one share of the spare space; a larger
        // flexible value of its own is kept.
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

    // Measures the group along one axis. Children are summed along the direction they are stacked
    // in and the largest counts across it. A vertical group with padding 10 + 10, spacing 5 and
    // preferred heights 30 and 40 gets 20 + 35 + 45 - 5 = 95.
    static void Calc(LayoutGroup& g, int axis) {
        float padding = CombinedPadding(g, axis);
        // True on the axis across the stacking: width for a vertical group, height for a
        // horizontal one.
        bool alongOther = g.vertical_ != (axis == 1);
        // Starting from the padding means a group without children still reports its padding as
        // its size.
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
            // The loop added a spacing after each child, including the last one, which has no
            // neighbour after it.
            t.min -= g.spacing;
            t.preferred -= g.spacing;
        }
        t.preferred = std::max(t.min, t.preferred);
        g.totals_[axis] = t;
    }

    static void SetChild(RectTransform& child, int axis, float pos, float size) {
        // Both anchors go to the parent's top left corner first. With the anchors together,
        // sizeDelta is the size itself and anchoredPosition is measured from that corner, which
        // the lines below depend on.
        child.SetAnchors({0, 1}, {0, 1});
        Vector2 d = child.sizeDelta();
        SetComponent2(d, axis, size);
        child.SetSizeDelta(d);
        Vector2 p = child.anchoredPosition();
        Vector2 pivot = child.pivot();
        // pos is the distance from the left or top edge to the child's near edge, while the stored
        // position is that of the pivot. With pos 10, size 40 and pivot 0.5, x is 30 and y is -30,
        // because y points up.
        SetComponent2(p, axis, axis == 0 ? pos + size * pivot.x : -pos - size * (1 - pivot.y));
        child.SetAnchoredPosition(p);
    }

    static void SetChildPosition(RectTransform& child, int axis, float pos) {
        SetChild(child, axis, pos, Component2(child.sizeDelta(), axis));
    }

    static float StartOffset(const LayoutGroup& g, const RectTransform& rt, int axis,
                             float requiredWithoutPadding) {
        float required = requiredWithoutPadding + CombinedPadding(g, axis);
        float available = Component2(rt.Size(), axis);
        float surplus = available - required;
        return (axis == 0 ? g.padding.left : g.padding.top) +
               surplus * AlignmentOnAxis(g.childAlignment, axis);
    }

    static void Set(LayoutGroup& g, int axis) {
        RectTransform* rt = First(detail::FindEntry(*g.gameObject()), &detail::ObjectEntry::rects);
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
            if (t.flexible == 0)
                pos = StartOffset(g, *rt, axis, t.preferred - CombinedPadding(g, axis));
            else if (t.flexible > 0)
                flexibleMultiplier = surplus / t.flexible;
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

    static void Fit(ContentSizeFitter& f, int axis) {
        auto mode = axis == 0 ? f.horizontalFit : f.verticalFit;
        RectTransform* rt = First(detail::FindEntry(*f.gameObject()), &detail::ObjectEntry::rects);
        if (!rt || mode == ContentSizeFitter::FitMode::Unconstrained) return;
        LayoutSizes s = GetLayoutSizes(*rt, axis);
        float size = mode == ContentSizeFitter::FitMode::MinSize ? s.min : s.preferred;
        // The cast relies on the Axis values matching the axis numbers used here, 0 horizontal and
        // 1 vertical.
        rt->SetSizeWithCurrentAnchors(static_cast<RectTransform::Axis>(axis), size);
    }

    /// The enabled groups and fitters of one root canvas: sizes are computed deepest first and applied
    /// shallowest first (a fitter before the group on the same object).
    static void Run(const Canvas& canvas) {
        struct Item {
            int depth;
            int kind;  // 0 fitter, 1 group
            Component* c;
        };
        std::vector<Item> items;
        for (Component* c : detail::GetRegistry().layout) {
            if (&c->world() != &canvas.world() || !c->isActiveAndEnabled()) continue;
            RectTransform* rt = First(detail::FindEntry(*c->gameObject()), &detail::ObjectEntry::rects);
            if (!rt || rt->RootCanvas() != &canvas) continue;
            items.push_back({Depth(c->transform()), dynamic_cast<LayoutGroup*>(c) ? 1 : 0, c});
        }
        if (items.empty()) return;
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.kind < b.kind;
        });
        for (int axis = 0; axis < 2; ++axis) {
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                if (it->kind == 1) Calc(*static_cast<LayoutGroup*>(it->c), axis);
            for (const Item& item : items) {
                if (item.kind == 1)
                    Set(*static_cast<LayoutGroup*>(item.c), axis);
                else
                    Fit(*static_cast<ContentSizeFitter*>(item.c), axis);
            }
        }
    }

    // Syncs a parent before its children and skips inactive subtrees. An object without a rect
    // transform is passed through, so rects below it are still reached.
    static void SyncTree(GameObject& o) {
        if (!o.activeInHierarchy()) return;
        if (RectTransform* rt = First(detail::FindEntry(o), &detail::ObjectEntry::rects)) rt->Sync();
        for (Transform* t : o.transform().Children()) SyncTree(*t->gameObject());
    }
};

// Drive runs for any canvas, but a nested one stops after it: the root's pass already covers the
// groups and fitters whose root canvas it is. SyncTree comes last so that it sees the sizes and
// positions the layout just set.
void Canvas::UpdateLayout() {
    Drive();
    if (!IsRoot()) return;
    LayoutPass::Run(*this);
    LayoutPass::SyncTree(*gameObject());
}

}  // namespace engine::ui
