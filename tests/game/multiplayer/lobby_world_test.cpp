// The race lobby and the room dialog on the whole game, against the real room service: the game's lobby
// on one side, a plain room client ("Bob") on the other. The service here passes every call but
// "SendJoinRoom" from anyone, so that the game's own refusal of the room master's calls is what is tested.
#include <chrono>
#include <thread>

#include "game/multiplayer/message_network.h"
#include "game/multiplayer/network_magnager.h"
#include "game/multiplayer/race_scene.h"
#include "game/multiplayer/race_services.h"
#include "platform/picture/picture.h"
#include "platform/render/render.h"
#include "tests/game/flow/flow_world.h"
#include "tests/platform/net/room_fixture.h"

namespace {

using engine::GameObject;
using roomtest::Player;
using roomtest::RoomServer;

RoomServer& Server() {
    static RoomServer server(RoomServer::Env{{"QUINDLE_ROOMS_MATCHMAKE_BURST", "1000"},
                                             {"QUINDLE_ROOMS_MATCHMAKE_PER_MINUTE", "6000"},
                                             {"QUINDLE_ROOMS_MASTER_CALLS", "SendJoinRoom"}});
    return server;
}

class LobbyWorld : public flow_test::FlowWorld {
protected:
    std::unique_ptr<Player> bob;

    void WorldMade() override {
        ASSERT_TRUE(Server().Ready()) << Server().Process().Output();
        engine::RoomSettings settings;
        settings.port = static_cast<std::uint16_t>(Server().Port());
        races::UseRoomService(engine::MakeRoomClient(settings));
    }
    void SetUp() override {
        FlowWorld::SetUp();
        bob = std::make_unique<Player>(Server().Port());
        ASSERT_TRUE((*bob)->Connect(races::kGameVersion));
        ASSERT_TRUE(Pump([&] { return (*bob)->IsInLobby(); }));
    }
    void TearDown() override {
        bob.reset();
        FlowWorld::TearDown();
        races::UseRoomService(nullptr);
    }

    /// Steps the game and polls Bob, in real time, until `done` holds (at most 10 s).
    template <class F>
    bool Pump(F done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if (world) Step();
            if (bob) bob->service->Poll();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    /// Steps for a while, to see that something does not happen.
    void PumpFor(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        Pump([&] { return std::chrono::steady_clock::now() >= end; });
    }

    MessageNetwork* Lobby() const { return page->networkBox->GetComponent<MessageNetwork>(); }
    MessageRoom* RoomDialog() const { return page->roomBox->GetComponent<MessageRoom>(); }
    static std::string TextOf(const engine::Ref<engine::ui::Text>& text) { return text ? text->text() : ""; }
    static bool Interactable(const engine::Ref<GameObject>& button) {
        auto* b = button ? button->GetComponent<engine::ui::Button>() : nullptr;
        return b && b->IsInteractable();
    }
    /// The row of the lobby's room list that shows `name`, or null.
    GameObject* RowOf(const std::string& name) const {
        GameObject* content = Lobby()->contentListRoom.get();
        if (!content) return nullptr;
        for (engine::Transform* row : content->transform().Children()) {
            auto* button = row->gameObject()->GetComponent<ButtonRoom>();
            if (row->gameObject()->activeSelf() && button && button->nameRoom == name)
                return row->gameObject();
        }
        return nullptr;
    }
    static std::string RowText(GameObject* row, const char* child) {
        engine::Transform* t = row ? row->transform().Find(child) : nullptr;
        auto* text = t ? t->gameObject()->GetComponent<engine::ui::Text>() : nullptr;
        return text ? text->text() : "";
    }
    /// Opens the lobby with the player's name typed as given.
    void OpenLobby(const std::string& typedName) {
        races::OpenLobby();
        Step();
        Lobby()->inputNamePlay->SetText(typedName);
    }
    /// Bob, as a room's master, answers the game's request to join with the name list.
    void BobAnswersJoin() {
        ASSERT_TRUE(Pump([&] { return bob->events.Saw("call AskJoinRoom"); }));
        const std::string guest = roomtest::Text(bob->events.calls.back().args.at(0));
        (*bob)->RemoteCall(NetworkMagnager::kViewId, "SendJoinRoom", engine::RoomTarget::Others,
                           {std::string("Bob;") + guest});
    }
};

TEST_F(LobbyWorld, ANamedRoomIsListedAndJoinedByNameAndTheJoinerCannotKickOrStart) {
    ASSERT_TRUE((*bob)->CreateRoom("Bob's room", 2));
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("joined"); }));

    OpenLobby("  Ann  ");
    ASSERT_TRUE(Pump([&] { return RowOf("Bob's room") != nullptr; }));
    EXPECT_TRUE(Lobby()->contentFullA->activeSelf());
    EXPECT_FALSE(Lobby()->loadingTextA->activeSelf());
    GameObject* row = RowOf("Bob's room");
    EXPECT_EQ(RowText(row, "Name"), "Bob's room");
    EXPECT_EQ(RowText(row, "Member"), "1/2");

    Tap(row);
    BobAnswersJoin();
    EXPECT_EQ(Modules::namePlayOnline, "Ann");  // stored without the spaces around it
    EXPECT_EQ(roomtest::Text(bob->events.calls.back().args.at(0)), "Ann");
    ASSERT_TRUE(Pump([&] { return Modules::listNamePlayer.size() == 2; }));
    ASSERT_TRUE(page->roomBox->activeSelf());
    EXPECT_EQ(TextOf(RoomDialog()->textTitleMessage), "Bob's room (2/2)");
    EXPECT_EQ(TextOf(RoomDialog()->nameCompetitor), "Bob");  // the creator
    EXPECT_FALSE(Interactable(RoomDialog()->butKick));
    EXPECT_FALSE(Interactable(RoomDialog()->butStart));

    // Pressed anyway (by a call by name), neither does anything on the joining device.
    RoomDialog()->ButtonKick();
    RoomDialog()->ButtonStart();
    PumpFor(std::chrono::milliseconds(400));
    EXPECT_FALSE(bob->events.Saw("call SendKickPlayer"));
    EXPECT_FALSE(bob->events.Saw("call SendSyncServer"));
    EXPECT_TRUE((*bob)->IsInRoom());
}

