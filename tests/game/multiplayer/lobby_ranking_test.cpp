// The lobby's multiplayer ranking on the whole game against the real score server: opening it posts the
// player's race counters first, then shows the multiplayer list with the player in it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/multiplayer/message_network.h"
#include "game/multiplayer/race_scene.h"
#include "platform/http/http.h"
#include "tests/game/flow/flow_world.h"
#include "tests/server/score/support/server_process.h"

namespace {

using engine::GameObject;

class LobbyRanking : public flow_test::FlowWorld {
protected:
    std::unique_ptr<score_test::ServerProcess> server;
    std::unique_ptr<engine::HttpClient> client;

    void SetUp() override {
        server = std::make_unique<score_test::ServerProcess>();
        std::string error;
        ASSERT_TRUE(server->Start({"--bind", "127.0.0.1", "--db", "sqlite:" + dir.Path() + "/scores.db"},
                                  dir.Path() + "/server.log", error))
            << error;
        client = engine::MakeHttpClient();
        http = client.get();
        serverBase = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        Start(7);
    }

    template <class F>
    bool StepRealTime(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST_F(LobbyRanking, OpeningTheRankingPostsTheRaceCountersAndShowsTheMultiplayerList) {
    // The start's own exchanges (its post under no name among them) are answered first: the server keeps
    // the name of the post it stores last.
    ASSERT_TRUE(StepRealTime([&] { return client->Pending() == 0; }));
    Modules::fbName = "Ann";
    Modules::winNow = 3;
    races::OpenLobby();
    Step();
    auto* lobby = page->networkBox->GetComponent<MessageNetwork>();
    Tap(Child(page->networkBox, "ButtonRanking"));
    EXPECT_TRUE(lobby->panelRanking->activeSelf());
    EXPECT_TRUE(lobby->loadingTextB->activeSelf());
    EXPECT_FALSE(lobby->contentFullB->activeSelf());

    ASSERT_TRUE(StepRealTime([&] { return lobby->contentFullB->activeSelf(); })) << "no ranking shown";
    EXPECT_FALSE(lobby->loadingTextB->activeSelf());
    EXPECT_EQ(Modules::winNow, 0) << "the post was acknowledged";
    GameObject* list = lobby->panelTopMultiPlayer.get();
    ASSERT_NE(list, nullptr);
    engine::Transform* row = list->transform().FindDeep("Row");
    ASSERT_NE(row, nullptr);
    auto text = [&](const char* child) {
        engine::Transform* t = row->Find(child);
        auto* label = t ? t->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
        return label ? label->text() : std::string();
    };
    EXPECT_EQ(text("Index"), "1");
    EXPECT_EQ(text("Name"), "Ann");
    EXPECT_FALSE(text("Score").empty());
}

}  // namespace
