// The leaderboards page as a player meets it: the whole game on a data folder of its own against the real
// score server (started here on 127.0.0.1) and a small picture server, through the real HTTP client. Other
// players' posts fill the country and world lists; their pictures come, or the placeholder stays.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/online/online_services.h"
#include "game/online/page_achievement.h"
#include "game/online/score_protocol.h"
#include "platform/http/http.h"
#include "platform/picture/picture.h"
#include "tests/game/flow/flow_world.h"
#include "tests/game/online/fake_server.h"
#include "tests/server/score/support/http_client.h"
#include "tests/server/score/support/server_process.h"

namespace {

using engine::GameObject;

/// A 96 x 96 JPEG of one colour.
std::string Jpeg96() {
    engine::Picture picture;
    picture.width = picture.height = 96;
    picture.rgba.assign(96 * 96 * 4, 200);
    auto bytes = engine::EncodeJpeg(picture);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

class LeaderboardsServer : public flow_test::FlowWorld {
protected:
    score_test::ServerProcess server;
    std::unique_ptr<engine::HttpClient> client;
    std::unique_ptr<online_test::FakeServer> pictures;

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(
            {"--bind", "127.0.0.1", "--db", "sqlite:" + dir.Path() + "/scores.db", "--client-rate", "0"},
            dir.Path() + "/server.log", error))
            << error;
        pictures = std::make_unique<online_test::FakeServer>(
            std::map<std::string, std::string>{{"/ana.jpg", Jpeg96()}, {"/cid.jpg", "not a picture"}});
        client = engine::MakeHttpClient();
        http = client.get();
        serverBase = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        Start(7);
        // Picture addresses on loopback are refused unless the host is one of the game's servers: the picture
        // server here stands in for a public host.
        online::Services::SetHttp(client.get(), {serverBase, pictures->Url()});
    }

    /// Another player's best score, posted as their game posts it.
    void PostPlayer(const std::string& id, const std::string& name, const std::string& avatar, int score,
                    const std::string& country) {
        score_protocol::PostValues v{.idUser = id,
                                     .name = name,
                                     .avatar = avatar,
                                     .totalScore = static_cast<float>(score),
                                     .country = country};
        ASSERT_EQ(score_test::Post(server.port(), "/PostScoreQuindle.php",
                                   engine::wire::EncodeForm(score_protocol::PostFields(v)))
                      .body,
                  "Done");
    }

