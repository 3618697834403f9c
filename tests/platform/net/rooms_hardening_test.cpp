// The room service under misbehaving clients: a flood of room creations from one address, seats that
// are never claimed, a long lobby, a player that stops reading, malformed requests and frames. Each
// test starts its own service on 127.0.0.1; the misbehaving clients are rooms_attacker.js (node) or
// plain HTTP posts, the well-behaved ones the client kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "room_fixture.h"
#include "room_http.h"

namespace {

using namespace roomtest;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string CreateBody(const std::string& version, const std::string& name) {
    return R"({"gameVersion":")" + version + R"(","roomName":")" + name + R"("})";
}

/// The line of the attacker's output that starts with `prefix`, empty when there is none.
std::string LineOf(const std::string& output, const std::string& prefix) {
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return {};
}

/// The number behind " key=" in a line of the attacker's output; -1 when missing.
long long Value(const std::string& output, const std::string& key) {
    const auto at = output.find(" " + key + "=");
    if (at == std::string::npos) return -1;
    return std::atoll(output.c_str() + at + key.size() + 2);
}

bool Flag(const std::string& output, const std::string& key) {
    return output.find(" " + key + "=true") != std::string::npos;
}

/// Resident memory of a process, in KB.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

ChildProcess Attacker(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QUINDLE_TEST_NODE, SourceDir() + "/tests/platform/net/rooms_attacker.js",
                                  SourceDir() + "/server/rooms"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess(argv);
}

std::unique_ptr<Player> Connected(int port, const std::string& version) {
    auto player = std::make_unique<Player>(port);
    EXPECT_TRUE(player->service->Connect(version));
    EXPECT_TRUE(PumpUntil({player.get()}, [&] { return player->events.Saw("list"); })) << "no lobby list";
    return player;
}

TEST(RoomHardening, FloodFromOneAddressLeavesQuickMatchWorking) {
    RoomServer server;  // default limits
    ASSERT_TRUE(server.Ready()) << server.Process().Output();
    const std::string version = "t-flood";
    // Another loopback address floods room creations of the players' own version, never opening a socket.
    ChildProcess flood = Attacker({"flood", std::to_string(server.Port()), version, "4", "127.0.0.2"});
    std::this_thread::sleep_for(milliseconds(500));

    auto a = Connected(server.Port(), version);
    auto b = Connected(server.Port(), version);
    for (Player* p : {a.get(), b.get()}) {
        p->events.onRandomJoinFailed = [p] { EXPECT_TRUE(p->service->CreateRoom("")); };
    }
    ASSERT_TRUE(a->service->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({a.get()}, [&] { return a->service->IsInRoom(); }));
    EXPECT_TRUE(a->events.Saw("created")) << "the first quick match finds no room: the flood's are not open";
    ASSERT_TRUE(b->service->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({a.get(), b.get()},
                          [&] { return b->service->IsInRoom() && a->service->PlayerCount() == 2; }));
    EXPECT_EQ(b->service->RoomName(), a->service->RoomName());
    // The flood's rooms are not listed either: only the players' own room ever was.
    for (const auto& room : b->service->GetRoomList())
        EXPECT_EQ(room.name.rfind("spam", 0), std::string::npos);

    ASSERT_TRUE(flood.WaitForExit(seconds(20))) << flood.Output();
    const auto& out = flood.Output();
    ASSERT_NE(out.find("flood created="), std::string::npos) << out;
    // 20 at once and one a second after that, out of thousands asked for.
    EXPECT_LE(Value(out, "created"), 20 + 6) << out;
    EXPECT_GT(Value(out, "refused"), 100) << out;
    EXPECT_EQ(Value(out, "other"), 0) << out;

    // Refusals are 429 with a short text and a time to wait; the players' address is not affected.
    HttpAnswer refused;
    for (int i = 0; i < 10 && refused.status != 429; ++i) {
        refused = Post(server.Port(), "/matchmake/create/race",
                       CreateBody(version, "late " + std::to_string(i)), "127.0.0.2");
    }
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, R"({"code":429,"error":"too many requests"})");
    EXPECT_EQ(Post(server.Port(), "/matchmake/create/race", CreateBody(version, "mine")).status, 200);
}

TEST(RoomHardening, UnclaimedSeatsAreDroppedWithinSeconds) {
    RoomServer server;
    ASSERT_TRUE(server.Ready()) << server.Process().Output();
    const std::string version = "t-seats";
    ASSERT_EQ(Post(server.Port(), "/matchmake/create/race", CreateBody(version, "Squat")).status, 200);
    EXPECT_EQ(Post(server.Port(), "/matchmake/create/race", CreateBody(version, "Squat")).status, 409);
    // Until its creator is in, the room cannot be joined or found.
    auto player = Connected(server.Port(), version);
    EXPECT_TRUE(player->service->GetRoomList().empty());
    ASSERT_TRUE(player->service->JoinRoom("Squat"));
    ASSERT_TRUE(PumpUntil({player.get()}, [&] { return player->events.Saw("join failed 521"); }));

    // The seat is dropped after a few seconds, and the room and its name with it.
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (std::chrono::steady_clock::now() - start < seconds(9) &&
           (status = Post(server.Port(), "/matchmake/create/race", CreateBody(version, "Squat")).status) ==
               409) {
        std::this_thread::sleep_for(milliseconds(250));
    }
    EXPECT_EQ(status, 200) << "the name is still held";
}

