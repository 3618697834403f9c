// The content check on the shipped track content, and on copies broken in the ways the check must catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "game/core/modules.h"
#include "game/track/content_check.h"
#include "game/track/track_values.h"
#include "game/track/track_variety.h"
#include "platform/log/log.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace track_content;

namespace {

// Without the environment variable the path is relative, so the tests then find the content only
// when started from the source root.
fs::path ContentRoot() {
    const char* src = std::getenv("QUINDLE_SOURCE_DIR");
    return fs::path(src ? src : ".") / "content";
}

/// A copy of the shipped track content in a fresh folder, with one file changed by `edit`.
class BrokenCopy {
public:
    BrokenCopy() {
        root_ = fs::temp_directory_path() /
                ("quindle-track-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        fs::remove_all(root_);
        fs::create_directories(root_);
        fs::copy(ContentRoot() / "track", root_ / "track", fs::copy_options::recursive);
    }
    ~BrokenCopy() { fs::remove_all(root_); }
    void Edit(const std::string& file, const std::function<void(Json&)>& edit) {
        fs::path path = root_ / "track" / file;
        Json j = Json::parse(std::ifstream(path));
        edit(j);
        std::ofstream(path, std::ios::trunc) << j.dump(1);
    }
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(root_ / "track" / file, std::ios::trunc) << text;
    }
    CheckResult Check(bool passage = true) const { return CheckContentRoot(root_, passage); }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
    static inline int counter_ = 0;
};

// The reference points into `file`, so changes made through it end up in the document that Edit
// writes back. A missing code throws: the case then fails loudly instead of checking a copy that
// was never broken.
Json& PieceByCode(Json& file, const std::string& code) {
    for (auto& p : file["pieces"])
        if (p["code"] == code) return p;
    throw std::runtime_error("no piece " + code);
}

/// True when some problem line names `file` and contains `text`.
bool Reports(const CheckResult& r, const std::string& file, const std::string& text) {
    // File and text must match in the same problem. The file is compared whole but the text only
    // as a part, so the cases need not repeat full messages.
    for (const auto& p : r.problems)
        if (p.file == file && p.message.find(text) != std::string::npos) return true;
    return false;
}

/// The shipped content's check, made once.
const CheckResult& ShippedCheck() {
    static const CheckResult r = CheckContentRoot(ContentRoot());
    return r;
}

std::string AllLines(const CheckResult& r) {
    std::string out;
    for (const auto& l : r.ProblemLines()) out += l + "\n";
    return out;
}

}  // namespace

TEST(TrackContentCheck, ShippedContentPasses) {
    const CheckResult& r = ShippedCheck();
    EXPECT_TRUE(r.ok()) << AllLines(r);
    EXPECT_GE(r.pieces, 40);
    EXPECT_GE(r.normalScenes, 3);
    EXPECT_GE(r.bonusScenes, 1);
    EXPECT_EQ(r.Summary().rfind("content ok: pieces ", 0), 0u) << r.Summary();
}

TEST(TrackContentCheck, ShippedContentUsesEveryObstacleAndItemKind) {
    std::vector<Problem> problems;
    TrackContent c = Load(ContentRoot() / "track", problems);
    ASSERT_TRUE(problems.empty());
    std::set<TypeBarrier> types;
    bool moving = false, horn = false, lights = false, wedge = false, wallLeft = false, wallRight = false,
         tile = false;
    for (const auto& k : c.kinds) {
        moving |= k.speedMove < 0;
        horn |= k.horn;
        lights |= !k.lights.empty();
        for (const auto& p : k.parts) {
            if (p.info) types.insert(p.info->typeBarrier);
            wedge |= p.shape == "wedge";
            tile |= p.bonusTile;
        }
    }
    std::set<TypeItems> items;
    bool roofCoins = false, groundCoins = false, itemAlternates = false, pieceAlternates = false,
         twoSide = false;
    for (const auto& p : c.pieces) {
        for (const auto& s : p.scenery)
            if (s.info) wallLeft |= s.info->isWallLeft, wallRight |= s.info->isWallRight;
        for (const auto* list : {&p.shown, &p.insteads})
            for (const auto& d : *list) {
                if (!d.isBarrier) items.insert(d.type);
                if (!d.isBarrier && !d.other.empty()) itemAlternates = true;
            }
        for (const auto& row : p.coinRows) (row.y > 3 ? roofCoins : groundCoins) = true;
        if (!p.coinRows.empty()) items.insert(TypeItems::coin);
        pieceAlternates |= !p.alternates.empty() && p.percentRan > 0;
        twoSide |= !p.twoSide.empty();
    }
    EXPECT_EQ(types.size(), 4u) << "every kind of barrier contact";
    EXPECT_TRUE(moving && horn && lights && wedge && wallLeft && wallRight && tile);
    EXPECT_EQ(items.size(), 20u) << "every item kind";
    EXPECT_TRUE(roofCoins && groundCoins && itemAlternates && pieceAlternates && twoSide);
}

