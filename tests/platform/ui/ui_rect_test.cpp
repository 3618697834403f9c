// Rectangles on canvases of several screens, layout groups, animated properties, meshes, the tree dump.
#include <cmath>

#include "tests/platform/ui/ui_fixture.h"

namespace uitest {
namespace {

// Places rectangles, layout groups, animated properties and image meshes on a 480 x 800 reference
// canvas and compares them with values worked out by hand. Rectangles are read in canvas units
// from the bottom-left corner, and an element's own changes show at once, while sizes set by
// layout groups need a Frame() or UpdateLayout() first. Mesh tests build into a local mesh and
// check its colours or area, and the last test reads the whole tree back as text.
struct ScreenCase {
    Vector2 screen;
    float match;
    ScreenMatchMode mode;
    float scale;  // expected screen pixels per canvas unit
};

TEST_F(UiTest, AnchorsPivotAndSizeFollowTheScreen) {
    // Bottom-left corner element, a top-right badge, a stretched panel with margins, a child anchored to
    // the panel's bottom centre, and a centred element with its pivot at its top-left corner.
    RectTransform* corner = Element("corner", nullptr, {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}});
    RectTransform* badge = Element("badge", nullptr, {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {80, 40}});
    RectTransform* panel = Element("panel", nullptr, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}});
    RectTransform* foot = Element("foot", panel, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 5}, {50, 30}});
    RectTransform* centred =
        Element("centred", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 100}});

    const ScreenCase cases[] = {
        {{480, 800}, 0, ScreenMatchMode::MatchWidthOrHeight, 1},
        {{1080, 1920}, 0, ScreenMatchMode::MatchWidthOrHeight, 2.25f},
        {{1080, 1920}, 1, ScreenMatchMode::MatchWidthOrHeight, 2.4f},
        {{1080, 1920}, 0.5f, ScreenMatchMode::MatchWidthOrHeight, std::sqrt(2.25f * 2.4f)},
        {{1920, 1080}, 0, ScreenMatchMode::MatchWidthOrHeight, 4},
        {{1920, 1080}, 0, ScreenMatchMode::Expand, 1.35f},
        {{1920, 1080}, 0, ScreenMatchMode::Shrink, 4},
    };
    for (const ScreenCase& c : cases) {
        std::string what = std::to_string(int(c.screen.x)) + "x" + std::to_string(int(c.screen.y)) +
                           " match " + std::to_string(c.match) + " mode " + std::to_string(int(c.mode));
        canvas->matchWidthOrHeight = c.match;
        canvas->screenMatchMode = c.mode;
        events.SetScreenSize(c.screen);
        canvas->UpdateLayout();
        ASSERT_NEAR(canvas->ScaleFactor(), c.scale, 1e-4f) << what;
        float w = c.screen.x / c.scale, h = c.screen.y / c.scale;  // canvas units
        ExpectRect(Root()->CanvasRect(), {0, 0, w, h}, what + " root");
        ExpectRect(corner->CanvasRect(), {10, 20, 100, 50}, what + " corner");
        ExpectRect(badge->CanvasRect(), {w - 90, h - 50, 80, 40}, what + " badge");
        ExpectRect(panel->CanvasRect(), {10, 20, w - 20, h - 40}, what + " panel");
        ExpectRect(foot->CanvasRect(), {10 + (w - 20) / 2 - 25, 25, 50, 30}, what + " foot");
        ExpectRect(centred->CanvasRect(), {w / 2, h / 2 - 100, 100, 100}, what + " centred");
        ExpectRect(badge->ScreenRect(), {(w - 90) * c.scale, (h - 50) * c.scale, 80 * c.scale, 40 * c.scale},
                   what + " badge on screen", 1e-2f);
        // A root canvas's tree lives in screen pixels: the panel's pivot is the screen centre.
        Vector3 p = panel->transform().Position();
        EXPECT_NEAR(p.x, c.screen.x / 2, 1e-2f) << what;
        EXPECT_NEAR(p.y, c.screen.y / 2, 1e-2f) << what;
        EXPECT_TRUE(foot->ContainsScreenPoint(Vector2{10 + (w - 20) / 2, 30} * c.scale)) << what;
        EXPECT_FALSE(foot->ContainsScreenPoint(Vector2{10 + (w - 20) / 2, 60} * c.scale)) << what;
    }
}

