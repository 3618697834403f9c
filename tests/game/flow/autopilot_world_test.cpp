// The autopilot on the whole game: it plays through the touch input, revives while it has keys, refuses
// when it has none, and goes on to the next run; and the program's autopilot run with its report.
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "game/autopilot/autopilot.h"
#include "platform/physics/physics.h"
#include "tests/game/flow/flow_world.h"

namespace flow_test {
namespace {

TEST_F(FlowWorld, TheAutopilotPlaysRevivesWhileItHasKeysAndStartsTheNextRun) {
    Modules::gameGuide = "NO";
    Modules::totalKey = 3;
    Modules::SaveKey();
    GameObject* player = world->CreateObject("Autopilot");
    auto* autopilot = player->AddComponent<Autopilot>();
    int lowestKeys = Modules::totalKey;
    // The autopilot rarely crashes by itself in a minute and a half, so the character meets a barrier
    // head-on after every 4 s of play; the autopilot answers the revive offer and starts the next run.
    int playFrames = 0;
    for (int i = 0; i < 90 * 60; ++i) {
        Step();
        lowestKeys = std::min(lowestKeys, Modules::totalKey);
        playFrames = Modules::statusGame == StatusGame::play ? playFrames + 1 : 0;
        if (playFrames == 4 * 60 && Hero()) Hero()->ColliderWithBarrier(TypeFalling::front);
    }
    const RunStats& stats = RunStats::Get();
    EXPECT_GE(stats.runs, 2) << "it starts run after run";
    EXPECT_GT(autopilot->swipes, 0);
    EXPECT_GT(autopilot->taps, stats.runs) << "play, and the results page's play button";
    // 3 keys pay the first two revives (1 + 2); after that it refuses.
    EXPECT_EQ(stats.revives, 2);
    EXPECT_EQ(stats.keysSpent, 3);
    EXPECT_EQ(lowestKeys, 0);
    EXPECT_EQ(Modules::bonusFirst, 1) << "the first-time bonus dialog was closed on the way";
}

TEST_F(FlowWorld, TheShoppingAutopilotBuysTheCheapestBoardItCanPayThroughTheCharacterPage) {
    Modules::gameGuide = "NO";
    // Nothing to buy in the shop (every upgrade at the top, boards in stock): the coins go to a board.
    for (int* level :
         {&Modules::levelUpgradeRocket, &Modules::levelUpgradePower, &Modules::levelUpgradeMagnet,
          &Modules::levelUpgradeXPoint, &Modules::levelUpgradeCable, &Modules::levelUpgradeSkis})
        *level = Modules::maxLevelItem;
    Modules::totalSkis = 5;
    Modules::totalCoin = 3500;  // the cheapest board other than the first costs 3000, the next 5000
    GameObject* player = world->CreateObject("Autopilot");
    auto* autopilot = player->AddComponent<Autopilot>();
    autopilot->settings.shop = true;
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 60 * 60), 60 * 60)
        << "the run starts after the visit";
    EXPECT_EQ(autopilot->purchases, std::vector<std::string>{"board 002"});
    EXPECT_EQ(Modules::totalCoin, 500);
    EXPECT_EQ(Modules::codeSkisUse, "002") << "a board bought is the one in use";
    EXPECT_NE(std::find(Modules::listSkisUnlock.begin(), Modules::listSkisUnlock.end(), "002"),
              Modules::listSkisUnlock.end());
}