TEST(TrackContentCheck, BrokenCopiesFailWithTheFileAndTheCause) {
    struct Case {
        const char* name;
        std::function<void(BrokenCopy&)> breakIt;
        const char* file;
        const char* text;
    };
    const Case cases[] = {
        {"unknown code in a scene",
         [](BrokenCopy& b) {
             b.Edit("scenes.json", [](Json& j) { j["scenes"][0]["codes"].push_back("ZZ99"); });
         },
         "track/scenes.json", "code 'ZZ99' is not a piece"},
        {"window rule",
         [](BrokenCopy& b) {
             b.Edit("scenes.json", [](Json& j) {
                 j["scenes"][2]["codes"] = {"HB01", "HB02", "HB06", "HB09"};
             });
         },
         "track/scenes.json", "need at least"},
        {"alternate only inside the window",
         [](BrokenCopy& b) {
             b.Edit("scenes.json", [](Json& j) {
                 j["scenes"][0]["codes"] = {"DT01", "DT02", "DT03", "DT09", "DT10", "DT04", "DT05",
                                            "DT06", "DT07", "DT08", "DT11", "DT12", "DT13", "DT14"};
             });
         },
         "track/scenes.json",
         "alternate 'DT09' of 'DT03' at position 2 stands only within the next 5 positions"},
        {"missing alternate piece",
         [](BrokenCopy& b) {
             b.Edit("pieces/downtown.json",
                    [](Json& j) { PieceByCode(j, "DT03")["alternates"].push_back("DT77"); });
         },
         "track/pieces/downtown.json", "alternate 'DT77' is not a piece"},
        {"dangling alternate object",
         [](BrokenCopy& b) {
             b.Edit("pieces/downtown.json",
                    [](Json& j) { PieceByCode(j, "DT02")["objects"][0]["other"] = "nowhere"; });
         },
         "track/pieces/downtown.json", "names alternate 'nowhere'"},
        {"alternates in a loop",
         [](BrokenCopy& b) {
             b.Edit("pieces/railyard.json",
                    [](Json& j) { PieceByCode(j, "RY08")["insteads"][1]["other"] = "a0"; });
         },
         "track/pieces/railyard.json", "loop back"},
        {"unknown barrier kind",
         [](BrokenCopy& b) {
             b.Edit("pieces/harbour.json",
                    [](Json& j) { PieceByCode(j, "HB02")["objects"][0]["barrier"] = "tank"; });
         },
         "track/pieces/harbour.json", "barrier 'tank' (b0) is not a barrier kind"},
        {"three lanes blocked",
         [](BrokenCopy& b) {
             b.Edit("pieces/downtown.json", [](Json& j) {
                 Json& p = PieceByCode(j, "DT01");
                 for (int lane : {-1, 0, 1})
                     p["objects"].push_back({{"id", "wall" + std::to_string(lane + 1)},
                                             {"barrier", "truckParked"},
                                             {"lane", lane},
                                             {"z", 0}});
             });
         },
         "track/pieces/downtown.json", "piece 'DT01': no way through"},
        {"low barrier too high to jump",
         [](BrokenCopy& b) {
             b.Edit("barriers.json", [](Json& j) {
                 for (auto& k : j["barriers"])
                     if (k["id"] == "sawhorse") k["parts"][0]["size"][1] = 9, k["parts"][0]["at"][1] = 4.5;
             });
         },
         "track/pieces/downtown.json", "piece 'DT14': no way through"},
        {"coin inside a barrier",
         [](BrokenCopy& b) {
             b.Edit("pieces/railyard.json",
                    [](Json& j) { PieceByCode(j, "RY11")["coinRows"][0]["lane"] = 0; });
         },
         "track/pieces/railyard.json",
         "piece 'RY11': coin 0 of the row in lane 0 at z -10 is inside trainStanding"},
        {"a jetpack under a tunnel roof, and a roof the ceiling check cannot see",
         [](BrokenCopy& b) {
             b.Edit("pieces/downtown.json", [](Json& j) {
                 Json& p = PieceByCode(j, "DT07");
                 for (auto& o : p["objects"])
                     if (o.value("item", "") == "jetpack") o["z"] = 20;
                 for (auto& s : p["scenery"])
                     if (s["name"] == "TunnelRoof") s["layer"] = "Default";
             });
         },
         "track/pieces/downtown.json", "jetpack (i5) stands under tunnel roof 'TunnelRoof'"},
        {"bad JSON", [](BrokenCopy& b) { b.Write("pieces/harbour.json", "{ \"pieces\": [ "); },
         "track/pieces/harbour.json", "not valid JSON"},
        {"wrong type",
         [](BrokenCopy& b) {
             b.Edit("scenes.json", [](Json& j) { j["controller"]["numEditSpeed"] = "fast"; });
         },
         "track/scenes.json", "controller.numEditSpeed: expected a number, found \"fast\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokenCopy copy;
        c.breakIt(copy);
        // Only the cases of the way through need its (slow) proof.
        CheckResult r = copy.Check(std::string(c.text).find("no way through") != std::string::npos);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(Reports(r, c.file, c.text)) << AllLines(r);
    }
}

TEST(TrackContentCheck, ProgramCheckPrintsTheSummaryOrEachProblem) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    auto read = [](std::FILE* f) {
        std::rewind(f);
        std::string text;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, f)) text += buffer;
        return text;
    };
    EXPECT_EQ(RunContentCheck(ContentRoot(), out, err), 0);
    std::string summary = read(out);
    EXPECT_EQ(summary.rfind("content ok: pieces ", 0), 0u) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 1);
    EXPECT_TRUE(read(err).empty());

    BrokenCopy copy;
    copy.Edit("scenes.json", [](Json& j) { j["scenes"][1]["codes"].push_back("QQ1"); });
    copy.Write("pieces/bonus.json", "not json");
    std::FILE* out2 = std::tmpfile();
    std::FILE* err2 = std::tmpfile();
    EXPECT_EQ(RunContentCheck(copy.Root(), out2, err2), 1);
    std::string problems = read(err2);
    EXPECT_NE(problems.find("track/scenes.json: track scene 'railyard': code 'QQ1' is not a piece"),
              std::string::npos)
        << problems;
    EXPECT_NE(problems.find("track/pieces/bonus.json: not valid JSON at line 1, column 2"), std::string::npos)
        << problems;
    EXPECT_TRUE(read(out2).empty());
    for (std::FILE* f : {out, err, out2, err2}) std::fclose(f);
}

