// Pointer delivery, clicks, holds, several pointers, drags over scroll views, sliders, text input, back key.
#include <cmath>

#include "tests/platform/ui/ui_fixture.h"

namespace uitest {
namespace {

using Events = std::vector<std::string>;

TEST_F(UiTest, TopmostRaycastTargetTakesThePress) {
    Image* back = Box("back", {240, 400}, {200, 200});
    Image* front = Box("front", {240, 400}, {100, 100});  // a later sibling: drawn on top
    AddProbe(back, "back");
    AddProbe(front, "front");

    Tap({240, 400});
    EXPECT_EQ(Take(), (Events{"front.down", "front.up", "front.click"}));
    Tap({320, 400});  // outside the front box
    EXPECT_EQ(Take(), (Events{"back.down", "back.up", "back.click"}));

    front->raycastTarget = false;
    Tap({240, 400});
    EXPECT_EQ(Take(), (Events{"back.down", "back.up", "back.click"})) << "a non-raycast element is skipped";
    front->raycastTarget = true;

    // A raycast target on top that takes nothing still blocks what lies under it (a modal backdrop) ...
    Image* shade = Box("shade", {240, 400}, {480, 800});
    Tap({240, 400});
    EXPECT_EQ(Take(), Events{});
    // ... unless its group lets raycasts through, or it is inactive.
    shade->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Tap({240, 400});
    EXPECT_EQ(Take(), (Events{"front.down", "front.up", "front.click"}));
    shade->gameObject()->SetActive(false);
    Tap({300, 320});
    EXPECT_EQ(Take(), (Events{"back.down", "back.up", "back.click"}));
    EXPECT_EQ(events.RaycastAll({240, 400}),
              (std::vector<GameObject*>{front->gameObject(), back->gameObject()}));
}

TEST_F(UiTest, EventsBubbleToTheNearestHandlerAndMasksClip) {
    Image* button = Box("button", {100, 100}, {120, 60});
    AddProbe(button, "button");
    Text* label = Element("label", button->rectTransform())->gameObject()->AddComponent<Text>();
    label->rectTransform()->SetSizeDelta({100, 40});
    Tap({100, 100});
    EXPECT_EQ(Take(), (Events{"button.down", "button.up", "button.click"})) << "the label passes it up";

    // A list item that sticks out of its masked viewport takes no press outside the viewport.
    Image* viewport = Box("viewport", {300, 500}, {100, 100});
    viewport->gameObject()->AddComponent<RectMask>();
    // The viewport itself must not take the press, or the second tap could not tell clipping of
    // the item from a hit on the viewport.
    viewport->raycastTarget = false;
    Image* item = Box("item", {0, 0}, {300, 300}, viewport->rectTransform());
    AddProbe(item, "item");
    Tap({300, 500});
    EXPECT_EQ(Take(), (Events{"item.down", "item.up", "item.click"}));
    // The item spans y 350 to 650, so (300, 600) is on it, but the mask ends at y = 550.
    Tap({300, 600});
    EXPECT_EQ(Take(), Events{});

    // A canvas with a higher sorting order lies on top, whatever the order they were made in.
    Canvas* overlay = CreateCanvas(world, "Overlay");
    Canvas* under = CreateCanvas(world, "Under");
    // Overlay was made before Under, so creation order alone would put Under on top; the sorting
    // orders 5 and -1 turn that round.
    overlay->sortingOrder = 5;
    under->sortingOrder = -1;
    RectTransform* o = CreateUiObject("o", overlay->rectTransform());
    o->gameObject()->AddComponent<Image>();
    AddProbe(o, "overlay");
    RectTransform* u = CreateUiObject("u", under->rectTransform());
    u->SetSizeDelta({480, 800});
    u->gameObject()->AddComponent<Image>();
    AddProbe(u, "under");
    Tap({240, 400});
    EXPECT_EQ(Take(), (Events{"overlay.down", "overlay.up", "overlay.click"}));
    // The overlay's element keeps the default 100 x 100 at the centre and nothing on the fixture's
    // canvas covers (20, 20), so the press falls through to the lowest canvas.
    Tap({20, 20});
    EXPECT_EQ(Take(), (Events{"under.down", "under.up", "under.click"}));
}

TEST_F(UiTest, ClickIsPressAndReleaseOnTheSameObject) {
    AddProbe(Box("a", {100, 100}, {80, 80}), "a");
    AddProbe(Box("b", {300, 100}, {80, 80}), "b");
    events.PointerDown({100, 100});
    // The release goes to the object that took the press, wherever the pointer is by then; b gets
    // neither an up nor a click.
    events.PointerUp({300, 100});
    Frame();
    EXPECT_EQ(Take(), (Events{"a.down", "a.up"})) << "released over another object: no click";

    events.PointerDown({100, 100});
    events.PointerMove({300, 100});
    events.PointerMove({110, 90});
    // (110, 90) is back inside a, which spans 60 to 140 both ways. Only the objects at press and
    // release are compared, not the path between them.
    events.PointerUp({110, 90});
    Frame();
    EXPECT_EQ(Take(), (Events{"a.down", "a.up", "a.click"})) << "wandering off and back still clicks";

    Tap({200, 300});
    EXPECT_EQ(Take(), Events{});
}

TEST_F(UiTest, ButtonsClickOnlyWhenInteractableAndTintTheirGraphic) {
    Image* image = Box("play", {240, 100}, {200, 80});
    image->color = {0.2f, 0.4f, 0.6f, 1};
    Button* button = image->gameObject()->AddComponent<Button>();
    button->targetGraphic = image;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    events.PointerDown({240, 100});
    // The button is stepped while still held, since a full Tap() would be over before the pressed
    // tint could be read.
    Frame();
    EXPECT_EQ(image->tint, button->colors.pressedColor);
    EXPECT_EQ(image->color, Color(0.2f, 0.4f, 0.6f, 1)) << "the game's colour is left alone";
    events.PointerUp({240, 100});
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->tint, button->colors.normalColor);

