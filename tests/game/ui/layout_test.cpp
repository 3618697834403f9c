// Layouts of content/ui built by the layout builder: what a good file builds, what a broken one says.
#include "game/ui/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "game/core/gradient.h"
#include "game/localization/all_languages.h"
#include "game/ui/message_setting.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/ui/ui.h"

namespace {

using namespace engine;

/// A receiver of the test's handlers.
class Clicks : public Behaviour<Clicks> {
public:
    int count = 0;
    void Clicked() { ++count; }
    static void RegisterMethods(MethodList<Clicks>& m) { m.Add<&Clicks::Clicked>("Clicked"); }
};

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        AllLanguages::EnsureLoaded();
        receiver = world.CreateObject("Receiver");
        clicks = receiver->AddComponent<Clicks>();
        options.targets = {{"Game", receiver}};
    }
    ui_layout::Layout Build(const std::string& json) {
        return ui_layout::BuildLayout(world, json, "ui/test.json", nullptr, options);
    }

    World world;
    GameObject* receiver = nullptr;
    Clicks* clicks = nullptr;
    ui_layout::BuildOptions options;
};

TEST_F(LayoutTest, BuildsTheTreeInFileOrderWithItsFieldsAndHandlers) {
    ui_layout::Layout layout = Build(R"({"objects": [
        {"name": "Box", "canvas": true, "children": [
            {"name": "Play", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 0], "pivot": [0.5, 0],
                                      "position": [0, 20], "size": [-40, 90], "rotation": 10},
             "components": [{"type": "Image", "color": "#FF8000", "sprite": "play"},
                            {"type": "Button", "onClick": {"target": "Game", "method": "Clicked"}}],
             "children": [{"name": "Text", "components": [{"type": "Text", "key": "menuPlay", "font": "A"}]}]},
            {"name": "Hidden", "active": false, "components": [{"type": "DialogBox"},
                {"type": "Animator", "controller": "Dialog"}],
             "children": [{"name": "Close", "components": [{"type": "Image"},
                 {"type": "Button", "onClick": {"target": "Hidden", "method": "DeactiveBox"}}]}]}
        ]},
        {"name": "Number", "template": true, "components": [{"type": "Text", "size": 72, "minSize": 30}]}
    ]})");
    ASSERT_TRUE(layout) << engine::data::JoinProblems(layout.problems);
    ASSERT_EQ(layout.roots.size(), 2u);
    EXPECT_TRUE(layout.roots[0]->activeSelf());
    EXPECT_TRUE(layout.roots[1]->isTemplate());

    auto* rt = layout.Get<ui::RectTransform>("Box/Play");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->anchorMax(), (Vector2{1, 0}));
    EXPECT_EQ(rt->pivot(), (Vector2{0.5f, 0}));
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{0, 20}));
    EXPECT_EQ(rt->sizeDelta(), (Vector2{-40, 90}));
    auto* image = layout.Get<ui::Image>("Box/Play");
    EXPECT_EQ(image->sprite.name, "play");
    EXPECT_FLOAT_EQ(image->color.g, 128 / 255.0f);
    auto* text = layout.Get<ui::Text>("Box/Play/Text");
    EXPECT_EQ(text->text(), AllLanguages::Text("menuPlay", 0));
    EXPECT_FALSE(text->font.name.empty());
    EXPECT_EQ(text->alignment, ui::TextAnchor::MiddleCenter);
    EXPECT_FALSE(text->resizeTextForBestFit);
    // A text with a smallest size shrinks between it and its size to fit.
    auto* number = layout.Get<ui::Text>("Number");
    ASSERT_NE(number, nullptr);
    EXPECT_TRUE(number->resizeTextForBestFit);
    EXPECT_EQ(number->resizeTextMinSize, 30);
    EXPECT_EQ(number->resizeTextMaxSize, 72);

    layout.Get<ui::Button>("Box/Play")->onClick.Invoke();
    EXPECT_EQ(clicks->count, 1);
    GameObject* hidden = layout.Find("Box/Hidden");
    EXPECT_FALSE(hidden->activeSelf());
    hidden->SetActive(true);
    layout.Get<ui::Button>("Box/Hidden/Close")->onClick.Invoke();  // the ancestor's DialogBox answers
    EXPECT_FALSE(hidden->activeSelf());

    EXPECT_EQ(layout.Find("Box/Nothing"), nullptr);
    EXPECT_EQ(layout.problems.back().Text(),
              "ui/test.json: Box/Nothing: no such object, and the game links to it");
}