TEST(TrackContentCheck, ValuesTheCheckRefusesAreNotPlayed) {
    // Each value out of range is reported by the check and, for play, put back in range with a log line.
    BrokenCopy copy;
    copy.Edit("scenes.json", [](Json& j) {
        j["controller"]["timeChangeSpeed"] = 0;
        j["controller"]["maxShowTerrainFront"] = 0;
    });
    std::string pieceFile, code;
    for (const auto& entry : fs::directory_iterator(copy.Root() / "track" / "pieces")) {
        Json j = Json::parse(std::ifstream(entry.path()));
        for (const auto& p : j["pieces"])
            if (!p["coinRows"].empty() && code.empty()) {
                pieceFile = entry.path().filename().string();
                code = p["code"];
            }
    }
    ASSERT_FALSE(code.empty());
    copy.Edit("pieces/" + pieceFile, [&](Json& j) {
        Json& p = PieceByCode(j, code);
        p["length"] = -2;
        p["coinRows"][0]["count"] = 100000;
    });
    std::vector<Problem> problems;
    TrackContent content = Load(copy.Root() / "track", problems);
    CheckResult checked;
    checked.problems = problems;
    CheckContent(content, checked, /*passage=*/false);  // the values, not the way through
    EXPECT_TRUE(Reports(checked, "track/scenes.json", "timeChangeSpeed: expected a positive number, found 0"))
        << AllLines(checked);
    EXPECT_TRUE(Reports(checked, "track/pieces/" + pieceFile, "length must be positive"))
        << AllLines(checked);

    engine::LogCapture log;
    EXPECT_EQ(KeepPlayable(content), 4) << log.Text();
    EXPECT_EQ(content.controller.timeChangeSpeed, ControllerDef{}.timeChangeSpeed);
    EXPECT_EQ(content.controller.maxShowTerrainFront, ControllerDef{}.maxShowTerrainFront);
    const PieceDef* piece = content.FindPiece(code);
    ASSERT_NE(piece, nullptr);
    EXPECT_GT(piece->length, 0);
    EXPECT_EQ(piece->coinRows[0].count, 64);
    EXPECT_EQ(log.Count("timeChangeSpeed 0 cannot be played, using 3"), 1) << log.Text();
    EXPECT_EQ(KeepPlayable(content), 0) << "the shipped ranges hold after one pass";

    // The shipped content needs no change.
    std::vector<Problem> none;
    TrackContent shipped = Load(ContentRoot() / "track", none);
    EXPECT_EQ(KeepPlayable(shipped), 0) << log.Text();
}