    // The disabled tint and the missing click are both checked after one tap: the press reaches
    // the image but the button ignores it.
    button->SetInteractable(false);
    Tap({240, 100});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->tint, button->colors.disabledColor);

    button->SetInteractable(true);
    // The group sits on the canvas object, so it governs the button from above. The button's own
    // flag stays true, yet CurrentState() reports Disabled.
    CanvasGroup* group = canvas->gameObject()->AddComponent<CanvasGroup>();
    group->interactable = false;
    Tap({240, 100});
    EXPECT_EQ(clicks, 1) << "a group above that is not interactable";
    EXPECT_EQ(button->CurrentState(), Selectable::State::Disabled);
    group->interactable = true;
    Tap({240, 100});
    EXPECT_EQ(clicks, 2);
}

/// Counts the calls by name it receives.
class Counter : public Behaviour<Counter> {
public:
    int count = 0;
    std::string name;
    void Count() { ++count; }
    void SetName(const std::string& v) { name = v; }
    // The strings given here are the names that AddCall() uses; a call by any other name would not
    // find these methods.
    static void RegisterMethods(MethodList<Counter>& m) {
        m.Add<&Counter::Count>("Count");
        m.Add<&Counter::SetName>("SetName");
    }
};

TEST_F(UiTest, HandlersThatChangeTheirEventOrDestroyItsOwnerAreSafe) {
    // The lists as they were when the event began run to the end; changes count from the next time.
    UiEvent<int> e;
    std::vector<std::pair<char, int>> log;  // listener, value
    int second = 0;
    e.AddListener([&](int v) {
        log.push_back({'a', v});
        e.RemoveListener(second);
        e.AddListener([&](int w) { log.push_back({'c', w}); });
    });
    second = e.AddListener([&](int v) { log.push_back({'b', v}); });
    e.Invoke(1);
    EXPECT_EQ(log, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 1}}))
        << "removed during the call: still called this time";
    EXPECT_EQ(e.ListenerCount(), 2);
    log.clear();
    e.RemoveAllListeners();
    e.Invoke(2);
    EXPECT_TRUE(log.empty());

    // A handler that destroys its event's owner, with more listeners to go.
    auto owner = std::make_unique<UiEvent<>>();
    int later = 0;
    owner->AddListener([&] { owner.reset(); });
    owner->AddListener([&] { ++later; });
    owner->Invoke();
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(later, 0) << "the rest of a destroyed event's list is not run";
}

