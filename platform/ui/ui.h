// The UI model: canvases in reference pixels, rectangles with anchors and pivots, the elements that sit on
// them (texts, images, buttons, sliders, scroll views, layout groups, text inputs), and pointer input.
// Nothing here draws; the renderer reads this model (Graphic::BuildMesh, Canvas::UpdateLayout, the drawing
// order of VisitDrawOrder).
//
// Index
//   Geometry           Rect, Color32, Sprite, Font, TextAnchor
//   Rich text          ParseRichText: `<color=…>` tags and line breaks into coloured runs
//   UiEvent            handler lists: runtime std::function listeners and calls by name that templates keep
//   Pointer handlers   PointerEventData and the handler interfaces components implement
//   RectTransform      anchors, pivot, anchored position, size; rectangles in canvas units and screen pixels
//   Canvas             root of a UI tree: reference 480 x 800 scaled to the screen; layout pass
//   CanvasGroup, RectMask
//   Graphic            colour, raycast target, mesh; Image, RawImage, Text; MeshModifier (per-vertex colours)
//   Selectable         interactable and colour tint; Button, Slider, InputField
//   ScrollRect         content dragged inside a viewport with elasticity, inertia and deceleration
//   Layout             LayoutElement, VerticalLayoutGroup, HorizontalLayoutGroup, ContentSizeFitter
//   EventTrigger       press / release / hold / click / drag bound to handler lists (e.g. a touch area)
//   EventSystem        the world system that delivers input, with the injection API
//   Dump               a textual dump of a UI tree for tests
//
// Spaces. Canvas units are reference pixels with the origin at the bottom left of the root canvas, y up.
// Screen pixels have the origin at the bottom left, y up; screen = canvas units x Canvas::ScaleFactor().
// A root canvas drives its own object's Transform: local position = the screen centre, local scale = the
// scale factor, so that the world space of a root canvas object's tree is screen pixels. Every element's
// Transform local position is kept equal to its RectTransform's pivot position in the parent's rectangle;
// code may set either (a local position set directly is taken over as the new anchored position).
//
// Ownership: components belong to their GameObject like any other; references between UI components are
// Ref<T> (remapped by Instantiate). Everything runs on the game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine::ui {

class Canvas;
class EventSystem;
class Graphic;
class RectTransform;
class Text;

/// The reference screen every layout is written for.
constexpr Vector2 kReferenceResolution{480, 800};

// ---------------------------------------------------------------------------------------------- Geometry

/// An axis-aligned rectangle: (x, y) is its minimum corner.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    /// Edges included.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax();
    }
    constexpr bool operator==(const Rect&) const = default;
};

/// A colour of four bytes, as vertex colours and colour tags use.
struct Color32 {
    uint8_t r = 255, g = 255, b = 255, a = 255;
    constexpr Color32() = default;
    constexpr Color32(uint8_t r_, uint8_t g_, uint8_t b_, uint8_t a_ = 255) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color32&) const = default;
    /// Channels clamped to [0, 1] and rounded to the nearest byte.
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

/// Edges of a nine-slice sprite, in the sprite's pixels.
struct SpriteBorder {
    float left = 0, bottom = 0, right = 0, top = 0;
    constexpr bool operator==(const SpriteBorder&) const = default;
};

/// A picture to show: an asset by name, or a renderer texture made at run time (downloaded avatars), and
/// the part of it to show. Empty (no name, no texture) means "no sprite".
struct Sprite {
    std::string name;           ///< asset name; empty for a sprite made at run time
    uint32_t texture = 0;       ///< renderer texture id; 0 = find the texture by name
    Rect rect;                  ///< pixels of the texture the sprite shows
    Vector2 pivot{0.5f, 0.5f};  ///< normalised point of `rect` the sprite is centred on
    SpriteBorder border;        ///< nine-slice edges, pixels
    explicit operator bool() const { return !name.empty() || texture != 0; }
    bool operator==(const Sprite&) const = default;
};

/// A font of a language's font set: a font file (or family) name and a face index inside it
/// (e.g. "NotoSansCJK-Regular.ttc" faces 0 JP, 1 KR, 2 SC). Empty name: the renderer's default font.
struct Font {
    std::string name;
    int face = 0;
    bool operator==(const Font&) const = default;
};

/// Where content sits in a box (texts) or where children gather (layout groups).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

/// One vertex of a UI element's mesh, in the element's local space (canvas units, pivot at 0).
struct UIVertex {
    Vector3 position;
    Color32 color;
    Vector2 uv;  ///< 0..1 across the sprite's rectangle (or the raw image's uvRect)
};

/// The triangles of one UI element.
struct UIMesh {
    std::vector<UIVertex> vertices;
    std::vector<uint32_t> indices;  ///< three per triangle
    void Clear() {
        vertices.clear();
        indices.clear();
    }
    /// Adds a quad from four vertices in order bottom-left, top-left, top-right, bottom-right.
    void AddQuad(const UIVertex& bl, const UIVertex& tl, const UIVertex& tr, const UIVertex& br);
};

// --------------------------------------------------------------------------------------------- Rich text

/// A stretch of text of one colour on one line.
struct TextRun {
    std::string text;     ///< UTF-8, without tags or line breaks
    Color color;          ///< the tag's colour (alpha times the text's alpha), or the text's own colour
    bool tagged = false;  ///< inside a colour tag
    int line = 0;         ///< 0-based line number
};