// ------------------------------------------------------------------------------------ the way through

namespace {

/// A track folder of its own: the shipped rules and barrier kinds, the given pieces (each 40 long unless
/// set), laid in one normal track scene padded with plain road, and a bonus scene of plain road.
class PassageFixture {
public:
    explicit PassageFixture(Json pieces, std::vector<std::string> codes) {
        // An overhead beam out of a jump's reach: only a roll passes it.
        copy_.Edit("barriers.json", [](Json& j) {
            Json beam = {{"id", "beamTall"}, {"lengthBarrier", 0.8}};
            beam["parts"] = Json::array({{{"name", "Beam"},
                                          {"size", {4.4, 6.4, 0.8}},
                                          {"at", {0, 4.8, 0}},
                                          {"model", "bar_high"},
                                          {"layer", "MCG-Barrier"},
                                          {"info", {{"typeBarrier", "normal"}}}}});
            j["barriers"].push_back(beam);
        });
        copy_.Write("pieces/downtown.json", "{\"pieces\": []}");
        copy_.Write("pieces/harbour.json", "{\"pieces\": []}");
        copy_.Write("pieces/railyard.json", "{\"pieces\": []}");
        Json plain = Piece("PLAIN", Json::array());
        pieces.push_back(plain);
        for (const char* code : {"BPLAIN"}) {
            Json b = plain;
            b["code"] = code;
            pieces.push_back(b);
        }
        for (auto& p : pieces)
            if (!p.contains("length")) p["length"] = 40;
        Json file = {{"theme", "fixture"}, {"pieces", pieces}};
        copy_.Write("pieces/bonus.json", file.dump(1));
        while (codes.size() < 9) codes.push_back("PLAIN");
        copy_.Edit("scenes.json", [&](Json& j) {
            j["scenes"] = Json::array({{{"name", "fixture"}, {"kind", "normal"}, {"codes", codes}},
                                       {{"name", "fixtureBonus"},
                                        {"kind", "bonus"},
                                        {"codes", std::vector<std::string>(6, "BPLAIN")}}});
        });
    }
    /// A piece of plain road with `objects` on it.
    static Json Piece(const std::string& code, Json objects, float length = 40) {
        Json ground = {{"name", "Road"},     {"shape", "box"},  {"size", {15, 1, length}},
                       {"at", {0, -0.5, 0}}, {"model", "road"}, {"layer", "MCG-Terrain"}};
        return {{"code", code}, {"length", length}, {"ground", {ground}}, {"objects", objects}};
    }
    static Json Barrier(const std::string& kind, int lane, float z, const std::string& id) {
        return {{"barrier", kind}, {"lane", lane}, {"z", z}, {"id", id}};
    }
    CheckResult Check() const { return copy_.Check(); }
    const BrokenCopy& Copy() const { return copy_; }

private:
    BrokenCopy copy_;
};

Json Row(const std::string& kind, std::initializer_list<int> lanes, float z, const std::string& id) {
    Json out = Json::array();
    for (int lane : lanes)
        out.push_back(PassageFixture::Barrier(kind, lane, z, id + std::to_string(lane + 1)));
    return out;
}

Json Join(std::initializer_list<Json> parts) {
    Json out = Json::array();
    for (const Json& p : parts)
        for (const Json& e : p) out.push_back(e);
    return out;
}

}  // namespace

