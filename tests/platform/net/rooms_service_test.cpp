// The room client kit against the real room service, started by the test on 127.0.0.1, with two (or
// three) clients in this process. Each test uses its own game version, so tests never meet each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <sstream>

#include "frame_fixtures.h"
#include "room_fixture.h"
#include "room_http.h"

namespace {

using namespace roomtest;
using engine::RoomArg;
using engine::RoomTarget;
using std::chrono::milliseconds;
using std::chrono::seconds;

RoomServer& Server() {
    // Every test's players come from this one address: its matchmaking budget is raised to fit them all.
    static RoomServer server(RoomServer::Env{{"QUINDLE_ROOMS_MATCHMAKE_BURST", "1000"}});
    return server;
}

class RoomService : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs against a service that
    // is not there.
    void SetUp() override {
        if (!Server().Ready())
            GTEST_FAIL() << "the room service did not start:\n" << Server().Process().Output();
    }

    // Returns a player that is in the lobby and has its first room list. The checks are EXPECT
    // because ASSERT cannot be used in a function that returns a value: after a failure the player
    // is still returned and the test goes on.
    std::unique_ptr<Player> Connected(const std::string& version, engine::RoomSettings settings = {}) {
        auto player = std::make_unique<Player>(Server().Port(), std::move(settings));
        EXPECT_TRUE(player->service->Connect(version));
        EXPECT_TRUE(PumpUntil({player.get()}, [&] { return player->service->IsInLobby(); }))
            << "not in the lobby";
        // The lobby's first room list follows the join.
        EXPECT_TRUE(PumpUntil({player.get()}, [&] { return player->events.Saw("list"); }));
        return player;
    }

    /// `host` creates a room named `name`, `guest` joins it by name.
    void Pair(Player& host, Player& guest, const std::string& name) {
        // ASSERT works here because Pair returns nothing. The host is in its room before the guest
        // looks for it, so the host is the first actor and the master.
        ASSERT_TRUE(host->CreateRoom(name));
        ASSERT_TRUE(PumpUntil({&host}, [&] { return host->IsInRoom(); }));
        // JoinRoom is tried only after the name has reached the guest's own list, which lags
        // behind the host's creation.
        ASSERT_TRUE(PumpUntil({&guest}, [&] {
            const auto& list = guest->GetRoomList();
            return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.name == name; });
        }));
        // From here both are polled: the guest to finish its join, the host to learn that its room
        // now has two players.
        ASSERT_TRUE(guest->JoinRoom(name));
        ASSERT_TRUE(
            PumpUntil({&host, &guest}, [&] { return guest->IsInRoom() && host->PlayerCount() == 2; }));
    }

    static std::string Version() {
        // Versions are at most 32 bytes.
        return "t-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).substr(0, 28);
    }
};

int PostStatus(int port, const std::string& path, const std::string& body) {
    return Post(port, path, body).status;
}

TEST_F(RoomService, TwoQuickMatchesPairUp) {
    auto a = Connected(Version());
    auto b = Connected(Version());
    // The quick match: a random join, and a room without a name when it fails.
    for (Player* p : {a.get(), b.get()}) {
        // Captures the pointer by value: `p` belongs to the loop and is gone when the callback
        // runs.
        p->events.onRandomJoinFailed = [p] { EXPECT_TRUE(p->service->CreateRoom("")); };
    }
    ASSERT_TRUE(a->service->JoinRandomRoom());
    EXPECT_FALSE(a->service->JoinRandomRoom()) << "a second request while one is pending";
    ASSERT_TRUE(PumpUntil({a.get()}, [&] { return a->service->IsInRoom(); }));
    const auto& log = a->events.log;
    const auto failed = std::find(log.begin(), log.end(), "random failed");
    const auto created = std::find(log.begin(), log.end(), "created");
    const auto joined = std::find(log.begin(), log.end(), "joined");
    // find() gives end() for a missing line. The strict order together with `joined` not being
    // end() therefore proves that all three lines are there, in this sequence.
    EXPECT_TRUE(failed < created && created < joined && joined != log.end());
    EXPECT_TRUE(a->service->IsMasterClient());
    EXPECT_FALSE(a->service->RoomName().empty()) << "the service names a room created without a name";

    // `b` asks only after `a` sits in its room, so there is a room with a free place to find. The
    // checks below show that `b` joined it and did not fall back to making its own.
    ASSERT_TRUE(b->service->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({a.get(), b.get()},
                          [&] { return b->service->IsInRoom() && a->service->PlayerCount() == 2; }));
    EXPECT_FALSE(b->events.Saw("random failed"));
    EXPECT_FALSE(b->events.Saw("created"));
    EXPECT_FALSE(b->service->IsMasterClient());
    EXPECT_EQ(b->service->RoomName(), a->service->RoomName());
    EXPECT_EQ(b->service->PlayerCount(), 2);
    EXPECT_EQ(b->service->MaxPlayers(), 2);
    // The number the first player is told is the same one the newcomer has for itself.
    EXPECT_TRUE(a->events.Saw("entered " + std::to_string(b->service->LocalActor())));

    // Ping is measured on the room's socket once in a room.
    ASSERT_TRUE(PumpUntil(
        {a.get(), b.get()}, [&] { return b->service->GetPing() >= 0; }, seconds(5)));
}