struct RichText {
    std::vector<TextRun> runs;  ///< in reading order; empty runs left out
    int lineCount = 1;          ///< lines, counting empty ones (a text of "" has one)
    std::string plain;          ///< the text without its tags ('\n' between lines)
};

/// Splits `text` into runs at `<color=X>` / `</color>` tags (nested tags stack) and at line breaks
/// ("\n" or "\r\n"). X is #RRGGBB, #RRGGBBAA or a colour name (red, green, lime, orange, …; any case,
/// optionally quoted). Anything malformed degrades to plain text: a tag with an unknown colour, a tag
/// without '>', or a closing tag with nothing open are shown as written; a tag left open colours the rest.
/// With `richText` false, only line breaks split the text.
RichText ParseRichText(std::string_view text, Color baseColor, bool richText = true);
/// "#RRGGBB", "#RRGGBBAA" or a colour name; none when it is neither.
std::optional<Color> ParseColorValue(std::string_view value);

// ----------------------------------------------------------------------------------------------- UiEvent

/// A handler list. Runtime listeners are std::functions (copied as they are by Instantiate, so they keep
/// pointing where they pointed). Calls by name (AddCall) name a target object and a method, reached like
/// SendMessage; a copied template's calls follow Instantiate's remapping, so a button inside a template
/// calls the copy's components. A call without its own argument passes the event's value when the event
/// has one value that a MethodArg can hold (float, int, bool, std::string).
template <class... A>
class UiEvent {
public:
    using Listener = std::function<void(A...)>;

    UiEvent() = default;
    UiEvent(const UiEvent& o) { CopyFrom(o); }
    UiEvent& operator=(const UiEvent& o) {
        if (this != &o) {
            calls_.clear();
            listeners_.clear();
            pendingCalls_.clear();
            pendingListeners_.clear();
            CopyFrom(o);
        }
        return *this;
    }
    ~UiEvent() {
        if (alive_) *alive_ = false;
    }

