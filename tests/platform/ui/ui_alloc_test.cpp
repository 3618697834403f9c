// Once running, the UI allocates no memory per frame: layout passes over several canvases, pointer presses,
// moves, holds and releases with raycasts, button clicks and trigger events with listeners and calls by
// name, and clips' properties set by name. This program counts every allocation of the process
// (tools/alloc_counter).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "platform/ui/detail/ui_detail.h"
#include "tools/alloc_counter/alloc_counter.h"
#include "ui_fixture.h"

namespace {

using namespace uitest;

/// Takes calls by name from the events.
class Receiver : public Behaviour<Receiver> {
public:
    int calls = 0;
    void Pressed() { ++calls; }
    static void RegisterMethods(MethodList<Receiver>& m) { m.Add<&Receiver::Pressed>("Pressed"); }
};

TEST_F(UiTest, NoAllocationPerFrameOnceRunning) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    Canvas* top = CreateCanvas(world, "Dialogs");
    top->sortingOrder = 5;
    CreateCanvas(world, "Back")->sortingOrder = -1;
    Image* play = Box("play", {240, 100}, {200, 80});
    auto* button = play->gameObject()->AddComponent<Button>();
    button->targetGraphic = play;
    auto* receiver = play->gameObject()->AddComponent<Receiver>();
    int clicks = 0;
    button->onClick.AddListener([&clicks] { ++clicks; });
    button->onClick.AddCall(play->gameObject(), "Pressed");
    Image* pad = Box("pad", {240, 500}, {400, 400});
    auto* trigger = pad->gameObject()->AddComponent<EventTrigger>();
    int downs = 0, holds = 0;
    trigger->onPointerDown.AddListener([&downs](const PointerEventData&) { ++downs; });
    trigger->onPointerHold.AddListener([&holds](const PointerEventData&) { ++holds; });
    trigger->onPointerUp.AddCall(play->gameObject(), "Pressed");
    RectTransform* banner = Element("banner", top->rectTransform());

    int frame = 0;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i, ++frame) {
            switch (frame % 12) {
                case 0:
                    events.PointerDown({240, 100});
                    break;  // a tap on the button
                case 1:
                    events.PointerUp({240, 100});
                    break;
                case 4:
                    events.PointerDown({200, 450});
                    break;  // a swipe on the pad, held a while
                case 5:
                    events.PointerMove({260, 470});
                    break;
                case 8:
                    events.PointerUp({300, 480});
                    break;
                default:
                    break;
            }
            banner->SetAnimatedFloat("RectTransform.anchoredPosition.x", static_cast<float>(frame % 50));
            banner->SetAnimatedFloat("RectTransform.sizeDelta.y", 40.0f + static_cast<float>(frame % 7));
            Frame();
        }
    };
    frames(120);
    int clicksBefore = clicks, downsBefore = downs, callsBefore = receiver->calls;
    uint64_t start = alloc_counter::Count();
    frames(600);
    long allocations = static_cast<long>(alloc_counter::Count() - start);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(clicks, clicksBefore + 50);
    EXPECT_EQ(downs, downsBefore + 50);
    EXPECT_EQ(receiver->calls, callsBefore + 100) << "a click and a release by name each";
    EXPECT_GT(holds, 0);
    EXPECT_NEAR(banner->anchoredPosition().x, static_cast<float>((frame - 1) % 50), 1e-4f);
}

// A kept element switched off and on again (a pooled copy) finds its registry entry with its room; the
// entry goes with the object.
TEST_F(UiTest, ElementSwitchedOffAndOnAllocatesNothingAndItsEntryGoesWithIt) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    Frame();
    const size_t entriesBefore = engine::ui::detail::GetRegistry().objects.size();
    Image* bar = Box("bar", {240, 100}, {200, 40});
    Image* icon = Box("icon", {20, 20}, {32, 32}, bar->rectTransform());
    GameObject* o = bar->gameObject();
    Frame();
    o->SetActive(false);
    o->SetActive(true);
    uint64_t start = alloc_counter::Count();
    for (int i = 0; i < 20; ++i) {
        o->SetActive(false);
        Frame();
        o->SetActive(true);
        Frame();
    }
    EXPECT_EQ(static_cast<long>(alloc_counter::Count() - start), 0);
    ASSERT_NE(engine::ui::detail::FindEntry(*icon->gameObject()), nullptr);
    EXPECT_EQ(engine::ui::detail::FindEntry(*icon->gameObject())->graphics.size(), 1u);
    o->SetActive(false);
    EXPECT_TRUE(engine::ui::detail::FindEntry(*icon->gameObject())->Empty())
        << "switched off, nothing listed";
    world.Destroy(o);
    Frame();
    EXPECT_EQ(engine::ui::detail::GetRegistry().objects.size(), entriesBefore);
}

}  // namespace
