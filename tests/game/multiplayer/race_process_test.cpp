// Two real game processes (headless, pictures drawn offscreen) race each other through the real room service
// started by the test: both quick-match into one room (also when they ask at the same moment), both start on
// the frame of the start signal, each receives the other's pictures, the one whose run ends first loses, and
// a rival killed mid-race makes the other win. No timings are asserted; the time-outs are only limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/platform/net/room_fixture.h"

namespace {

using roomtest::ChildProcess;
using roomtest::RoomServer;
using namespace std::chrono_literals;

struct Racer {
    std::filesystem::path dir;
    std::optional<ChildProcess> process;

    /// Starts a racing autopilot; `hold` is how long it keeps dodging at the top speed (-1: for ever).
    Racer(const std::string& name, int port, const std::string& hold) {
        dir = std::filesystem::temp_directory_path() /
              ("quindle-race-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        process.emplace(
            std::vector<std::string>{QUINDLE_TEST_GAME, "--headless", "--autopilot", "--race",
                                     "--autopilot-hold", hold, "--seconds", "400", "--data-dir",
                                     (dir / "data").string(), "--report", (dir / "report.json").string()},
            std::map<std::string, std::string>{
                {"QUINDLE_ROOMS_URL", "http://127.0.0.1:" + std::to_string(port)}},
            true);
    }
    ~Racer() {
        process.reset();
        std::filesystem::remove_all(dir);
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

void ExpectPicturesArrived(const nlohmann::json& race) {
    const auto& pictures = race["pictures"];
    EXPECT_GT(pictures["received"].get<int>(), 0);
    EXPECT_GT(pictures["distinct"].get<int>(), 1);  // the rival's view changes
    EXPECT_EQ(pictures["width"].get<int>(), 60);
    EXPECT_EQ(pictures["height"].get<int>(), 80);
}

TEST(RaceProcesses, TheFirstToLeaveLosesAndBothSawTheOthersPictures) {
    ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
    // Started together, their random joins usually fail together: they must still meet in one room.
    Racer loser("loser", Server().Port(), "0");
    Racer winner("winner", Server().Port(), "-1");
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