    /// Returns an id for RemoveListener.
    int AddListener(Listener fn) {
        (depth_ ? pendingListeners_ : listeners_).push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    void RemoveListener(int id) {
        if (id <= 0) return;
        std::erase_if(pendingListeners_, [id](const auto& l) { return l.first == id; });
        if (!depth_) {
            std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
            return;
        }
        for (auto& l : listeners_)
            if (l.first == id) l.first = 0;  // taken out once the running Invoke is done
    }
    /// Runtime listeners only; calls by name stay.
    void RemoveAllListeners() {
        pendingListeners_.clear();
        if (!depth_) {
            listeners_.clear();
            return;
        }
        for (auto& l : listeners_) l.first = 0;
    }
    void AddCall(GameObject* target, std::string method, MethodArg arg = {}) {
        (depth_ ? pendingCalls_ : calls_)
            .push_back({Ref<GameObject>(target), std::move(method), std::move(arg)});
    }
    void ClearCalls() {
        pendingCalls_.clear();
        if (!depth_) {
            calls_.clear();
            return;
        }
        for (Call& c : calls_) c.removed = true;
    }
    int ListenerCount() const {
        int n = static_cast<int>(pendingListeners_.size());
        for (const auto& l : listeners_) n += l.first != 0;
        return n;
    }
    int CallCount() const {
        int n = static_cast<int>(pendingCalls_.size());
        for (const Call& c : calls_) n += !c.removed;
        return n;
    }
    /// Visits the calls by name: `f(GameObject* target, const std::string& method)` (a null target: gone).
    template <class F>
    void ForEachCall(F&& f) const {
        for (const Call& c : calls_)
            if (!c.removed) f(c.target.get(), c.method);
        for (const Call& c : pendingCalls_) f(c.target.get(), c.method);
    }

    /// Calls by name first, then listeners, each in the order added. Safe when a handler changes the list
    /// or destroys the owner: it runs over the lists as they were when it began (entries added meanwhile
    /// join, and entries removed leave, once it is done), without copying them.
    void Invoke(A... args) const {
        if (calls_.empty() && listeners_.empty()) return;
        if (!alive_) alive_ = std::allocate_shared<bool>(KeptBlockAllocator<bool>(), true);  // once per event
        std::shared_ptr<bool> alive = alive_;
        ++depth_;
        const size_t callCount = calls_.size(), listenerCount = listeners_.size();
        for (size_t i = 0; i < callCount && i < calls_.size(); ++i) {
            const Call& c = calls_[i];
            GameObject* target = c.target.get();
            if (!target) continue;
            if constexpr (sizeof...(A) == 1 && (std::is_constructible_v<MethodArg, std::decay_t<A>> && ...)) {
                if (std::holds_alternative<std::monostate>(c.arg)) {
                    target->SendMessage(c.method, MethodArg(args...));
                    if (!*alive) return;
                    continue;
                }
            }
            target->SendMessage(c.method, c.arg);
            if (!*alive) return;
        }
        for (size_t i = 0; i < listenerCount && i < listeners_.size(); ++i) {
            const auto& l = listeners_[i];
            if (l.second) l.second(args...);
            if (!*alive) return;
        }
        if (--depth_ == 0) Settle();
    }

private:
    struct Call {
        Ref<GameObject> target;
        std::string method;
        MethodArg arg;
        bool removed = false;  // cleared while an Invoke ran; taken out after it
    };
    void CopyFrom(const UiEvent& o) {
        for (const Call& c : o.calls_)
            if (!c.removed) calls_.push_back(c);
        calls_.insert(calls_.end(), o.pendingCalls_.begin(), o.pendingCalls_.end());
        for (const auto& l : o.listeners_)
            if (l.first != 0) listeners_.push_back(l);
        listeners_.insert(listeners_.end(), o.pendingListeners_.begin(), o.pendingListeners_.end());
        nextId_ = o.nextId_;
    }
    /// After the outermost Invoke: removals done, additions joined.
    void Settle() const {
        std::erase_if(calls_, [](const Call& c) { return c.removed; });
        std::erase_if(listeners_, [](const auto& l) { return l.first == 0; });
        for (Call& c : pendingCalls_) calls_.push_back(std::move(c));
        for (auto& l : pendingListeners_) listeners_.push_back(std::move(l));
        pendingCalls_.clear();
        pendingListeners_.clear();
    }
    // Mutable: Invoke is const, and the lists only settle once it is done.
    mutable std::vector<Call> calls_;
    mutable std::vector<std::pair<int, Listener>> listeners_;
    mutable std::vector<Call> pendingCalls_;  // added while an Invoke ran
    mutable std::vector<std::pair<int, Listener>> pendingListeners_;
    mutable std::shared_ptr<bool> alive_;  // false once the event is gone (a handler destroyed its owner)
    mutable int depth_ = 0;                // Invokes running
    int nextId_ = 1;
};

// ------------------------------------------------------------------------------------- Pointer handlers

/// What a pointer handler is told. Positions are screen pixels, origin bottom left, y up.
struct PointerEventData {
    int pointerId = 0;
    Vector2 position;               ///< now
    Vector2 pressPosition;          ///< where the press began
    Vector2 delta;                  ///< movement since the previous event of this pointer
    Ref<GameObject> hit;            ///< topmost raycast target under the pointer at the press / release
    Ref<GameObject> pointerPress;   ///< object that took the press (down or click handler)
    Ref<GameObject> pointerDrag;    ///< object that takes drags of this press
    bool dragging = false;          ///< the press has moved past the drag threshold
    bool eligibleForClick = false;  ///< a release on the pressed object would be a click
    Vector2 scrollDelta;            ///< wheel steps of a scroll event (y > 0: turned away from the user)
    EventSystem* eventSystem = nullptr;
};

class PointerDownHandler {
public:
    virtual ~PointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class PointerUpHandler {
public:
    virtual ~PointerUpHandler() = default;
    /// Sent to the object that took the press, wherever the pointer is now.
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    /// Press and release on the same object, without a drag taken by another object in between.
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class PointerHoldHandler {
public:
    virtual ~PointerHoldHandler() = default;
    /// While a press is held: at every move and at least once per frame.
    virtual void OnPointerHold(PointerEventData& e) = 0;
};
class BeginDragHandler {
public:
    virtual ~BeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class DragHandler {
public:
    virtual ~DragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class EndDragHandler {
public:
    virtual ~EndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
/// The mouse wheel over the object (the nearest handler above the topmost raycast target takes it).
class ScrollHandler {
public:
    virtual ~ScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
class SelectHandler {
public:
    virtual ~SelectHandler() = default;
    virtual void OnSelect() = 0;
    virtual void OnDeselect() = 0;
};
enum class Key { Backspace, Enter, Escape };
class TextInputHandler {
public:
    virtual ~TextInputHandler() = default;
    /// UTF-8 text typed while this object is selected (valid UTF-8, no control characters).
    virtual void OnTextInput(const std::string& utf8) = 0;
    virtual void OnKey(Key key) = 0;
};
class BackKeyHandler {
public:
    virtual ~BackKeyHandler() = default;
    /// The device's back key went down (every active and enabled component that implements this).
    virtual void OnBackKey() = 0;
};
class ApplicationFocusHandler {
public:
    virtual ~ApplicationFocusHandler() = default;
    /// The window gained or lost the input focus (every active and enabled component that implements this).
    virtual void OnApplicationFocus(bool focused) = 0;
};

/// Base for UI components that derive from another UI component type: like Behaviour<T>, but on `Base`.
template <class T, class Base>
class UiBehaviour : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
    const MethodTable& Methods() const override {
        static const MethodTable table = [] {
            MethodTable t;
            if constexpr (requires(engine::MethodList<T> & m) { T::RegisterMethods(m); }) {
                engine::MethodList<T> m(t);
                T::RegisterMethods(m);
            }
            return t;
        }();
        return table;
    }
};

// --------------------------------------------------------------------------------------- RectTransform

/// A member of RectTransform and Canvas whose making, copying and destruction tell cached look-ups that
/// the tree's structure changed.
struct StructureMark {
    StructureMark();
    StructureMark(const StructureMark&);
    StructureMark& operator=(const StructureMark&) { return *this; }
    ~StructureMark();
};

/// The rectangle of a UI element inside its parent's rectangle. Size = (anchorMax − anchorMin) × parent
/// size + sizeDelta; the pivot sits at anchoredPosition from the anchor reference point (the point of the
/// anchor box at the pivot's fraction). Defaults: anchors and pivot at the centre, size 100 × 100.
class RectTransform final : public Behaviour<RectTransform> {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    Vector2 anchoredPosition() const;
    void SetAnchorMin(Vector2 v);
    void SetAnchorMax(Vector2 v);
    void SetAnchors(Vector2 min, Vector2 max);
    void SetPivot(Vector2 v);
    void SetSizeDelta(Vector2 v);
    void SetAnchoredPosition(Vector2 v);
    /// Sets the size along one axis, keeping the anchors (changes sizeDelta).
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    /// Anchors stretched over the whole parent, no margins.
    void StretchToParent();

    /// Width and height in canvas units.
    Vector2 Size() const;
    /// The rectangle in this element's own space (the pivot at the origin).
    Rect LocalRect() const;
    /// Corners in world space: bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vector3 out[4]) const;
    /// Bounding rectangle in canvas units of the root canvas (origin bottom left).
    Rect CanvasRect() const;
    /// Bounding rectangle in screen pixels (origin bottom left).
    Rect ScreenRect() const;
    /// A screen point in this element's own space; false when the element is degenerate (zero scale) or
    /// not under a canvas.
    bool ScreenPointToLocal(Vector2 screen, Vector2& local) const;
    bool ContainsScreenPoint(Vector2 screen) const;

    /// The RectTransform of the parent object, if it has one.
    RectTransform* ParentRect() const;
    /// The outermost canvas above (or on) this object; null when there is none.
    Canvas* RootCanvas() const;

    /// Brings the Transform's local position in line with the anchored position (or takes over a local
    /// position that was set directly). Queries do this themselves; the layout pass does it for a tree.
    void Sync() const;

    /// "anchoredPosition.x|y", "sizeDelta.x|y", "anchorMin.x|y", "anchorMax.x|y", "pivot.x|y",
    /// "scale" (all three axes), "scale.x|y|z", "rotation.z" (degrees); optionally prefixed "RectTransform.".
    bool SetAnimatedFloat(std::string_view property, float value) override;
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;

private:
    friend class Canvas;
    Vector2 AnchorReference() const;
    void Write() const;

    StructureMark mark_;
    mutable RectTransform* parentRect_ = nullptr;  // cached ParentRect, for parentTransform_
    mutable const Transform* parentTransform_ = nullptr;
    mutable uint64_t parentGeneration_ = 0;
    mutable Canvas* rootCanvas_ = nullptr;  // cached RootCanvas, for rootStamp_
    mutable uint64_t rootGeneration_ = 0;
    mutable uint64_t rootStamp_ = 0;
    mutable Vector2 size_{};  // cached Size
    mutable uint64_t sizeStructure_ = 0, sizeGeneration_ = 0;
    mutable uint64_t sizeStamp_ = 0;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 sizeDelta_{100, 100};
    mutable Vector2 anchoredPosition_{};
    mutable Vector3 written_{};       // local position last written or taken over
    mutable bool synced_ = false;     // written_ is meaningful
    mutable uint64_t syncStamp_ = 0;  // transform stamp and generations at the last Sync
    mutable uint64_t syncStructure_ = 0, syncSizes_ = 0;
};

// ------------------------------------------------------------------------------------------------ Canvas

enum class ScaleMode {
    ConstantPixelSize,    ///< scale factor as set
    ScaleWithScreenSize,  ///< reference resolution fitted to the screen
};
enum class ScreenMatchMode {
    MatchWidthOrHeight,  ///< log-space blend of the width and height ratios by matchWidthOrHeight
    Expand,              ///< the whole reference area stays visible (smaller ratio)
    Shrink,              ///< the reference area fills the screen (larger ratio)
};

/// The root of a UI tree (on an object with a RectTransform, made by CreateCanvas). A canvas under another
/// canvas is an ordinary element of the outer one. Root canvases draw and take input by sortingOrder
/// (higher on top), then in the order they were enabled.
class Canvas final : public Behaviour<Canvas> {
public:
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution = kReferenceResolution;  ///< reference pixels
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;   ///< 0 = match the width, 1 = the height
    float constantScaleFactor = 1;  ///< ConstantPixelSize only
    int sortingOrder = 0;

    /// Screen size in pixels (the EventSystem of the world sets it on every canvas).
    Vector2 screenSize() const { return screenSize_; }
    /// Sizes of 0 or less, or not finite, are refused (logged) and the old size kept.
    void SetScreenSize(Vector2 pixels);
    /// Screen pixels per canvas unit.
    float ScaleFactor() const;
    /// The canvas rectangle in canvas units (screen size / scale factor).
    Vector2 CanvasSize() const;

    Vector2 CanvasToScreen(Vector2 canvasPoint) const { return canvasPoint * ScaleFactor(); }
    Vector2 ScreenToCanvas(Vector2 screen) const;
    /// World position of a screen point on this canvas's plane, and back.
    Vector3 ScreenToWorld(Vector2 screen) const;
    Vector2 WorldToCanvas(Vector3 world) const;

    bool IsRoot() const;
    RectTransform* rectTransform() const;

    /// Applies the canvas settings to its own rectangle, runs the layout groups and size fitters of the
    /// tree, and brings every element's Transform in line. The EventSystem runs it for every root canvas
    /// before input and at the end of each frame; call it after changes when there is none.
    void UpdateLayout();
    /// UpdateLayout of every enabled root canvas of `world`.
    static void UpdateAll(World& world);
    /// Enabled root canvases of `world`, bottom first (the drawing order).
    static std::vector<Canvas*> RootCanvases(const World& world);
    /// The same into `out` (cleared first); no allocation once `out` has grown to the number of canvases.
    static void RootCanvases(const World& world, std::vector<Canvas*>& out);

    void OnEnable() override;
    void OnDisable() override;

private:
    void Drive();
    StructureMark mark_;
    Vector2 screenSize_ = kReferenceResolution;
};

/// Creates a root object with a RectTransform and a Canvas for a screen of `screenPixels` (or the
/// EventSystem's screen size when the world has one and `screenPixels` is zero).
Canvas* CreateCanvas(World& world, std::string name, Vector2 screenPixels = {});
/// Creates an object with a RectTransform under `parent` (null: at the root).
RectTransform* CreateUiObject(World& world, std::string name, Transform* parent);
inline RectTransform* CreateUiObject(std::string name, RectTransform* parent) {
    return CreateUiObject(parent->world(), std::move(name), &parent->transform());
}

/// Fades and gates a subtree: its alpha multiplies every element's, and an ancestor group that is not
/// interactable or does not block raycasts applies to the whole subtree (up to a group that ignores parents).
class CanvasGroup final : public Behaviour<CanvasGroup> {
public:
    float alpha = 1;  ///< 0..1
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    /// "alpha" (clamped to 0..1), optionally prefixed "CanvasGroup.".
    bool SetAnimatedFloat(std::string_view property, float value) override;
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;
};

/// Clips its subtree to its own rectangle for input (and, later, for drawing).
class RectMask final : public Behaviour<RectMask> {
public:
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;
};

// ----------------------------------------------------------------------------------------------- Graphic

/// A component that changes an element's vertices after they are built (on the same object), such as a
/// two-colour gradient. Runs in component order whenever Graphic::BuildMesh runs, only when the
/// component is active and enabled.
class MeshModifier {
public:
    virtual ~MeshModifier() = default;
    virtual void ModifyMesh(UIMesh& mesh) = 0;
};

/// Base of everything that is drawn: a colour, whether it takes raycasts, and its mesh.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
    /// Colour multiplier set by a Selectable's tint (separate from `color`, which stays as the game set it).
    Color tint = Color::White();

    RectTransform* rectTransform() const;
    /// Product of the alphas of the CanvasGroups above.
    float GroupAlpha() const;
    /// What the renderer multiplies the vertex colours by: tint × group alpha.
    Color RenderMultiplier() const;

    /// Builds the element's vertices in its local space with vertex colour `color`, then runs the
    /// MeshModifiers of its object.
    void BuildMesh(UIMesh& out) const;
    /// True when the pointer at `screen` hits this element (ignores raycastTarget; see EventSystem).
    bool HitTest(Vector2 screen) const;

    /// Preferred size for layout groups; negative = no opinion.
    virtual Vector2 PreferredSize() const { return {-1, -1}; }

    /// "color.r|g|b|a", "alpha" (= color.a); optionally prefixed with the component's type name.
    bool SetAnimatedFloat(std::string_view property, float value) override;
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;

protected:
    virtual void PopulateMesh(UIMesh& out) const;
    /// The type's name, accepted as a prefix of animated property names ("Image.fillAmount").
    virtual std::string_view TypeName() const = 0;

private:
    mutable RectTransform* rect_ = nullptr;
    mutable uint64_t rectGeneration_ = 0;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image final : public UiBehaviour<Image, Graphic> {
public:
    Sprite sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top. Radial90: corner 0 bottom-left, 1 top-left,
    /// 2 top-right, 3 bottom-right. Radial180: edge 0 bottom, 1 left, 2 top, 3 right. Radial360: the
    /// starting direction 0 down, 1 right, 2 up, 3 left.
    int fillOrigin = 0;
    bool fillClockwise = true;
    float pixelsPerUnit = 1;  ///< sprite pixels per canvas unit, for sliced borders

    float fillAmount() const { return fillAmount_; }
    /// Clamped to 0..1; not-a-number is refused.
    void SetFillAmount(float amount);

    /// The sprite's pixel size.
    Vector2 PreferredSize() const override;
    /// Graphic's properties and "fillAmount".
    bool SetAnimatedFloat(std::string_view property, float value) override;

protected:
    void PopulateMesh(UIMesh& out) const override;
    std::string_view TypeName() const override { return "Image"; }

private:
    float fillAmount_ = 1;
};

/// A texture shown whole (or over uvRect): a render target or a decoded picture.
class RawImage final : public UiBehaviour<RawImage, Graphic> {
public:
    uint32_t texture = 0;  ///< renderer texture id; 0 = none
    Rect uvRect{0, 0, 1, 1};

protected:
    void PopulateMesh(UIMesh& out) const override;
    std::string_view TypeName() const override { return "RawImage"; }
};

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

/// Shapes and measures texts (the renderer's text module installs one). Without one, texts have no mesh
/// and no preferred size.
class TextEngine {
public:
    virtual ~TextEngine() = default;
    /// Glyph quads of `text` laid out in `rect` (local space), coloured by the runs.
    virtual void BuildMesh(const Text& text, const RichText& parsed, Rect rect, UIMesh& out) = 0;
    /// Size of the laid-out text; lines wrap at `wrapWidth` when it is positive.
    virtual Vector2 PreferredSize(const Text& text, const RichText& parsed, float wrapWidth) = 0;
};
/// Installs the process's text engine (null: none). Not owned.
void SetTextEngine(TextEngine* engine);
TextEngine* GetTextEngine();

class Text final : public UiBehaviour<Text, Graphic> {
public:
    Font font;
    int fontSize = 14;  ///< points at canvas scale
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    /// Left and right alignment count from where a line's reading starts: a right-to-left paragraph
    /// (Arabic) set to the left stands at the right edge, and the other way round.
    bool alignByDirection = true;
    float lineSpacing = 1;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool resizeTextForBestFit = false;  ///< shrink between the two sizes below to fit the rectangle
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    const std::string& text() const { return text_; }
    void SetText(std::string text);
    /// The text split into coloured runs and lines (parsed again when the text, colour or richText change).
    const RichText& Parsed() const;

    Vector2 PreferredSize() const override;
    /// Graphic's properties and "fontSize" (rounded).
    bool SetAnimatedFloat(std::string_view property, float value) override;

protected:
    void PopulateMesh(UIMesh& out) const override;
    std::string_view TypeName() const override { return "Text"; }

private:
    std::string text_;
    mutable RichText parsed_;
    mutable std::string parsedFrom_;
    mutable Color parsedColor_{};
    mutable bool parsedRich_ = true;
    mutable bool parsedValid_ = false;
};

// -------------------------------------------------------------------------------------------- Selectable

/// Colours a Selectable multiplies its target graphic by in each state.
struct ColorBlock {
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    bool operator==(const ColorBlock&) const = default;
};

/// Base of the controls: interactable flag (also gated by CanvasGroups), colour tint of a target graphic.
class Selectable : public Component {
public:
    enum class State { Normal, Pressed, Disabled };

    Ref<Graphic> targetGraphic;  ///< tinted by state; none: no tint
    ColorBlock colors;
    bool tintEnabled = true;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    /// Interactable itself and under no CanvasGroup that forbids it.
    bool IsInteractable() const;
    State CurrentState() const;

    void OnEnable() override;
    void OnDisable() override;
    /// Keeps the tint in line with CanvasGroups that change.
    void LateUpdate() override;

protected:
    void ApplyTint() const;
    void SetPressed(bool pressed);
    bool pressed_ = false;

private:
    bool interactable_ = true;
};

class Button final : public UiBehaviour<Button, Selectable>,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler {
public:
    UiEvent<> onClick;
    /// The main button of its page or dialog: the submit key (Enter) presses the topmost main button that
    /// a press at its centre would reach.
    bool mainButton = false;

    /// The press that began on this button is over it (pressed look) or has moved off it (normal look).
    void PressHeldOver(bool over);

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    /// Runs onClick when active and interactable.
    void OnPointerClick(PointerEventData& e) override;
};

/// A value between minValue and maxValue, set by code or by pressing and dragging along the slider.
class Slider final : public UiBehaviour<Slider, Selectable>, public PointerDownHandler, public DragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Direction direction = Direction::LeftToRight;
    bool wholeNumbers = false;      ///< values rounded to whole numbers (halves to even)
    Ref<RectTransform> fillRect;    ///< stretched from the start to the value
    Ref<RectTransform> handleRect;  ///< placed at the value; its parent is the area a drag maps onto
    UiEvent<float> onValueChanged;

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    void SetRange(float min, float max);
    float value() const { return value_; }
    /// Clamped to the range (rounded when wholeNumbers); not-a-number is refused. Runs onValueChanged
    /// when the value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    /// 0..1 across the range.
    float normalizedValue() const;
    void SetNormalizedValue(float n);

    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEnable() override;
    /// "value" (through SetValue), optionally prefixed "Slider.".
    bool SetAnimatedFloat(std::string_view property, float value) override;

private:
    void Set(float v, bool notify);
    void UpdateVisuals();
    void UpdateFromPointer(const PointerEventData& e);
    float minValue_ = 0, maxValue_ = 1, value_ = 0;
};

/// A one-line (or multi-line) text entry. A press selects it; typed text goes to the selected field;
/// Enter (single line), Escape, a press elsewhere or DeactivateInputField ends the edit and runs onEndEdit.
/// Deactivating the object drops the focus without onEndEdit.
class InputField final : public UiBehaviour<InputField, Selectable>,
                         public PointerClickHandler,
                         public SelectHandler,
                         public TextInputHandler {
public:
    Ref<Text> textComponent;   ///< shows the text (rich text switched off: typed tags are shown as typed)
    Ref<Graphic> placeholder;  ///< enabled exactly while the text is empty
    int characterLimit = 0;    ///< in characters (code points); 0 = none
    bool multiLine = false;
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;

    const std::string& text() const { return text_; }
    /// Invalid UTF-8 is replaced, control characters dropped (line breaks kept when multiLine), and the
    /// text cut to characterLimit on a character boundary.
    void SetText(std::string text);
    bool isFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(const std::string& utf8) override;
    void OnKey(Key key) override;
    void Start() override;
    void OnDisable() override;

private:
    void UpdateDisplay();
    std::string text_;
    bool focused_ = false;
};

// ---------------------------------------------------------------------------------------------- ScrollRect

/// A content rectangle dragged inside a viewport. Elastic: content pulled past an edge follows the finger
/// less and less, and springs back (smooth damp over `elasticity` seconds) when released. Inertia: a
/// released drag coasts, its speed multiplied by decelerationRate each second. Runs in unscaled time.
class ScrollRect final : public Behaviour<ScrollRect>,
                         public BeginDragHandler,
                         public DragHandler,
                         public EndDragHandler,
                         public ScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };

    Ref<RectTransform> content;
    Ref<RectTransform> viewport;  ///< none: the scroll rect's own rectangle
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;  ///< seconds
    bool inertia = true;
    float decelerationRate = 0.135f;  ///< share of the speed left after one second
    float scrollSensitivity = 40;     ///< content units moved by one wheel step
    UiEvent<Vector2> onValueChanged;  ///< normalised position after a move

    Vector2 velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    bool dragging() const { return dragging_; }
    void StopMovement() { velocity_ = {}; }

    /// 0 = left/bottom edge of the content at the viewport's, 1 = right/top.
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    void SetHorizontalNormalizedPosition(float x);
    void SetVerticalNormalizedPosition(float y);

    /// Content and viewport bounds in the viewport's space (content at least as large as the viewport).
    Rect ContentBounds() const;
    Rect ViewBounds() const;

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    /// A wheel step turned towards the user shows what lies further down (or right); outside the
    /// Unrestricted movement the content stays within its bounds.
    void OnScroll(PointerEventData& e) override;
    void LateUpdate() override;
    void OnDisable() override;
    /// "normalizedPosition.x|y", optionally prefixed "ScrollRect.".
    bool SetAnimatedFloat(std::string_view property, float value) override;

private:
    RectTransform* View() const;
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentPosition(Vector2 position);
    void SetNormalized(int axis, float value);

    Vector2 velocity_{};
    Vector2 pointerStartLocal_{};
    Vector2 contentStartPosition_{};
    Vector2 prevPosition_{};
    bool dragging_ = false;
    int dragPointer_ = -1;
};

// -------------------------------------------------------------------------------------------------- Layout

/// Overrides an element's sizes for layout groups; negative values mean "not set".
class LayoutElement final : public Behaviour<LayoutElement> {
public:
    bool ignoreLayout = false;  ///< the groups above neither place nor count this element
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;

    /// "minWidth", "minHeight", "preferredWidth", "preferredHeight", "flexibleWidth", "flexibleHeight",
    /// optionally prefixed "LayoutElement.".
    bool SetAnimatedFloat(std::string_view property, float value) override;
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;
};

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
};

/// Places the active children of its object one after another (top to bottom or left to right), by
/// their min / preferred / flexible sizes, from the top-left corner inward by the padding. Placed children
/// get their anchors set to the parent's top-left corner. Runs in Canvas::UpdateLayout.
class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    bool childControlWidth = true;  ///< set children's widths from their layout sizes
    bool childControlHeight = true;
    bool childForceExpandWidth = true;  ///< give children a share of spare room
    bool childForceExpandHeight = true;

