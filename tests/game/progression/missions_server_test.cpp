// Missions and challenges as a player meets them: the whole game on a data folder of its own, asking the
// real score server (started here on 127.0.0.1 with a schedule of the test's own) through the real HTTP
// client.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "game/autopilot/autopilot.h"
#include "game/progression/challenge_dialog.h"
#include "game/progression/missions_dialog.h"
#include "game/runner/hero_powerups.h"
#include "platform/http/http.h"
#include "platform/log/log.h"
#include "tests/game/flow/flow_world.h"
#include "tests/server/score/support/server_process.h"

namespace {

using engine::GameObject;

// The device's clock says 2026-03-05 (flow_world.h); the server's day is pinned to the same date.
constexpr char kMission[] = "M1;Test;2;3;0;250";
constexpr char kChallenge[] = "C1;Test;RUN;1;2,2";

class MissionsServer : public flow_test::FlowWorld {
protected:
    std::unique_ptr<score_test::ServerProcess> server;
    std::unique_ptr<engine::HttpClient> client;

    void SetUp() override {}  // each test starts the server with its schedule, then the game

    void StartAll(const std::string& mission, const std::string& challenge, int missionKinds = 6) {
        const std::string schedule = dir.Path() + "/schedule.txt";
        std::ofstream(schedule) << "start 2026-03-01\nmission-kinds " << missionKinds
                                << "\non 2026-03-05 mission " << mission << "\non 2026-03-05 challenge "
                                << challenge
                                << "\nmission M0;Filler;0;1;0;100\nchallenge C0;Filler;ABC;0;1,2\n";
        server = std::make_unique<score_test::ServerProcess>();
        std::string error;
        ASSERT_TRUE(server->Start({"--bind", "127.0.0.1", "--db", "sqlite:" + dir.Path() + "/scores.db",
                                   "--schedule", schedule, "--schedule-date", "2026-03-05"},
                                  dir.Path() + "/server.log", error))
            << error;
        client = engine::MakeHttpClient();
        http = client.get();
        serverBase = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        StartGame();
    }

    void StartGame() {
        Start(7);
        WaitForDownloads();
    }

    template <class D>
    D* Dialog(const Ref<GameObject>& box) const {
        return box ? box->GetComponent<D>() : nullptr;
    }

