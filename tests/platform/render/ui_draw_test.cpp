// Drawn UI: text layout (bidi, joining, fallback fonts, CJK faces, wrapping, best fit) and the painter's
// pixels offscreen (images, tags, icons from SVG, fills, per-vertex colours, masks, group alpha).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/log/log.h"
#include "platform/render/detail/text_engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

using namespace engine;

namespace {

// Checks the drawn UI at three levels. The layout tests send strings through the Shaper helper,
// which parses rich text and calls the text engine directly, then compare glyph ids, clusters,
// positions and line widths. The painter tests build UI objects in a fixture's world, render them
// offscreen with the painter as the renderer's overlay, and read single pixels or ink counts back.
// The SVG tests call the rasteriser alone, without a renderer. Font paths are absolute, so results
// depend on the Noto fonts installed on the machine.
const char* kNotoSans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const char* kNotoArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const char* kNotoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

void Dump(const Image& image, const std::string& name) {
    if (const char* dir = std::getenv("QUINDLE_RENDER_DUMP"))
        WritePng(image, std::string(dir) + "/" + name + ".png");
}

// Without QUINDLE_SOURCE_DIR the path is relative, so the tests must then be started from the
// directory that holds content.
std::string ContentDir() {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    return std::string(src ? src : ".") + "/content";
}

struct Shaper {
    detail::TextEngineImpl engine{"/usr/share/fonts"};
    // Tags are parsed away before layout, so clusters count only the visible characters. A wrap of
    // 0 leaves lines unbroken, while box is the width that align works against, independent of
    // wrapping.
    detail::TextLayout Lay(const std::string& text, ui::Font font = {}, float wrap = 0, int size = 20,
                           ui::TextAnchor align = ui::TextAnchor::UpperLeft, float box = 0) {
        ui::RichText parsed = ui::ParseRichText(text, Color::White());
        return engine.Layout(font, ui::FontStyle::Normal, size, 1, parsed, wrap, align, box);
    }
};

}  // namespace

TEST(TextLayout, ArabicRunsRightToLeftAndJoins) {
    Shaper s;
    ui::Font arabic{kNotoArabic, 0};
    auto word = s.Lay("مرحبا", arabic);
    ASSERT_EQ(word.glyphs.size(), 5u);
    EXPECT_EQ(word.rtlParagraphs, 1);
    // Visual order: the first letter (cluster 0) stands at the right end.
    float x0 = 0, xLast = 0;
    // Glyphs are found by cluster rather than by their place in the vector, so the check does not
    // depend on the order in which layout emits them. Clusters 0 and 4 are the first and last of
    // the five letters.
    for (const auto& g : word.glyphs) {
        EXPECT_NE(g.glyph, 0u) << "no missing glyphs";
        if (g.cluster == 0) x0 = g.x;
        if (g.cluster == 4) xLast = g.x;
    }
    EXPECT_GT(x0, xLast);
    // A joined letter takes another form than the letter alone.
    auto alone = s.Lay("ب", arabic), joined = s.Lay("ببب", arabic);
    ASSERT_EQ(alone.glyphs.size(), 1u);
    ASSERT_EQ(joined.glyphs.size(), 3u);
    // In a run of three, this letter takes its initial, medial and final shapes, and none of them
    // is the isolated shape. Comparing glyph ids works because both layouts use the same face.
    for (const auto& g : joined.glyphs) EXPECT_NE(g.glyph, alone.glyphs[0].glyph) << "cluster " << g.cluster;
}

TEST(TextLayout, LeftAndRightCountFromTheReadingStart) {
    detail::TextEngineImpl engine{"/usr/share/fonts"};
    auto lay = [&](const std::string& text, ui::TextAnchor align, bool byDirection) {
        return engine.Layout({kNotoArabic, 0}, ui::FontStyle::Normal, 20, 1,
                             ui::ParseRichText(text, Color::White()), 0, align, 300, byDirection);
    };
    auto left = [](const detail::TextLayout& l) {
        float x = 1e9f;
        for (const auto& g : l.glyphs) x = std::min(x, g.x);
        return x;
    };
    struct Case {
        const char* text;
        ui::TextAnchor align;
        bool byDirection;
        bool atRight;
    } cases[] = {
        {"مرحبا", ui::TextAnchor::MiddleLeft, true, true},     // Arabic set to its start: the right edge
        {"مرحبا", ui::TextAnchor::MiddleRight, true, false},   // and its end: the left edge
        {"مرحبا", ui::TextAnchor::MiddleLeft, false, false},   // fixed alignment as written
        {"Doduz", ui::TextAnchor::MiddleLeft, true, false},    // a Latin line keeps its left
        {"12345", ui::TextAnchor::MiddleLeft, true, false},    // numbers have no direction of their own
        {"مرحبا", ui::TextAnchor::MiddleCenter, true, false},  // centred stays centred
    };
    for (const Case& c : cases) {
        auto l = lay(c.text, c.align, c.byDirection);
        ASSERT_FALSE(l.glyphs.empty()) << c.text;
        const float x = left(l), width = l.lineWidths[0];
        if (c.atRight)
            EXPECT_NEAR(x + width, 300, 2) << c.text << " align " << static_cast<int>(c.align);
        else if (c.align == ui::TextAnchor::MiddleCenter)
            EXPECT_NEAR(x, (300 - width) / 2, 2) << c.text;
        else
            EXPECT_NEAR(x, 0, 2) << c.text << " align " << static_cast<int>(c.align);
    }
}