    /// Sizes of the group's content, computed by the last layout pass (padding included).
    float TotalMin(int axis) const { return totals_[axis].min; }
    float TotalPreferred(int axis) const { return totals_[axis].preferred; }
    float TotalFlexible(int axis) const { return totals_[axis].flexible; }

    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;

protected:
    explicit LayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    friend struct LayoutPass;
    struct Totals {
        float min = 0, preferred = 0, flexible = 0;
    };
    bool vertical_;
    Totals totals_[2];
};

class VerticalLayoutGroup final : public UiBehaviour<VerticalLayoutGroup, LayoutGroup> {
public:
    VerticalLayoutGroup() : UiBehaviour(true) {}
};
class HorizontalLayoutGroup final : public UiBehaviour<HorizontalLayoutGroup, LayoutGroup> {
public:
    HorizontalLayoutGroup() : UiBehaviour(false) {}
};

/// Sets its own object's size to its layout size (a scroll view's content growing with its rows).
class ContentSizeFitter final : public Behaviour<ContentSizeFitter> {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void OnEnable() override;
    void OnDisable() override;
    /// Drops the object's registry entry when this was the last UI component listed on it.
    void OnDestroy() override;
};

/// The min, preferred and flexible size of an element along an axis (0 horizontal, 1 vertical), as a
/// layout group sees it: a LayoutElement's values where set, else a layout group's totals, else the
/// graphic's preferred size, else 0 (flexible: 0).
struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};
LayoutSizes GetLayoutSizes(const RectTransform& element, int axis);