TEST_F(UiTest, LocalPositionSetDirectlyBecomesTheAnchoredPosition) {
    RectTransform* parent = Element("parent", nullptr, {{0, 0}, {0, 0}, {0, 0}, {100, 100}, {200, 200}});
    RectTransform* child = Element("child", parent, {{0, 1}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {20, 20}});
    // The child's pivot sits on the parent's top-left corner; the parent's pivot is its bottom-left corner.
    EXPECT_EQ(child->transform().LocalPosition(), Vector3(0, 200, 0));
    // The anchor is at (0, 200) in the parent's space, so the anchored position becomes (30 - 0,
    // 150 - 200) = (30, -50).
    child->transform().SetLocalPosition({30, 150, 0});
    EXPECT_EQ(child->anchoredPosition(), Vector2(30, -50));
    ExpectRect(child->CanvasRect(), {120, 240, 20, 20}, "moved child");
    // Growing the parent moves a top-anchored child with the top edge, keeping its anchored position.
    parent->SetSizeDelta({200, 300});
    ExpectRect(child->CanvasRect(), {120, 340, 20, 20}, "child after parent grew");
    EXPECT_EQ(child->anchoredPosition(), Vector2(30, -50));
    // Turning by 90 degrees swaps the bounding rectangle's sides; scale 0 takes no points.
    RectTransform* bar = Element("bar", nullptr, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {240, 400}, {100, 20}});
    // The 100 x 20 bar about (240, 400) becomes 20 wide and 100 high. (280, 400) was inside it
    // before the turn and is outside now.
    bar->transform().SetLocalEulerAngles({0, 0, 90});
    ExpectRect(bar->CanvasRect(), {230, 350, 20, 100}, "turned bar");
    EXPECT_TRUE(bar->ContainsScreenPoint({240, 440}));
    EXPECT_FALSE(bar->ContainsScreenPoint({280, 400}));
    bar->transform().SetLocalScale({0, 0, 0});
    // The point is the bar's own pivot: even that does not count as inside once the scale is 0.
    EXPECT_FALSE(bar->ContainsScreenPoint({240, 400}));
}