    /// Steps the game, letting real time pass, until `done` or 20 s.
    template <class F>
    bool StepRealUntil(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    PageAchievement* Page() const {
        GameObject* camera = Child(Modules::containAchievement, "MainCamera");
        return camera ? camera->GetComponent<PageAchievement>() : nullptr;
    }
};

TEST_F(LeaderboardsServer, TheListsShowEveryPlayersRowPictureOrPlaceholderAndThePlayersOwnRow) {
    const std::string country = SaveLoadData::LoadData("CodeCountry", true);
    const std::string pics = pictures->Url();
    PostPlayer("ana-device", "Ana", pics + "ana.jpg", 500, country);
    PostPlayer("bob-device", "Bob", "Null", 200, country);
    PostPlayer("cid-device", "Cid", pics + "cid.jpg", 100, country);
    PostPlayer("eve-device", "Eve", "Null", 900, country == "FR" ? "DE" : "FR");  // another country
    Modules::fbName = "Zoe";
    Modules::totalScore = 300;

    Tap(Child(page->containUIMenu, "ButtonTopRun"));
    PageAchievement* board = Page();
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(Shown(Modules::containAchievement));
    EXPECT_TRUE(board->tabs[PageAchievement::kCountry].panelLoading->activeSelf())
        << "loading until a list comes";

    auto rowsOf = [&](PageAchievement::Tab tab) -> std::vector<GameObject*> {
        std::vector<GameObject*> rows;
        if (GameObject* panel = board->tabs[tab].panelTop.get())
            if (engine::Transform* content = panel->transform().Find("Content"))
                for (engine::Transform* row : content->Children()) rows.push_back(row->gameObject());
        return rows;
    };
    auto picturesDone = [&] {
        const auto& avatars = board->tabs[PageAchievement::kCountry].listAvatar;
        return !avatars.empty() && avatars[0] != nullptr;
    };
    ASSERT_TRUE(StepRealUntil([&] { return rowsOf(PageAchievement::kWorld).size() == 5 && picturesDone(); }))
        << "country rows " << rowsOf(PageAchievement::kCountry).size() << ", world rows "
        << rowsOf(PageAchievement::kWorld).size();
    Step(30);  // the failing picture has had its turn too

    // The country list: this player's post is in it between the others, numbered and shaded by line.
    const std::vector<GameObject*> rows = rowsOf(PageAchievement::kCountry);
    ASSERT_EQ(rows.size(), 4u);
    struct Expect {
        const char* name;
        const char* score;
        bool picture;
    };
    const Expect expect[] = {
        {"Ana", "500", true}, {"Zoe", "300", false}, {"Bob", "200", false}, {"Cid", "100", false}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(Text(Child(rows[i], "Name")), expect[i].name);
        EXPECT_EQ(Text(Child(rows[i], "Score")), expect[i].score);
        EXPECT_EQ(Text(Child(rows[i], "Index")), std::to_string(i + 1));
        const auto& sprite = Child(rows[i], "Avatar")->GetComponent<engine::ui::Image>()->sprite;
        if (expect[i].picture) {
            EXPECT_NE(sprite.texture, 0u) << "the downloaded picture";
            EXPECT_EQ(sprite.rect.width, 96);
            EXPECT_EQ(sprite.rect.height, 96);
        } else {
            EXPECT_EQ(sprite.name, Modules::iconAvatarNull) << "no picture, a broken one or \"Null\"";
        }
        EXPECT_EQ(board->tabs[PageAchievement::kCountry].listAvatar[i] != nullptr, expect[i].picture);
    }
    const engine::Color own = rows[1]->GetComponent<engine::ui::Image>()->color;
    EXPECT_NE(own, rows[0]->GetComponent<engine::ui::Image>()->color) << "the player's own row is marked";
    EXPECT_EQ(rows[3]->GetComponent<engine::ui::Image>()->color, Modules::colorListLine)
        << "odd lines shaded";
    EXPECT_NE(rows[2]->GetComponent<engine::ui::Image>()->color, Modules::colorListLine);
    EXPECT_FALSE(board->tabs[PageAchievement::kCountry].panelLoading->activeSelf());
    EXPECT_EQ(Text(Child(rowsOf(PageAchievement::kWorld)[0], "Name")), "Eve")
        << "the world list has every country";

    // An empty line is counted but shows no row: the next row is numbered 3 and, on an even line, unshaded. A
    // body with no list keeps the rows on show.
    board->BuildList(PageAchievement::kMultiplayer, "a;Null;300\n\nc;Null;100");
    board->BuildList(PageAchievement::kMultiplayer, "null");
    const std::vector<GameObject*> gap = rowsOf(PageAchievement::kMultiplayer);
    ASSERT_EQ(gap.size(), 2u);
    EXPECT_EQ(Text(Child(gap[1], "Name")), "c");
    EXPECT_EQ(Text(Child(gap[1], "Index")), "3");
    EXPECT_NE(gap[1]->GetComponent<engine::ui::Image>()->color, Modules::colorListLine);
    EXPECT_LT(gap[1]->GetComponent<engine::ui::RectTransform>()->anchoredPosition().y,
              gap[0]->GetComponent<engine::ui::RectTransform>()->anchoredPosition().y);

    // The friends tab's header is the player's own row.
    EXPECT_EQ(Text(Child(board->fbHeader.get(), "Name")), "Zoe");
    EXPECT_EQ(Text(Child(board->fbHeader.get(), "Score")), "300");

    // Reopened from the menu: the lists built before show at once; the counters are the totals.
    Tap(Child(Modules::containAchievement, "ButtonHome"));
    GameObject* built = board->tabs[PageAchievement::kCountry].panelTop.get();
    Tap(Child(page->containUIMenu, "ButtonTopRun"));
    EXPECT_EQ(board->tabs[PageAchievement::kCountry].panelTop.get(), built);
    EXPECT_FALSE(board->tabs[PageAchievement::kCountry].panelLoading->activeSelf());
    EXPECT_FALSE(
        Child(Modules::containAchievement, "DoubleCoin")->GetComponent<engine::ui::Button>()->interactable())
        << "no doubling outside the first opening after a run";
}

}  // namespace