// ------------------------------------------------------------------------------------------- EventTrigger

/// Binds pointer events of its object to handler lists: a full-screen touch area's press / release /
/// hold, or anything that is not a Button. It takes every pointer event it lists, like any handler.
class EventTrigger final : public Behaviour<EventTrigger>,
                           public PointerDownHandler,
                           public PointerUpHandler,
                           public PointerClickHandler,
                           public PointerHoldHandler,
                           public BeginDragHandler,
                           public DragHandler,
                           public EndDragHandler {
public:
    UiEvent<const PointerEventData&> onPointerDown, onPointerUp, onPointerClick, onPointerHold;
    UiEvent<const PointerEventData&> onBeginDrag, onDrag, onEndDrag;

    void OnPointerDown(PointerEventData& e) override { onPointerDown.Invoke(e); }
    void OnPointerUp(PointerEventData& e) override { onPointerUp.Invoke(e); }
    void OnPointerClick(PointerEventData& e) override { onPointerClick.Invoke(e); }
    void OnPointerHold(PointerEventData& e) override { onPointerHold.Invoke(e); }
    void OnBeginDrag(PointerEventData& e) override { onBeginDrag.Invoke(e); }
    void OnDrag(PointerEventData& e) override { onDrag.Invoke(e); }
    void OnEndDrag(PointerEventData& e) override { onEndDrag.Invoke(e); }
};