TEST_F(RoomService, NamesAreExchangedAndCallsArriveInOrder) {
    auto ann = Connected(Version());
    auto bob = Connected(Version());
    std::vector<std::string> annNames, bobNames;
    // The room manager's exchange: the joiner asks the master, the master sends the whole list.
    bob->events.onJoinedRoom = [&] {
        if (!bob->service->IsMasterClient()) {
            bob->service->RemoteCall(1, "AskJoinRoom", RoomTarget::MasterClient,
                                     {RoomArg{std::string("Bob")}});
        }
    };
    ann->events.onJoinedRoom = [&] { annNames = {"Ann"}; };
    ann->events.onCall = [&](const engine::RemoteCallInfo& call) {
        if (call.method != "AskJoinRoom") return;
        annNames.push_back(Text(call.args.at(0)));
        ann->service->RemoteCall(1, "SendJoinRoom", RoomTarget::Others,
                                 {RoomArg{annNames[0] + ";" + annNames[1]}});
    };
    bob->events.onCall = [&](const engine::RemoteCallInfo& call) {
        if (call.method != "SendJoinRoom") return;
        std::stringstream in(Text(call.args.at(0)));
        bobNames.clear();
        for (std::string name; std::getline(in, name, ';');) bobNames.push_back(name);
    };
    Pair(*ann, *bob, "Ann's room");
    ASSERT_TRUE(PumpUntil({ann.get(), bob.get()}, [&] { return bobNames.size() == 2; }));
    EXPECT_EQ(annNames, (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(bobNames, (std::vector<std::string>{"Ann", "Bob"}));
    const auto& ask = ann->events.calls.at(0);
    EXPECT_EQ(ask.senderActor, bob->service->LocalActor());
    EXPECT_FALSE(ask.senderIsMaster);
    EXPECT_TRUE(bob->events.calls.at(0).senderIsMaster);

    // Many calls to all, text and bytes mixed, reach both players in the order sent.
    ann->events.calls.clear();
    bob->events.calls.clear();
    const int n = 60;
    for (int i = 0; i < n; ++i) {
        std::vector<RoomArg> args{RoomArg{std::to_string(i)}};
        if (i % 3 == 0)
            args.push_back(RoomArg{std::vector<std::uint8_t>(static_cast<std::size_t>(i) * 10, 0xab)});
        ASSERT_TRUE(ann->service->RemoteCall(1, "SendImage", RoomTarget::All, args));
    }
    ASSERT_TRUE(PumpUntil({ann.get(), bob.get()},
                          [&] { return ann->events.calls.size() == n && bob->events.calls.size() == n; }));
    for (int i = 0; i < n; ++i) {
        for (Player* p : {ann.get(), bob.get()}) {
            const auto& call = p->events.calls[i];
            ASSERT_EQ(Text(call.args.at(0)), std::to_string(i));
            if (i % 3 == 0) {
                EXPECT_EQ(std::get<std::vector<std::uint8_t>>(call.args.at(1)),
                          std::vector<std::uint8_t>(static_cast<std::size_t>(i) * 10, 0xab));
            }
            EXPECT_EQ(call.senderIsLocal, p == ann.get());
        }
    }
    // A call larger than the service's message limit is refused at once.
    EXPECT_FALSE(ann->service->RemoteCall(1, "SendImage", RoomTarget::Others,
                                          {RoomArg{std::vector<std::uint8_t>(70 * 1024, 1)}}));
}

TEST_F(RoomService, NamedRoomIsListedAndJoinedByName) {
    auto a = Connected(Version());
    auto b = Connected(Version());
    auto c = Connected(Version());
    ASSERT_TRUE(a->service->CreateRoom("Listed room"));
    // The list may first show the room in the moment between its creation and its creator's join (no player
    // yet); it is sent again when the creator is in.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] {
        // Waiting for a player count above zero skips that early list; otherwise the check for one
        // player below could fail now and then.
        const auto& list = b->service->GetRoomList();
        return a->service->IsInRoom() && !list.empty() && list.at(0).playerCount > 0;
    }));
    const auto& entry = b->service->GetRoomList().at(0);
    EXPECT_EQ(entry.name, "Listed room");
    EXPECT_EQ(entry.playerCount, 1);
    EXPECT_EQ(entry.maxPlayers, 2);
    EXPECT_EQ(a->service->RoomName(), "Listed room");

    // A listed name is refused at once; the service refuses it too for whoever has not seen the list.
    EXPECT_FALSE(b->service->CreateRoom("Listed room"));
    // Goes straight to the service, since the client would stop the duplicate from its own list
    // before sending anything. The answer is 409, HTTP's conflict status.
    const std::string body = R"({"gameVersion":")" + Version() + R"(","roomName":"Listed room"})";
    EXPECT_EQ(PostStatus(Server().Port(), "/matchmake/create/race", body), 409);

    ASSERT_TRUE(b->service->JoinRoom("Listed room"));
    // `c` is polled along with the others so that its view of the lobby keeps up.
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return b->service->IsInRoom(); }));
    EXPECT_EQ(b->service->RoomName(), "Listed room");
    // Full now: no longer offered, and a join by name fails.
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return c->service->GetRoomList().empty(); }));
    // Unlike CreateRoom with a listed name, this is accepted at once although the client's list is
    // empty. The refusal comes later through the callback, with code 521.
    ASSERT_TRUE(c->service->JoinRoom("Listed room"));
    ASSERT_TRUE(PumpUntil({a.get(), b.get(), c.get()}, [&] { return c->events.Saw("join failed 521"); }));
    EXPECT_FALSE(c->service->IsInRoom());
    // A failed join leaves the player in the lobby, from where it can try again.
    EXPECT_TRUE(c->service->IsInLobby());
}