TEST(TextLayout, MixedDirectionsAndFallbackFonts) {
    Shaper s;
    // An Arabic face has no Latin letters: "Doduz" comes from the Latin fallback, still in one line.
    auto mixed = s.Lay("Doduz مرحبا", {kNotoArabic, 0});
    EXPECT_EQ(mixed.rtlParagraphs, 0) << "the first strong letter is Latin";
    float latinMax = -1e9f, arabicMin = 1e9f;
    for (const auto& g : mixed.glyphs) {
        EXPECT_NE(g.glyph, 0u);
        // "Doduz" holds clusters 0 to 4 and the space is cluster 5, which belongs to neither
        // group. The Arabic word starts at 6, so its leftmost glyph must lie right of the last
        // Latin one.
        if (g.cluster < 5) latinMax = std::max(latinMax, g.x);
        if (g.cluster >= 6) arabicMin = std::min(arabicMin, g.x);
    }
    EXPECT_LT(latinMax, arabicMin) << "Latin first on the left, the Arabic word after it";
    // Every script of the eleven languages has glyphs through the default chain.
    for (const char* text : {"Tiếng Việt", "Привет", "日本語", "한국어", "中文", "Português", "مرحبا"}) {
        auto l = s.Lay(text);
        for (const auto& g : l.glyphs) EXPECT_NE(g.glyph, 0u) << text;
    }
    // A font that is not there falls back (and says so once).
    LogCapture capture;
    auto missing = s.Lay("abc", {"/no/such/font.ttf", 0});
    EXPECT_EQ(missing.glyphs.size(), 3u);
    EXPECT_EQ(capture.Count("not found"), 1);
}

TEST(TextLayout, CjkFacesOfTheCollectionDiffer) {
    Shaper s;
    // The same Han character has regional forms: Japanese (face 0) and simplified Chinese (face 2).
    auto jp = s.Lay("直", {kNotoCjk, 0}), sc = s.Lay("直", {kNotoCjk, 2}), kr = s.Lay("한", {kNotoCjk, 1});
    ASSERT_EQ(jp.glyphs.size(), 1u);
    ASSERT_EQ(sc.glyphs.size(), 1u);
    EXPECT_NE(jp.glyphs[0].glyph, sc.glyphs[0].glyph);
    ASSERT_EQ(kr.glyphs.size(), 1u);
    EXPECT_NE(kr.glyphs[0].glyph, 0u);
    // A nonzero glyph id does not tell which file it came from. This confirms that the collection
    // itself was used and not a fallback.
    EXPECT_EQ(s.engine.ResolvedFontPath({kNotoCjk, 1}), kNotoCjk);
}

