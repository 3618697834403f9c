// The social network as a player meets it: the whole game on a data folder of its own, signing in to the
// real local social service (started here on 127.0.0.1, SQLite) through the real HTTP client, with a
// friend who has a score; and the graph client's device sign-in when the code is never confirmed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/social/facebook_controller.h"
#include "platform/data/data.h"
#include "platform/http/http.h"
#include "platform/render/render.h"
#include "tests/game/core/game_fixture.h"
#include "tests/game/flow/flow_world.h"
#include "tests/server/score/support/http_client.h"
#include "tests/server/score/support/server_process.h"

namespace {

using engine::GameObject;

std::string TextOf(engine::Transform* root, const char* path) {
    engine::Transform* t = root ? root->Find(path) : nullptr;
    auto* text = t ? t->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->text() : std::string();
}

std::string JsonField(const std::string& body, const char* key) {
    engine::data::Document d = engine::data::Document::Parse(body, "answer");
    return d.root().Get<std::string>(key, "");
}

class SocialServer : public flow_test::FlowWorld {
protected:
    std::unique_ptr<score_test::ServerProcess> server;
    std::unique_ptr<engine::HttpClient> client;
    int port = 0;

    void SetUp() override {}

    void StartServer(std::vector<std::string> arguments = {}) {
        server = std::make_unique<score_test::ServerProcess>();
        arguments.insert(arguments.end(), {"--db", dir.Path() + "/social.db"});
        std::string error;
        ASSERT_TRUE(server->Start(arguments, dir.Path() + "/social.log", error)) << error;
        port = server->port();
    }
    void TearDown() override { social::SetKit(nullptr); }

    /// Confirms a device code in the service's page as the given account.
    int Confirm(const std::string& userCode, const std::string& name) {
        return score_test::Post(port, "/device",
                                "user_code=" + userCode + "&name=" + engine::wire::FormEncodeComponent(name) +
                                    "&password=secret-" + engine::wire::FormEncodeComponent(name))
            .status;
    }
    /// Signs an account in from the test itself (made at its first sign-in); its token.
    std::string SignIn(const std::string& name) {
        const std::string login = score_test::Post(port, "/device/login", "access_token=quindle").body;
        EXPECT_EQ(Confirm(JsonField(login, "user_code"), name), 200);
        return JsonField(score_test::Post(port, "/device/login_status",
                                          "access_token=quindle&code=" + JsonField(login, "code"))
                             .body,
                         "access_token");
    }
    std::string As(const std::string& token, const std::string& path, const std::string& fields = "") {
        return score_test::Post(port, path, fields + "&access_token=" + token).body;
    }

    void StartGame() {
        client = engine::MakeHttpClient();
        http = client.get();
        socialServer = "http://127.0.0.1:" + std::to_string(port);
        Start(3);
    }
    FacebookController* Controller() const {
        GameObject* o = Modules::facebookController.get();
        return o ? o->GetComponent<FacebookController>() : nullptr;
    }
    template <class F>
    bool WaitFor(F done, int seconds = 15) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    /// The game's sign-in, confirmed in the page as `name`.
    void GameSignIn(const std::string& name) {
        engine::SendMessage(Modules::facebookController.get(), "FBlogin");
        ASSERT_TRUE(WaitFor([] { return !social::Kit().PendingLogin().userCode.empty(); }));
        ASSERT_EQ(Confirm(social::Kit().PendingLogin().userCode, name), 200);
        ASSERT_TRUE(WaitFor([&] { return social::Kit().IsLoggedIn() && Modules::fbName == name; }));
    }
};

TEST_F(SocialServer, SignInPaysOnceTheNameAndFriendsReachTheGameAndTheScoreIsNeverLowered) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string bob = SignIn("Bob Van Dam");
    ASSERT_FALSE(bob.empty());
    EXPECT_EQ(As(bob, "/me/scores", "score=5000"), "{\"success\":true}");
    const std::string ann = SignIn("Ann");
    EXPECT_EQ(As(ann, "/me/friends", "name=Bob+Van+Dam"), "{\"success\":true}");
    EXPECT_EQ(As(ann, "/me/scores", "score=900"), "{\"success\":true}");