    /// Steps the game (and lets real time pass) until both dialogs have their answer.
    void WaitForDownloads() {
        auto* m = Dialog<missions::MissionsController>(page->missionsBox);
        auto* c = Dialog<missions::ChallengeController>(page->challengeBox);
        ASSERT_TRUE(m && c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((m->downloading() || c->downloading()) && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(m->downloading() || c->downloading()) << "no answer from the score server";
        Step();
    }

    std::string Saved(const char* key) const { return store->GetString(key); }
    std::string PanelText() const {
        return Text(
            Child(Modules::panelMissions, "TextMissions")->transform().Find("TextMissions")->gameObject());
    }
    void TakeMissionItem() {
        Modules::mainCharacter->GetComponent<HeroPowerUps>()->RunFunctionItem(TypeItems::missions, 0, false);
    }
};

TEST_F(MissionsServer, TodaysMissionIsTakenCountedOnTheHudAndPaidOnce) {
    StartAll(kMission, kChallenge);
    // The first offer of a start is taken at once; the dialog shows it and offers to cancel it.
    EXPECT_EQ(Modules::dataMissionsUse, kMission);
    EXPECT_EQ(Saved("SaveDataMissions"), kMission);
    EXPECT_EQ(Modules::dataChallengeUse, kChallenge);
    EXPECT_TRUE(Child(page->missionsBox, "ParentContent")->activeSelf());
    EXPECT_FALSE(Child(page->missionsBox, "TextNoContent")->activeSelf());
    EXPECT_EQ(Text(Child(page->missionsBox, "NumRequire")), "x3");
    EXPECT_EQ(Text(Child(page->missionsBox, "NumResult")), "x250");
    EXPECT_EQ(Text(Child(page->challengeBox, "TextValueText")), "RUN");

    Play();
    ASSERT_TRUE(Shown(Modules::panelMissions));
    EXPECT_EQ(PanelText(), "0/3");
    // The challenge's panel shows one text per letter and hides after 2 s.
    EXPECT_TRUE(Shown(Modules::panelChallenge));
    EXPECT_EQ(Child(Modules::panelChallenge, "Content")->transform().ChildCount(), 3);
    Step(130);
    EXPECT_FALSE(Shown(Modules::panelChallenge));

    const int coins = Modules::totalCoin;
    TakeMissionItem();
    TakeMissionItem();
    EXPECT_EQ(PanelText(), "2/3");
    TakeMissionItem();
    EXPECT_FALSE(Shown(Modules::panelMissions));
    EXPECT_EQ(Modules::totalCoin, coins + 200) << "250 coins round to 200";
    EXPECT_EQ(Saved("SaveDataMissions"), "");
    EXPECT_EQ(Saved("SaveDataMissionsOld"), kMission);
    TakeMissionItem();  // an item still on the track after the end pays nothing
    EXPECT_EQ(Modules::totalCoin, coins + 200);

    // The same day the finished mission is not offered again, also after a restart.
    StartGame();
    EXPECT_FALSE(Modules::newMissions);
    EXPECT_EQ(Modules::dataMissionsUse, "");
    EXPECT_EQ(Modules::dataMissionsNew, "");
    EXPECT_TRUE(Child(page->missionsBox, "TextNoContent")->activeSelf());
    EXPECT_FALSE(Child(page->missionsBox, "ParentContent")->activeSelf());
    EXPECT_EQ(Modules::dataChallengeUse, kChallenge) << "the unfinished challenge still runs";

    // On a later day it may come again.
    clock = "2026-03-06T09:00:00";
    StartGame();
    EXPECT_TRUE(Modules::newMissions);
    EXPECT_EQ(Modules::dataMissionsUse, kMission);
}

TEST_F(MissionsServer, CancellingDropsTheMissionWithoutRewardAndOffersItAgain) {
    StartAll(kMission, kChallenge);
    ASSERT_EQ(Modules::dataMissionsUse, kMission);
    auto* dialog = Dialog<missions::MissionsController>(page->missionsBox);
    dialog->ButtonApplyCancelClick();
    EXPECT_EQ(Saved("SaveDataMissions"), "");
    WaitForDownloads();
    // Offered again, no longer taken by itself.
    EXPECT_EQ(Modules::dataMissionsUse, "");
    EXPECT_EQ(Modules::dataMissionsNew, kMission);
    EXPECT_TRUE(Child(page->missionsBox, "ParentContent")->activeSelf());
    dialog->ButtonApplyCancelClick();
    EXPECT_EQ(Saved("SaveDataMissions"), kMission);
}

TEST_F(MissionsServer, TheShoppingAutopilotTakesAnOfferedMissionAndChallengeThroughTheDialogs) {
    StartAll(kMission, kChallenge);
    // Both dropped: offered again, no longer taken by themselves.
    Dialog<missions::MissionsController>(page->missionsBox)->ButtonApplyCancelClick();
    Dialog<missions::ChallengeController>(page->challengeBox)->ButtonApplyCancelClick();
    WaitForDownloads();
    ASSERT_EQ(Modules::dataMissionsUse, "");
    ASSERT_EQ(Modules::dataChallengeUse, "");
    Modules::gameGuide = "NO";
    auto* autopilot = world->CreateObject("Autopilot")->AddComponent<Autopilot>();
    autopilot->settings.shop = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Modules::statusGame != StatusGame::play && std::chrono::steady_clock::now() < deadline) {
        Step();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(Modules::statusGame, StatusGame::play) << "the run starts after the visits";
    EXPECT_EQ(autopilot->missionsAccepted, 1);
    EXPECT_EQ(autopilot->challengesAccepted, 1);
    EXPECT_EQ(Saved("SaveDataMissions"), kMission);
    EXPECT_EQ(Saved("SaveDataChallenge"), kChallenge);
    EXPECT_FALSE(Shown(page->missionsBox));
    EXPECT_FALSE(Shown(page->challengeBox));

    // Done in the run: its report counts them.
    for (int i = 0; i < 3; ++i) TakeMissionItem();
    auto* powerUps = Modules::mainCharacter->GetComponent<HeroPowerUps>();
    for (int i = 0; i < 3; ++i) {
        powerUps->valueChallenge = std::string(1, "RUN"[i]);
        powerUps->indexChallenge = i;
        powerUps->RunFunctionItem(TypeItems::challenge, 0, false);
    }
    Step(2);
    EXPECT_EQ(Saved("SaveDataMissionsOld"), kMission);
    EXPECT_EQ(Saved("SaveDataChallengeOld"), kChallenge);
    EXPECT_EQ(autopilot->missionsDone, 1);
    EXPECT_EQ(autopilot->challengesDone, 1);
}

TEST_F(MissionsServer, RecordsTheGameCannotUseAreRefusedAndNothingIsOffered) {
    struct Case {
        const char* mission;
        const char* challenge;
        int missionKinds;
    };
    // The server's own checks pass these; the game's do not.
    const Case cases[] = {
        {"M9;Kind six;6;3;0;250", "C9;Huge;RUN;0;1,5000000", 7},
        {"M9;Huge;1;3;0;999999999", "C9;Huge;RUN;0;999999999,999999999", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mission);
        engine::LogCapture log;
        StartAll(c.mission, c.challenge, c.missionKinds);
        EXPECT_EQ(Modules::dataMissionsUse, "");
        EXPECT_EQ(Modules::dataMissionsNew, "");
        EXPECT_EQ(Modules::dataChallengeUse, "");
        for (const Ref<GameObject>& box : {page->missionsBox, page->challengeBox}) {
            EXPECT_TRUE(Child(box, "TextNoContent")->activeSelf());
            EXPECT_FALSE(Child(box, "ParentContent")->activeSelf());
        }
        EXPECT_EQ(log.Count("refused"), 2) << log.Text();
        Play();
        EXPECT_FALSE(Shown(Modules::panelMissions));
        Stop();
        client.reset();
        server.reset();
        std::filesystem::remove(dir.Path() + "/prefs.db");
    }
}

}  // namespace