TEST_F(UiTest, RectanglesFollowReparentingAndChangesAboveAtOnce) {
    RectTransform* left = Element("left", nullptr, {{0, 0}, {0.5f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    RectTransform* right = Element("right", nullptr, {{0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    RectTransform* panel = Element("panel", left, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40}});
    RectTransform* dot = Element("dot", panel, {{1, 1}, {1, 1}, {1, 1}, {0, 0}, {10, 10}});
    // The left half is 240 wide, so the panel spans x 20 to 220 and y 20 to 780, and the dot hangs
    // in its top-right corner.
    ExpectRect(dot->CanvasRect(), {210, 770, 10, 10}, "dot in the left half");
    // False keeps the panel's local values instead of its place on the screen, so it fills the
    // right half with the same margins and the dot moves by 240.
    panel->transform().SetParent(&right->transform(), false);
    ExpectRect(dot->CanvasRect(), {450, 770, 10, 10}, "dot after its panel moved to the right half");
    // A size or pivot change two levels up reaches the dot without a layout pass.
    right->SetAnchors({0.5f, 0}, {1, 0.5f});
    ExpectRect(dot->CanvasRect(), {450, 370, 10, 10}, "right half shrunk to its lower part");
    // The anchored position is kept, not the rectangle: still (0, 0), it now ties the panel's
    // bottom-left corner to that of its anchor box, which moves the panel from (260, 20) to (240,
    // 0).
    panel->SetPivot({0, 0});
    EXPECT_EQ(panel->anchoredPosition(), Vector2(0, 0));
    ExpectRect(panel->CanvasRect(), {240, 0, 200, 360}, "pivot at the anchor box's bottom-left corner");
    // A canvas put above a loose element becomes its root canvas.
    RectTransform* loose = CreateUiObject(world, "loose", nullptr);
    EXPECT_EQ(loose->RootCanvas(), nullptr);
    loose->transform().SetParent(&Root()->transform(), false);
    EXPECT_EQ(loose->RootCanvas(), canvas);
    ExpectRect(loose->CanvasRect(), {190, 350, 100, 100}, "loose element at the centre");
}

TEST_F(UiTest, AnimatedPropertiesReachTheirComponents) {
    Image* image = Box("image", {100, 100}, {50, 50});
    image->type = ImageType::Filled;
    RectTransform* rt = image->rectTransform();
    CanvasGroup* group = image->gameObject()->AddComponent<CanvasGroup>();
    Text* text = Element("text", nullptr)->gameObject()->AddComponent<Text>();
    Slider* slider = Element("slider", nullptr)->gameObject()->AddComponent<Slider>();
    LayoutElement* layout = Element("row", nullptr)->gameObject()->AddComponent<LayoutElement>();

    // The reader fetches the value from the component, so a case shows where the value ended up
    // and not just that the name was known.
    struct Case {
        Component* target;
        const char* property;
        float value;
        std::function<float()> read;
        float expected;
    };
    // The cases run in order on shared components, so a later one starts from what earlier ones
    // set. Several expect a changed value: a fill of 1.5 is clamped to 1, a group alpha of -2 to
    // 0, a slider value of 7 to 1, and a font size of 19.6 is rounded to 20. The positions move
    // the image's centre, so its edge lies 25 lower: 150 gives 125.
    const Case cases[] = {
        {image, "color.a", 0.25f, [&] { return image->color.a; }, 0.25f},
        {image, "alpha", 0.5f, [&] { return image->color.a; }, 0.5f},
        {image, "Image.color.r", 0.1f, [&] { return image->color.r; }, 0.1f},
        {image, "fillAmount", 1.5f, [&] { return image->fillAmount(); }, 1.0f},
        {image, "Image.fillAmount", 0.3f, [&] { return image->fillAmount(); }, 0.3f},
        {group, "alpha", -2.0f, [&] { return group->alpha; }, 0.0f},
        {rt, "anchoredPosition.y", 150, [&] { return rt->CanvasRect().y; }, 125},
        {rt, "RectTransform.anchoredPosition.x", 40, [&] { return rt->CanvasRect().x; }, 15},
        {rt, "sizeDelta.x", 80, [&] { return rt->Size().x; }, 80},
        {rt, "scale", 2, [&] { return rt->transform().LocalScale().z; }, 2},
        {rt, "scale.y", 3, [&] { return rt->transform().LocalScale().y; }, 3},
        {rt, "rotation.z", 45, [&] { return rt->transform().LocalEulerAngles().z; }, 45},
        {text, "fontSize", 19.6f, [&] { return float(text->fontSize); }, 20},
        {text, "Text.color.g", 0.5f, [&] { return text->color.g; }, 0.5f},
        {slider, "value", 7, [&] { return slider->value(); }, 1},
        {layout, "preferredHeight", 120, [&] { return layout->preferredHeight; }, 120},
    };
    for (const Case& c : cases) {
        // The result tells whether the name was accepted; a value that had to be clamped still
        // counts as accepted.
        EXPECT_TRUE(c.target->SetAnimatedFloat(c.property, c.value)) << c.property;
        EXPECT_NEAR(c.read(), c.expected, 1e-4f) << c.property;
    }
    // A type prefix must match the component, although an image has a color.a of its own and takes
    // the name without the prefix.
    EXPECT_FALSE(image->SetAnimatedFloat("Text.color.a", 1)) << "another type's prefix";
    EXPECT_FALSE(image->SetAnimatedFloat("fontSize", 1));
    EXPECT_FALSE(rt->SetAnimatedFloat("anchoredPosition.z", 1));
    EXPECT_FALSE(group->SetAnimatedFloat("color.a", 1));
}

// ------------------------------------------------------------------------------------------- layout

TEST_F(UiTest, VerticalGroupStacksRowsByPreferredHeightAndTheFitterGrows) {
    RectTransform* list =
        Element("list", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 300}, {300, 600}});
    auto* group = list->gameObject()->AddComponent<VerticalLayoutGroup>();
    group->padding = {5, 5, 10, 6};
    group->spacing = 4;
    group->childForceExpandHeight = false;
    list->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit =
        ContentSizeFitter::FitMode::PreferredSize;

    std::vector<RectTransform*> rows;
    std::vector<LayoutElement*> elements;
    for (float h : {80.0f, 160.0f, 40.0f}) {
        rows.push_back(Element("row" + std::to_string(rows.size()), list));
        elements.push_back(rows.back()->gameObject()->AddComponent<LayoutElement>());
        elements.back()->preferredHeight = h;
    }
    // An inactive row and one that ignores layout take no room.
    RectTransform* hidden = Element("hidden", list);
    hidden->gameObject()->AddComponent<LayoutElement>()->preferredHeight = 500;
    hidden->transform().SetSiblingIndex(1);
    hidden->gameObject()->SetActive(false);
    RectTransform* free = Element("free", list, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {7, 7}, {10, 10}});
    free->gameObject()->AddComponent<LayoutElement>()->ignoreLayout = true;

    Frame();
    // The list's top stays at 700 (pivot at its top); rows start 10 below it, 4 apart, 5 in from the left.
    ExpectRect(rows[0]->CanvasRect(), {95, 610, 290, 80}, "row 0");
    ExpectRect(rows[1]->CanvasRect(), {95, 446, 290, 160}, "row 1");
    ExpectRect(rows[2]->CanvasRect(), {95, 402, 290, 40}, "row 2");
    ExpectRect(list->CanvasRect(), {90, 396, 300, 304}, "list fitted to 10 + 80 + 4 + 160 + 4 + 40 + 6");
    EXPECT_EQ(free->anchoredPosition(), Vector2(7, 7));
    EXPECT_NEAR(group->TotalPreferred(1), 304, 1e-4f);

    // An unfolding entry grows step by step: the rows below follow at the next layout.
    elements[0]->preferredHeight = 120;
    Frame();
    ExpectRect(rows[1]->CanvasRect(), {95, 406, 290, 160}, "row 1 after row 0 grew");
    EXPECT_NEAR(list->Size().y, 344, 1e-3f);
}

TEST_F(UiTest, HorizontalGroupCentresChildrenThatKeepTheirHeight) {
    RectTransform* bar =
        Element("bar", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 100}});
    auto* group = bar->gameObject()->AddComponent<HorizontalLayoutGroup>();
    group->spacing = 10;
    group->childAlignment = TextAnchor::MiddleCenter;
    group->childForceExpandWidth = false;
    group->childControlHeight = false;
    RectTransform* a = Element("a", bar, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {10, 40}});
    RectTransform* b = Element("b", bar, {{0, 0}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {10, 40}});
    a->gameObject()->AddComponent<LayoutElement>()->preferredWidth = 50;
    b->gameObject()->AddComponent<LayoutElement>()->preferredWidth = 70;
    canvas->UpdateLayout();
    // 130 of content in 400: 135 spare on each side; 40 high in 100: 30 above and below.
    ExpectRect(a->CanvasRect(), {175, 380, 50, 40}, "a");
    ExpectRect(b->CanvasRect(), {235, 380, 70, 40}, "b");
}