TEST(TrackPassage, FairLayoutsPassAndTheTightestIsReported) {
    // Jump a row of sawhorses, roll under a row of bars, run up a ramp onto a train and off its end.
    PassageFixture fair(
        Json::array(
            {PassageFixture::Piece("JUMP", Row("sawhorse", {-1, 0, 1}, 0, "s")),
             PassageFixture::Piece("ROLL", Row("barHigh", {-1, 0, 1}, 0, "h")),
             PassageFixture::Piece(
                 "RAMP", Join({Row("trainRamp", {0}, 0, "r"), Row("barrierWall", {-1, 1}, 0, "w")}), 60)}),
        {"JUMP", "ROLL", "RAMP"});
    CheckResult r = fair.Check();
    EXPECT_TRUE(r.ok()) << AllLines(r);
    EXPECT_GT(r.margin, 0);
    EXPECT_NE(r.Summary().find("tightest way through: "), std::string::npos) << r.Summary();

    // The shipped content has room to spare everywhere, and says where it has least.
    const CheckResult& shipped = ShippedCheck();
    EXPECT_TRUE(shipped.ok()) << AllLines(shipped);
    EXPECT_GE(shipped.margin, 0.5f);
    EXPECT_FALSE(shipped.marginWhere.empty());
}

TEST(TrackPassage, ImpassableLayoutsAreRejected) {
    struct Case {
        const char* name;
        Json pieces;
        std::vector<std::string> codes;
        const char* text;
    };
    using F = PassageFixture;
    const Case cases[] = {
        {"walls in lanes 0 and 1, then in -1 and 0 1.5 later: two lane changes in no time",
         Json::array({F::Piece("W", Join({Row("barrierWall", {0, 1}, 0, "a"), Row("barrierWall", {-1, 0}, 1.5f, "b")}))}),
         {"W"},
         "piece 'W': no way through"},
        {"fences everywhere and beams out of a jump's reach 1.5 later: no roll right after a jump",
         Json::array({F::Piece("FB", Join({Row("fenceLow", {-1, 0, 1}, 0, "f"), Row("beamTall", {-1, 0, 1}, 1.5f, "h")}))}),
         {"FB"},
         "piece 'FB': no way through"},
        {"a piece ends with lanes 0 and 1 blocked, the next starts with -1 and 0 blocked",
         Json::array({F::Piece("END", Row("truckParked", {0, 1}, 15, "t")),
                      F::Piece("START", Row("truckParked", {-1, 0}, -15, "t"))}),
         {"END", "START"},
         "piece 'END' then 'START': no way through"},
        {"a train drives out of its piece into the last free lane of the one before",
         Json::array({F::Piece("SIDES", Row("trainStanding", {-1, 1}, 5, "c"), 60),
                      F::Piece("TRAIN", Row("trainMoving", {0}, -5, "m"), 60)}),
         {"SIDES", "TRAIN"},
         "piece 'SIDES' then 'TRAIN': no way through"},
        {"walls 30 apart: the lane change from 1 to -1 fits at the start speed, not at the cap",
         Json::array({F::Piece("GAP", Join({Row("barrierWall", {-1, 0}, -15, "a"), Row("barrierWall", {0, 1}, 15, "b")}))}),
         {"GAP"},
         "at speed 1.5"},
        {"a barrier's alternate stands in the last free lane",
         Json::array({[] {
             Json p = F::Piece("ALT", Join({Row("truckParked", {-1, 1}, 0, "t")}));
             p["objects"].push_back({{"barrier", "fenceLow"}, {"lane", 0}, {"z", 0}, {"id", "f"},
                                     {"percentShow", 50}, {"other", "x"}});
             p["insteads"] = Json::array({{{"barrier", "truckParked"}, {"lane", 0}, {"z", 0}, {"id", "x"}}});
             return p;
         }()}),
         {"ALT"},
         "piece 'ALT': no way through (with x)"},
        {"an alternate piece that cannot follow its place's predecessor",
         Json::array({F::Piece("A", Row("truckParked", {0, 1}, 15, "t")),
                      [] {
                          Json p = F::Piece("B", Json::array());
                          p["alternates"] = {"C"};
                          p["percentRan"] = 30;
                          return p;
                      }(),
                      F::Piece("C", Row("truckParked", {-1, 0}, -15, "t"))}),
         {"A", "B", "PLAIN", "PLAIN", "PLAIN", "PLAIN", "PLAIN", "C"},
         "piece 'A' then 'C': no way through"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PassageFixture fixture(c.pieces, c.codes);
        CheckResult r = fixture.Check();
        EXPECT_FALSE(r.ok());
        bool found = false;
        for (const auto& p : r.problems) found |= p.message.find(c.text) != std::string::npos;
        EXPECT_TRUE(found) << AllLines(r);
        // Only the way through is wrong with it.
        for (const auto& p : r.problems)
            EXPECT_NE(p.message.find("no way through"), std::string::npos) << p.message;
    }
}

TEST(TrackPassage, TheRunnerModelMovesAsTheDefaultCharacter) {
    Json hero = Json::parse(std::ifstream(ContentRoot() / "characters" / "hero_001.json"));
    const Json& t = hero["tuning"];
    const float act = t["numSpeedAct"];
    const RunnerMotion m;
    EXPECT_FLOAT_EQ(m.laneSpeed, act * t["speedMoveLeftRight"].get<float>());
    EXPECT_FLOAT_EQ(m.riseSpeed, act * t["speedJumpNormal"].get<float>());
    EXPECT_FLOAT_EQ(m.jumpHeight, t["jumpNormalHeight"].get<float>());
    EXPECT_FLOAT_EQ(m.hoverSeconds, t["timeFallNormal"].get<float>());
    EXPECT_FLOAT_EQ(m.fallPush, 7 * act) << "the push down of every fall";
    EXPECT_FLOAT_EQ(m.rollPush, 20 * act) << "the push down of a roll in the air";
    EXPECT_FLOAT_EQ(m.topSpeed, Modules::maxSpeedGame);
}

TEST(TrackVariety, TenMinutesOfTheShippedTrackStayFresh) {
    std::vector<Problem> problems;
    TrackContent c = Load(ContentRoot() / "track", problems);
    ASSERT_TRUE(problems.empty());
    int fewest = 1 << 30, longest = 0, changes = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        VarietyFigures v = MeasureVariety(c, seed);
        EXPECT_GT(v.distance, 25000) << "ten minutes reach the top speed";
        fewest = std::min(fewest, v.distinct);
        longest = std::max(longest, v.longestRepeat);
        changes += v.sceneChanges;
        std::printf(
            "seed %d: %d pieces, %d different, longest repeat %d pieces (%.0f units), %d scene changes\n",
            static_cast<int>(seed), v.pieces, v.distinct, v.longestRepeat, v.repeatLength, v.sceneChanges);
    }
    // Before alternates for most pieces and barriers: 30 different a run at the fewest, 20 pieces repeated.
    EXPECT_GE(fewest, 200);
    EXPECT_LE(longest, 6);
    EXPECT_GE(changes, 8) << "about one new track scene in every ten minutes at least";

    // The measure itself: a scene of one piece with nothing drawn is one combination repeated throughout.
    TrackContent plain = c;
    for (auto& s : plain.scenes) s.codes = {"DT01"};
    for (auto& p : plain.pieces) p.shown.clear(), p.coinRows.clear(), p.alternates.clear();
    VarietyFigures one = MeasureVariety(plain, 1);
    EXPECT_EQ(one.distinct, 1);
    EXPECT_EQ(one.longestRepeat, one.pieces - 1);
}
