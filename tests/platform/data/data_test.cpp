#include "platform/data/data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using engine::Vector3;
using engine::data::Document;
using engine::data::JoinProblems;
using engine::data::Value;

namespace {

Document Parse(std::string_view text) {
    return Document::Parse(text, "test.json");
}

}  // namespace

TEST(DataReader, ReadsTypedFieldsWithTheirDefaults) {
    Document doc = Parse(R"({"name": "Road", "lane": -1, "at": [1, 2.5, 3], "on": true, "big": 3.0,
                            "list": ["a", "b"], "tint": [1, 0.5, 0]})");
    Value root = doc.root();
    EXPECT_EQ(root.Get<std::string>("name", ""), "Road");
    EXPECT_EQ(root.Get<int>("lane", 0), -1);
    EXPECT_EQ(root.Get<int>("big", 0), 3);  // whole, though written with a point
    EXPECT_EQ(root.Get<Vector3>("at", {}), (Vector3{1, 2.5f, 3}));
    EXPECT_TRUE(root.Get<bool>("on", false));
    EXPECT_EQ(root.Get<float>("missing", 7), 7);
    EXPECT_EQ(root.Get<std::vector<std::string>>("list", {}), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(root.Get<engine::Color>("tint", {}).a, 1);
    EXPECT_EQ(root.Keys(), (std::vector<std::string>{"name", "lane", "at", "on", "big", "list", "tint"}));
    EXPECT_TRUE(doc.ok()) << JoinProblems(doc.problems());
}

TEST(DataReader, EveryProblemNamesFilePathExpectedAndFound) {
    Document doc = Parse(R"({"pieces": [{}, {}, {}, {"barriers": [{"lane": "left", "size": [1, 2],
                            "z": 1e300, "n": 2147483648, "t": 5, "extra": 1}]}]})");
    Value barrier = doc.root().List("pieces")[3].List("barriers")[0];
    EXPECT_EQ(barrier.Get<int>("lane", 0), 0);
    EXPECT_EQ(barrier.Get<Vector3>("size", {1, 1, 1}), (Vector3{1, 1, 1}));
    EXPECT_EQ(barrier.Get<float>("z", 4), 4);
    EXPECT_EQ(barrier.Get<int>("n", 9), 9);
    EXPECT_EQ(barrier.Get<std::string>("t", "x"), "x");
    EXPECT_FALSE(barrier.Require<float>("speed"));
    EXPECT_FALSE(barrier.OnlyKeys({"lane", "size", "z", "n", "t"}));
    EXPECT_FALSE(barrier.Labelled("RY11")["lane"].As<bool>());
    EXPECT_EQ(JoinProblems(doc.problems()),
              "test.json: pieces[3].barriers[0].lane: expected a whole number, found \"left\"\n"
              "test.json: pieces[3].barriers[0].size: expected a list of three numbers, found [1,2]\n"
              "test.json: pieces[3].barriers[0].z: expected a number, found 1e+300\n"
              "test.json: pieces[3].barriers[0].n: expected a whole number, found 2147483648\n"
              "test.json: pieces[3].barriers[0].t: expected a text, found 5\n"
              "test.json: pieces[3].barriers[0]: needs speed\n"
              "test.json: pieces[3].barriers[0]: unknown field 'extra'\n"
              "test.json: pieces[3].barriers[0](RY11).lane: expected true or false, found \"left\"");
}

TEST(DataReader, MissingPartsReadAsDefaultsWithoutProblems) {
    Document doc = Parse(R"({"a": 1})");
    Value deep = doc.root()["b"]["c"][2];
    EXPECT_FALSE(deep.exists());
    EXPECT_EQ(deep.Get<int>("d", 5), 5);
    EXPECT_TRUE(doc.root().List("nothing").empty());
    EXPECT_TRUE(doc.ok());
    // A value of the wrong kind where a list or object is wanted is a problem.
    EXPECT_TRUE(doc.root().List("a").empty());
    EXPECT_FALSE(doc.root()["a"].ExpectObject());
    EXPECT_EQ(doc.problems().size(), 2u);
}

TEST(DataReader, BadFilesGiveOneProblemAndNoRoot) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "test.json: not valid JSON at line 1, column 1"},
        {"{\"a\": ", "test.json: not valid JSON at line 1, column 7"},
        {"{\"a\": 1,\n \"b\" 2}", "test.json: not valid JSON at line 2, column 6"},
        {"{\"a\": \"\xff\"}", "test.json: not valid JSON"},
        {std::string(100000, '['), "test.json: not valid JSON: lists and objects nested deeper than 128"},
    };
    for (const auto& [text, says] : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        Document doc = Parse(text);
        EXPECT_FALSE(doc.parsed());
        ASSERT_EQ(doc.problems().size(), 1u);
        EXPECT_EQ(doc.problems()[0].Text().rfind(says, 0), 0u) << doc.problems()[0].Text();
        EXPECT_FALSE(doc.root().exists());
    }
}

TEST(DataReader, LoadNamesTheFileAndRefusesWhatItCannotRead) {
    const auto dir = std::filesystem::temp_directory_path() / "quindle_data_test";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ok.json") << R"({"x": 2})";
    std::ofstream(dir / "big.json") << std::string(2000, ' ') << "{}";
    EXPECT_EQ(Document::Load(dir / "ok.json", "ui/ok.json").root().Get<int>("x", 0), 2);
    engine::data::Limits small;
    small.maxBytes = 1000;
    for (const auto& [file, says] : {std::pair{"none.json", "ui/f.json: missing"},
                                     std::pair{"", "ui/f.json: cannot be read (not a file)"},
                                     std::pair{"big.json", "ui/f.json: larger than 1000 bytes"}}) {
        Document doc = Document::Load(dir / file, "ui/f.json", small);
        EXPECT_FALSE(doc.parsed());
        EXPECT_EQ(JoinProblems(doc.problems()), says);
    }
    std::filesystem::remove_all(dir);
}

TEST(DataReader, ArbitraryBytesNeverCrash) {
    std::mt19937 random(7);
    const std::string seed = R"({"a": [1, {"b": "c\u00e9", "d": [true, null, -0.5e3]}], "e": {}})";
    for (int round = 0; round < 2000; ++round) {
        std::string text = seed;
        for (int k = 0; k < 3; ++k) text[random() % text.size()] = static_cast<char>(random() % 256);
        Document doc = Parse(text);
        Value root = doc.root();
        for (Value v : {root["a"][0], root["a"][1]["d"][2], root["e"], root["a"][1]["b"]}) {
            (void)v.As<float>(), (void)v.As<std::string>(), (void)v.As<Vector3>(), (void)v.Describe();
            (void)v.Items(), (void)v.Keys();
        }
    }
}
