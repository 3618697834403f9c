// The content check on the shipped track content, and on copies broken in the ways the check must catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "game/track/content_check.h"
#include "game/track/track_values.h"
#include "platform/log/log.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace track_content;

namespace {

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
    CheckResult Check() const { return CheckContentRoot(root_); }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
    static inline int counter_ = 0;
};

Json& PieceByCode(Json& file, const std::string& code) {
    for (auto& p : file["pieces"])
        if (p["code"] == code) return p;
    throw std::runtime_error("no piece " + code);
}

/// True when some problem line names `file` and contains `text`.
bool Reports(const CheckResult& r, const std::string& file, const std::string& text) {
    for (const auto& p : r.problems)
        if (p.file == file && p.message.find(text) != std::string::npos) return true;
    return false;
}

std::string AllLines(const CheckResult& r) {
    std::string out;
    for (const auto& l : r.ProblemLines()) out += l + "\n";
    return out;
}

}  // namespace

TEST(TrackContentCheck, ShippedContentPasses) {
    CheckResult r = CheckContentRoot(ContentRoot());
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
        CheckResult r = copy.Check();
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
    CheckContent(content, checked);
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

TEST(TrackContentCheck, WayThroughNeedsJumpRollOrLaneChange) {
    TrackContent c;
    c.kinds.push_back({"low", 1, 0, 0, false, 100, 70, {}, {}});
    c.kinds[0].parts.push_back({});
    c.kinds[0].parts[0].size = {4, 2, 1};
    c.kinds[0].parts[0].at = {0, 1, 0};
    c.kinds[0].parts[0].layer = "MCG-Barrier";
    c.kinds.push_back(c.kinds[0]);
    c.kinds[1].id = "high";
    c.kinds[1].parts[0].size = {4, 2, 1};
    c.kinds[1].parts[0].at = {0, 2.6f, 0};  // underside 1.6: a roll passes, standing does not
    c.kinds.push_back(c.kinds[0]);
    c.kinds[2].id = "block";
    c.kinds[2].parts[0].size = {4, 6, 10};
    c.kinds[2].parts[0].at = {0, 3, 0};
    PieceDef piece;
    piece.code = "T";
    piece.length = 40;
    PrimitiveDef ground;
    ground.size = {15, 1, 40};
    ground.at = {0, -0.5f, 0};
    ground.layer = "MCG-Terrain";
    piece.ground.push_back(ground);
    auto place = [&](const char* kind, int lane, float z) {
        PlacedDef d;
        d.isBarrier = true;
        d.kind = kind;
        d.lane = lane;
        d.x = 5.0f * static_cast<float>(lane);
        d.z = z;
        piece.shown.push_back(d);
    };
    place("block", -1, 0);
    place("block", 1, 0);
    place("low", 0, 0);
    EXPECT_TRUE(FindWayThrough(c, piece).passable) << "jump the middle";
    piece.shown.back().kind = "high";
    EXPECT_TRUE(FindWayThrough(c, piece).passable) << "roll under the middle";
    piece.shown.back().kind = "block";
    WayThrough way = FindWayThrough(c, piece);
    EXPECT_FALSE(way.passable);
    EXPECT_NEAR(way.blockedAt, -5, 0.3f);
    // Two walls a lane apart with no room between them: the middle lane is open at every depth only in turn.
    piece.shown.clear();
    place("block", -1, -5);
    place("block", 0, -5);
    place("block", 0, 6);
    place("block", 1, 6);
    EXPECT_TRUE(FindWayThrough(c, piece).passable) << "lane 1 then change to lane -1 between the walls";
    piece.shown[2].z = 5;  // the second wall begins where the first ends: no depth to change lanes
    piece.shown[3].z = 5;
    piece.shown.push_back(piece.shown[0]);
    piece.shown.back().lane = 1;
    piece.shown.back().x = 5;
    piece.shown.back().z = -15.1f;
    EXPECT_FALSE(FindWayThrough(c, piece).passable);
}