// ------------------------------------------------------------------------------------------- EventSystem

struct EventSystemSettings {
    Vector2 screenSize = kReferenceResolution;  ///< pixels
    float dragThreshold = 10;                   ///< screen pixels a press travels before it becomes a drag
};

/// Delivers pointer, text and back-key input to the UI of one world. The window (and tests) inject events
/// at any time; they are queued and delivered in order at the start of the next frame (PreFrame, before
/// the fixed steps), so that frame's callbacks see them.
///
/// A press goes to the topmost raycast target under the pointer (a graphic with raycastTarget on, under no
/// CanvasGroup that blocks raycasts, inside every RectMask above it; later in drawing order = on top).
/// The event then goes to the nearest object from that one upwards with an active and enabled component
/// implementing the handler; the topmost target blocks everything under it even when nothing takes the
/// event. Pointers are independent by id.
///
/// Construct after the World and destroy before it.
class EventSystem final : public WorldSystem {
public:
    explicit EventSystem(World& world, EventSystemSettings settings = {});
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    /// The event system of `world`, or null.
    static EventSystem* Of(const World& world);
    World& world() const { return world_; }

    // -- injection (screen pixels, origin bottom left). Non-finite positions are dropped (logged).
    void PointerDown(Vector2 screen, int pointerId = 0);
    void PointerMove(Vector2 screen, int pointerId = 0);
    void PointerUp(Vector2 screen, int pointerId = 0);
    /// The mouse wheel turned by `steps` (y > 0: away from the user) with the pointer at `screen`.
    void Scroll(Vector2 screen, Vector2 steps);
    void BackKey();
    /// The submit key (Enter): presses the topmost main button (Button::mainButton) within reach.
    void Submit();
    /// The window gained or lost the input focus; told to every ApplicationFocusHandler.
    void FocusChanged(bool focused);
    void TextInput(std::string utf8);
    void KeyPress(Key key);

