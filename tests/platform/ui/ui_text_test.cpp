// Colour tags and line breaks of texts.
#include <gtest/gtest.h>

#include "platform/ui/ui.h"

namespace {

using namespace engine;
using namespace engine::ui;

constexpr Color kBase{0.1f, 0.2f, 0.3f, 1};
const Color kGreen = Color32(0, 128, 0).ToColor();
const Color kLime = Color32(0, 255, 0).ToColor();
const Color kOrange = Color32(255, 165, 0).ToColor();
const Color kRed = Color32(255, 0, 0).ToColor();

struct Run {
    std::string text;
    Color color;
    int line = 0;
};

struct Case {
    const char* name;
    std::string input;
    std::vector<Run> runs;
    int lines = 1;
    bool rich = true;
};

TEST(RichText, TagsBecomeColouredRunsAndMalformedTagsStayText) {
    const std::vector<Case> cases = {
        {"plain", "Rate and review.", {{"Rate and review.", kBase}}},
        {"empty", "", {}},
        {"one tag",
         "get free <color=green>HOVERBOARD</color>.",
         {{"get free ", kBase}, {"HOVERBOARD", kGreen}, {".", kBase}}},
        {"nested",
         "<color=red>a<color=#00FF00>b</color>c</color>d",
         {{"a", kRed}, {"b", kLime}, {"c", kRed}, {"d", kBase}}},
        {"line break inside a tag",
         "Double tap to\nuse <color=lime>HOVER\nBOARD</color>",
         {{"Double tap to", kBase}, {"use ", kBase, 1}, {"HOVER", kLime, 1}, {"BOARD", kLime, 2}},
         3},
        {"empty lines count", "\r\n\nx", {{"x", kBase, 2}}, 3},
        {"left open: colours the rest", "free <color=orange>KEYS", {{"free ", kBase}, {"KEYS", kOrange}}},
        {"closing tag with nothing open", "a</color>b", {{"a</color>b", kBase}}},
        {"unknown colour", "<color=nope>x</color>", {{"<color=nope>x</color>", kBase}}},
        {"tag without its end", "<color=red x", {{"<color=red x", kBase}}},
        {"tag cut by another", "<color=<color=red>x</color>", {{"<color=", kBase}, {"x", kRed}}},
        {"short hex", "<color=#fff>x", {{"<color=#fff>x", kBase}}},
        {"any case, quoted", "<COLOR=\"Orange\">x</Color>", {{"x", kOrange}}},
        {"rich text off",
         "<color=red>x</color>\ny",
         {{"<color=red>x</color>", kBase}, {"y", kBase, 1}},
         2,
         false},
    };
    for (const Case& c : cases) {
        RichText parsed = ParseRichText(c.input, kBase, c.rich);
        ASSERT_EQ(parsed.runs.size(), c.runs.size()) << c.name;
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(parsed.runs[i].text, c.runs[i].text) << c.name << " run " << i;
            EXPECT_EQ(parsed.runs[i].color, c.runs[i].color) << c.name << " run " << i;
            EXPECT_EQ(parsed.runs[i].line, c.runs[i].line) << c.name << " run " << i;
        }
        EXPECT_EQ(parsed.lineCount, c.lines) << c.name;
    }
}

TEST(RichText, TagAlphaTimesTheTextsAlphaAndThePlainText) {
    RichText parsed = ParseRichText("YOU <color=#FF000080>WIN</color>\n+500", {1, 1, 1, 0.5f});
    ASSERT_EQ(parsed.runs.size(), 3u);
    EXPECT_TRUE(parsed.runs[1].tagged);
    EXPECT_NEAR(parsed.runs[1].color.a, 128 / 255.0f * 0.5f, 1e-6f);
    EXPECT_EQ(parsed.plain, "YOU WIN\n+500");
    EXPECT_EQ(ParseColorValue("#00ff00"), kLime);
    EXPECT_FALSE(ParseColorValue("#00ff0"));
    EXPECT_FALSE(ParseColorValue("#gg0000"));
}

TEST(RichText, TextKeepsItsParseUntilItChanges) {
    World world;
    GameObject* o = world.CreateObject("label");
    o->AddComponent<RectTransform>();
    Text* text = o->AddComponent<Text>();
    text->SetText("<color=green>5000</color> coins");
    EXPECT_EQ(text->Parsed().runs.size(), 2u);
    text->color = {1, 0, 0, 1};
    EXPECT_EQ(text->Parsed().runs[1].color, Color(1, 0, 0, 1)) << "the text's own colour changed";
    text->richText = false;
    EXPECT_EQ(text->Parsed().plain, "<color=green>5000</color> coins");
}

}  // namespace