TEST_F(LobbyWorld, TheCreatorKicksOrStartsAndIgnoresTheMastersCallsFromTheOtherPlayer) {
    OpenLobby("Ann");
    Lobby()->inputNameRoom->SetText("Ann's room");
    ASSERT_TRUE(Pump([&] { return races::Service().IsInLobby(); }));
    Tap(Child(page->networkBox, "ButtonCreateRoom"));
    ASSERT_TRUE(Pump([&] { return page->roomBox->activeSelf(); }));
    EXPECT_EQ(TextOf(RoomDialog()->textTitleMessage), "Ann's room (1/2)");
    EXPECT_FALSE(Interactable(RoomDialog()->butStart));

    // Bob finds the room in his list and joins it by name.
    ASSERT_TRUE(Pump([&] {
        for (const engine::RoomInfo& room : (*bob)->GetRoomList())
            if (room.name == "Ann's room") return true;
        return false;
    }));
    ASSERT_TRUE((*bob)->JoinRoom("Ann's room"));
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("joined"); }));
    (*bob)->RemoteCall(NetworkMagnager::kViewId, "AskJoinRoom", engine::RoomTarget::MasterClient,
                       {std::string("Bob")});
    ASSERT_TRUE(Pump([&] { return Interactable(RoomDialog()->butKick); }));
    EXPECT_EQ(TextOf(RoomDialog()->textTitleMessage), "Ann's room (2/2)");
    EXPECT_EQ(TextOf(RoomDialog()->nameCompetitor), "Bob");
    EXPECT_TRUE(Interactable(RoomDialog()->butStart));

    // The master's calls from Bob, who is not the room's master, are ignored.
    (*bob)->RemoteCall(NetworkMagnager::kViewId, "SendKickPlayer", engine::RoomTarget::Others,
                       {std::string("Ann")});
    (*bob)->RemoteCall(NetworkMagnager::kViewId, "SendStartGame", engine::RoomTarget::All);
    PumpFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(races::Service().IsInRoom());
    EXPECT_FALSE(Modules::startViewOnline);

    // Start: the race's start chain begins on Bob's side.
    Tap(RoomDialog()->butStart.get());
    EXPECT_TRUE(Pump([&] { return bob->events.Saw("call SendSyncServer"); }));
    EXPECT_TRUE(bob->events.Saw("object PreSyncServer(Clone)"));

    // Kick: Bob is told to leave; then the room ends and the dialog closes.
    Tap(RoomDialog()->butKick.get());
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("call SendKickPlayer"); }));
    EXPECT_EQ(roomtest::Text(bob->events.calls.back().args.at(0)), "Bob");
    (*bob)->LeaveRoom();
    EXPECT_TRUE(Pump([&] { return !races::Service().IsInRoom() && !page->roomBox->activeSelf(); }));
}