TEST_F(UiTest, SpriteSizeIsThePreferredSizeWithoutALayoutElement) {
    RectTransform* column =
        Element("column", nullptr, {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 0}, {200, 10}});
    column->gameObject()->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    column->gameObject()->AddComponent<ContentSizeFitter>()->verticalFit =
        ContentSizeFitter::FitMode::PreferredSize;
    Image* icon = Element("icon", column)->gameObject()->AddComponent<Image>();
    icon->sprite.name = "IconCoin";
    icon->sprite.rect = {0, 0, 64, 48};
    Element("empty", column);  // nothing to say about its size: 0
    canvas->UpdateLayout();
    EXPECT_NEAR(icon->rectTransform()->Size().y, 48, 1e-4f);
    EXPECT_NEAR(column->Size().y, 48, 1e-4f);
}

// ------------------------------------------------------------------------------------------- meshes

/// A two-colour gradient from the bottom (end) to the top (start), as the banners use.
class TestGradient : public Behaviour<TestGradient>, public MeshModifier {
public:
    Color32 start{255, 255, 255, 255}, end{0, 0, 0, 255};
    void ModifyMesh(UIMesh& mesh) override {
        // The first vertex is read below, so an empty mesh, such as that of an image with fill 0,
        // has to leave here.
        if (mesh.vertices.empty()) return;
        float lo = mesh.vertices[0].position.y, hi = lo;
        for (const UIVertex& v : mesh.vertices) {
            lo = std::min(lo, v.position.y);
            hi = std::max(hi, v.position.y);
        }
        for (UIVertex& v : mesh.vertices) {
            // A mesh without height takes the end colour throughout, as the division would
            // otherwise be 0 by 0.
            float t = hi > lo ? (v.position.y - lo) / (hi - lo) : 0;
            // Replaces the vertex colour rather than multiplying it, so the image's own colour
            // does not show through.
            v.color = Color32::From(Mathf::Lerp(end.ToColor(), start.ToColor(), t));
        }
    }
};