TEST_F(UiTest, CallsByNameOfATemplateButtonReachTheCopy) {
    GameObject* tmpl = world.CreateTemplate("BuyButton");
    RectTransform* rt = tmpl->AddComponent<RectTransform>();
    rt->SetSizeDelta({100, 50});
    tmpl->AddComponent<Image>();
    Counter* tmplCounter = tmpl->AddComponent<Counter>();
    // The call targets the template itself. Instantiate() has to turn that target into the copy,
    // or the tap would raise the template's counter instead.
    tmpl->AddComponent<Button>()->onClick.AddCall(tmpl, "Count");

    GameObject* copy = world.Instantiate(tmpl, &Root()->transform());
    // With the default centred anchors, {0, 0} puts the copy at (240, 400), where the tap lands.
    copy->GetComponent<RectTransform>()->SetAnchoredPosition({0, 0});
    Tap({240, 400});
    EXPECT_EQ(copy->GetComponent<Counter>()->count, 1);
    EXPECT_EQ(tmplCounter->count, 0);

    // A call without its own argument gets the event's value.
    InputField* input = copy->AddComponent<InputField>();
    input->onValueChanged.AddCall(copy, "SetName");
    // Setting the text from code raises onValueChanged too, and the new text is passed on as
    // SetName's argument.
    input->SetText("Ann");
    EXPECT_EQ(copy->GetComponent<Counter>()->name, "Ann");
}

TEST_F(UiTest, HoldIsSentWhileDownAndPointersAreIndependent) {
    Image* area = Box("touch", {240, 400}, {480, 800});
    area->color.a = 0;  // invisible, still a raycast target
    EventTrigger* trigger = area->gameObject()->AddComponent<EventTrigger>();
    std::vector<std::string> log;
    // The returned listener keeps `what` by value, as a pointer to a string literal, and the log
    // by reference, so the log must outlive the trigger's use of it.
    auto record = [&](const char* what) {
        return [&log, what](const PointerEventData& e) {
            log.push_back(std::string(what) + "#" + std::to_string(e.pointerId) + "@" +
                          std::to_string(int(e.position.x)) + "," + std::to_string(int(e.position.y)));
        };
    };
    trigger->onPointerDown.AddListener(record("down"));
    trigger->onPointerUp.AddListener(record("up"));
    trigger->onPointerHold.AddListener(record("hold"));

    events.PointerDown({100, 100}, 0);
    Frame();
    Frame();
    events.PointerMove({100, 130}, 0);
    events.PointerMove({100, 160}, 0);
    // A frame without moves sends one hold; a frame with moves sends one per move instead. Three
    // frames therefore give four holds: one, one, then two at y = 130 and y = 160.
    Frame();
    EXPECT_EQ(log, (Events{"down#0@100,100", "hold#0@100,100", "hold#0@100,100", "hold#0@100,130",
                           "hold#0@100,160"}));
    log.clear();

    events.PointerDown({300, 300}, 1);
    events.PointerUp({100, 160}, 0);
    // Queued input keeps its order across pointers, and holds for the frame follow it. Pointer 0
    // is already up by then, so only pointer 1 gets one.
    Frame();
    EXPECT_EQ(log, (Events{"down#1@300,300", "up#0@100,160", "hold#1@300,300"}));
    EXPECT_FALSE(events.IsPointerDown(0));
    EXPECT_TRUE(events.IsPointerDown(1));
    EXPECT_EQ(events.PointersDown(), 1);
    // The position of a released pointer can still be read. The last position is that of the
    // newest input, here the release of pointer 0, although pointer 1 is the one still down.
    EXPECT_EQ(events.PointerPosition(0), Vector2(100, 160));
    EXPECT_EQ(events.LastPointerPosition(), Vector2(100, 160));
    log.clear();
    // Released 20 to the right of where it was pressed, with no move in between; the event system
    // supplies the move as a hold before the up.
    events.PointerUp({320, 300}, 1);
    Frame();
    EXPECT_EQ(log, (Events{"hold#1@320,300", "up#1@320,300"})) << "the release's move is seen first";
}

