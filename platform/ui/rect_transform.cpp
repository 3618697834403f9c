// Rectangles, canvases and canvas groups.
#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/ui/detail/ui_detail.h"
#include "platform/ui/ui.h"

namespace engine::ui {

namespace detail {
// The function-local static is built on first use and then shared by all callers. Its
// structureGeneration and sizeGeneration counters are what the caches below compare against: a
// cache stores the number it was filled under and is stale once the counter has moved on.
Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// Looks up the component's RectTransform through two cache fields that the caller owns. A missing
// rect is cached as null too, so the search is not repeated until the structure generation
// changes.
RectTransform* OwnRect(const Component& c, RectTransform*& rect, uint64_t& generation) {
    uint64_t now = GetRegistry().structureGeneration;
    if (generation != now) {
        rect = c.gameObject() ? c.gameObject()->GetComponent<RectTransform>() : nullptr;
        generation = now;
    }
    return rect;
}
}  // namespace detail

StructureMark::StructureMark() {
    ++detail::GetRegistry().structureGeneration;
}
StructureMark::StructureMark(const StructureMark&) {
    ++detail::GetRegistry().structureGeneration;
}
StructureMark::~StructureMark() {
    ++detail::GetRegistry().structureGeneration;
}

using detail::IsProperty;

// ---------------------------------------------------------------------------------------------- Geometry

Color32 Color32::From(Color c) {
    auto byte = [](float v) {
        // Written as a negated comparison so that not-a-number also becomes 0. With both ends
        // handled first, the rounded product stays within a byte: 0.5 gives 127.5, which rounds to
        // 128.
        if (!(v > 0)) return uint8_t{0};
        if (v >= 1) return uint8_t{255};
        return static_cast<uint8_t>(std::lround(v * 255.0f));
    };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

void UIMesh::AddQuad(const UIVertex& bl, const UIVertex& tl, const UIVertex& tr, const UIVertex& br) {
    // Taken before the vertices are added, so the indices point at this quad. A second quad has
    // base 4 and adds 4, 5, 6 and 6, 7, 4.
    auto base = static_cast<uint32_t>(vertices.size());
    vertices.push_back(bl);
    vertices.push_back(tl);
    vertices.push_back(tr);
    vertices.push_back(br);
    for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(base + i);
}

// --------------------------------------------------------------------------------------- RectTransform

RectTransform* RectTransform::ParentRect() const {
    const Transform* p = transform().Parent();
    uint64_t now = detail::GetRegistry().structureGeneration;
    // Two keys are needed: reparenting changes the parent pointer, while adding or removing a
    // RectTransform on the same parent changes the generation.
    if (parentGeneration_ != now || parentTransform_ != p) {
        parentRect_ = p ? p->gameObject()->GetComponent<RectTransform>() : nullptr;
        parentTransform_ = p;
        parentGeneration_ = now;
    }
    return parentRect_;
}

Canvas* RectTransform::RootCanvas() const {
    uint64_t now = detail::GetRegistry().structureGeneration;
    uint64_t stamp = transform().changeStamp();
    if (rootGeneration_ == now && rootStamp_ == stamp) return rootCanvas_;
    Canvas* found = nullptr;
    if (RectTransform* p = ParentRect()) {
        found = p->RootCanvas();
    } else {
        // Above a parent that is not a UI element: the outermost canvas further up, if any.
        for (const Transform* t = transform().Parent(); t; t = t->Parent())
            if (Canvas* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    }
    if (!found) found = gameObject()->GetComponent<Canvas>();
    rootCanvas_ = found;
    rootGeneration_ = now;
    rootStamp_ = stamp;
    return found;
}

void RectTransform::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::rects, this);
}
void RectTransform::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::rects, this);
}
void RectTransform::OnDestroy() {
    detail::Forget(*gameObject());
}

Vector2 RectTransform::Size() const {
    const detail::Registry& reg = detail::GetRegistry();
    uint64_t stamp = transform().changeStamp();
    if (sizeStructure_ == reg.structureGeneration && sizeGeneration_ == reg.sizeGeneration &&
        sizeStamp_ == stamp)
        return size_;
    Vector2 ps{};
    if (RectTransform* p = ParentRect()) ps = p->Size();
    size_ = {(anchorMax_.x - anchorMin_.x) * ps.x + sizeDelta_.x,
             (anchorMax_.y - anchorMin_.y) * ps.y + sizeDelta_.y};
    sizeStructure_ = reg.structureGeneration;
    sizeGeneration_ = reg.sizeGeneration;
    sizeStamp_ = stamp;
    return size_;
}

