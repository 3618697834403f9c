// The wire formats shared by the game and the score server.

#include "platform/wire/wire.h"

#include <gtest/gtest.h>

namespace {

namespace wire = engine::wire;

TEST(WireForm, EncodesAndDecodesFieldsInOrder) {
    const std::vector<wire::FormField> fields = {{"table", "useQuindle"},
                                                 {"name", "Zoë & Ann=1+1 50%"},
                                                 {"empty", ""},
                                                 {"avatar", "https://p.example/a?b=c;d"}};
    const std::string body = wire::EncodeForm(fields);
    EXPECT_EQ(body,
              "table=useQuindle&name=Zo%C3%AB+%26+Ann%3D1%2B1+50%25&empty=&avatar=https%3A%2F%2Fp.example%"
              "2Fa%3Fb%3Dc%3Bd");
    EXPECT_EQ(wire::DecodeForm(body), fields);
}

TEST(WireForm, DecodingIsStrictAboutEscapes) {
    struct Case {
        std::string_view body;
        std::optional<std::vector<wire::FormField>> fields;
    };
    const std::vector<Case> cases = {
        {"", std::vector<wire::FormField>{}},
        {"a=1&&b=%20x+y&", std::vector<wire::FormField>{{"a", "1"}, {"b", " x y"}}},
        {"flag&c=", std::vector<wire::FormField>{{"flag", ""}, {"c", ""}}},
        {"a=%41%62%3b", std::vector<wire::FormField>{{"a", "Ab;"}}},
        {"a=x=y", std::vector<wire::FormField>{{"a", "x=y"}}},
        {"a=%", std::nullopt},
        {"a=%4", std::nullopt},
        {"a=%G1", std::nullopt},
        {"%zz=1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(wire::DecodeForm(c.body), c.fields) << c.body;
    EXPECT_EQ(wire::PercentDecode("a+b", false), "a+b");
}

TEST(WireList, LinesAreReadAsTheGameReadsThem) {
    EXPECT_FALSE(wire::ParseListBody("null"));
    EXPECT_FALSE(wire::ParseListBody(""));
    // A trailing line feed adds nothing; an empty line is skipped but counted; short lines are skipped;
    // fields after the third are ignored.
    const auto lines = wire::ParseListBody("Ann;Null;900\n\nshort;line\nBob;https://p/b.png;700;extra\n");
    ASSERT_TRUE(lines);
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[0], (wire::ListLine{"Ann", "Null", "900", 0}));
    EXPECT_EQ((*lines)[1], (wire::ListLine{"Bob", "https://p/b.png", "700", 3}));
    EXPECT_EQ(wire::ParseListBody("a;b;")->front().value, "");
}

TEST(WireList, FieldsNeverCarryARawSeparator) {
    struct Case {
        std::string_view name, picture, line;
    };
    const std::vector<Case> cases = {
        {"Ann", "Null", "Ann;Null;7"},
        {"", "", "Null;Null;7"},
        {"A;B", "https://p/a;b.png",
         "A\xEF\xBC\x9B"
         "B;https://p/a%3Bb.png;7"},
        {"two\nlines\r", "https://p/x y\n.png", "two lines ;https://p/x%20y%0A.png;7"},
        {"tab\there\x7F", "https://p/\xC3\xA9.png", "tab here ;https://p/%C3%A9.png;7"},
        {"sep\xE2\x80\xA8"
         "ar\xE2\x80\xA9"
         "ate\xC2\x85",
         "Null", "sep ar ate ;Null;7"},
        {"Zoë", "Null", "Zoë;Null;7"},
    };
    for (const Case& c : cases) {
        std::string line;
        wire::AppendListLine(line, c.name, c.picture, "7");
        EXPECT_EQ(line, c.line);
        const auto parsed = wire::ParseListBody(line);
        ASSERT_TRUE(parsed);
        ASSERT_EQ(parsed->size(), 1u);
        EXPECT_EQ(parsed->front().value, "7");
    }
    EXPECT_EQ(wire::FormatListBody({}), "null");
    EXPECT_EQ(wire::FormatListBody({{"A", "Null", "2", 0}, {"B", "", "1", 1}}), "A;Null;2\nB;Null;1");
}

}  // namespace