    // -- screen
    /// Sets the screen size on every canvas of the world (now and those enabled later).
    void SetScreenSize(Vector2 pixels);
    Vector2 ScreenSize() const { return settings_.screenSize; }
    float dragThreshold() const { return settings_.dragThreshold; }

    // -- state, as of the events delivered so far
    /// The back key went down in the events of this frame (true until the next frame's delivery).
    bool BackKeyDown() const { return backKeyDown_; }
    bool IsPointerDown(int pointerId = 0) const;
    int PointersDown() const;
    /// Last known position of a pointer ((0, 0) when never seen).
    Vector2 PointerPosition(int pointerId = 0) const;
    /// Position of the most recent pointer event of any pointer.
    Vector2 LastPointerPosition() const { return lastPosition_; }
    GameObject* Selected() const { return selected_.get(); }
    /// Deselects the old object and selects the new one (null: none).
    void SetSelected(GameObject* object);

    /// Topmost raycast target under a screen point, or null.
    GameObject* RaycastTop(Vector2 screen) const;
    /// Every raycast target under the point, topmost first.
    std::vector<GameObject*> RaycastAll(Vector2 screen) const;

    /// Delivers the queued events now (PreFrame does this).
    void ProcessEvents();

    void PreFrame(World&) override;
    void EndFrame(World&) override;

private:
    struct Pointer {
        PointerEventData data;
        Ref<GameObject> holdTarget;
        bool down = false;
        bool heldThisFrame = false;
    };
    enum class EventKind { Down, Move, Up, Scroll, Back, Submit, Focus, Text, Key };
    struct Event {
        EventKind kind;
        int pointerId = 0;
        Vector2 position;
        std::string text;
        Key key = Key::Enter;
        Vector2 steps;  // of a scroll
    };
    void Enqueue(Event e);
    /// Every raycast target under the point, topmost first, into `hits` (cleared first).
    void RaycastInto(Vector2 screen, std::vector<GameObject*>& hits) const;
    void Down(int id, Vector2 pos);
    void Move(int id, Vector2 pos);
    void Up(int id, Vector2 pos);
    void DeliverScroll(Vector2 pos, Vector2 steps);
    void DeliverBackKey();
    void DeliverSubmit();
    void DeliverFocus(bool focused);
    /// Every active and enabled component of the world that implements `Handler`, in object order.
    template <class Handler>
    std::vector<Ref<Component>> Listeners() const;