TEST(TextLayout, WrapsAtSpacesAndBetweenCjkCharacters) {
    Shaper s;
    auto one = s.Lay("the quick brown fox jumps over the lazy dog", {kNotoSans, 0});
    ASSERT_EQ(one.lineWidths.size(), 1u);
    auto wrapped = s.Lay("the quick brown fox jumps over the lazy dog", {kNotoSans, 0}, 120);
    EXPECT_GE(wrapped.lineWidths.size(), 3u);
    // The extra half unit leaves room for rounding in the measured widths.
    for (float w : wrapped.lineWidths) EXPECT_LE(w, 120.5f);
    EXPECT_NEAR(wrapped.height, wrapped.lineHeight * wrapped.lineWidths.size(), 1e-3f);
    auto cjk = s.Lay("日本語のテキストを折り返します", {kNotoCjk, 0}, 100);
    EXPECT_GE(cjk.lineWidths.size(), 3u) << "no spaces, still wrapped";
    // A word longer than the line is cut rather than lost.
    auto longWord = s.Lay("Supercalifragilistic", {kNotoSans, 0}, 50);
    EXPECT_GE(longWord.lineWidths.size(), 2u);
    // The word has 20 letters, so 20 glyphs mean that the forced break neither drops a letter nor
    // adds a hyphen.
    EXPECT_EQ(longWord.glyphs.size(), 20u);
    // Centred lines sit in the middle of the box; explicit line breaks make lines.
    auto centred = s.Lay("ab\nabcdef", {kNotoSans, 0}, 0, 20, ui::TextAnchor::UpperCenter, 200);
    ASSERT_EQ(centred.lineWidths.size(), 2u);
    EXPECT_NEAR(centred.glyphs.front().x, (200 - centred.lineWidths[0]) / 2, 1.5f);
}

TEST(TextLayout, TextsMeasureWithoutAScreen) {
    UiPainter::InstallTextEngine();
    ASSERT_NE(ui::GetTextEngine(), nullptr);
    World world;
    ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas", {480, 800});
    auto* text =
        ui::CreateUiObject(world, "Label", &canvas->transform())->gameObject()->AddComponent<ui::Text>();
    text->fontSize = 20;
    text->horizontalOverflow = ui::HorizontalWrapMode::Overflow;  // one line, however long
    text->SetText("Loading...");
    Vector2 size = text->PreferredSize();
    EXPECT_GT(size.x, 60);
    EXPECT_LT(size.x, 160);
    EXPECT_GT(size.y, 20);
    text->SetText("Loading... Loading...");
    EXPECT_GT(text->PreferredSize().x, size.x * 1.8f);
    // Wrapped in its 100-wide box, the long text takes two lines instead.
    text->horizontalOverflow = ui::HorizontalWrapMode::Wrap;
    EXPECT_LE(text->PreferredSize().x, 100);
    EXPECT_GT(text->PreferredSize().y, size.y * 1.8f);
}

TEST(TextLayout, ColourTagsColourTheirGlyphs) {
    Shaper s;
    auto l = s.Lay("ab<color=#ff0000>cd</color>e", {kNotoSans, 0});
    ASSERT_EQ(l.glyphs.size(), 5u);
    for (const auto& g : l.glyphs) {
        bool tagged = g.cluster == 2 || g.cluster == 3;
        // Comparing two booleans tests both directions: c and d must be red, and the other three
        // letters must not be.
        EXPECT_EQ(g.color == Color(1, 0, 0, 1), tagged) << "cluster " << g.cluster;
    }
}

// ------------------------------------------------------------------------------------------- painter

namespace {

class PainterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        context_ = OffscreenContext::Create({}, &why);
        if (!context_) {
            std::printf("offscreen drawing is not available here: %s\n", why.c_str());
            GTEST_SKIP() << why;
        }
        renderer_ = std::make_unique<Renderer>(world_, RendererSettings{RenderBackend::OpenGL, 480, 800});
        ASSERT_TRUE(renderer_->ok()) << renderer_->error();
        renderer_->SetScreenTarget(Texture::RenderTarget(480, 800));
        UiPainterSettings ps;
        ps.iconDir = ContentDir() + "/icons";
        painter_ = std::make_unique<UiPainter>(world_, ps);
        renderer_->SetOverlay([this](OverlayList& l) { painter_->Paint(l, 480, 800); });
        // A plain dark background camera.
        auto* cam = world_.CreateObject("Camera")->AddComponent<Camera>();
        cam->clearFlags = CameraClear::SolidColor;
        cam->backgroundColor = {0.1f, 0.1f, 0.1f};
        canvas_ = ui::CreateCanvas(world_, "Canvas", {480, 800});
    }
    void TearDown() override {
        painter_.reset();
        renderer_.reset();
    }
    /// A child of the canvas: centre at (x, y) canvas units from the bottom left, size w x h.
    ui::RectTransform* Box(const std::string& name, float x, float y, float w, float h,
                           Transform* parent = nullptr) {
        auto* rt = ui::CreateUiObject(world_, name, parent ? parent : &canvas_->transform());
        rt->SetAnchors({0, 0}, {0, 0});
        if (parent) rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetSizeDelta({w, h});
        rt->SetAnchoredPosition({x, y});
        return rt;
    }
    Image Draw(const std::string& dumpName) {
        renderer_->Render();
        Image img = renderer_->ReadScreen();
        Dump(img, dumpName);
        return img;
    }

    World world_;
    std::unique_ptr<OffscreenContext> context_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<UiPainter> painter_;
    ui::Canvas* canvas_ = nullptr;
};