    ASSERT_NO_FATAL_FAILURE(StartGame());
    const int coins = Modules::totalCoin;
    ASSERT_NO_FATAL_FAILURE(GameSignIn("Ann"));
    EXPECT_EQ(Modules::totalCoin, coins + 10000);
    EXPECT_EQ(store->GetString("SaveBonusFacebook"), "Yes");
    EXPECT_TRUE(WaitFor([] { return Modules::fbLinkAvatar != "Null"; }));
    EXPECT_EQ(Modules::fbLinkAvatar, socialServer + "/" + Modules::fbID + "/picture?g&width=128&height=128");
    // The picture is the avatar's named sprite, which the best-score panel and the friends row show.
    ASSERT_TRUE(WaitFor([] { return !Modules::fbMyAvatar.empty(); }));
    engine::TexturePtr mine = engine::UiPainter::NamedSprite(Modules::fbMyAvatar);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->width(), 128);
    EXPECT_EQ(mine->height(), 128);

    // A second sign-in pays nothing.
    engine::SendMessage(Modules::facebookController.get(), "FBlogin");
    Step(3);
    EXPECT_EQ(Modules::totalCoin, coins + 10000);

    // The score post keeps the network's higher score, then friends mode takes the friends as rivals.
    Modules::countryEnemy = 0;
    Modules::totalScore = 700;
    FacebookController* fb = Controller();
    ASSERT_NE(fb, nullptr);
    fb->getEnemy = true;
    engine::SendMessage(fb->gameObject(), "PostScore", true);
    ASSERT_TRUE(WaitFor([&] { return fb->isPostDone; }));
    EXPECT_EQ(fb->oldScore, 900);
    EXPECT_NE(score_test::Get(port, "/app/scores?access_token=" + ann).body.find("{\"score\":900,"),
              std::string::npos);
    engine::SendMessage(fb->gameObject(), "GetScores");
    ASSERT_TRUE(WaitFor([&] { return fb->isGetDone; }));
    ASSERT_EQ(fb->scoresList.size(), 2u);
    EXPECT_EQ(Modules::fbNameEnemy, (std::vector<std::string>{"Bob", "Ann"}));  // first names, best first
    EXPECT_EQ(Modules::fbHighScore, (std::vector<float>{5000, 900}));
    EXPECT_EQ(Modules::fbAvatarEnemy.at(0),
              socialServer + "/" + fb->scoresList[0].userId + "/picture?g&width=128&height=128");
    EXPECT_FALSE(fb->getEnemy);

    // A higher best score is posted as it is.
    Modules::totalScore = 1200;
    fb->isPostDone = false;
    engine::SendMessage(fb->gameObject(), "PostScore", true);
    ASSERT_TRUE(WaitFor([&] { return fb->isPostDone; }));
    EXPECT_NE(score_test::Get(port, "/app/scores?access_token=" + ann).body.find("{\"score\":1200,"),
              std::string::npos);

    // The next start reads the name again at sign-in and pays nothing more.
    ASSERT_NO_FATAL_FAILURE(StartGame());
    EXPECT_EQ(Modules::bonusFacebook, "Yes");
    const int later = Modules::totalCoin;
    ASSERT_NO_FATAL_FAILURE(GameSignIn("Ann"));
    EXPECT_EQ(Modules::totalCoin, later);
}