TEST(RoomHardening, LobbyListIsCappedWithOpenRoomsFirst) {
    RoomServer server(RoomServer::Env{{"QUINDLE_ROOMS_LOBBY_LIST_MAX", "3"}});
    ASSERT_TRUE(server.Ready()) << server.Process().Output();
    const std::string version = "t-lobby";
    std::vector<std::unique_ptr<Player>> hosts;
    for (int i = 0; i < 5; ++i) {
        hosts.push_back(Connected(server.Port(), version));
        ASSERT_TRUE(hosts.back()->service->CreateRoom("Room " + std::to_string(i)));
        ASSERT_TRUE(PumpUntil({hosts.back().get()}, [&] { return hosts.back()->service->IsInRoom(); }));
    }
    // Room 0 is full.
    auto guest = Connected(server.Port(), version);
    ASSERT_TRUE(guest->service->JoinRoom("Room 0"));
    ASSERT_TRUE(
        PumpUntil({guest.get(), hosts[0].get()}, [&] { return hosts[0]->service->PlayerCount() == 2; }));

    auto late = Connected(server.Port(), version);
    PumpFor({late.get()}, milliseconds(300));
    const auto& list = late->service->GetRoomList();
    EXPECT_EQ(list.size(), 3u) << "three rooms of four open ones, the full one left out";
    for (const auto& room : list) EXPECT_NE(room.name, "Room 0");
}

TEST(RoomHardening, ReaderThatStopsReadingKeepsServerMemoryBounded) {
    // The writer may send as fast as it likes: only what waits for the reader is bounded.
    RoomServer server(RoomServer::Env{{"QUINDLE_ROOMS_MAX_MESSAGES_PER_SECOND", "100000"}});
    ASSERT_TRUE(server.Ready()) << server.Process().Output();
    const pid_t pid = server.Process().Pid();

    struct Case {
        const char* what;
        const char* kind;  // "" for 60 KB state values, "calls" for 60 KB remote calls
    };
    for (const Case& c : {Case{"state values", ""}, Case{"remote calls", "calls"}}) {
        SCOPED_TRACE(c.what);
        const long baseline = ResidentKb(pid);
        ChildProcess attack = Attacker(
            {"slow-reader", std::to_string(server.Port()), std::string("t-slow-") + c.kind, "4", c.kind});
        long peak = baseline;
        for (int i = 0; i < 600 && !attack.WaitForExit(milliseconds(50)); ++i) {
            peak = std::max(peak, ResidentKb(pid));
        }
        const std::string sent = LineOf(attack.Output(), "sent ");
        const std::string reader = LineOf(attack.Output(), "reader ");
        ASSERT_FALSE(reader.empty()) << attack.Output();
        // About a gigabyte is sent towards the reader in those seconds (before the backlog checks the
        // service held all of it).
        EXPECT_LT(peak - baseline, 200 * 1024)
            << "resident memory grew by " << (peak - baseline) / 1024 << " MB; " << sent;
        if (std::string(c.kind).empty()) {
            // Values that could not be sent soon were dropped; every small call arrived.
            EXPECT_LT(Value(reader, "states"), Value(sent, "states") / 4) << sent << "\n" << reader;
            EXPECT_EQ(Value(reader, "calls"), Value(sent, "calls")) << sent << "\n" << reader;
            EXPECT_FALSE(Flag(reader, "closed")) << reader;
        } else {
            // Calls are not dropped: the reader that cannot take them is disconnected.
            EXPECT_TRUE(Flag(reader, "closed")) << reader;
        }
        EXPECT_TRUE(server.Process().Running());
    }
}

TEST(RoomHardening, MalformedRequestsAndFramesGetShortAnswersAndFewLogLines) {
    RoomServer server;
    ASSERT_TRUE(server.Ready()) << server.Process().Output();
    const struct {
        const char* path;
        const char* body;
        int status;
        const char* answer;
    } cases[] = {
        {"/matchmake/create/race", "null", 400, R"({"code":400,"error":"malformed request"})"},
        {"/matchmake/create/race", "[1,2]", 400, R"({"code":400,"error":"malformed request"})"},
        {"/matchmake/create/race", "5", 400, R"({"code":400,"error":"malformed request"})"},
        {"/matchmake/create/race", "{\"gameVersion\":", 400, R"({"code":400,"error":"malformed request"})"},
        {"/matchmake/create/race", "{}", 400, R"({"code":400,"error":"gameVersion missing or malformed"})"},
        {"/matchmake/steal/race", "{}", 404, R"({"code":404,"error":"unknown matchmaking request"})"},
        {"/matchmake/create/nope", "{}", 404, R"({"code":404,"error":"unknown matchmaking request"})"},
        {"/matchmake/joinById/nosuchroom", R"({"gameVersion":"v"})", 522,
         R"({"code":522,"error":"room not found or closed"})"},
        {"/matchmake/join/race", R"({"gameVersion":"v"})", 521, R"({"code":521,"error":"no room found"})"},
    };
    for (const auto& c : cases) {
        const auto answer = Post(server.Port(), c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.path << " " << c.body;
        EXPECT_EQ(answer.body, c.answer) << c.path << " " << c.body;
    }
    const auto big = Post(server.Port(), "/matchmake/create/race",
                          R"({"gameVersion":"v","pad":")" + std::string(20000, 'x') + R"("})");
    EXPECT_EQ(big.status, 413);

    // Many malformed frames: a few short lines, no stack traces.
    const std::size_t before = server.Process().Output().size();
    ChildProcess frames = Attacker({"bad-frames", std::to_string(server.Port()), "t-frames", "60"});
    ASSERT_TRUE(frames.WaitForExit(seconds(20)));
    ASSERT_NE(frames.Output().find("sent bad=60"), std::string::npos) << frames.Output();
    server.Process().ReadFor(milliseconds(300));
    const std::string log = server.Process().Output().substr(before);
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 21) << log;
    EXPECT_EQ(log.find("    at "), std::string::npos) << log;
}

}  // namespace
