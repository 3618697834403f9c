// Two real game processes (headless, pictures drawn offscreen) race each other through the real room service
// started by the test: both quick-match into one room, also when their random joins fail at the same moment;
// both start on the frame of the start signal, each receives the other's pictures, the one whose run ends
// first loses, the counters of both reach the real score server, and a rival killed mid-race makes the other
// win. No timings are asserted; the time-outs are only limits.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/game/multiplayer/holding_proxy.h"
#include "tests/platform/net/room_fixture.h"
#include "tests/server/score/support/server_process.h"

namespace {

using roomtest::ChildProcess;
using roomtest::RoomServer;
using namespace std::chrono_literals;

struct Racer {
    std::filesystem::path dir;
    std::optional<ChildProcess> process;

    /// Starts a racing autopilot; `hold` is how long it keeps dodging at the top speed (-1: for ever, "": it
    /// never steers at all).
    Racer(const std::string& name, int port, const std::string& hold, const std::string& scoreUrl = "") {
        dir = std::filesystem::temp_directory_path() /
              ("quindle-race-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::map<std::string, std::string> env{
            {"QUINDLE_ROOMS_URL", "http://127.0.0.1:" + std::to_string(port)}};
        if (!scoreUrl.empty()) env["QUINDLE_SCORE_URL"] = scoreUrl;
        std::vector<std::string> argv{QUINDLE_TEST_GAME, "--headless",
                                      "--autopilot",     "--race",
                                      "--seconds",       "400",
                                      "--data-dir",      (dir / "data").string(),
                                      "--report",        (dir / "report.json").string()};
        if (hold.empty()) {
            argv.push_back("--autopilot-no-steer");
        } else {
            argv.push_back("--autopilot-hold");
            argv.push_back(hold);
        }
        process.emplace(argv, env, true);
    }
    ~Racer() {
        process.reset();
        std::filesystem::remove_all(dir);
    }
    /// The identifier this player's device posts its scores under.
    std::string DeviceId() const {
        std::string id;
        std::ifstream(dir / "data" / "device-id") >> id;
        return id;
    }
    nlohmann::json Report() const {
        std::ifstream in(dir / "report.json");
        if (!in) return {};
        return nlohmann::json::parse(in, nullptr, false);
    }
};

RoomServer& Server() {
    // Both racers come from 127.0.0.1: that address's matchmaking budget is raised to fit every test.
    static RoomServer server(RoomServer::Env{{"QUINDLE_ROOMS_MATCHMAKE_BURST", "1000"},
                                             {"QUINDLE_ROOMS_MATCHMAKE_PER_MINUTE", "6000"}});
    return server;
}

/// The race counters stored for each player by the score server (database at `path`): id -> {wins, losses,
/// fails}.
std::map<std::string, std::array<int, 3>> StoredCounters(const std::string& path) {
    std::map<std::string, std::array<int, 3>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT id_user, wins, losses, fails FROM players", -1, &query, nullptr) ==
            SQLITE_OK)
            while (sqlite3_step(query) == SQLITE_ROW)
                rows[reinterpret_cast<const char*>(sqlite3_column_text(query, 0))] = {
                    sqlite3_column_int(query, 1), sqlite3_column_int(query, 2), sqlite3_column_int(query, 3)};
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

void ExpectPicturesArrived(const nlohmann::json& race) {
    const auto& pictures = race["pictures"];
    EXPECT_GT(pictures["received"].get<int>(), 0);
    EXPECT_GT(pictures["distinct"].get<int>(), 1);  // the rival's view changes
    EXPECT_EQ(pictures["width"].get<int>(), 60);
    EXPECT_EQ(pictures["height"].get<int>(), 80);
}

TEST(RaceProcesses, TheFirstToLeaveLosesBothSawTheOthersPicturesAndTheCountersArePosted) {
    ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
    const std::filesystem::path scoreDir =
        std::filesystem::temp_directory_path() / ("quindle-race-scores-" + std::to_string(::getpid()));
    std::filesystem::remove_all(scoreDir);
    std::filesystem::create_directories(scoreDir);
    score_test::ServerProcess scores;
    std::string error;
    ASSERT_TRUE(scores.Start({"--bind", "127.0.0.1", "--db", "sqlite:" + (scoreDir / "scores.db").string()},
                             (scoreDir / "server.log").string(), error))
        << error;
    const std::string scoreUrl = "http://127.0.0.1:" + std::to_string(scores.port()) + "/";
    Racer loser("loser", Server().Port(), "0", scoreUrl);
    Racer winner("winner", Server().Port(), "-1", scoreUrl);
    ASSERT_TRUE(loser.process->WaitForExit(600s)) << loser.process->Output();
    ASSERT_TRUE(winner.process->WaitForExit(120s)) << winner.process->Output();
    const nlohmann::json a = loser.Report()["race"], b = winner.Report()["race"];
    ASSERT_TRUE(a.is_object()) << loser.process->Output();
    ASSERT_TRUE(b.is_object()) << winner.process->Output();
    EXPECT_EQ(a["started"], 1);
    EXPECT_EQ(b["started"], 1);
    EXPECT_EQ(a["start_frame_lag"], 0);  // the run starts on the frame of the start signal
    EXPECT_EQ(b["start_frame_lag"], 0);
    EXPECT_EQ(a["losses"], 1);
    EXPECT_EQ(a["wins"], 0);
    EXPECT_EQ(b["wins"], 1);
    EXPECT_EQ(b["losses"], 0);
    EXPECT_EQ(b["total_wins_stored"], 1);
    ExpectPicturesArrived(a);
    ExpectPicturesArrived(b);

    // Each device posted its race's result: one win, one loss, nothing broken off.
    const auto stored = StoredCounters((scoreDir / "scores.db").string());
    ASSERT_EQ(stored.count(winner.DeviceId()), 1u)
        << score_test::ReadFile((scoreDir / "server.log").string());
    ASSERT_EQ(stored.count(loser.DeviceId()), 1u) << score_test::ReadFile((scoreDir / "server.log").string());
    EXPECT_EQ(stored.at(winner.DeviceId()), (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(stored.at(loser.DeviceId()), (std::array<int, 3>{0, 1, 0}));
    std::filesystem::remove_all(scoreDir);
}

TEST(RaceProcesses, TwoRandomJoinsThatFailTogetherStillEndInOneRoom) {
    ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
    // Both random joins reach the service together, before either device has a room: both fail, and both
    // make a room of their own. The master of the room with the higher name leaves it and joins the other.
    roomtest::HoldingProxy proxy(Server().Port(), 2);
    ASSERT_NE(proxy.Port(), 0);
    Racer first("first", proxy.Port(), "-1");
    Racer second("second", proxy.Port(), "-1");
    ASSERT_TRUE(first.process->WaitForLine("race: start", 300s)) << first.process->Output();
    ASSERT_TRUE(second.process->WaitForLine("race: start", 120s)) << second.process->Output();
    ASSERT_EQ(proxy.JoinsPassedTogether(), 2) << "the two random joins came more than 4 s apart";
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string& a = first.process->Output();
    const std::string& b = second.process->Output();
    EXPECT_EQ(count(a, "cretate"), 1) << a;  // each made a room after its join failed
    EXPECT_EQ(count(b, "cretate"), 1) << b;
    const std::string moved = "another open room waits, joining again";
    EXPECT_EQ(count(a, moved) + count(b, moved), 1) << "only one of them moves\n" << a << "\n" << b;
}

TEST(RaceProcesses, TwoRunnersLeftStandingAtTheSameObstacleBothGetAResult) {
    ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
    // Nobody steers: both runs (one seed, one track, started together) stumble into the same slow-down
    // obstacle on the same frame and stand there. The chaser catches each, both runs end together, and
    // each side sees a result: never both a win.
    Racer first("still-first", Server().Port(), "");
    Racer second("still-second", Server().Port(), "");
    ASSERT_TRUE(first.process->WaitForExit(300s)) << first.process->Output();
    ASSERT_TRUE(second.process->WaitForExit(120s)) << second.process->Output();
    const nlohmann::json a = first.Report()["race"], b = second.Report()["race"];
    ASSERT_TRUE(a.is_object()) << first.process->Output();
    ASSERT_TRUE(b.is_object()) << second.process->Output();
    for (const nlohmann::json* race : {&a, &b}) {
        EXPECT_EQ((*race)["started"], 1);
        EXPECT_EQ((*race)["wins"].get<int>() + (*race)["losses"].get<int>(), 1) << *race;
    }
    EXPECT_LE(a["wins"].get<int>() + b["wins"].get<int>(), 1) << a << "\n" << b;
}

TEST(RaceProcesses, ARivalKilledMidRaceMakesTheOtherWin) {
    ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
    Racer killed("killed", Server().Port(), "-1");
    Racer survivor("survivor", Server().Port(), "-1");
    ASSERT_TRUE(killed.process->WaitForLine("race: start", 300s)) << killed.process->Output();
    ASSERT_TRUE(survivor.process->WaitForLine("race: start", 120s)) << survivor.process->Output();
    killed.process->Kill();
    ASSERT_TRUE(survivor.process->WaitForExit(300s)) << survivor.process->Output();
    const nlohmann::json race = survivor.Report()["race"];
    ASSERT_TRUE(race.is_object()) << survivor.process->Output();
    EXPECT_EQ(race["wins"], 1);
    EXPECT_EQ(race["losses"], 0);
}

}  // namespace