/// Pixels in a screen rectangle that are not the dark background.
int Inked(const Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    // The upper bounds are exclusive. AtScreen counts y upwards from the bottom, as Box does, so
    // the same numbers serve for placing and for sampling.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            Color32 c = img.AtScreen(x, y);
            n += (c.r > 60 || c.g > 60 || c.b > 60);
        }
    return n;
}

/// Gradient hook as a game component would write it: the upper vertices take a second colour.
class TwoColour : public Behaviour<TwoColour>, public ui::MeshModifier {
public:
    ui::Color32 top{255, 0, 0, 255}, bottom{0, 0, 255, 255};
    // The first pass finds the vertical extent and the second splits the vertices at its middle.
    // Only corners are coloured, and the blend between them comes from interpolation. An empty
    // mesh passes through unchanged.
    void ModifyMesh(ui::UIMesh& mesh) override {
        float lo = 1e9f, hi = -1e9f;
        for (auto& v : mesh.vertices) {
            lo = std::min(lo, v.position.y);
            hi = std::max(hi, v.position.y);
        }
        for (auto& v : mesh.vertices) v.color = v.position.y > (lo + hi) / 2 ? top : bottom;
    }
};

}  // namespace

TEST_F(PainterTest, ImagesIconsFillsGradientsMasksAndAlpha) {
    auto* plain = Box("Plain", 60, 740, 80, 80)->gameObject()->AddComponent<ui::Image>();
    plain->color = {0, 1, 0};
    auto* coin = Box("Coin", 180, 740, 80, 80)->gameObject()->AddComponent<ui::Image>();
    coin->sprite.name = "coin";
    auto* fill = Box("Fill", 300, 740, 80, 80)->gameObject()->AddComponent<ui::Image>();
    fill->type = ui::ImageType::Filled;
    fill->fillMethod = ui::FillMethod::Horizontal;
    fill->SetFillAmount(0.25f);
    auto* radial = Box("Radial", 420, 740, 80, 80)->gameObject()->AddComponent<ui::Image>();
    radial->type = ui::ImageType::Filled;
    radial->fillMethod = ui::FillMethod::Radial360;
    radial->fillOrigin = 2;  // from the top
    radial->SetFillAmount(0.25f);
    auto* grad = Box("Gradient", 60, 600, 80, 100)->gameObject();
    grad->AddComponent<ui::Image>();
    grad->AddComponent<TwoColour>();
    // A mask that shows only the left half of its child.
    auto* mask = Box("Mask", 200, 600, 60, 100);
    mask->gameObject()->AddComponent<ui::RectMask>();
    Box("Inside", 30, 0, 120, 100, &mask->transform())->gameObject()->AddComponent<ui::Image>()->color = {
        1, 1, 0};
    // A faded group draws nothing.
    auto* faded = Box("Faded", 360, 600, 80, 80);
    faded->gameObject()->AddComponent<ui::CanvasGroup>()->alpha = 0;
    Box("Hidden", 0, 0, 80, 80, &faded->transform())->gameObject()->AddComponent<ui::Image>()->color = {1, 1,
                                                                                                        1};

    Image img = Draw("ui_images");
    EXPECT_EQ(img.AtScreen(60, 740), (Color32{0, 255, 0, 255}));
    Color32 gold = img.AtScreen(180, 720);
    EXPECT_TRUE(gold.r > 200 && gold.g > 140 && gold.b < 80)
        << "the SVG coin is gold: " << int(gold.r) << "," << int(gold.g);
    EXPECT_EQ(img.AtScreen(270, 740), (Color32{255, 255, 255, 255})) << "the first quarter is filled";
    EXPECT_NE(img.AtScreen(320, 740), (Color32{255, 255, 255, 255})) << "the rest is not";
    EXPECT_EQ(img.AtScreen(435, 770), (Color32{255, 255, 255, 255}))
        << "clockwise from the top: the top right";
    EXPECT_NE(img.AtScreen(405, 770), (Color32{255, 255, 255, 255})) << "not the top left";
    Color32 top = img.AtScreen(60, 640), bottom = img.AtScreen(60, 560);
    EXPECT_TRUE(top.r > 200 && top.b < 50) << "per-vertex colours: red above";
    EXPECT_TRUE(bottom.b > 200 && bottom.r < 50) << "and blue below";
    EXPECT_EQ(img.AtScreen(215, 600), (Color32{255, 255, 0, 255})) << "inside the mask";
    EXPECT_NE(img.AtScreen(250, 600), (Color32{255, 255, 0, 255})) << "outside the mask it is cut";
    EXPECT_EQ(Inked(img, 330, 570, 390, 630), 0) << "alpha 0 hides the group";
}