TEST_F(RoomService, ClosedRoomRefusesJoins) {
    auto a = Connected(Version());
    auto b = Connected(Version());
    ASSERT_TRUE(a->service->CreateRoom("Race started"));
    // `b` must have seen the room first. Otherwise the empty list after closing would prove
    // nothing, as it might never have held the room.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()},
                          [&] { return a->service->IsInRoom() && !b->service->GetRoomList().empty(); }));
    // Works for `a` as the master; the same request from another player is refused, as the next
    // test shows.
    ASSERT_TRUE(a->service->SetRoomClosed());
    ASSERT_TRUE(PumpUntil({a.get(), b.get()},
                          [&] { return a->service->IsRoomClosed() && b->service->GetRoomList().empty(); }));
    // The room still has a free place, so closing is what makes the join fail, with the same code
    // as a full room.
    ASSERT_TRUE(b->service->JoinRoom("Race started"));
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->events.Saw("join failed 521"); }));
    // No handler that would create a room: the failure should only be recorded.
    b->events.onRandomJoinFailed = nullptr;
    ASSERT_TRUE(b->service->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return b->events.Saw("random failed"); }));
    EXPECT_EQ(a->service->PlayerCount(), 1);
}

TEST_F(RoomService, MasterOnlyCallsFromTheOtherPlayerAreRefused) {
    auto ann = Connected(Version());
    auto bob = Connected(Version());
    Pair(*ann, *bob, "Kick test");
    const std::vector<std::string> masterOnly = {"SendKickPlayer", "SendStartGame", "SendSyncServer",
                                                 "SendJoinRoom"};
    // Names outside the game's call table, near misses of the master's calls among them, are refused
    // from anyone: the game dispatches by exact name.
    const std::vector<std::string> unknown = {"SendStartGame ", "sendstartgame",         " SendKickPlayer",
                                              "SENDJOINROOM",   "SendStartGame\xc2\xa0", "Echo"};
    for (const auto& method : masterOnly) {
        ASSERT_TRUE(bob->service->RemoteCall(1, method, RoomTarget::All, {RoomArg{std::string("Ann")}}));
    }
    for (const auto& method : unknown) {
        ASSERT_TRUE(bob->service->RemoteCall(1, method, RoomTarget::All, {RoomArg{std::string("Ann")}}));
        ASSERT_TRUE(ann->service->RemoteCall(1, method, RoomTarget::All, {RoomArg{std::string("Bob")}}));
    }
    ASSERT_TRUE(bob->service->SetRoomClosed());
    // A call anyone may send, behind them, shows that the refused ones are not merely late.
    ASSERT_TRUE(
        bob->service->RemoteCall(1, "AskJoinRoom", RoomTarget::MasterClient, {RoomArg{std::string("Bob")}}));
    ASSERT_TRUE(PumpUntil({ann.get(), bob.get()}, [&] { return ann->events.Saw("call AskJoinRoom"); }));
    const std::size_t refusals = masterOnly.size() + unknown.size() + 1;
    ASSERT_TRUE(PumpUntil({ann.get(), bob.get()}, [&] {
        return bob->events.refused.size() == refusals && ann->events.refused.size() == unknown.size();
    }));
    for (const auto& method : masterOnly) {
        EXPECT_TRUE(bob->events.Saw("refused " + method)) << method;
        EXPECT_FALSE(ann->events.Saw("call " + method)) << method;
        EXPECT_FALSE(bob->events.Saw("call " + method)) << method;
    }
    for (const auto& method : unknown) {
        EXPECT_TRUE(bob->events.Saw("refused " + method)) << method;
        EXPECT_TRUE(ann->events.Saw("refused " + method)) << method;
        EXPECT_FALSE(ann->events.Saw("call " + method)) << method;
        EXPECT_FALSE(bob->events.Saw("call " + method)) << method;
    }
    EXPECT_EQ(ann->events.refused.front().second, "unknown call");
    EXPECT_TRUE(bob->events.Saw("refused close"));
    EXPECT_FALSE(ann->service->IsRoomClosed());
    EXPECT_EQ(ann->events.calls.size(), 1u);

    // From the master the kick goes through; the kicked player leaves and the master sees it go.
    bob->events.onCall = [&](const engine::RemoteCallInfo& call) {
        if (call.method == "SendKickPlayer" && call.senderIsMaster && Text(call.args.at(0)) == "Bob") {
            bob->service->LeaveRoom();
        }
    };
    ASSERT_TRUE(
        ann->service->RemoteCall(1, "SendKickPlayer", RoomTarget::Others, {RoomArg{std::string("Bob")}}));
    ASSERT_TRUE(PumpUntil({ann.get(), bob.get()},
                          [&] { return bob->events.Saw("left") && ann->service->PlayerCount() == 1; }));
    EXPECT_TRUE(ann->events.Saw("other gone " + std::to_string(2)));
    EXPECT_TRUE(bob->service->IsInLobby());
    EXPECT_TRUE(ann->service->IsMasterClient());
}