TEST_F(LayoutTest, ABrokenFileBuildsNothingAndSaysWhereAndWhat) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"objects": [{"name": "A",)", "ui/test.json: not valid JSON at line 1, column 27"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Scrollbar"}]}]})",
         "ui/test.json: A.components[0](Scrollbar).type: expected a component type (Image, Text, RawImage,"},
        {R"({"objects": [{"children": []}]})", "ui/test.json: objects[0]: needs name"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "rect": {"size": [1, "wide"]}}]}]})",
         "ui/test.json: A/B.rect.size: expected a list of two numbers, found [1,\"wide\"]"},
        {R"({"objects": [{"name": "A", "active": "no"}]})",
         "ui/test.json: A.active: expected true or false, found \"no\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": "IconNoSuch"}]}]})",
         "ui/test.json: A.components[0](Image).sprite: expected the name of an icon of content/icons, found "
         "\"IconNoSuch\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Image", "sprite": "../icons/coin"}]}]})",
         "A.components[0](Image).sprite: expected the name of an icon"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button",
            "onClick": {"target": "Game", "method": "Clickd"}}]}]})",
         "ui/test.json: A.components[0](Button).onClick.method: nothing on 'Game' answers 'Clickd'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button",
            "onClick": {"target": "Nowhere", "method": "Clicked"}}]}]})",
         "ui/test.json: A.components[0](Button).onClick.target: expected the name of an ancestor, a path "
         "from "
         "one or one of Game, found \"Nowhere\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": {"target": "A"}}]}]})",
         "ui/test.json: A.components[0](Button).onClick: needs method"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Text", "key": "menuNoSuchKey"}]}]})",
         "ui/test.json: A.components[0](Text).key: expected a text key of the language files"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Text", "size": 20, "minSize": 30}]}]})",
         "ui/test.json: A.components[0](Text).minSize: expected a font size from 1 to the text's size"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Text", "colour": "red"}]}]})",
         "ui/test.json: A.components[0](Text): unknown field 'colour'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Animator", "controller": "Spin"}]}]})",
         "ui/test.json: A.components[0](Animator).controller: expected an animator controller"},
        {R"({"objects": [{"name": "A", "children": [{"name": "T", "template": true}]}]})",
         "ui/test.json: A/T.template: only an object at the top of a layout can be a template"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B"}, {"name": "B"}]}]})",
         "ui/test.json: A.children[1]: a second object named 'B' here"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Button", "onClick": {"target": "", "method": "M"}}]}]})",
         "ui/test.json: A.components[0](Button).onClick.target: expected a name, found \"\""},
        {R"({"objects": []})", "ui/test.json: needs objects"},
        {R"({"objects": [{"name": "A", "components": [{"type": "ScrollRect"}]}]})",
         "ui/test.json: A.components[0](ScrollRect): needs 'content'"},
        {R"({"objects": [{"name": "A", "components": [{"type": "ScrollRect", "content": "List/Rows"}],
            "children": [{"name": "List"}]}]})",
         "ui/test.json: A.components[0](ScrollRect).content: expected the path of an object with a rect "
         "transform under 'A', found \"List/Rows\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "VerticalLayoutGroup", "padding": [1, 2]}]}]})",
         "ui/test.json: A.components[0](VerticalLayoutGroup).padding: expected [left, right, top, bottom]"},
        {R"({"objects": [{"name": "A", "components": [{"type": "LayoutElement", "minHeight": -4}]}]})",
         "ui/test.json: A.components[0](LayoutElement).minHeight: expected a size from 0 to 100000"},
    };
    const size_t before = world.ObjectCount();
    for (const auto& [json, says] : cases) {
        SCOPED_TRACE(json);
        ui_layout::Layout layout = Build(json);
        EXPECT_FALSE(layout);
        EXPECT_TRUE(layout.roots.empty());
        const std::string text = engine::data::JoinProblems(layout.problems);
        EXPECT_NE(text.find(says), std::string::npos) << text;
        EXPECT_EQ(world.ObjectCount(), before);
    }
}