/// Reads, in its first fixed step, what the press handler has counted.
class FixedReader : public Behaviour<FixedReader> {
public:
    // Must be set before the first fixed step, which reads through it without a check.
    const int* presses = nullptr;
    std::vector<int> seen;
    void FixedUpdate() override { seen.push_back(*presses); }
};

TEST_F(UiTest, InputIsDeliveredBeforeTheFramesFixedSteps) {
    Image* area = Box("touch", {240, 400}, {480, 800});
    int presses = 0;
    area->gameObject()->AddComponent<EventTrigger>()->onPointerDown.AddListener(
        [&](const PointerEventData&) { ++presses; });
    FixedReader* reader = world.CreateObject("reader")->AddComponent<FixedReader>();
    reader->presses = &presses;
    events.PointerDown({10, 10});
    // This step runs exactly one fixed step. Had the press been delivered after it, the reader
    // would have seen 0 instead of 1.
    world.Step(0.02f);
    EXPECT_EQ(reader->seen, std::vector<int>{1});
    events.PointerUp({10, 10});
    world.Step(0.02f);
}

TEST_F(UiTest, BackKeyReachesListenersForOneFrame) {
    struct Listener : Behaviour<Listener>, BackKeyHandler {
        int count = 0;
        void OnBackKey() override { ++count; }
    };
    Listener* active = world.CreateObject("page")->AddComponent<Listener>();
    GameObject* closed = world.CreateObject("dialog");
    Listener* inactive = closed->AddComponent<Listener>();
    // The listener on a switched-off object stays registered with nothing: it must not hear the
    // key.
    closed->SetActive(false);
    events.BackKey();
    EXPECT_FALSE(events.BackKeyDown()) << "delivered at the next frame";
    Frame();
    EXPECT_TRUE(events.BackKeyDown());
    EXPECT_EQ(active->count, 1);
    EXPECT_EQ(inactive->count, 0);
    // The flag lasts for the one frame that delivered the key; a frame without a new key clears
    // it.
    Frame();
    EXPECT_FALSE(events.BackKeyDown());
}

TEST_F(UiTest, AHeldPressLooksPressedOnlyWhileThePointerIsOverItsButton) {
    Image* image = Box("play", {240, 100}, {200, 80});
    Button* button = image->gameObject()->AddComponent<Button>();
    button->targetGraphic = image;
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    events.PointerDown({240, 100});
    Frame();
    EXPECT_EQ(button->CurrentState(), Selectable::State::Pressed);
    events.PointerMove({240, 300});
    Frame();
    EXPECT_EQ(button->CurrentState(), Selectable::State::Normal) << "moved off the button";
    EXPECT_EQ(image->tint, button->colors.normalColor);
    events.PointerMove({300, 110});
    Frame();
    EXPECT_EQ(button->CurrentState(), Selectable::State::Pressed) << "back over it";
    events.PointerUp({300, 110});
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->CurrentState(), Selectable::State::Normal);
}

TEST_F(UiTest, SubmitPressesTheTopmostMainButtonInReach) {
    auto button = [&](const char* name, Vector2 at, bool main, std::vector<std::string>& log,
                      RectTransform* parent = nullptr) {
        Button* b = Box(name, at, {160, 60}, parent)->gameObject()->AddComponent<Button>();
        b->mainButton = main;
        b->onClick.AddListener([&log, name] { log.push_back(name); });
        return b;
    };
    std::vector<std::string> log;
    button("play", {240, 100}, true, log);
    button("shop", {240, 300}, false, log);
    events.Submit();
    Frame();
    EXPECT_EQ(log, std::vector<std::string>{"play"});

    // A dialog over the page: its main button wins; switched off, the page's is pressed again.
    Image* dialog = Box("dialog", {240, 400}, {480, 800});
    Button* ok = button("ok", {240, 500}, true, log, dialog->rectTransform());
    button("cancel", {240, 420}, false, log, dialog->rectTransform());
    events.Submit();
    Frame();
    EXPECT_EQ(log.back(), "ok");
    ok->SetInteractable(false);
    events.Submit();
    Frame();
    EXPECT_EQ(log.size(), 2u) << "the page's main button lies under the dialog: nothing is pressed";
    dialog->gameObject()->SetActive(false);
    events.Submit();
    Frame();
    EXPECT_EQ(log.back(), "play");
}