TEST_F(LobbyWorld, TheQuickMatchSendsTheOwnAvatarAndShowsTheRivalsOnceItArrives) {
    // The player's own avatar: a red picture under its sprite name, as the sign-in leaves it.
    engine::UiPainter::SetNamedSprite(
        "fbMyAvatar", engine::Texture::FromImage(engine::Image(128, 128, {220, 30, 30, 255})));
    Modules::fbMyAvatar = "fbMyAvatar";
    ASSERT_TRUE((*bob)->CreateRoom("", 2));
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("joined"); }));

    races::OpenQuickMatch();
    auto* box = page->findOpponentsBox->GetComponent<MessageFindOpponent>();
    ASSERT_TRUE(box && box->myAvatar && box->enemyAvatar);
    EXPECT_EQ(box->myAvatar->sprite.name, "fbMyAvatar");
    EXPECT_EQ(box->enemyAvatar->sprite.name, Modules::iconAvatarNull) << "the default until one arrives";
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("call SendSyncAvatar"); }));
    const auto& args = bob->events.calls.back().args;
    ASSERT_FALSE(args.empty());
    const auto* jpeg = std::get_if<std::vector<std::uint8_t>>(&args[0]);
    ASSERT_NE(jpeg, nullptr);
    auto mine = engine::DecodePicture(*jpeg);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->width, 128);
    EXPECT_GT(mine->rgba[0], 180) << "the red avatar went";

    // Bob's avatar, a green picture, becomes the rival's named sprite on the dialog.
    engine::Picture green{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 0)};
    for (size_t i = 0; i < green.rgba.size(); i += 4) green.rgba[i + 1] = green.rgba[i + 3] = 255;
    (*bob)->RemoteCall(NetworkMagnager::kViewId, "SendSyncAvatar", engine::RoomTarget::Others,
                       {*engine::EncodeJpeg(green)});
    ASSERT_TRUE(Pump([&] { return Modules::fbEnemyAvatar == races::kEnemyAvatarSprite; }));
    EXPECT_EQ(box->enemyAvatar->sprite.name, races::kEnemyAvatarSprite);
    engine::TexturePtr rival = engine::UiPainter::NamedSprite(races::kEnemyAvatarSprite);
    ASSERT_NE(rival, nullptr);
    EXPECT_EQ(rival->width(), 64);
    EXPECT_GT(rival->image().At(32, 32).g, 200);
    races::Service().LeaveRoom();
}

TEST_F(LobbyWorld, RefusedNamesAndRequestsShowTheLobbysShortMessages) {
    ASSERT_TRUE((*bob)->CreateRoom("Taken", 2));
    ASSERT_TRUE(Pump([&] { return bob->events.Saw("joined"); }));
    OpenLobby("   ");
    ASSERT_TRUE(Pump([&] { return races::Service().IsInLobby(); }));
    auto* quick = Lobby()->quickMessageBox.get();

    // A name of spaces only is refused: the placeholder flashes red and nothing is asked.
    Tap(Child(page->networkBox, "ButtonJoinRandom"));
    EXPECT_EQ(Lobby()->inputNamePlay->placeholder->color, (engine::Color{1, 0, 0, 1}));
    EXPECT_FALSE(quick->activeSelf());
    Step(70);
    EXPECT_EQ(Lobby()->inputNamePlay->placeholder->color, Lobby()->originColorPlay);

    Lobby()->inputNamePlay->SetText("Ann");
    Lobby()->inputNameRoom->SetText("Taken");
    Tap(Child(page->networkBox, "ButtonCreateRoom"));
    ASSERT_TRUE(Pump([&] { return quick->activeSelf(); }));
    EXPECT_EQ(TextOf(Lobby()->textContentMessage), "Room name already exists, please enter another name!");
    EXPECT_FALSE(races::Service().IsInRoom());
    Step(70);
    EXPECT_FALSE(quick->activeSelf());

    // Bob's room is full once Bob's friend is in it, so a random join finds nothing open.
    Player friendOfBob(Server().Port());
    ASSERT_TRUE(friendOfBob->Connect(races::kGameVersion));
    ASSERT_TRUE(Pump([&] {
        friendOfBob.service->Poll();
        return friendOfBob->IsInLobby();
    }));
    ASSERT_TRUE(friendOfBob->JoinRoom("Taken"));
    ASSERT_TRUE(Pump([&] {
        friendOfBob.service->Poll();
        return friendOfBob.events.Saw("joined");
    }));
    Tap(Child(page->networkBox, "ButtonJoinRandom"));
    ASSERT_TRUE(Pump([&] {
        friendOfBob.service->Poll();
        return quick->activeSelf();
    }));
    EXPECT_EQ(TextOf(Lobby()->textContentMessage),
              "No room is found at this time, please create a new room!");
    EXPECT_FALSE(races::Service().IsInRoom());
}

}  // namespace