TEST_F(PainterTest, NamedSpritesMadeAtRunTimeShowUnderTheirName) {
    // A picture made at run time (a downloaded avatar) becomes a sprite every painter finds by name, ahead
    // of an icon of the same name; setting it again replaces it and a null texture takes it away again.
    auto* avatar = Box("Avatar", 120, 400, 80, 80)->gameObject()->AddComponent<ui::Image>();
    avatar->sprite.name = "test_avatar";
    auto* coin = Box("Coin", 360, 400, 80, 80)->gameObject()->AddComponent<ui::Image>();
    coin->sprite.name = "coin";
    UiPainter::SetNamedSprite("test_avatar", Texture::FromImage(Image(8, 8, {255, 0, 0, 255})));
    UiPainter::SetNamedSprite("coin", Texture::FromImage(Image(8, 8, {0, 0, 255, 255})));
    EXPECT_EQ(painter_->SpriteSize("test_avatar"), Vector2(8, 8));
    Image img = Draw("ui_named_sprites");
    EXPECT_EQ(img.AtScreen(120, 400), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(img.AtScreen(360, 400), (Color32{0, 0, 255, 255})) << "the named sprite wins over the icon";

    UiPainter::SetNamedSprite("test_avatar", Texture::FromImage(Image(8, 8, {0, 255, 0, 255})));
    UiPainter::SetNamedSprite("coin", nullptr);
    img = Draw("ui_named_sprites_again");
    EXPECT_EQ(img.AtScreen(120, 400), (Color32{0, 255, 0, 255})) << "replaced";
    Color32 gold = img.AtScreen(360, 380);
    EXPECT_TRUE(gold.r > 200 && gold.g > 140 && gold.b < 80) << "removed: the icon shows again";
    UiPainter::SetNamedSprite("test_avatar", nullptr);
    EXPECT_EQ(UiPainter::NamedSprite("test_avatar"), nullptr);
}

TEST_F(PainterTest, NineSlicePanelsKeepTheirCornersAtAnySize) {
    Vector2 size = painter_->SpriteSize("panel");
    ASSERT_EQ(size, Vector2(128, 128));
    // An unknown sprite name reports a zero size instead of failing.
    EXPECT_EQ(painter_->SpriteSize("no_such_icon"), Vector2(0, 0));
    auto* panel = Box("Panel", 240, 400, 400, 120)->gameObject()->AddComponent<ui::Image>();
    panel->sprite.name = "panel";
    panel->sprite.rect = {0, 0, size.x, size.y};
    // Borders of 32 on a 128 sprite leave a 64 x 64 centre to stretch. The panel covers x 40 to
    // 440 and y 340 to 460, which places the samples below: y 444 is 16 under the top edge and y
    // 453 only 7.
    panel->sprite.border = {32, 32, 32, 32};
    panel->type = ui::ImageType::Sliced;
    panel->color = {0.2f, 0.6f, 1};
    Image img = Draw("ui_nine_slice");
    // The tint scaled to bytes: 0.2, 0.6 and 1 times 255 give 51, 153 and 255. An exact match
    // needs the sprite's fill to be white there, since the tint multiplies it.
    Color32 blue{51, 153, 255, 255};
    EXPECT_EQ(img.AtScreen(240, 400), blue) << "the middle stretches";
    EXPECT_EQ(img.AtScreen(56, 400), blue) << "left edge, inside the outline";
    EXPECT_EQ(img.AtScreen(240, 444), blue) << "top edge, inside the outline";
    EXPECT_LT(img.AtScreen(240, 453).b, 100) << "the outline keeps its width";
    // The rounded corner stays as small as on the sprite: the very corner pixel is the background.
    Color32 corner = img.AtScreen(41, 341);
    EXPECT_LT(corner.b, 60) << int(corner.r) << "," << int(corner.g) << "," << int(corner.b);
    EXPECT_EQ(img.AtScreen(60, 360), blue) << "just inside the corner's curve";
}

TEST_F(PainterTest, TextsDrawInsideTheirRectanglesWithTagColours) {
    auto* rt = Box("Score", 240, 400, 400, 60);
    auto* text = rt->gameObject()->AddComponent<ui::Text>();
    text->fontSize = 36;
    text->alignment = ui::TextAnchor::MiddleCenter;
    text->SetText("Score <color=#ff8000>1234</color>");
    auto* arabic = Box("Arabic", 240, 300, 400, 60)->gameObject()->AddComponent<ui::Text>();
    arabic->font = {kNotoArabic, 0};
    arabic->fontSize = 36;
    arabic->alignment = ui::TextAnchor::MiddleLeft;  // its reading start, the right edge
    arabic->SetText("مرحبا بالعالم");
    auto* fit = Box("Fit", 240, 200, 120, 40)->gameObject()->AddComponent<ui::Text>();
    fit->resizeTextForBestFit = true;
    fit->resizeTextMinSize = 8;
    fit->resizeTextMaxSize = 60;
    fit->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
    fit->SetText("A long caption that must shrink");

    Image img = Draw("ui_texts");
    int inside = Inked(img, 40, 370, 440, 430);
    EXPECT_GT(inside, 400) << "the text has ink in its box";
    EXPECT_EQ(Inked(img, 40, 440, 440, 470), 0) << "and none above it";
    int orange = 0;
    for (int y = 370; y < 430; ++y)
        for (int x = 240; x < 440; ++x) {
            Color32 c = img.AtScreen(x, y);
            orange += c.r > 200 && c.g > 90 && c.g < 170 && c.b < 60;
        }
    EXPECT_GT(orange, 50) << "the tagged number is orange";
    EXPECT_GT(Inked(img, 240, 270, 440, 330), 300) << "Arabic set to its start on the right half";
    EXPECT_LT(Inked(img, 40, 270, 150, 330), 20);
    EXPECT_EQ(Inked(img, 0, 160, 175, 240), 0) << "best fit keeps the caption inside its 120-wide box";
    EXPECT_GT(Inked(img, 180, 180, 300, 220), 100);
    EXPECT_GT(text->PreferredSize().x, 100);
}

TEST(Svg, EveryShippedIconRasterises) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(ContentDir() + "/icons")) {
        if (entry.path().extension() != ".svg") continue;
        // Adds the file name to any failure in this pass, since the checks themselves do not name
        // the icon.
        SCOPED_TRACE(entry.path().filename().string());
        std::string error;
        Image img = RasterizeSvg(entry.path().string(), 64, &error);
        ASSERT_FALSE(img.empty()) << error;
        // The requested size applies to the longer side, so icons that are not square come out
        // narrower or lower than 64.
        EXPECT_EQ(std::max(img.width, img.height), 64);
        int opaque = 0;
        // Pixels are four bytes with alpha last, so starting at 3 and stepping by 4 visits just
        // the alpha values.
        for (size_t i = 3; i < img.rgba.size(); i += 4) opaque += img.rgba[i] > 128;
        EXPECT_GT(opaque, 200) << "draws something";
        ++count;
    }
    // Without a minimum, a directory holding no icons would pass with nothing checked.
    EXPECT_GE(count, 40);
}

