// Controls: selectable tint, button, slider, text input, scroll view.
#include <algorithm>
#include <cmath>

#include "platform/ui/detail/ui_detail.h"
#include "platform/ui/ui.h"

namespace engine::ui {

using detail::Component2;
using detail::IsProperty;
using detail::SetComponent2;

namespace {
// Syncs r first and then each ancestor that ParentRect reaches. A null r ends the loop at once, so
// callers need no check of their own.
void SyncChain(const RectTransform* r) {
    for (; r; r = r->ParentRect()) r->Sync();
}
}  // namespace

// -------------------------------------------------------------------------------------------- Selectable

void Selectable::SetInteractable(bool on) {
    interactable_ = on;
    // Switching off also ends the press, so a control that is switched on again later comes back
    // as Normal rather than Pressed.
    if (!on) pressed_ = false;
    ApplyTint();
}

// The control's own flag and the groups found by ForEachGroup must all agree. The walk ends after
// a group that ignores its parents, so a group above that one has no say.
bool Selectable::IsInteractable() const {
    if (!interactable_) return false;
    bool allowed = true;
    if (gameObject())
        detail::ForEachGroup(*gameObject(), [&](const CanvasGroup& g) { allowed &= g.interactable; });
    return allowed;
}

// Disabled wins over Pressed. If a group turns non-interactable during a press, pressed_ stays
// set, and the control shows as Pressed again should the group recover before the release.
Selectable::State Selectable::CurrentState() const {
    if (!IsInteractable()) return State::Disabled;
    return pressed_ ? State::Pressed : State::Normal;
}

void Selectable::ApplyTint() const {
    Graphic* g = targetGraphic.get();
    if (!g) return;
    if (!tintEnabled) {
        // With tinting off the graphic is put back to white on each call, so a tint set by other
        // code does not last.
        g->tint = Color::White();
        return;
    }
    Color c = colors.normalColor;
    switch (CurrentState()) {
        case State::Pressed:
            c = colors.pressedColor;
            break;
        case State::Disabled:
            c = colors.disabledColor;
            break;
        case State::Normal:
            break;
    }
    float m = colors.colorMultiplier;
    // The multiplier scales alpha along with the colour: white with a multiplier of 0.5 becomes
    // (0.5, 0.5, 0.5, 0.5).
    g->tint = {c.r * m, c.g * m, c.b * m, c.a * m};
}

void Selectable::SetPressed(bool pressed) {
    pressed_ = pressed;
    ApplyTint();
}

void Selectable::OnEnable() {
    ApplyTint();
}

void Selectable::OnDisable() {
    pressed_ = false;
    ApplyTint();
}

void Selectable::LateUpdate() {
    ApplyTint();
}

// ------------------------------------------------------------------------------------------------ Button

void Button::OnPointerDown(PointerEventData&) {
    if (IsInteractable()) SetPressed(true);
}

void Button::OnPointerUp(PointerEventData&) {
    SetPressed(false);
}

void Button::PressHeldOver(bool over) {
    const bool pressed = over && IsInteractable();
    if (pressed != pressed_) SetPressed(pressed);
}

void Button::OnPointerClick(PointerEventData&) {
    // Checked again at the click, because the button may have been switched off between press and
    // release.
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    onClick.Invoke();
}

// ------------------------------------------------------------------------------------------------ Slider

void Slider::SetRange(float min, float max) {
    // An infinite or NaN bound is refused and the old range stays. min may be larger than max: Set
    // sorts the two before clamping, and normalizedValue then runs backwards.
    if (!std::isfinite(min) || !std::isfinite(max)) return;
    minValue_ = min;
    maxValue_ = max;
    // Brings the current value into the new range and notifies if that changed it: a value of 8
    // becomes 5 when the range turns into 0 to 5.
    Set(value_, true);
}

void Slider::SetValue(float v) {
    Set(v, true);
}
void Slider::SetValueWithoutNotify(float v) {
    Set(v, false);
}

void Slider::Set(float v, bool notify) {
    // NaN never compares equal to value_, so it would get past the equality test below and be
    // stored.
    if (std::isnan(v)) return;
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    v = Mathf::Clamp(v, lo, hi);
    if (wholeNumbers) v = Mathf::Round(v);
    if (v == value_) {
        // The value is the same, but the range may not be (SetRange ends up here too), so the fill
        // and handle are placed again, without a notification.
        UpdateVisuals();
        return;
    }
    value_ = v;
    // The value and visuals are settled before listeners run. A listener that sets the same value
    // again stops at the equality test instead of recursing.
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

// Position of the value between minValue_ and maxValue_, from 0 to 1. It also holds for a reversed
// range: from 10 to 0, a value of 4 gives (4 - 10) / (0 - 10) = 0.6. Nearly equal bounds give 0,
// which avoids dividing by almost nothing.
float Slider::normalizedValue() const {
    if (Mathf::Approximately(minValue_, maxValue_)) return 0;
    return Mathf::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float n) {
    if (std::isnan(n)) return;
    // The inverse of normalizedValue: in a range of 10 to 30, 0.25 gives 15. It goes through
    // SetValue, so whole-number rounding and the notification apply.
    SetValue(minValue_ + (maxValue_ - minValue_) * Mathf::Clamp01(n));
}

// Shows the value by moving anchors along one axis while the other axis stays stretched from 0 to
// 1. With a value of 0.3, left to right fills 0 to 0.3, and right to left fills 0.7 to 1.
void Slider::UpdateVisuals() {
    bool reverse = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
    int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
    float n = normalizedValue();
    if (RectTransform* fill = fillRect.get()) {
        Image* image = fill->gameObject()->GetComponent<Image>();
        Vector2 amin{0, 0}, amax{1, 1};
        // A Filled image does its own cutting, so its rectangle keeps the full anchors and only
        // the fill amount changes.
        if (image && image->type == ImageType::Filled) {
            image->SetFillAmount(n);
        } else if (reverse) {
            SetComponent2(amin, axis, 1 - n);
        } else {
            SetComponent2(amax, axis, n);
        }
        fill->SetAnchors(amin, amax);
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 amin{0, 0}, amax{1, 1};
        // Both anchors get the same place on the axis, so the handle follows a point instead of
        // stretching. At 0.3 in a reversed direction that point is 0.7.
        float at = reverse ? 1 - n : n;
        SetComponent2(amin, axis, at);
        SetComponent2(amax, axis, at);
        handle->SetAnchors(amin, amax);
    }
}

// Measures the pointer in the rectangle the handle moves in, which is the handle's parent. Failing
// that it takes the fill's parent, then the slider's own rectangle. Without any of them, or when
// the point cannot be converted, the value stays as it is.
void Slider::UpdateFromPointer(const PointerEventData& e) {
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect.get()) area = h->ParentRect();
    if (!area)
        if (RectTransform* f = fillRect.get()) area = f->ParentRect();
    if (!area) area = gameObject()->GetComponent<RectTransform>();
    if (!area) return;
    Vector2 local;
    if (!area->ScreenPointToLocal(e.position, local)) return;
    Rect r = area->LocalRect();
    int axis = (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1;
    float length = Component2(r.size(), axis);
    // Written as a negation so that a NaN length is turned away together with zero and negative
    // ones.
    if (!(length > 0)) return;
    // On an area from -100 to 100, a pointer at 50 gives (50 + 100) / 200 = 0.75, which the next
    // line turns into 0.25 for a reversed direction. A pointer beyond the ends is held at 0 or 1.
    float n = Mathf::Clamp01((Component2(local, axis) - Component2(r.min(), axis)) / length);
    if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1 - n;
    SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (isActiveAndEnabled() && IsInteractable()) UpdateFromPointer(e);
}

void Slider::OnDrag(PointerEventData& e) {
    if (isActiveAndEnabled() && IsInteractable()) UpdateFromPointer(e);
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

// Takes "value" or "Slider.value" and returns false for other names. An animated value is clamped
// and reported to listeners like one set from code.
bool Slider::SetAnimatedFloat(std::string_view property, float value) {
    if (!IsProperty(property, "Slider", "value")) return false;
    SetValue(value);
    return true;
}

// -------------------------------------------------------------------------------------------- InputField

void InputField::SetText(std::string text) {
    // Cleaning comes before the limit, because dropped or replaced characters change the count.
    // The limit counts code points, not bytes, and the cut falls between two of them. A limit of
    // zero or less means none.
    std::string clean = detail::CleanUtf8(text, multiLine);
    if (characterLimit > 0 && detail::Utf8Length(clean) > static_cast<size_t>(characterLimit))
        clean.resize(detail::Utf8PrefixBytes(clean, static_cast<size_t>(characterLimit)));
    if (clean == text_) {
        UpdateDisplay();
        return;
    }
    text_ = std::move(clean);
    UpdateDisplay();
    onValueChanged.Invoke(text_);
}

void InputField::UpdateDisplay() {
    if (Text* t = textComponent.get()) {
        // Typed markup has to appear as the characters the user entered, so rich text is turned
        // off at each refresh.
        t->richText = false;
        t->SetText(text_);
    }
    if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
    if (focused_ || !isActiveAndEnabled() || !IsInteractable()) return;
    // Set before the selection changes, because SetSelected calls OnSelect, which calls this
    // method again. That inner call then stops at the guard above.
    focused_ = true;
    if (EventSystem* es = EventSystem::Of(world()))
        if (es->Selected() != gameObject()) es->SetSelected(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the callback, so one edit is reported once: after Enter ended it, a later
    // OnDeselect finds nothing to end.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData&) {
    ActivateInputField();
}
void InputField::OnSelect() {
    ActivateInputField();
}
void InputField::OnDeselect() {
    DeactivateInputField();
}

void InputField::OnTextInput(const std::string& utf8) {
    if (!focused_ || !IsInteractable()) return;
    // A full field drops the input here. Otherwise the text is added at the end and SetText cuts
    // the excess: with a limit of 5, "abc" plus "def" becomes "abcde".
    if (characterLimit > 0 && detail::Utf8Length(text_) >= static_cast<size_t>(characterLimit)) return;
    SetText(text_ + utf8);
}

void InputField::OnKey(Key key) {
    if (!focused_) return;
    switch (key) {
        case Key::Backspace: {
            if (text_.empty() || !IsInteractable()) return;
            // Removes one whole code point: bytes of the form 10xxxxxx continue a character, so
            // the cut moves back to its first byte. For the two bytes C3 A9 it moves from A9 to C3
            // and both go.
            size_t cut = text_.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80) --cut;
            SetText(text_.substr(0, cut));
            return;
        }
        case Key::Enter:
            if (multiLine) {
                if (IsInteractable()) SetText(text_ + "\n");
                return;
            }
            DeactivateInputField();
            return;
        // Escape does not restore the earlier text. It ends the edit just as Enter does in a
        // single-line field, and onEndEdit gets what was typed.
        case Key::Escape:
            DeactivateInputField();
            return;
    }
}

void InputField::Start() {
    UpdateDisplay();
}

void InputField::OnDisable() {
    // Hidden with its page: the edit stops without an end-of-edit call (nothing was confirmed).
    Selectable::OnDisable();
    focused_ = false;
}

// -------------------------------------------------------------------------------------------- ScrollRect

namespace {
float RubberDelta(float overStretching, float viewSize) {
    if (!(viewSize > 0)) return 0;
    float k = 1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1);
    return k * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}
}  // namespace

RectTransform* ScrollRect::View() const {
    if (RectTransform* v = viewport.get()) return v;
    return gameObject()->GetComponent<RectTransform>();
}

Rect ScrollRect::ViewBounds() const {
    RectTransform* v = View();
    return v ? v->LocalRect() : Rect{};
}

// Bounds of the content in the view's space, found from its four world corners. Taking the minimum
// and maximum of all four keeps the box right when the content is rotated or mirrored relative to
// the view.
Rect ScrollRect::ContentBounds() const {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!c || !v) return {};
    // The view's Transform is used directly below, so it and its ancestors must be current first.
    SyncChain(v);
    Vector3 corners[4];
    c->GetWorldCorners(corners);
    const Transform& vt = v->transform();
    Vector3 p0 = vt.InverseTransformPoint(corners[0]);
    float x0 = p0.x, x1 = p0.x, y0 = p0.y, y1 = p0.y;
    for (int i = 1; i < 4; ++i) {
        Vector3 p = vt.InverseTransformPoint(corners[i]);
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // Content smaller than the view counts as the view's size, grown around the content's pivot.
    Rect view = ViewBounds();
    Vector2 size{x1 - x0, y1 - y0};
    Vector2 center{(x0 + x1) * 0.5f, (y0 + y1) * 0.5f};
    Vector2 pivot = c->pivot();
    for (int axis = 0; axis < 2; ++axis) {
        float excess = Component2(view.size(), axis) - Component2(size, axis);
        if (excess > 0) {
            // Growth is shared out by the pivot. For content from -50 to 50 in a 400 high view
            // with pivot y 1, the excess is 300 and the centre moves to -150. The box then spans
            // -350 to 50, so the top edge stays put.
            SetComponent2(center, axis, Component2(center, axis) - excess * (Component2(pivot, axis) - 0.5f));
            SetComponent2(size, axis, Component2(view.size(), axis));
        }
    }
    return {center.x - size.x * 0.5f, center.y - size.y * 0.5f, size.x, size.y};
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    Rect cb = ContentBounds(), vb = ViewBounds();
    if (horizontal) {
        float minOffset = vb.x - (cb.x + delta.x);
        float maxOffset = vb.xMax() - (cb.xMax() + delta.x);
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        float minOffset = vb.y - (cb.y + delta.y);
        float maxOffset = vb.yMax() - (cb.yMax() + delta.y);
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

// Dragging and inertia move the content through here. A locked axis keeps its place, and a
// position that is not finite or not new is dropped without a notification.
void ScrollRect::SetContentPosition(Vector2 position) {
    RectTransform* c = content.get();
    if (!c) return;
    Vector2 current = c->anchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || position == current) return;
    c->SetAnchoredPosition(position);
    onValueChanged.Invoke(normalizedPosition());
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!isActiveAndEnabled() || !c || !v || dragging_) return;
    Vector2 local;
    if (!v->ScreenPointToLocal(e.position, local)) return;
    pointerStartLocal_ = local;
    // The drag is computed from these two starting points and not by adding up steps, so errors do
    // not build up and the content stays under the pointer.
    contentStartPosition_ = c->anchoredPosition();
    prevPosition_ = contentStartPosition_;
    // Catching the content stops any inertia left from the last drag.
    velocity_ = {};
    dragging_ = true;
    dragPointer_ = e.pointerId;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    RectTransform* c = content.get();
    RectTransform* v = View();
    if (!dragging_ || e.pointerId != dragPointer_ || !c || !v || !isActiveAndEnabled()) return;
    Vector2 local;
    if (!v->ScreenPointToLocal(e.position, local)) return;
    Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
    // The bounds are measured where the content is now, so the offset is asked for the step from
    // there, not for the whole drag.
    Vector2 offset = CalculateOffset(position - c->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        Rect vb = ViewBounds();
        // The line above put the content back at the edge, and this gives part of the pull back.
        // The offset points inwards, so subtracting moves outwards: 100 too far in a 200 view ends
        // about 43 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, vb.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, vb.height);
    }
    SetContentPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
    // Another pointer's release does not end the drag. velocity_ is kept, for LateUpdate to carry
    // on with.
    if (e.pointerId != dragPointer_) return;
    dragging_ = false;
    dragPointer_ = -1;
}

void ScrollRect::OnScroll(PointerEventData& e) {
    RectTransform* c = content.get();
    if (!isActiveAndEnabled() || !c || !View() || dragging_) return;
    Vector2 delta = e.scrollDelta;
    delta.y = -delta.y;  // turned towards the user: the content goes up, showing what lies below
    // A list that scrolls one way only takes the usual wheel on its axis.
    if (vertical && !horizontal) {
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    } else if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = c->anchoredPosition() + delta * scrollSensitivity;
    if (movementType != MovementType::Unrestricted)
        position += CalculateOffset(position - c->anchoredPosition());
    velocity_ = {};
    SetContentPosition(position);
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content.get();
    if (!c || !View()) return;
    float dt = time().unscaledDeltaTime;
    if (!(dt > 0)) {
        prevPosition_ = c->anchoredPosition();
        return;
    }
    Vector2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vector2{} || velocity_ != Vector2{})) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float at = Component2(position, axis);
            float speed = Component2(velocity_, axis);
            float off = Component2(offset, axis);
            if (movementType == MovementType::Elastic && off != 0) {
                at = Mathf::SmoothDamp(at, at + off, speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
            } else if (inertia) {
                speed *= std::pow(Mathf::Clamp01(decelerationRate), dt);
                if (std::fabs(speed) < 1) speed = 0;
                at += speed * dt;
            } else {
                speed = 0;
            }
            SetComponent2(position, axis, at);
            SetComponent2(velocity_, axis, speed);
        }
        if (movementType == MovementType::Clamped)
            position += CalculateOffset(position - c->anchoredPosition());
        SetContentPosition(position);
    }
    Vector2 now = c->anchoredPosition();
    if (dragging_ && inertia) {
        Vector2 newVelocity = (now - prevPosition_) / dt;
        float t = Mathf::Clamp01(dt * 10);
        velocity_ = velocity_ + (newVelocity - velocity_) * t;
    }
    prevPosition_ = now;
}