TEST_F(UiTest, FocusChangesReachEveryActiveListener) {
    struct Listener : Behaviour<Listener>, ApplicationFocusHandler {
        std::vector<bool> seen;
        void OnApplicationFocus(bool focused) override { seen.push_back(focused); }
    };
    Listener* page = world.CreateObject("page")->AddComponent<Listener>();
    GameObject* closed = world.CreateObject("dialog");
    Listener* off = closed->AddComponent<Listener>();
    closed->SetActive(false);
    events.FocusChanged(false);
    events.FocusChanged(true);
    Frame();
    EXPECT_EQ(page->seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(off->seen.empty());
}

TEST_F(UiTest, OutsideInputThatMakesNoSenseIsDropped) {
    AddProbe(Box("a", {100, 100}, {80, 80}), "a");
    events.PointerDown({std::nanf(""), 100});
    events.PointerMove({INFINITY, 0});
    events.PointerUp({100, 100}, 7);  // never pressed
    Frame();
    EXPECT_EQ(Take(), Events{});
    EXPECT_EQ(events.PointersDown(), 0);
    // A second press of a pointer that is down releases the first one.
    events.PointerDown({100, 100});
    events.PointerDown({100, 100});
    events.PointerUp({100, 100});
    Frame();
    EXPECT_EQ(Take(), (Events{"a.down", "a.up", "a.click", "a.down", "a.up", "a.click"}));
    // One bad side is enough to refuse the whole size: the valid 800 is not taken over either, and
    // the old 480 x 800 stays.
    events.SetScreenSize({0, 800});
    canvas->SetScreenSize({-5, 1});
    EXPECT_EQ(events.ScreenSize(), Vector2(480, 800));
    EXPECT_EQ(canvas->screenSize(), Vector2(480, 800));
    EXPECT_EQ(events.RaycastTop({std::nanf(""), 0}), nullptr);
}

// ---------------------------------------------------------------------------------------- scroll view

class ScrollTest : public UiTest {
protected:
    void Build() {
        // A 200 x 300 viewport at the canvas centre over a 600-high column of content, top edges aligned.
        view = Box("view", {240, 400}, {200, 300});
        scroll = view->gameObject()->AddComponent<ScrollRect>();
        scroll->horizontal = false;
        content =
            Element("content", view->rectTransform(), {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, 0}, {200, 600}});
        scroll->content = content;
        Frame();
    }
    /// Presses at `from`, moves past the drag threshold, then moves on by `by` screen pixels.
    void DragStart(Vector2 from, Vector2 by) {
        Vector2 dir = by / by.Magnitude();
        events.PointerDown(from);
        events.PointerMove(from + dir * events.dragThreshold());
        events.PointerMove(from + dir * events.dragThreshold() + by);
        Frame();
    }
    void DragEnd() {
        events.PointerUp(events.PointerPosition());
        Frame();
    }
    float Y() { return content->anchoredPosition().y; }

    Image* view = nullptr;
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
};

TEST_F(ScrollTest, DragMovesContentAndElasticityPullsItBack) {
    Build();
    Vector2 centre = view->rectTransform()->ScreenRect().center();
    DragStart(centre, {0, 100});
    EXPECT_NEAR(Y(), 100, 1e-3f) << "within bounds the content follows the finger";
    DragEnd();
    world.Advance(3);
    EXPECT_GE(Y(), 100) << "inertia carries it on";
    EXPECT_LE(Y(), 300 + 1e-2f) << "no further than the content's end";
    EXPECT_EQ(scroll->velocity(), Vector2(0, 0));

    // 1 is the top of the content and 0 its end, the reverse of how Y() runs.
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_NEAR(Y(), 0, 1e-3f);
    EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-4f);
    // Pulled 100 past the top, it gives way less and less: (1 - 1 / (100 x 0.55 / 300 + 1)) x 300.
    DragStart(centre, {0, -100});
    // 100 x 0.55 / 300 is 0.1833, and 1 - 1 / 1.1833 is 0.1549; times 300 that gives 46.479,
    // negative because the content is pulled down.
    EXPECT_NEAR(Y(), -46.479f, 1e-2f);
    DragEnd();
    world.Advance(2);
    EXPECT_NEAR(Y(), 0, 1e-2f) << "released, it springs back to the edge";
    EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-4f);
}

