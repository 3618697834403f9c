// Keyboard gestures: the pointer presses, moves and releases that stand for a swipe or a double tap,
// handed to the UI one frame at a time.
#pragma once

#include <vector>

#include "platform/math/math.h"

namespace engine::ui {
class EventSystem;
}

namespace engine::detail {

enum class Gesture { SwipeLeft, SwipeRight, SwipeUp, SwipeDown, DoubleTap };

class GestureQueue {
public:
    static constexpr int kPointer = 9;             ///< pointer id of keyboard gestures
    static constexpr float kSwipeReference = 120;  ///< reference pixels a swipe travels

    /// Starts a gesture at the centre of a screen of `size` pixels; ignored while one is under way.
    void Start(Gesture g, Vector2 size);
    /// Delivers the next frame's steps to `events` (nothing when idle).
    void DeliverFrame(ui::EventSystem& events);
    bool busy() const { return !frames_.empty(); }

private:
    struct Step {
        enum Kind { Down, Move, Up } kind;
        Vector2 at;
    };
    std::vector<std::vector<Step>> frames_;  // front first
};

}  // namespace engine::detail