/// A scroll area over a list of rows: four 60-high rows 10 apart under a 10 padding, in a 150-high view.
class ScrollListTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        layout = Build(R"({"objects": [{"name": "Page", "canvas": true, "children": [
            {"name": "List", "rect": {"position": [0, 0], "size": [200, 150]},
             "components": [{"type": "Image", "color": [0, 0, 0, 0.2]},
                            {"type": "ScrollRect", "content": "Rows", "movementType": "Elastic",
                             "inertia": false}],
             "children": [{"name": "Rows", "rect": {"anchorMin": [0, 1], "anchorMax": [1, 1],
                                                    "pivot": [0.5, 1], "size": [0, 0]},
                           "components": [{"type": "VerticalLayoutGroup", "spacing": 10,
                                           "padding": [5, 5, 10, 10]},
                                          {"type": "ContentSizeFitter"}],
                           "children": [
                {"name": "Row0", "components": [{"type": "LayoutElement", "preferredHeight": 60},
                    {"type": "Image"}, {"type": "Button", "onClick": {"target": "Game", "method": "Clicked"}}]},
                {"name": "Row1", "components": [{"type": "LayoutElement", "preferredHeight": 60},
                    {"type": "Image"}, {"type": "Button", "onClick": {"target": "Game", "method": "Clicked"}}]},
                {"name": "Row2", "components": [{"type": "LayoutElement", "preferredHeight": 60},
                    {"type": "Image"}, {"type": "Button", "onClick": {"target": "Game", "method": "Clicked"}}]},
                {"name": "Row3", "components": [{"type": "LayoutElement", "preferredHeight": 60},
                    {"type": "Image"}, {"type": "Button", "onClick": {"target": "Game", "method": "Clicked"}}]}
            ]}]}
        ]}]})");
        ASSERT_TRUE(layout) << engine::data::JoinProblems(layout.problems);
        rows = layout.Get<ui::RectTransform>("Page/List/Rows");
        Frame();
    }
    void Frame() { world.Step(1.0f / 60.0f); }
    void Tap(Vector2 at) {
        events.PointerDown(at);
        Frame();
        events.PointerUp(at);
        Frame();
    }
    Vector2 Centre(const char* row) {
        return layout.Get<ui::RectTransform>(std::string("Page/List/Rows/") + row)->ScreenRect().center();
    }
    void Drag(Vector2 from, float by) {
        events.PointerDown(from);
        events.PointerMove(from + Vector2{0, by > 0 ? events.dragThreshold() : -events.dragThreshold()});
        events.PointerMove(from + Vector2{0, by});
        Frame();
        events.PointerUp(from + Vector2{0, by});
        for (int i = 0; i < 120; ++i) Frame();
    }

    ui::EventSystem events{world};
    ui_layout::Layout layout;
    ui::RectTransform* rows = nullptr;
};

TEST_F(ScrollListTest, RowsAreLaidOutWithTheirSpacingAndTheListGrowsWithThem) {
    EXPECT_FLOAT_EQ(rows->LocalRect().height, 10 + 4 * 60 + 3 * 10 + 10);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto* row = layout.Get<ui::RectTransform>("Page/List/Rows/Row" + std::to_string(i));
        EXPECT_FLOAT_EQ(row->LocalRect().height, 60);
        EXPECT_FLOAT_EQ(row->LocalRect().width, 200 - 10) << "the padding at both sides";
        // Tops 10 below the list's top and 70 apart: centres at -40, -110, ...
        EXPECT_FLOAT_EQ(row->anchoredPosition().y, -40 - 70.0f * static_cast<float>(i));
    }
    // A row switched off leaves no gap.
    layout.Find("Page/List/Rows/Row1")->SetActive(false);
    Frame();
    EXPECT_FLOAT_EQ(layout.Get<ui::RectTransform>("Page/List/Rows/Row2")->anchoredPosition().y, -110);
    EXPECT_FLOAT_EQ(rows->LocalRect().height, 10 + 3 * 60 + 2 * 10 + 10);
}

TEST_F(ScrollListTest, RowsOutsideTheViewAreClippedUntilScrolledIn) {
    // Row2 begins right at the view's lower edge (10 + 2 x 70 = 150 down), Row3 below it.
    const Vector2 hidden = Centre("Row3");
    Tap(hidden);
    EXPECT_EQ(clicks->count, 0) << "a row below the view takes no press";
    Tap(Centre("Row0"));
    EXPECT_EQ(clicks->count, 1);
    events.Scroll(Centre("Row0"), {0, -10});
    Frame();
    const float end = rows->LocalRect().height - 150;
    EXPECT_NEAR(rows->anchoredPosition().y, end, 1e-3f) << "the wheel stops at the list's end";
    Tap(Centre("Row3"));
    EXPECT_EQ(clicks->count, 2) << "scrolled in, it is pressed";
}

TEST_F(ScrollListTest, DragsPastEitherEndSpringBackToIt) {
    const float end = rows->LocalRect().height - 150;
    const Vector2 at = Centre("Row0");
    Drag(at, 400);  // far up: past the end of the list
    EXPECT_NEAR(rows->anchoredPosition().y, end, 0.5f);
    Drag(Centre("Row3"), -400);  // far down: past its start
    EXPECT_NEAR(rows->anchoredPosition().y, 0, 0.5f);
    Drag(Centre("Row0"), 40);  // within the bounds it stays where it was left
    EXPECT_NEAR(rows->anchoredPosition().y, 40 - events.dragThreshold(), 0.5f) << "from where the drag began";
    EXPECT_EQ(clicks->count, 0) << "a drag is no press";
}

