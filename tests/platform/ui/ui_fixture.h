// A world with an event system and one canvas, and helpers to build elements and press the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace uitest {

using namespace engine;
using namespace engine::ui;

// Gives each test a fresh world, event system and canvas, builds elements on that canvas and feeds
// it pointer input. Input waits in the event system until Frame() steps the world, so a test
// presses, steps, then checks. Probes append what they receive to this shared list; Take() hands
// the list over and leaves it empty, and SetUp() clears it so that no test sees the events of the
// one before.
inline std::vector<std::string> g_events;

/// Records the pointer events it takes as "<id>.<event>@x,y".
class Probe : public Behaviour<Probe>,
              public PointerDownHandler,
              public PointerUpHandler,
              public PointerClickHandler,
              public PointerHoldHandler {
public:
    std::string id = "p";
    std::vector<Vector2> holds;
    int heldPointers = 0;
    void OnPointerDown(PointerEventData& e) override { Record("down", e); }
    void OnPointerUp(PointerEventData& e) override { Record("up", e); }
    void OnPointerClick(PointerEventData& e) override { Record("click", e); }
    void OnPointerHold(PointerEventData& e) override { holds.push_back(e.position); }

private:
    // Pointer 0 gets no suffix, the others do: id "a" and event "down" give "a.down" for pointer 0
    // and "a.down#2" for pointer 2.
    void Record(const char* what, const PointerEventData& e) {
        std::string s = id + "." + what;
        if (e.pointerId != 0) {
            s += '#';
            s += std::to_string(e.pointerId);
        }
        g_events.push_back(s);
    }
};

struct ElementSpec {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 position{0, 0};
    Vector2 size{100, 100};
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }

    RectTransform* Root() { return canvas->rectTransform(); }

    RectTransform* Element(std::string name, RectTransform* parent, const ElementSpec& s = {}) {
        RectTransform* rt = CreateUiObject(std::move(name), parent ? parent : Root());
        rt->SetAnchors(s.anchorMin, s.anchorMax);
        rt->SetPivot(s.pivot);
        rt->SetSizeDelta(s.size);
        rt->SetAnchoredPosition(s.position);
        return rt;
    }

    /// An element with an image (a raycast target) centred at `center` in canvas units.
    Image* Box(std::string name, Vector2 center, Vector2 size, RectTransform* parent = nullptr) {
        ElementSpec s;
        s.anchorMin = s.anchorMax = {0, 0};
        s.position = center;
        s.size = size;
        // Under a given parent `center` counts from the parent's middle, so {0, 0} centres the box
        // on it; without one it counts from the canvas's bottom-left corner.
        if (parent) s.anchorMin = s.anchorMax = {0.5f, 0.5f};
        return Element(std::move(name), parent, s)->gameObject()->AddComponent<Image>();
    }

    Probe* AddProbe(Component* on, std::string id) {
        Probe* p = on->gameObject()->AddComponent<Probe>();
        p->id = std::move(id);
        return p;
    }

    void Frame() { world.Step(1.0f / 60.0f); }
    // Press and release get a frame each, so the press has been handled before the release is
    // queued.
    void Tap(Vector2 at, int pointer = 0) {
        events.PointerDown(at, pointer);
        Frame();
        events.PointerUp(at, pointer);
        Frame();
    }
    std::vector<std::string> Take() { return std::exchange(g_events, {}); }

    // The order of these members matters: the event system and the canvas are built from the
    // world, so it is declared first and destroyed last.
    World world;
    EventSystem events{world};
    Canvas* canvas = CreateCanvas(world, "Canvas");
};

inline void ExpectRect(Rect actual, Rect expected, const std::string& what, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.width, expected.width, tolerance) << what;
    EXPECT_NEAR(actual.height, expected.height, tolerance) << what;
}

}  // namespace uitest