TEST_F(RoomService, FiveKilobyteStreamArrivesIntactTenTimesASecond) {
    auto a = Connected(Version());
    auto b = Connected(Version());
    Pair(*a, *b, "Stream test");

    // A valid view id is greater than zero; 0 means that no object was made.
    const int viewA = a->service->CreateNetworkObject("PreSyncServer");
    ASSERT_GT(viewA, 0);
    EXPECT_EQ(a->service->GetNetworkObjects().at(0).name, "PreSyncServer(Clone)");
    // The copy on the other device appears through a callback, so `b` has to be polled before it
    // can be examined.
    ASSERT_TRUE(PumpUntil({a.get(), b.get()}, [&] { return !b->events.created.empty(); }));
    const auto& copy = b->events.created.at(0);
    EXPECT_EQ(copy.name, "PreSyncServer(Clone)");
    EXPECT_EQ(copy.viewId, viewA);
    EXPECT_EQ(copy.ownerActor, a->service->LocalActor());
    EXPECT_FALSE(copy.isMine);

    // Each value: 5 KB of a pattern seeded by its sequence number.
    auto value = [](std::uint8_t seq) {
        std::vector<std::uint8_t> v(5 * 1024);
        // The sum is cut to one byte: for seq 2 and i 40 it is 62 + 280 = 342, stored as 86.
        // Neighbouring bytes and neighbouring values differ, so a shifted, cut or mixed-up value
        // does not compare equal.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(seq * 31 + i * 7);
        // The first byte is the plain sequence number, which makes a failed comparison easy to
        // place.
        v[0] = seq;
        return v;
    };
    std::uint8_t next = 0;
    int writerCalls = 0;
    a->events.writer = [&](int viewId, std::vector<std::uint8_t>& out) {
        EXPECT_EQ(viewId, viewA);
        ++writerCalls;
        // Leaves `next` alone, so a skipped turn makes no gap: calls 1 to 3 send values 0 to 2,
        // call 4 sends nothing and call 5 sends value 3. That is why the receiver can expect value
        // i at index i.
        if (writerCalls % 4 == 0) return false;  // sometimes nothing new to send
        out = value(next++);
        return true;
    };
    const int wanted = 20;
    const auto start = std::chrono::steady_clock::now();
    // Twenty values take 26 writer calls, six of which send nothing. At ten a second that is about
    // 2.6 seconds, so the timeout leaves plenty of room.
    ASSERT_TRUE(PumpUntil(
        {a.get(), b.get()}, [&] { return b->events.states.size() >= static_cast<std::size_t>(wanted); },
        seconds(20)));
    // Measured rather than assumed, so a slow machine does not fail the rate check. With 2.65
    // seconds elapsed the limit is 26 + 3 = 29 calls, whereas a writer asked on every poll, about
    // every 2 ms, would be far above it.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < wanted; ++i) {
        EXPECT_EQ(b->events.states[i].first, viewA);
        EXPECT_EQ(b->events.states[i].second, value(static_cast<std::uint8_t>(i))) << "value " << i;
    }
    // The writer is asked at the update rate (10 a second by default), not once per poll.
    EXPECT_LE(writerCalls, static_cast<int>(elapsed * 10) + 3);
    EXPECT_TRUE(a->events.states.empty()) << "the owner does not get its own stream back";

    // When the owner leaves, its object goes on the other device.
    ASSERT_TRUE(a->service->LeaveRoom());
    // The object goes without a DestroyNetworkObject call: leaving the room is enough.
    ASSERT_TRUE(
        PumpUntil({a.get(), b.get()}, [&] { return b->events.Saw("object gone " + std::to_string(viewA)); }));
    EXPECT_TRUE(b->service->GetNetworkObjects().empty());
}