namespace {
void SizesChanged() {
    ++detail::GetRegistry().sizeGeneration;
}
}  // namespace

Rect RectTransform::LocalRect() const {
    Vector2 s = Size();
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

// In the parent's own space, whose origin is the parent's pivot. For a parent 480 wide with a
// centred pivot, anchors 0 to 1 and an own pivot of 0.25, x is -240 + 480 * 0.25 = -120.
Vector2 RectTransform::AnchorReference() const {
    RectTransform* p = ParentRect();
    if (!p) return {};
    Rect pr = p->LocalRect();
    return {pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
            pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
}

void RectTransform::Sync() const {
    if (!gameObject()) return;
    const Transform& t = transform();
    const detail::Registry& reg = detail::GetRegistry();
    // Nothing moved and no size changed since the last time: in line already.
    if (synced_ && syncStamp_ == t.changeStamp() && syncStructure_ == reg.structureGeneration &&
        syncSizes_ == reg.sizeGeneration)
        return;
    Vector3 lp = t.LocalPosition();
    // written_ is the position this class last left in the Transform, so a difference means that
    // other code moved the element.
    if (!synced_ || !(lp == written_)) {
        // First sight, or the local position was set directly: it becomes the anchored position.
        Vector2 ref = AnchorReference();
        // The inverse of Write. With the reference at (-240, -400), a local position of (-200,
        // -350) becomes an anchored position of (40, 50).
        anchoredPosition_ = {lp.x - ref.x, lp.y - ref.y};
        written_ = lp;
        synced_ = true;
        syncStamp_ = t.changeStamp();
        syncStructure_ = reg.structureGeneration;
        syncSizes_ = reg.sizeGeneration;
        return;
    }
    // The position is as it was left, so the anchored position still holds and the local one is
    // worked out again for the changed surroundings.
    Write();
}

void RectTransform::Write() const {
    Vector2 ref = AnchorReference();
    Transform& t = transform();
    Vector3 lp = t.LocalPosition();
    // The rectangle governs x and y; the depth set on the Transform is kept.
    Vector3 want{ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, lp.z};
    if (!(want == lp)) t.SetLocalPosition(want);
    written_ = want;
    synced_ = true;
    const detail::Registry& reg = detail::GetRegistry();
    // Read after SetLocalPosition, so that the write made here does not look like an outside
    // change to the next Sync.
    syncStamp_ = t.changeStamp();
    syncStructure_ = reg.structureGeneration;
    syncSizes_ = reg.sizeGeneration;
}

Vector2 RectTransform::anchoredPosition() const {
    Sync();
    return anchoredPosition_;
}

void RectTransform::SetAnchorMin(Vector2 v) {
    SetAnchors(v, anchorMax_);
}

void RectTransform::SetAnchorMax(Vector2 v) {
    SetAnchors(anchorMin_, v);
}

void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    // Must come before the anchors change: a local position set directly is converted with the old
    // anchors. Otherwise Write would replace it with the outdated anchored position.
    Sync();
    if (min == anchorMin_ && max == anchorMax_) return;
    anchorMin_ = min;
    anchorMax_ = max;
    SizesChanged();
    Write();
}

// Keeps the anchored position, so the rectangle shifts around its pivot. At a width of 100, going
// from pivot 0.5 to 0 changes the local span from -50..50 to 0..100.
void RectTransform::SetPivot(Vector2 v) {
    Sync();
    if (v == pivot_) return;
    pivot_ = v;
    SizesChanged();  // the children's anchor points move with the pivot
    Write();
}

void RectTransform::SetSizeDelta(Vector2 v) {
    if (v == sizeDelta_) return;
    Sync();
    sizeDelta_ = v;
    // No Write is needed: the element's own size plays no part in AnchorReference. Its children do
    // depend on it and are placed again at their next Sync.
    SizesChanged();
}

void RectTransform::SetAnchoredPosition(Vector2 v) {
    Sync();
    anchoredPosition_ = v;
    Write();
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int a = static_cast<int>(axis);
    Vector2 ps{};
    if (RectTransform* p = ParentRect()) ps = p->Size();
    float span = a == 0 ? (anchorMax_.x - anchorMin_.x) * ps.x : (anchorMax_.y - anchorMin_.y) * ps.y;
    Vector2 d = sizeDelta_;
    // Removes the part the anchors already supply. With a parent width of 480 and anchors 0 to 0.5
    // the span is 240, so a size of 300 needs a sizeDelta of 60.
    detail::SetComponent2(d, a, size - span);
    SetSizeDelta(d);
}

void RectTransform::StretchToParent() {
    Sync();
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    sizeDelta_ = {0, 0};
    anchoredPosition_ = {0, 0};
    SizesChanged();
    Write();
}

void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    // World corners depend on the local position of each ancestor, so the chain of rectangles is
    // synced too. The order is free, because Sync uses the parent's size and pivot, not its
    // position.
    for (const RectTransform* r = this; r; r = r->ParentRect()) r->Sync();
    Rect r = LocalRect();
    const Transform& t = transform();
    out[0] = t.TransformPoint({r.x, r.y, 0});
    out[1] = t.TransformPoint({r.x, r.yMax(), 0});
    out[2] = t.TransformPoint({r.xMax(), r.yMax(), 0});
    out[3] = t.TransformPoint({r.xMax(), r.y, 0});
}