TEST_F(ScrollTest, ClampedContentStopsAtTheEdgeAndTheScreenScaleApplies) {
    // Set before Build(), whose frame then lays the view out at scale 2.25: its centre moves from
    // x = 240 to 540 on the screen.
    events.SetScreenSize({1080, 1920});
    Build();
    scroll->movementType = ScrollRect::MovementType::Clamped;
    // Without inertia the content stays where the finger left it, so the position after the
    // release can be checked exactly.
    scroll->inertia = false;
    Vector2 centre = view->rectTransform()->ScreenRect().center();
    EXPECT_NEAR(centre.x, 540, 1e-2f);
    DragStart(centre, {0, -225});
    EXPECT_NEAR(Y(), 0, 1e-4f);
    DragEnd();
    DragStart(centre, {0, 225});
    EXPECT_NEAR(Y(), 100, 1e-2f) << "225 screen pixels are 100 canvas units at scale 2.25";
    DragEnd();
    EXPECT_NEAR(Y(), 100, 1e-2f);
}

TEST_F(ScrollTest, TheWheelOverTheContentScrollsWithinItsBounds) {
    Build();
    Image* row = Box("row", {0, 250}, {200, 80}, content);
    const Vector2 at = row->rectTransform()->ScreenRect().center();
    events.Scroll(at, {0, -2});  // towards the user: further down the list
    Frame();
    EXPECT_NEAR(Y(), 2 * scroll->scrollSensitivity, 1e-3f) << "a row under the pointer passes the wheel on";
    events.Scroll(at, {0, -100});
    Frame();
    EXPECT_NEAR(Y(), 300, 1e-2f) << "no further than the content's end";
    events.Scroll(at, {0, 100});
    Frame();
    EXPECT_NEAR(Y(), 0, 1e-2f) << "nor past its start";
    events.Scroll({5, 5}, {0, -1});  // outside the view
    events.Scroll(at, {std::nanf(""), 1});
    Frame();
    EXPECT_NEAR(Y(), 0, 1e-2f);
}

TEST_F(ScrollTest, DraggingAButtonInsideTheContentScrollsWithoutAClick) {
    Build();
    Image* row = Box("row", {0, 250}, {200, 80}, content);  // near the top of the content
    Button* button = row->gameObject()->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    // The row's centre is 50 below the top of the content, well inside the viewport, so the mouth
    // of the drag is on the button.
    Vector2 at = row->rectTransform()->ScreenRect().center();
    Tap(at);
    EXPECT_EQ(clicks, 1);
    DragStart(at, {0, 50});
    DragEnd();
    EXPECT_EQ(clicks, 1);
    EXPECT_GT(Y(), 49);
    // The scroll view took the press over, and the button must have let go of its pressed state
    // although it got no click.
    EXPECT_EQ(button->CurrentState(), Selectable::State::Normal);
}

// ---------------------------------------------------------------------------------------------- slider