TEST_F(RoomService, KilledClientIsSeenAsDisconnected) {
    const std::string version = Version();
    ChildProcess peer({QUINDLE_TEST_PEER, std::to_string(Server().Port()), version, "Doomed room"});
    ASSERT_TRUE(peer.WaitForLine("in room", seconds(15))) << peer.Output();
    auto b = Connected(version);
    ASSERT_TRUE(PumpUntil({b.get()}, [&] { return !b->service->GetRoomList().empty(); }));
    ASSERT_TRUE(b->service->JoinRoom("Doomed room"));
    ASSERT_TRUE(PumpUntil({b.get()}, [&] { return b->service->IsInRoom(); }));
    EXPECT_FALSE(b->service->IsMasterClient());

    peer.Kill();
    // The service tells of the leave and of the new master in two messages, which may come in two polls.
    ASSERT_TRUE(PumpUntil(
        {b.get()}, [&] { return b->events.Saw("other gone 1") && b->events.Saw("master 2"); }, seconds(15)));
    EXPECT_TRUE(b->service->IsInRoom()) << "the one who stays is told, and decides what to do";
    EXPECT_TRUE(b->events.Saw("master 2"));
    EXPECT_TRUE(b->service->IsMasterClient());
    EXPECT_EQ(b->service->PlayerCount(), 1);
}