// Adds up half the cross product of two sides for each triangle. The absolute value makes the
// winding irrelevant, and overlapping triangles count twice, so a mesh that covers a spot twice
// comes out too large.
float MeshArea(const UIMesh& m) {
    float area = 0;
    for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
        Vector3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                c = m.vertices[m.indices[i + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

TEST_F(UiTest, MeshModifierRecoloursVerticesWhenEnabled) {
    Image* image = Box("banner", {240, 400}, {200, 60});
    image->color = {1, 0, 0, 1};
    auto* gradient = image->gameObject()->AddComponent<TestGradient>();
    gradient->end = {0, 255, 0, 255};
    UIMesh mesh;
    image->BuildMesh(mesh);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    // Vertex positions are relative to the pivot in the middle, so the lower two of the four have
    // a negative y.
    for (const UIVertex& v : mesh.vertices)
        EXPECT_EQ(v.color, v.position.y < 0 ? Color32(0, 255, 0, 255) : Color32(255, 255, 255, 255));
    gradient->SetEnabled(false);
    // Built again into the same mesh: with the modifier disabled the vertices show the image's own
    // red.
    image->BuildMesh(mesh);
    for (const UIVertex& v : mesh.vertices) EXPECT_EQ(v.color, Color32(255, 0, 0, 255));
}

TEST_F(UiTest, FilledImagesCoverTheirShareOfTheRectangle) {
    Image* image = Box("ring", {240, 400}, {120, 80});
    image->type = ImageType::Filled;
    UIMesh mesh;
    struct Case {
        FillMethod method;
        int origin;
        float fill;
    };
    const Case cases[] = {
        {FillMethod::Horizontal, 0, 0.3f}, {FillMethod::Vertical, 1, 0.6f},
        {FillMethod::Radial360, 0, 0.25f}, {FillMethod::Radial360, 2, 0.5f},
        {FillMethod::Radial360, 1, 0.75f}, {FillMethod::Radial180, 0, 0.5f},
        {FillMethod::Radial90, 3, 1.0f},   {FillMethod::Radial360, 0, 0.0f},
    };
    for (const Case& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->SetFillAmount(c.fill);
        image->BuildMesh(mesh);
        EXPECT_NEAR(MeshArea(mesh), 120 * 80 * c.fill, 1e-1f) << int(c.method) << " fill " << c.fill;
    }
    EXPECT_TRUE(mesh.vertices.empty()) << "fill 0 has no vertices";
    image->SetFillAmount(std::nanf(""));
    EXPECT_EQ(image->fillAmount(), 0.0f);
}

// ---------------------------------------------------------------------------------------------- dump

TEST_F(UiTest, DumpListsNamesActiveFlagsTextsAndRects) {
    Image* panel = Box("Panel", {240, 400}, {200, 100});
    Text* title = Element("Title", panel->rectTransform())->gameObject()->AddComponent<Text>();
    title->SetText("YOU\nWIN \"now\"");
    RectTransform* hiddenBox = Element("Hidden", panel->rectTransform());
    hiddenBox->gameObject()->SetActive(false);
    panel->gameObject()->AddComponent<Button>()->SetInteractable(false);
    std::string dump = DumpUi(world);
    EXPECT_NE(dump.find("Canvas (Canvas) rect=(0,0 480x800)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Panel (Image, Button) rect=(140,350 200x100) interactable=false"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("    Title (Text) rect=(190,350 100x100) text=\"YOU\\nWIN \\\"now\\\"\""),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("    Hidden [inactive] rect="), std::string::npos) << dump;
    EXPECT_EQ(DumpUi(world, {false, false}).find("Hidden"), std::string::npos);
}

}  // namespace
}  // namespace uitest