TEST_F(UiTest, SliderClampsAndReportsChanges) {
    // Pivot and anchors at the bottom-left corner make the slider span x 40 to 440, so a press at
    // x maps to (x - 40) / 400.
    RectTransform* rt = Element("slider", nullptr, {{0, 0}, {0, 0}, {0, 0}, {40, 100}, {400, 20}});
    rt->gameObject()->AddComponent<Image>();
    Slider* slider = rt->gameObject()->AddComponent<Slider>();
    RectTransform* fill = Element("fill", rt);
    slider->fillRect = fill;
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });

    const std::pair<float, float> cases[] = {{0.6f, 0.6f}, {1.7f, 1}, {-3, 0}, {0.25f, 0.25f}};
    for (auto [in, out] : cases) {
        slider->SetValue(in);
        EXPECT_EQ(slider->value(), out) << in;
    }
    EXPECT_EQ(changes, (std::vector<float>{0.6f, 1, 0, 0.25f}));
    slider->SetValue(0.25f);
    // Not-a-number leaves the value as it was; it is neither stored nor clamped to an end.
    slider->SetValue(std::nanf(""));
    slider->SetValueWithoutNotify(0.5f);
    EXPECT_EQ(changes.size(), 4u) << "no event for the same value, for not-a-number or without notify";
    EXPECT_EQ(slider->value(), 0.5f);
    // The fill follows the value through its right anchor, and does so even when the value was set
    // without notifying.
    EXPECT_EQ(fill->anchorMax(), Vector2(0.5f, 1));

    // Pressing three quarters along the slider sets 0.75.
    Tap({40 + 300, 110});
    EXPECT_NEAR(slider->value(), 0.75f, 1e-5f);
    EXPECT_NEAR(changes.back(), 0.75f, 1e-5f);

    slider->wholeNumbers = true;
    slider->SetRange(0, 10);
    // 2.5 and 3.5 both lie halfway: the even neighbours are 2 and 4, so one is rounded down and
    // the other up.
    slider->SetValue(2.5f);
    EXPECT_EQ(slider->value(), 2) << "halves go to the even neighbour";
    slider->SetValue(3.5f);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_NEAR(slider->normalizedValue(), 0.4f, 1e-6f);
}

// ----------------------------------------------------------------------------------------- text input

TEST_F(UiTest, InputFieldTakesTypedTextWithinItsLimit) {
    Image* box = Box("inputName", {240, 400}, {300, 60});
    InputField* input = box->gameObject()->AddComponent<InputField>();
    Text* shown = Element("Text", box->rectTransform())->gameObject()->AddComponent<Text>();
    Text* hint = Element("Placeholder", box->rectTransform())->gameObject()->AddComponent<Text>();
    hint->raycastTarget = shown->raycastTarget = false;
    input->textComponent = shown;
    input->placeholder = hint;
    // The limit counts characters, not bytes: the four characters typed first already take nine
    // bytes.
    input->characterLimit = 5;
    std::vector<std::string> ended;
    input->onEndEdit.AddListener([&](std::string s) { ended.push_back(s); });
    Frame();
    EXPECT_TRUE(hint->enabled());

    // Queued ahead of the tap, so it is handled while no field is selected and is lost, not kept
    // for the field selected next.
    events.TextInput("ignored");  // nothing selected yet
    Tap({240, 400});
    EXPECT_TRUE(input->isFocused());
    events.TextInput("Пр\x01и\xFF");
    Frame();
    EXPECT_EQ(input->text(), "При\xEF\xBF\xBD") << "control dropped, a bad byte replaced: 4 characters";
    // Four characters are in, so only the first of these three fits.
    events.TextInput("вет");
    Frame();
    EXPECT_EQ(input->text(), "При\xEF\xBF\xBDв") << "cut at 5 characters, on a character boundary";
    // One key press takes off the whole last character, which is two bytes long, and never half of
    // it.
    events.KeyPress(Key::Backspace);
    Frame();
    EXPECT_EQ(input->text(), "При\xEF\xBF\xBD");
    EXPECT_EQ(shown->text(), input->text());
    EXPECT_FALSE(shown->richText);
    EXPECT_FALSE(hint->enabled());
    events.KeyPress(Key::Enter);
    Frame();
    EXPECT_FALSE(input->isFocused());
    EXPECT_EQ(ended, std::vector<std::string>{"При\xEF\xBF\xBD"});

    // Editing again and pressing elsewhere also ends the edit.
    Tap({240, 400});
    input->SetText("  ");
    // (10, 10) hits nothing, which clears the selection and so ends the edit. The two spaces are
    // reported as they are, untrimmed.
    Tap({10, 10});
    EXPECT_EQ(events.Selected(), nullptr);
    EXPECT_EQ(ended.back(), "  ");
    input->SetText("");
    EXPECT_TRUE(hint->enabled());
}

}  // namespace
}  // namespace uitest