TEST_F(RoomService, VersionsNeverMeet) {
    // Fixed versions in place of Version(), because this test needs two of them. The other tests
    // in this file that connect with "v1.0" do not reach the shared service.
    auto old1 = Connected("v1.0");
    auto new1 = Connected("v2.0");
    ASSERT_TRUE(old1->service->CreateRoom("Versus"));
    ASSERT_TRUE(PumpUntil({old1.get()}, [&] { return old1->service->IsInRoom(); }));
    // Connects after the room was made, and so shows that a latecomer of the same version does see
    // it.
    auto old2 = Connected("v1.0");
    ASSERT_TRUE(PumpUntil({old2.get()}, [&] { return !old2->service->GetRoomList().empty(); }));
    // There is no event to wait for when nothing should come, so the list gets 300 ms in which a
    // wrong entry could arrive.
    PumpFor({new1.get()}, milliseconds(300));
    EXPECT_TRUE(new1->service->GetRoomList().empty()) << "a room of another version is never listed";

    ASSERT_TRUE(new1->service->JoinRoom("Versus"));
    // Knowing the name does not help: the join fails with the same code as for a full or closed
    // room.
    ASSERT_TRUE(PumpUntil({new1.get()}, [&] { return new1->events.Saw("join failed 521"); }));
    ASSERT_TRUE(new1->service->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({new1.get()}, [&] { return new1->events.Saw("random failed"); }));
    // The same name is free in the other version.
    ASSERT_TRUE(new1->service->CreateRoom("Versus"));
    ASSERT_TRUE(PumpUntil({new1.get()}, [&] { return new1->service->IsInRoom(); }));

    // Two open rooms named "Versus" now exist, one for each version. The player counts at the end,
    // 2 and 1, show which of them the random join picked.
    ASSERT_TRUE(old2->service->JoinRandomRoom());
    // The master hears of the new player a moment after the player is in: wait for both.
    ASSERT_TRUE(PumpUntil({old1.get(), old2.get(), new1.get()},
                          [&] { return old2->service->IsInRoom() && old1->service->PlayerCount() == 2; }));
    EXPECT_EQ(old1->service->PlayerCount(), 2);
    EXPECT_EQ(new1->service->PlayerCount(), 1);
}

TEST_F(RoomService, MalformedRequestsAreRefusedAtOnce) {
    auto a = Connected(Version());
    // These calls are checked without any polling in between: the answer is the return value
    // itself, not a later callback.
    EXPECT_FALSE(a->service->Connect(Version())) << "already connected";
    EXPECT_FALSE(a->service->CreateRoom(std::string(65, 'n')));
    // The hex escape ends before the "n", which is no hex digit, so the name holds a single
    // control character.
    EXPECT_FALSE(a->service->CreateRoom("bad\x01name"));
    // The second argument is the number of players, and three is more than the two that the rooms
    // in these tests hold.
    EXPECT_FALSE(a->service->CreateRoom("two", 3));
    EXPECT_FALSE(a->service->JoinRoom(""));
    EXPECT_FALSE(a->service->LeaveRoom()) << "not in a room";
    EXPECT_FALSE(a->service->RemoteCall(1, "X", RoomTarget::All)) << "not in a room";
    // The same 0 that callers must read as "no object".
    EXPECT_EQ(a->service->CreateNetworkObject("PreSyncServer"), 0);
    ASSERT_TRUE(a->service->CreateRoom("Mine"));
    ASSERT_TRUE(PumpUntil({a.get()}, [&] { return a->service->IsInRoom(); }));
    // Now that the player is in a room, the arguments alone can be the reason for a refusal: a
    // view id of 0, an empty method name, and an object that does not exist.
    EXPECT_FALSE(a->service->RemoteCall(0, "X", RoomTarget::All));
    EXPECT_FALSE(a->service->RemoteCall(1, "", RoomTarget::All));
    EXPECT_FALSE(a->service->DestroyNetworkObject(12345));
    // The service checks what it is sent, whatever the client.
    EXPECT_NE(PostStatus(Server().Port(), "/matchmake/create/race", R"({"roomName":"no version"})"), 200);
    // The version is present this time, which leaves the number of players as the thing to refuse.
    EXPECT_NE(PostStatus(Server().Port(), "/matchmake/create/race", R"({"gameVersion":"v","maxPlayers":5})"),
              200);
    EXPECT_NE(PostStatus(Server().Port(), "/matchmake/create/race", "not json"), 200);
}