TEST(Svg, RasterisesAndRefusesJunk) {
    Image img = RasterizeSvgData(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20">
        <rect width="10" height="20" fill="#ff0000"/></svg>)",
                                 40);
    // The longer side, 20, is scaled to 40, and the same factor of 2 turns the width of 10 into
    // 20.
    ASSERT_EQ(img.width, 20);
    ASSERT_EQ(img.height, 40);
    EXPECT_EQ(img.At(10, 20), (Color32{255, 0, 0, 255}));
    // Only a view box: its proportions decide the size, whatever the drawing covers.
    Image boxed = RasterizeSvgData(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10">
        <rect width="5" height="5" fill="#00ff00"/></svg>)",
                                   40);
    ASSERT_EQ(boxed.width, 40);
    ASSERT_EQ(boxed.height, 20);
    // The 5 x 5 rectangle becomes 10 x 10 pixels at the top left, as At counts rows from the top.
    // The rest of the view box stays transparent, so (30, 15) has alpha 0.
    EXPECT_EQ(boxed.At(2, 2), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(boxed.At(30, 15).a, 0);
    std::string error;
    // Failure shows as an empty image plus a message in the error string. The error argument can
    // be left out, as in the missing file case below.
    EXPECT_TRUE(RasterizeSvgData("not svg at all", 32, &error).empty());
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(RasterizeSvg("/no/such/icon.svg", 32).empty());
}
