#include "platform/window/detail/gestures.h"

#include "platform/ui/ui.h"

namespace engine::detail {

void GestureQueue::Start(Gesture g, Vector2 size) {
    if (busy()) return;
    Vector2 c = size * 0.5f;
    if (g == Gesture::DoubleTap) {
        // Two taps on consecutive frames: well inside the double-tap time and distance.
        frames_ = {{{Step::Down, c}, {Step::Up, c}}, {{Step::Down, c}, {Step::Up, c}}};
        return;
    }
    Vector2 dir = g == Gesture::SwipeLeft    ? Vector2{-1, 0}
                  : g == Gesture::SwipeRight ? Vector2{1, 0}
                  : g == Gesture::SwipeUp    ? Vector2{0, 1}
                                             : Vector2{0, -1};
    // Reference pixels scale with the screen like touch distances do.
    Vector2 travel{dir.x * kSwipeReference * size.x / 480.0f, dir.y * kSwipeReference * size.y / 800.0f};
    frames_ = {{{Step::Down, c}},
               {{Step::Move, c + travel * 0.5f}},
               {{Step::Move, c + travel}, {Step::Up, c + travel}}};
}

void GestureQueue::DeliverFrame(ui::EventSystem& events) {
    if (frames_.empty()) return;
    for (const Step& s : frames_.front()) {
        if (s.kind == Step::Down)
            events.PointerDown(s.at, kPointer);
        else if (s.kind == Step::Move)
            events.PointerMove(s.at, kPointer);
        else
            events.PointerUp(s.at, kPointer);
    }
    frames_.erase(frames_.begin());
}

}  // namespace engine::detail