TEST_F(FlowWorld, AJumpRisesToItsTopThoughAContactOnTheWayBeginsAndEnds) {
    // A contact during the rise sets doneJumpHero again; its end used to count as walking off an edge and
    // push the character down each time, so that the jump bounced on the road for ever and never reached its
    // top.
    ASSERT_NO_FATAL_FAILURE(Play());
    HeroController* hero = Hero();
    ASSERT_NE(hero, nullptr);
    ASSERT_LE(StepUntil([&] { return hero->doneMoveLeftRight && hero->doneJumpHero && !hero->checkFalling; }),
              1200);
    const float ground = Modules::mainCharacter->transform().Position().y;
    hero->MoveUp(false);
    ASSERT_TRUE(hero->mesStartJump);
    Step(2);
    engine::Collision touch;
    touch.otherInstanceId = hero->checkEnterExitCol;
    float top = ground;
    for (int i = 0; i < 60 && hero->mesStartJump; ++i) {
        hero->OnCollisionEnter(touch);
        hero->OnCollisionExit(touch);
        Step();
        top = std::max(top, Modules::mainCharacter->transform().Position().y);
    }
    EXPECT_GT(top, ground + hero->jumpNormalHeight * 0.9f) << "the jump reached its top";
}

/// Runs the program; returns its exit status and reads its report.
int RunProgram(const std::string& args, const std::string& reportFile, nlohmann::json& report) {
    std::string cmd = std::string(std::getenv("QUINDLE_BINARY_DIR")) + "/quindle " + args + " --report '" +
                      reportFile + "' >/dev/null 2>&1";
    int status = std::system(cmd.c_str());
    std::ifstream in(reportFile);
    report = nlohmann::json::parse(in, nullptr, false);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AutopilotProgram, FiveMinutesWithTheSameSeedGiveTheSameReportTwice) {
    quindle_test::TempDir dir;
    nlohmann::json first, second;
    const std::string args = "--headless --autopilot --seconds 300 --seed 7";
    ASSERT_EQ(RunProgram(args, dir.File("a.json"), first), 0);
    ASSERT_EQ(RunProgram(args, dir.File("b.json"), second), 0);
    ASSERT_TRUE(first.is_object() && second.is_object());
    // More than one run: a run ended and the next one was started from the results page.
    EXPECT_GE(first["runs"].get<int>(), 2);
    EXPECT_EQ(first["frames"], 18000);
    EXPECT_EQ(first["seed"], 7);
    for (const char* key : {"runs", "score", "coins", "best_score", "distance", "stumbles", "crashes",
                            "revives", "keys_spent", "frames", "sim_seconds"})
        EXPECT_TRUE(first.contains(key)) << key;
    first.erase("wall_seconds");
    second.erase("wall_seconds");
    EXPECT_EQ(first, second);
    int crashes = 0;
    for (auto& [kind, count] : first["crashes"].items()) crashes += count.get<int>();
    // Every run but the last (which the time limit may cut short) ended in a crash, and every revive followed
    // one: a run that lives through a crash with keys has more crashes than one.
    EXPECT_GE(crashes, first["runs"].get<int>() - 1 + first["revives"].get<int>())
        << "every run it played ended in a crash, and every revive followed one";
}

TEST(AutopilotProgram, NoSeedStallsTheGameAndMostReachTheTopSpeed) {
    // Stalls seen before: a jump bouncing on the road for ever, and a stumble that halts the track with the
    // character left on top of a low obstacle while the autopilot waited for something to come. A stall shows
    // as a short distance: the track runs 30 to 60 units a second whenever the game is played.
    quindle_test::TempDir dir;
    int atTopSpeed = 0;
    for (int seed = 1; seed <= 5; ++seed) {
        nlohmann::json report;
        ASSERT_EQ(RunProgram("--headless --autopilot --seconds 300 --seed " + std::to_string(seed),
                             dir.File("r.json"), report),
                  0);
        ASSERT_TRUE(report.is_object());
        EXPECT_GE(report["distance"].get<double>(), 7000) << "seed " << seed;
        if (report["runs_at_speed_cap"].get<int>() >= 1) ++atTopSpeed;
    }
    // It plays well enough to reach the top speed (after about 110 s of play, the tutorial run first) within
    // five minutes in most seeds.
    EXPECT_GE(atTopSpeed, 4);
}

}  // namespace
}  // namespace flow_test