TEST_F(SocialServer, TheFriendsTabSignsInFromItsPromptThenListsTheFriendsWithTheirPictures) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const std::string bob = SignIn("Bob Van Dam");
    EXPECT_EQ(As(bob, "/me/scores", "score=5000"), "{\"success\":true}");
    const std::string ann = SignIn("Ann");
    EXPECT_EQ(As(ann, "/me/friends", "name=Bob+Van+Dam"), "{\"success\":true}");
    ASSERT_NO_FATAL_FAILURE(StartGame());
    Modules::totalScore = 300;
    const int coins = Modules::totalCoin;

    // Signed out: the tab shows its sign-in prompt, and its button signs in.
    Tap(Child(page->containUIMenu, "ButtonTopRun"));
    ASSERT_TRUE(Shown(Modules::containAchievement));
    GameObject* tab = Child(Modules::containAchievement, "ParentListFriend");
    GameObject* prompt = Child(Modules::containAchievement, "PanelFBLogin");
    ASSERT_TRUE(tab && prompt);
    Tap(Child(Modules::containAchievement, "ButtonTopFriend"));
    Step(2);
    EXPECT_TRUE(prompt->activeInHierarchy());
    Tap(Child(Modules::containAchievement, "ButtonLogin"));
    ASSERT_TRUE(WaitFor([] { return !social::Kit().PendingLogin().userCode.empty(); }));
    Step();
    const engine::social::DeviceLogin login = social::Kit().PendingLogin();
    EXPECT_EQ(TextOf(&prompt->transform(), "TextNoteBonus"), login.verificationUri + "\n" + login.userCode)
        << "the prompt shows where to confirm the code";
    ASSERT_EQ(Confirm(login.userCode, "Ann"), 200);

    // Signed in: the gift, then the friends' list in the tab, below the player's own row.
    FacebookController* fb = Controller();
    ASSERT_NE(fb, nullptr);
    ASSERT_TRUE(WaitFor([&] {
        GameObject* panel = fb->panelGetInfo.get();
        return panel && panel->transform().Parent() == &tab->transform() && !fb->isGetDone;
    }));
    EXPECT_EQ(Modules::totalCoin, coins + 10000);
    EXPECT_FALSE(prompt->activeInHierarchy());
    EXPECT_EQ(TextOf(&prompt->transform(), "TextNoteBonus").find(login.userCode), std::string::npos);
    GameObject* content = Child(fb->panelGetInfo, "Content");
    ASSERT_NE(content, nullptr);
    std::vector<std::string> names, scores;
    std::vector<float> heights;
    for (engine::Transform* row : content->transform().Children()) {
        names.push_back(TextOf(row, "Name"));
        scores.push_back(TextOf(row, "Score"));
        heights.push_back(row->gameObject()->GetComponent<engine::ui::RectTransform>()->anchoredPosition().y);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Bob", "Ann"}));
    EXPECT_EQ(scores, (std::vector<std::string>{"5000", "300"}));
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_LT(heights[1], heights[0]) << "rows one under the other";
    EXPECT_EQ(TextOf(&Child(Modules::containAchievement, "FbHeader")->transform(), "Name"), "Ann");
    // Each friend's picture from the service reaches the row; the own row shows the own avatar.
    ASSERT_TRUE(WaitFor([&] {
        for (engine::Transform* row : content->transform().Children()) {
            engine::Transform* avatar = row->Find("Avatar");
            if (!avatar || !avatar->gameObject()->GetComponent<engine::ui::Image>()->sprite.texture)
                return false;
        }
        return true;
    }));
    EXPECT_TRUE(WaitFor([] { return !Modules::fbMyAvatar.empty(); }));
}

TEST_F(SocialServer, ShareUnlocksItsCharacterOnceAndInvitationsPayPerNewFriend) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    for (const char* name : {"Bo", "Cy", "Di", "Ed"}) ASSERT_FALSE(SignIn(name).empty());
    const std::string ann = SignIn("Ann");
    for (const char* name : {"Bo", "Cy", "Di", "Ed"})
        EXPECT_EQ(As(ann, "/me/friends", std::string("name=") + name), "{\"success\":true}");
    ASSERT_NO_FATAL_FAILURE(StartGame());

    // Signed out, the share dialog's button signs in first: its note shows the code and where to confirm it.
    ASSERT_FALSE(Modules::CheckReceivedFB());
    GameObject* share = page->shareFBBox.get();
    ASSERT_NE(share, nullptr);
    share->SetActive(true);
    share->SendMessage("StartShowMessage");
    Step();
    EXPECT_TRUE(share->activeSelf());
    share->SendMessage("ButtonShareClick");
    auto* dialog = share->GetComponent<MessageShareFB>();
    ASSERT_TRUE(dialog && dialog->textNote);
    ASSERT_TRUE(WaitFor([&] { return !social::Kit().PendingLogin().userCode.empty(); }));
    Step();
    const engine::social::DeviceLogin login = social::Kit().PendingLogin();
    EXPECT_EQ(dialog->textNote->text(), login.verificationUri + "\n" + login.userCode);
    EXPECT_EQ(login.verificationUri, socialServer + "/device");
    ASSERT_EQ(Confirm(login.userCode, "Ann"), 200);
    ASSERT_TRUE(WaitFor([&] { return !dialog->waitingSignIn && Modules::fbName == "Ann"; }));
    EXPECT_FALSE(Modules::CheckReceivedFB()) << "signing in shares nothing";
    EXPECT_NE(dialog->textNote->text().find("Doduz"), std::string::npos) << dialog->textNote->text();

    // Share: the dialog's button posts the link and unlocks the character; from then on no dialog.
    share->SendMessage("ButtonShareClick");
    ASSERT_TRUE(WaitFor([] { return Modules::CheckReceivedFB(); }));
    EXPECT_NE(store->GetString("SaveHeroUnlock").find("002"), std::string::npos);
    const std::size_t unlocked = Modules::listHeroUnlock.size();
    Step(60);  // the dialog closes
    share->SetActive(true);
    share->SendMessage("StartShowMessage");
    EXPECT_FALSE(share->activeSelf()) << "with the character had, sharing opens no dialog";
    Step(10);
    EXPECT_EQ(Modules::listHeroUnlock.size(), unlocked);

    // Invite: four friends pay 4 x 300 coins; a second invitation finds nobody new and pays nothing.
    GameObject* invite = page->inviteFBBox.get();
    ASSERT_NE(invite, nullptr);
    const int coins = Modules::totalCoin;
    invite->SetActive(true);
    invite->SendMessage("StartShowMessage");
    invite->SendMessage("ButtonInviteClick");
    ASSERT_TRUE(WaitFor([&] { return Modules::totalCoin != coins; }));
    EXPECT_EQ(Modules::totalCoin, coins + 1200);
    EXPECT_EQ(Modules::coinMaxInvite, 3800);
    EXPECT_EQ(store->GetString("SaveCheckInviteFB"), "3800");
    Step(60);
    invite->SetActive(true);
    invite->SendMessage("StartShowMessage");
    invite->SendMessage("ButtonInviteClick");
    Step(30);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Step(30);
    EXPECT_EQ(Modules::totalCoin, coins + 1200);
}