void ScrollRect::OnDisable() {
    dragging_ = false;
    dragPointer_ = -1;
    velocity_ = {};
}

Vector2 ScrollRect::normalizedPosition() const {
    Rect cb = ContentBounds(), vb = ViewBounds();
    Vector2 out;
    for (int axis = 0; axis < 2; ++axis) {
        float cs = Component2(cb.size(), axis), vs = Component2(vb.size(), axis);
        float cmin = Component2(cb.min(), axis), vmin = Component2(vb.min(), axis);
        float n = (cs <= vs || Mathf::Approximately(cs, vs)) ? (vmin > cmin ? 1.0f : 0.0f)
                                                             : (vmin - cmin) / (cs - vs);
        SetComponent2(out, axis, n);
    }
    return out;
}

void ScrollRect::SetNormalized(int axis, float value) {
    RectTransform* c = content.get();
    if (!c || !std::isfinite(value)) return;
    Rect cb = ContentBounds(), vb = ViewBounds();
    float hidden = Component2(cb.size(), axis) - Component2(vb.size(), axis);
    // The reverse of normalizedPosition: 0.25 with 200 hidden puts the content's lower edge 50
    // below the view's. value is not clamped, so it can place the content past an edge.
    float contentMin = Component2(vb.min(), axis) - value * hidden;
    Vector2 pos = c->anchoredPosition();
    float target = Component2(pos, axis) + contentMin - Component2(cb.min(), axis);
    if (std::fabs(Component2(pos, axis) - target) > 0.01f) {
        SetComponent2(pos, axis, target);
        c->SetAnchoredPosition(pos);
        // Noted here so that LateUpdate does not take the jump for a fast drag, and the speed on
        // this axis is dropped so inertia does not carry the content off the target.
        prevPosition_ = pos;
        SetComponent2(velocity_, axis, 0);
        onValueChanged.Invoke(normalizedPosition());
    }
}

void ScrollRect::SetNormalizedPosition(Vector2 p) {
    SetNormalized(0, p.x);
    SetNormalized(1, p.y);
}
void ScrollRect::SetHorizontalNormalizedPosition(float x) {
    SetNormalized(0, x);
}
void ScrollRect::SetVerticalNormalizedPosition(float y) {
    SetNormalized(1, y);
}

bool ScrollRect::SetAnimatedFloat(std::string_view property, float value) {
    if (IsProperty(property, "ScrollRect", "normalizedPosition.x")) return SetNormalized(0, value), true;
    if (IsProperty(property, "ScrollRect", "normalizedPosition.y")) return SetNormalized(1, value), true;
    return false;
}

}  // namespace engine::ui