TEST_F(RoomService, DeadOrMissingServerEndsInDisconnected) {
    // Nothing listens on this port.
    Player nobody(FreePort());
    // True means only that the attempt has begun. That nobody answers is learned later, through
    // OnDisconnected.
    ASSERT_TRUE(nobody->Connect("v1.0"));
    ASSERT_TRUE(PumpUntil({&nobody}, [&] { return nobody.events.Saw("disconnected"); }));
    EXPECT_FALSE(nobody->IsConnected());
    EXPECT_TRUE(nobody->Connect("v1.0")) << "a later attempt is allowed";
    // Needs the count: Saw() would be satisfied at once by the line from the first attempt.
    ASSERT_TRUE(PumpUntil({&nobody}, [&] { return nobody.events.Count("disconnected") == 2; }));

    // A server that dies under a player in a room.
    RoomServer own;
    // A server of its own, because the one behind Server() must survive for the other tests.
    ASSERT_TRUE(own.Ready());
    Player a(own.Port());
    ASSERT_TRUE(a->Connect("v1.0"));
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a->IsInLobby(); }));
    ASSERT_TRUE(a->CreateRoom(""));
    ASSERT_TRUE(PumpUntil({&a}, [&] { return a->IsInRoom(); }));
    // Kill() takes the server away without a shutdown, so the client has to find out from its
    // broken connection.
    own.Process().Kill();
    ASSERT_TRUE(PumpUntil(
        {&a}, [&] { return a.events.Saw("disconnected"); }, seconds(15)));
    EXPECT_FALSE(a->IsInRoom());
    EXPECT_FALSE(a->IsConnected());

    // A deliberate disconnect from a room says left, then disconnected.
    Player b(Server().Port());
    ASSERT_TRUE(b->Connect("t-disconnect"));
    ASSERT_TRUE(PumpUntil({&b}, [&] { return b->IsInLobby(); }));
    ASSERT_TRUE(b->CreateRoom(""));
    ASSERT_TRUE(PumpUntil({&b}, [&] { return b->IsInRoom(); }));
    ASSERT_TRUE(b->Disconnect());
    ASSERT_TRUE(PumpUntil({&b}, [&] { return b.events.Saw("disconnected"); }));
    // "disconnected" is known to be in the log. Were "left" missing, its iterator would be end()
    // and not less than the other, so the comparison also proves that it is there.
    const auto left = std::find(b.events.log.begin(), b.events.log.end(), "left");
    const auto gone = std::find(b.events.log.begin(), b.events.log.end(), "disconnected");
    EXPECT_LT(left, gone);
}

TEST(RoomServiceNull, ConnectEndsInDisconnected) {
    auto service = engine::MakeNullRoomService();
    Recorder events;
    service->SetCallbacks(&events);
    // The null service accepts the connection attempt just as a real client does when no server
    // answers, so callers need no special case for it.
    EXPECT_TRUE(service->Connect("v1.0"));
    EXPECT_FALSE(service->CreateRoom(""));
    service->Poll();
    // Comparing the whole log also shows that one Poll() is enough and that no other callback
    // came.
    EXPECT_EQ(events.log, std::vector<std::string>{"disconnected"});
    EXPECT_FALSE(service->IsConnected());
}

// The installed engine builds the very bytes of the fixtures: an engine upgrade that changes the wire
// fails here (and the codec test checks our side against the same fixtures).
TEST(RoomWireEngine, FixturesAreTheEnginesOwnFrames) {
    const std::string command = std::string(QUINDLE_TEST_NODE) + " " + SourceDir() +
                                "/tests/platform/net/engine_frames.js " + SourceDir() + "/server/rooms";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // All output is read before pclose(), which waits for the script: with a full pipe and no
    // reader the script could not finish.
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << output;
    // The last argument turns exceptions off. Output that is not JSON becomes a discarded value,
    // which fails is_object() below and gets printed in the message.
    const auto frames = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(frames.is_object()) << output;
    for (const auto& fixture : FrameFixtures()) {
        // The check has to come first and be fatal, because `frames` is const and reading a
        // missing key from a const JSON object is undefined.
        ASSERT_TRUE(frames.contains(fixture.name)) << fixture.name;
        EXPECT_EQ(frames[fixture.name].get<std::string>(), fixture.hex) << fixture.name;
    }
}

}  // namespace