TEST_F(LayoutTest, EveryShippedLayoutLoads) {
    // The main page's handlers answer on the main camera's page component.
    GameObject* holder = world.CreateObject("Holder");
    holder->SetActive(false);
    GameObject* camera = world.CreateObject("MainCamera", &holder->transform());
    camera->AddComponent<PageMainGame>();
    camera->AddComponent<PageMainDialogs>();
    AnimationLibrary clips;
    options.targets = {{"MainPage", camera}};
    options.clips = &clips;
    const std::vector<std::string> names = ui_layout::ShippedLayouts(localization::FindContentRoot());
    EXPECT_GE(names.size(), 7u);
    // The progression, online and social pages' handlers answer on their page components:
    // tests/game/progression, tests/game/online and tests/game/social build them.
    const std::vector<std::string> progression = {"characters", "free_rewards", "open_box",    "shop",
                                                  "high_score", "leaderboards", "menu_dialogs"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        if (std::find(progression.begin(), progression.end(), name) != progression.end()) continue;
        ui_layout::Layout layout = ui_layout::LoadLayout(world, name, &holder->transform(), options);
        EXPECT_TRUE(layout) << engine::data::JoinProblems(layout.problems);
        EXPECT_FALSE(layout.roots.empty());
    }
}

TEST_F(LayoutTest, EditedShippedLayoutsNeverCrash) {
    std::ifstream in(localization::FindContentRoot() / "ui" / "pause.json", std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    GameObject* holder = world.CreateObject("Holder");
    holder->SetActive(false);
    GameObject* camera = world.CreateObject("MainCamera", &holder->transform());
    camera->AddComponent<PageMainGame>();
    camera->AddComponent<PageMainDialogs>();
    options.targets = {{"MainPage", camera}};
    ui_layout::Layout whole =
        ui_layout::BuildLayout(world, original, "ui/pause.json", &holder->transform(), options);
    EXPECT_TRUE(whole) << engine::data::JoinProblems(whole.problems);
    int built = 0;
    std::mt19937 random(11);
    const std::string pieces[] = {
        "\"", "/", "[", "}", "\"name\": \"\"", "\"target\": \"MesPauseGame//\"", "1e400", "null"};
    for (int round = 0; round < 300; ++round) {
        std::string text = original;
        const size_t at = random() % text.size();
        switch (random() % 3) {
            case 0:
                text[at] = static_cast<char>(random() % 128);
                break;
            case 1:
                text.insert(at, pieces[random() % std::size(pieces)]);
                break;
            default:  // another number: the file stays valid
                if (const size_t digit = text.find_first_of("0123456789", at); digit != std::string::npos)
                    text[digit] = static_cast<char>('0' + random() % 10);
        }
        ui_layout::Layout layout =
            ui_layout::BuildLayout(world, text, "ui/pause.json", &holder->transform(), options);
        EXPECT_EQ(static_cast<bool>(layout), !layout.roots.empty());
        built += static_cast<bool>(layout);
    }
    EXPECT_GT(built, 0);  // some edits fall where they change nothing that matters
}

}  // namespace

namespace {

TEST(GradientEffect, BlendsFromTheEndColourAtTheBottomToTheStartColourAtTheTop) {
    engine::ui::UIMesh mesh;
    const engine::ui::Color32 grey{9, 9, 9, 9};
    mesh.AddQuad({{0, 0, 0}, grey, {}}, {{0, 10, 0}, grey, {}}, {{20, 10, 0}, grey, {}},
                 {{20, 0, 0}, grey, {}});
    mesh.vertices.push_back({{5, 5, 0}, grey, {}});  // halfway up, a quarter across
    Gradient gradient;
    gradient.StartColor = {200, 100, 0, 255};
    gradient.EndColor = {0, 0, 200, 255};
    struct Case {
        Gradient::Type type;
        float offset;
        engine::ui::Color32 bottomLeft, topLeft, middle;
    };
    const Case cases[] = {
        {Gradient::Type::Vertical, 0, {0, 0, 200, 255}, {200, 100, 0, 255}, {100, 50, 100, 255}},
        {Gradient::Type::Vertical, 0.5f, {0, 0, 200, 255}, {100, 50, 100, 255}, {0, 0, 200, 255}},
        {Gradient::Type::Horizontal, 0, {0, 0, 200, 255}, {0, 0, 200, 255}, {50, 25, 150, 255}},
    };
    for (const Case& c : cases) {
        engine::ui::UIMesh m = mesh;
        gradient.GradientType = c.type;
        gradient.Offset = c.offset;
        gradient.ModifyMesh(m);
        EXPECT_EQ(m.vertices[0].color, c.bottomLeft);
        EXPECT_EQ(m.vertices[1].color, c.topLeft);
        EXPECT_EQ(m.vertices[4].color, c.middle);
    }
    engine::ui::UIMesh empty;
    gradient.ModifyMesh(empty);  // nothing to colour
    EXPECT_TRUE(empty.vertices.empty());
}

}  // namespace