class SocialRules : public GameStateTest {};

TEST_F(SocialRules, InvitationsPayPerFriendWithinTheDaysBudget) {
    struct Case {
        const char* result;
        int budget, coins, left;
    } cases[] = {
        {R"({"request":"1","to":"1,2,3,4"})", 5000, 1200, 3800},
        {R"({"to":"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"})", 3800, 3800, 0},
        {R"({"to":""})", 5000, 0, 5000},
        {R"({"request":"1"})", 5000, 0, 5000},
        {"not json", 5000, 0, 5000},
        {R"({"to":"7"})", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        Modules::totalCoin = 0;
        Modules::coinMaxInvite = c.budget;
        FacebookController::RewardInviteFB(c.result);
        EXPECT_EQ(Modules::totalCoin, c.coins);
        EXPECT_EQ(Modules::coinMaxInvite, c.left);
        if (c.coins) {
            EXPECT_EQ(store->GetString("SaveCheckInviteFB"), std::to_string(c.left));
        }
    }
}

TEST_F(SocialRules, AnswersWithoutAListGiveNoEntriesAndPictureAddressesTakeTheirOptions) {
    EXPECT_TRUE(FacebookController::DeserializeScores("[1,2]").empty());
    EXPECT_TRUE(FacebookController::DeserializeScores(R"({"data":7})").empty());
    const auto entries = FacebookController::DeserializeScores(
        R"({"data":[{"score":900,"user":{"id":"5","name":"Ann Lee"}},{"score":"x"},{"user":{}}]})");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].score, "900");
    EXPECT_EQ(entries[0].userName, "Ann Lee");
    EXPECT_EQ(FacebookController::GetPictureURL("5"), "/5/picture");
    EXPECT_EQ(FacebookController::GetPictureURL("5", 128, 128), "/5/picture?g&width=128&height=128");
    EXPECT_EQ(FacebookController::GetPictureURL("5", {}, 64, "square"), "/5/picture?g&height=64&type=square");
}

TEST_F(SocialServer, ADeviceSignInNeverConfirmedExpiresWithItsError) {
    ASSERT_NO_FATAL_FAILURE(StartServer({"--login-seconds", "1"}));
    auto http = engine::MakeHttpClient();
    auto kit =
        engine::social::MakeGraphKit(*http, {"http://127.0.0.1:" + std::to_string(port), "quindle", 0.2f});
    std::optional<std::string> result;
    kit->LogInWithReadPermissions({"public_profile"}, [&](const std::string& error) { result = error; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool sawPending = false;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        kit->Poll();
        sawPending = sawPending || !kit->PendingLogin().userCode.empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(sawPending) << "the code to confirm is shown while the sign-in waits";
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "the sign-in code expired");
    EXPECT_FALSE(kit->IsLoggedIn());
    EXPECT_TRUE(kit->PendingLogin().userCode.empty());

    // A wrong application identity is refused at once.
    auto other = engine::social::MakeGraphKit(*http, {"http://127.0.0.1:" + std::to_string(port), "other"});
    result.reset();
    other->LogInWithReadPermissions({}, [&](const std::string& error) { result = error; });
    for (int i = 0; i < 2000 && !result; ++i) {
        other->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(result.value_or("none"), "unknown application");
}

}  // namespace