    World& world_;
    EventSystemSettings settings_;
    std::vector<Event> queue_;
    std::vector<Event> delivering_;          // the events ProcessEvents works through
    std::vector<int> held_;                  // scratch of ProcessEvents
    mutable std::vector<Canvas*> canvases_;  // scratch of the raycasts
    mutable std::vector<GameObject*> hits_;  // scratch of RaycastTop
    std::map<int, Pointer> pointers_;        // every pointer seen; `down` while it is pressed (entries stay)
    std::map<int, Vector2> positions_;       // last position of every pointer seen
    Ref<GameObject> selected_;
    Vector2 lastPosition_{};
    bool backKeyDown_ = false;
    bool processing_ = false;
};

/// Visits the elements of a root canvas in drawing order (parents before children, children in sibling
/// order), active ones only; `visit` returns false to skip an element's children.
void VisitDrawOrder(const Canvas& canvas, const std::function<bool(GameObject&)>& visit);

// -------------------------------------------------------------------------------------------------- Dump

struct DumpOptions {
    bool includeInactive = true;  ///< inactive subtrees are listed (marked "inactive") rather than left out
    bool rects = true;            ///< each element's canvas rectangle
};

/// One line per object of the tree under `root`, indented two spaces per level:
///   name [inactive] (Component, ...) rect=(x,y wxh) text="..." value=... fill=...
/// Rectangles are canvas units (two decimals at most); texts are quoted with \n, \" and \\ escaped.
std::string DumpTree(const GameObject& root, const DumpOptions& options = {});
/// DumpTree of every root canvas of the world, in drawing order (layout brought up to date first).
std::string DumpUi(World& world, const DumpOptions& options = {});

}  // namespace engine::ui