// The box around all four corners, so a turned element reports more than its own size: a 100 x 100
// square turned by 45 degrees gives about 141 x 141. Without a canvas the world x and y are used
// as they are.
Rect RectTransform::CanvasRect() const {
    Vector3 c[4];
    GetWorldCorners(c);
    Canvas* canvas = RootCanvas();
    Vector2 p[4];
    for (int i = 0; i < 4; ++i) p[i] = canvas ? canvas->WorldToCanvas(c[i]) : Vector2{c[i].x, c[i].y};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (int i = 1; i < 4; ++i) {
        x0 = std::min(x0, p[i].x);
        x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y);
        y1 = std::max(y1, p[i].y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect RectTransform::ScreenRect() const {
    Rect r = CanvasRect();
    Canvas* canvas = RootCanvas();
    float s = canvas ? canvas->ScaleFactor() : 1.0f;
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

bool detail::WorldPointToLocal(const RectTransform& rt, Vector3 world, Vector2& local) {
    // UI lies in the canvas plane: solve the x/y part of the element's matrix (exact for turns about z).
    const Matrix4x4& m = rt.transform().LocalToWorldMatrix();
    // The translation sits in elements 12 and 13. With a scale of 2 and a translation of (240,
    // 400), the world point (250, 420) gives px = 10, py = 20, det = 4 and the local point (5,
    // 10).
    float a = m.m[0], b = m.m[4], c = m.m[1], d = m.m[5];
    float det = a * d - b * c;
    // The negated form also refuses a not-a-number determinant, and the threshold avoids dividing
    // by almost nothing when the element is scaled flat.
    if (!(std::fabs(det) > 1e-12f)) return false;
    float px = world.x - m.m[12], py = world.y - m.m[13];
    local = {(d * px - b * py) / det, (a * py - c * px) / det};
    return std::isfinite(local.x) && std::isfinite(local.y);
}

bool RectTransform::ScreenPointToLocal(Vector2 screen, Vector2& local) const {
    Canvas* canvas = RootCanvas();
    if (!canvas || !std::isfinite(screen.x) || !std::isfinite(screen.y)) return false;
    for (const RectTransform* r = this; r; r = r->ParentRect()) r->Sync();
    return detail::WorldPointToLocal(*this, canvas->ScreenToWorld(screen), local);
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    Vector2 local;
    return ScreenPointToLocal(screen, local) && LocalRect().Contains(local);
}

bool RectTransform::SetAnimatedFloat(std::string_view property, float value) {
    constexpr std::string_view T = "RectTransform";
    // Names written out whole: a clip sets these every frame, and built names would allocate.
    auto axisOf = [&](std::string_view x, std::string_view y, int& axis) {
        // The comma expression stores the axis and yields true, so the caller learns of the match
        // and the axis in one step.
        if (IsProperty(property, T, x)) return (axis = 0, true);
        if (IsProperty(property, T, y)) return (axis = 1, true);
        return false;
    };
    int axis = 0;
    if (axisOf("anchoredPosition.x", "anchoredPosition.y", axis)) {
        // Read through the getter, which syncs first; the other axis then reflects a position set
        // directly on the Transform.
        Vector2 v = anchoredPosition();
        detail::SetComponent2(v, axis, value);
        SetAnchoredPosition(v);
        return true;
    }
    if (axisOf("sizeDelta.x", "sizeDelta.y", axis)) {
        Vector2 v = sizeDelta_;
        detail::SetComponent2(v, axis, value);
        SetSizeDelta(v);
        return true;
    }
    if (axisOf("anchorMin.x", "anchorMin.y", axis)) {
        Vector2 v = anchorMin_;
        detail::SetComponent2(v, axis, value);
        SetAnchorMin(v);
        return true;
    }
    if (axisOf("anchorMax.x", "anchorMax.y", axis)) {
        Vector2 v = anchorMax_;
        detail::SetComponent2(v, axis, value);
        SetAnchorMax(v);
        return true;
    }
    if (axisOf("pivot.x", "pivot.y", axis)) {
        Vector2 v = pivot_;
        detail::SetComponent2(v, axis, value);
        SetPivot(v);
        return true;
    }
    Transform& t = transform();
    if (IsProperty(property, T, "scale")) {
        t.SetLocalScale({value, value, value});
        return true;
    }
    Vector3 s = t.LocalScale();
    if (IsProperty(property, T, "scale.x")) return t.SetLocalScale({value, s.y, s.z}), true;
    if (IsProperty(property, T, "scale.y")) return t.SetLocalScale({s.x, value, s.z}), true;
    if (IsProperty(property, T, "scale.z")) return t.SetLocalScale({s.x, s.y, value}), true;
    if (IsProperty(property, T, "rotation.z")) {
        // The x and y angles are read back so that animating z leaves them in place.
        Vector3 e = t.LocalEulerAngles();
        t.SetLocalEulerAngles({e.x, e.y, value});
        return true;
    }
    return false;
}

// ------------------------------------------------------------------------------------------------ Canvas

void Canvas::SetScreenSize(Vector2 pixels) {
    if (!(pixels.x > 0) || !(pixels.y > 0) || !std::isfinite(pixels.x) || !std::isfinite(pixels.y)) {
        LogWarning("ui: refused a screen size of ", pixels.x, " x ", pixels.y);
        return;
    }
    screenSize_ = pixels;
    // Without an object there is nothing to drive yet; OnEnable does it later.
    if (gameObject()) Drive();
}

float Canvas::ScaleFactor() const {
    // An unusable factor falls back to 1, since callers divide by the result.
    if (scaleMode == ScaleMode::ConstantPixelSize)
        return constantScaleFactor > 0 && std::isfinite(constantScaleFactor) ? constantScaleFactor : 1.0f;
    Vector2 r = referenceResolution;
    if (!(r.x > 0) || !(r.y > 0)) return 1.0f;
    float sx = screenSize_.x / r.x, sy = screenSize_.y / r.y;
    switch (screenMatchMode) {
        case ScreenMatchMode::Expand:
            return std::min(sx, sy);
        case ScreenMatchMode::Shrink:
            return std::max(sx, sy);
        case ScreenMatchMode::MatchWidthOrHeight:
            break;
    }
    float match = Mathf::Clamp01(matchWidthOrHeight);
    // Blending logarithms treats ratios evenly. With ratios 2 and 4 the logs are 1 and 2, so a
    // match of 0.5 gives 2 to the power 1.5, about 2.83.
    float lw = std::log2(sx), lh = std::log2(sy);
    return std::exp2(lw + (lh - lw) * match);
}

Vector2 Canvas::CanvasSize() const {
    float s = ScaleFactor();
    return screenSize_ / s;
}

Vector2 Canvas::ScreenToCanvas(Vector2 screen) const {
    return screen / ScaleFactor();
}

Vector3 Canvas::ScreenToWorld(Vector2 screen) const {
    Vector2 size = CanvasSize();
    // Canvas units start at the bottom left, but a driven root canvas has its origin at the
    // centre. On a 960 x 1600 screen at scale 2, pixel (0, 0) becomes local (-240, -400), which
    // the Transform maps back to (0, 0).
    Vector2 local = ScreenToCanvas(screen) - size * 0.5f;
    return transform().TransformPoint({local.x, local.y, 0});
}

Vector2 Canvas::WorldToCanvas(Vector3 world) const {
    Vector3 local = transform().InverseTransformPoint(world);
    Vector2 size = CanvasSize();
    return {local.x + size.x * 0.5f, local.y + size.y * 0.5f};
}

// Counts a canvas on any ancestor, whether or not it is enabled and whether or not the objects
// between are UI elements.
bool Canvas::IsRoot() const {
    for (const Transform* t = transform().Parent(); t; t = t->Parent())
        if (t->gameObject()->GetComponent<Canvas>()) return false;
    return true;
}

RectTransform* Canvas::rectTransform() const {
    return gameObject()->GetComponent<RectTransform>();
}

void Canvas::Drive() {
    RectTransform* rt = rectTransform();
    if (!rt) rt = gameObject()->AddComponent<RectTransform>();
    // A nested canvas gets a RectTransform but keeps its own anchors and size, as an ordinary
    // element of the outer one.
    if (!IsRoot()) return;
    float s = ScaleFactor();
    Vector2 half{0.5f, 0.5f}, size = CanvasSize();
    // Sizes are declared changed only on a real difference, so driving an unchanged canvas leaves
    // the caches valid.
    if (!(rt->anchorMin_ == half && rt->anchorMax_ == half && rt->pivot_ == half && rt->sizeDelta_ == size))
        SizesChanged();
    rt->anchorMin_ = rt->anchorMax_ = rt->pivot_ = half;
    rt->sizeDelta_ = size;
    Transform& t = transform();
    // For a 960 x 1600 screen at scale 2: position (480, 800), scale 2 and a rectangle of 480 x
    // 800 units.
    Vector3 lp{screenSize_.x * 0.5f, screenSize_.y * 0.5f, 0};
    if (!(t.LocalPosition() == lp)) t.SetLocalPosition(lp);
    Vector3 ls{s, s, s};
    if (!(t.LocalScale() == ls)) t.SetLocalScale(ls);
    // The fields and the Transform were set directly, so Sync has to take the new position over as
    // the anchored one.
    rt->Sync();
}

void Canvas::OnEnable() {
    auto& list = detail::GetRegistry().canvases;
    // Prevents a double entry and moves a canvas enabled again to the end, which keeps the list in
    // order of enabling.
    std::erase(list, this);
    list.push_back(this);
    if (EventSystem* es = EventSystem::Of(world())) screenSize_ = es->ScreenSize();
    Drive();
}

void Canvas::OnDisable() {
    std::erase(detail::GetRegistry().canvases, this);
}

void Canvas::RootCanvases(const World& world, std::vector<Canvas*>& out) {
    out.clear();
    for (Canvas* c : detail::GetRegistry().canvases) {
        // The registry is shared by all worlds, so canvases of other worlds are passed over.
        if (&c->world() != &world || !c->isActiveAndEnabled() || !c->IsRoot()) continue;
        // By sorting order, keeping the order of enabling among equals (a few canvases: an insertion sort,
        // which needs no buffer).
        size_t i = out.size();
        out.push_back(c);
        // The strict comparison keeps equals in order: adding a second 0 to orders 0 and 5 puts it
        // before the 5 but after the first 0.
        for (; i > 0 && out[i - 1]->sortingOrder > c->sortingOrder; --i) out[i] = out[i - 1];
        out[i] = c;
    }
}

std::vector<Canvas*> Canvas::RootCanvases(const World& world) {
    std::vector<Canvas*> out;
    RootCanvases(world, out);
    return out;
}

void Canvas::UpdateAll(World& world) {
    auto& registry = detail::GetRegistry();
    // A nested call must not refill registry.roots while the outer call is still walking it.
    if (registry.updatingAll) {  // a layout that asks for another pass: its own list
        for (Canvas* c : RootCanvases(world)) c->UpdateLayout();
        return;
    }
    registry.updatingAll = true;
    RootCanvases(world, registry.roots);
    for (size_t i = 0; i < registry.roots.size(); ++i) registry.roots[i]->UpdateLayout();
    registry.updatingAll = false;
}

Canvas* CreateCanvas(World& world, std::string name, Vector2 screenPixels) {
    GameObject* o = world.CreateObject(std::move(name));
    o->AddComponent<RectTransform>();
    Canvas* c = o->AddComponent<Canvas>();
    // Applied after the Canvas is added, so a size given here replaces one taken over from the
    // EventSystem in OnEnable.
    if (screenPixels.x > 0 && screenPixels.y > 0) c->SetScreenSize(screenPixels);
    return c;
}

RectTransform* CreateUiObject(World& world, std::string name, Transform* parent) {
    GameObject* o = world.CreateObject(std::move(name), parent);
    return o->AddComponent<RectTransform>();
}

// ------------------------------------------------------------------------------------------- CanvasGroup

bool CanvasGroup::SetAnimatedFloat(std::string_view property, float value) {
    if (!IsProperty(property, "CanvasGroup", "alpha")) return false;
    // A value that is not finite leaves alpha unchanged, yet the method still returns true because
    // the property name was recognised.
    if (std::isfinite(value)) alpha = Mathf::Clamp01(value);
    return true;
}

void CanvasGroup::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::groups, this);
}
void CanvasGroup::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::groups, this);
}
void CanvasGroup::OnDestroy() {
    detail::Forget(*gameObject());
}

void RectMask::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::masks, this);
}
void RectMask::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::masks, this);
}
void RectMask::OnDestroy() {
    detail::Forget(*gameObject());
}

}  // namespace engine::ui
