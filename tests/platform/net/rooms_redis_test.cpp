// Two room service processes sharing one redis-server (started by the test): players who reach the
// service through different processes still see each other's rooms and play together.
#include <gtest/gtest.h>

#include <algorithm>

#include "room_fixture.h"

namespace {

using namespace roomtest;
using engine::RoomArg;
using engine::RoomTarget;

std::map<std::string, std::string> ProcessEnv(const RedisServer& redis, int port) {
    return {{"QUINDLE_ROOMS_REDIS", redis.Url()},
            {"QUINDLE_ROOMS_PUBLIC_ADDRESS", "127.0.0.1:" + std::to_string(port)}};
}

TEST(RoomServiceRedis, PlayersOnTwoProcessesMeet) {
    RedisServer redis;
    ASSERT_TRUE(redis.Ready());
    // Each process announces its own address, so a player is sent to the process that holds the room.
    const int portA = FreePort();
    const int portB = FreePort();
    auto envA = ProcessEnv(redis, portA);
    envA["QUINDLE_ROOMS_PORT"] = std::to_string(portA);
    auto envB = ProcessEnv(redis, portB);
    envB["QUINDLE_ROOMS_PORT"] = std::to_string(portB);
    ChildProcess serverA(
        {QUINDLE_TEST_NODE, "--experimental-websocket", SourceDir() + "/server/rooms/src/server.js"}, envA);
    ChildProcess serverB(
        {QUINDLE_TEST_NODE, "--experimental-websocket", SourceDir() + "/server/rooms/src/server.js"}, envB);
    ASSERT_TRUE(serverA.WaitForLine("rooms: listening", std::chrono::seconds(20))) << serverA.Output();
    ASSERT_TRUE(serverB.WaitForLine("rooms: listening", std::chrono::seconds(20))) << serverB.Output();

    Player ann(portA), bob(portB), cid(portA), dan(portB);
    for (Player* p : {&ann, &bob, &cid, &dan}) ASSERT_TRUE(p->service->Connect("v1.0"));
    ASSERT_TRUE(PumpUntil({&ann, &bob, &cid, &dan}, [&] {
        return ann->IsInLobby() && bob->IsInLobby() && cid->IsInLobby() && dan->IsInLobby();
    }));

    // A named room made through process A is listed and joined through process B.
    ASSERT_TRUE(ann->CreateRoom("Across"));
    ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] {
        const auto& list = bob->GetRoomList();
        return ann->IsInRoom() &&
               std::any_of(list.begin(), list.end(), [](const auto& r) { return r.name == "Across"; });
    }));
    ASSERT_TRUE(bob->JoinRoom("Across"));
    ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return bob->IsInRoom() && ann->PlayerCount() == 2; }));
    ASSERT_TRUE(bob->RemoteCall(1, "AskJoinRoom", RoomTarget::MasterClient, {RoomArg{std::string("Bob")}}));
    ASSERT_TRUE(PumpUntil({&ann, &bob}, [&] { return ann.events.Saw("call AskJoinRoom"); }));
    EXPECT_EQ(Text(ann.events.calls.at(0).args.at(0)), "Bob");

    // A quick match through A pairs with one through B.
    cid.events.onRandomJoinFailed = [&] { cid->CreateRoom(""); };
    ASSERT_TRUE(cid->JoinRandomRoom());
    ASSERT_TRUE(PumpUntil({&ann, &bob, &cid, &dan}, [&] { return cid->IsInRoom(); }));
    ASSERT_TRUE(dan->JoinRandomRoom());
    ASSERT_TRUE(
        PumpUntil({&ann, &bob, &cid, &dan}, [&] { return dan->IsInRoom() && cid->PlayerCount() == 2; }));
    EXPECT_EQ(dan->RoomName(), cid->RoomName());

    // Room names are unique across both processes.
    EXPECT_FALSE(dan->CreateRoom("Across")) << "still listed";
    dan->LeaveRoom();
    ASSERT_TRUE(PumpUntil({&dan}, [&] { return dan->IsInLobby(); }));

    // The other player's drop is seen across processes too.
    bob.service.reset();
    ASSERT_TRUE(PumpUntil(
        {&ann}, [&] { return ann.events.Saw("other gone 2"); }, std::chrono::seconds(15)));
}

}  // namespace
