// The client kit's copy of the lobby's room list, fed with the lobby's msgpack payloads.
#include <gtest/gtest.h>

#include <msgpack.hpp>
#include <string>
#include <vector>

#include "platform/net/detail/rooms_lobby.h"

namespace {

using engine::roomlobby::kMaxListedRooms;
using engine::roomlobby::LobbyList;
using Result = LobbyList::Result;
using engine::roomwire::Bytes;

struct Listing {
    std::string roomId;
    std::string version = "v1.0";
    bool isPrivate = false;
    int clients = 1;
};

void PackListing(msgpack::packer<msgpack::sbuffer>& p, const Listing& l) {
    p.pack_map(7);
    p.pack("roomId"), p.pack(l.roomId);
    p.pack("name"), p.pack("race");
    p.pack("clients"), p.pack(l.clients);
    p.pack("maxClients"), p.pack(2);
    p.pack("locked"), p.pack(false);
    p.pack("private"), p.pack(l.isPrivate);
    p.pack("metadata");
    p.pack_map(2);
    p.pack("gameVersion"), p.pack(l.version);
    p.pack("roomName"), p.pack("name " + l.roomId);
}

Bytes PayloadOf(const msgpack::sbuffer& b) {
    return Bytes(reinterpret_cast<const std::uint8_t*>(b.data()),
                 reinterpret_cast<const std::uint8_t*>(b.data()) + b.size());
}

Bytes FullList(const std::vector<Listing>& rooms) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> p(buffer);
    p.pack_array(static_cast<std::uint32_t>(rooms.size()));
    for (const auto& room : rooms) PackListing(p, room);
    return PayloadOf(buffer);
}

Bytes Added(const Listing& room) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> p(buffer);
    p.pack_array(2);
    p.pack(room.roomId);
    PackListing(p, room);
    return PayloadOf(buffer);
}

Bytes Removed(const std::string& roomId) {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> p(buffer);
    p.pack(roomId);
    return PayloadOf(buffer);
}

std::vector<std::string> Ids(const LobbyList& list) {
    std::vector<std::string> ids;
    for (const auto& room : list.Rooms()) ids.push_back(room.roomId);
    return ids;
}

TEST(RoomLobby, LongListIsReadUpToTheLimitNotRejected) {
    // 5,000 rooms, more than the unpacker accepts in one array, with rooms of another version and
    // private ones among them.
    std::vector<Listing> rooms;
    for (int i = 0; i < 5000; ++i) {
        Listing l;
        l.roomId = "r";
        l.roomId += std::to_string(i);
        if (i % 10 == 1) l.version = "v2.0";
        if (i % 10 == 2) l.isPrivate = true;
        rooms.push_back(l);
    }
    LobbyList list;
    list.Reset("v1.0");
    ASSERT_EQ(list.Apply("rooms", FullList(rooms)), Result::Changed);
    ASSERT_EQ(list.Rooms().size(), kMaxListedRooms);
    EXPECT_EQ(list.Rooms().front().roomId, "r0");
    EXPECT_EQ(list.Rooms()[1].roomId, "r3");
    EXPECT_EQ(list.Rooms().front().name, "name r0");
    EXPECT_EQ(list.Rooms().front().clients, 1);
    EXPECT_TRUE(list.Rooms().front().Offered());
    EXPECT_GT(list.Unread(), 3000u);
}

TEST(RoomLobby, ChangesKeepTheLimitAndBadPayloadsLeaveTheList) {
    LobbyList list(3);
    list.Reset("v1.0");
    ASSERT_EQ(list.Apply("rooms", FullList({{"a"}, {"b"}})), Result::Changed);
    EXPECT_EQ(list.Apply("+", Added({"c"})), Result::Changed);
    EXPECT_EQ(list.Apply("+", Added({"d"})), Result::Ignored) << "past the limit";
    Listing fullB{"b"};
    fullB.clients = 2;
    EXPECT_EQ(list.Apply("+", Added(fullB)), Result::Changed) << "a known room changes";
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_FALSE(list.Rooms().back().Offered());
    EXPECT_EQ(list.Apply("-", Removed("a")), Result::Changed);
    EXPECT_EQ(list.Apply("-", Removed("zz")), Result::Ignored);
    EXPECT_EQ(list.Apply("+", Added({"d"})), Result::Changed) << "room again under the limit";
    Listing other{"e"};
    other.version = "v2.0";
    EXPECT_EQ(list.Apply("+", Added(other)), Result::Ignored);

    const std::vector<std::string> kept = Ids(list);
    const std::vector<Bytes> malformed = {
        {},            // empty
        {0xc1},        // no msgpack value
        {0xa1, 'x'},   // a text, not a list
        {0xdc, 0x00},  // array header cut short
    };
    for (const auto& payload : malformed) EXPECT_EQ(list.Apply("rooms", payload), Result::Malformed);
    EXPECT_EQ(list.Apply("+", Bytes{0x92, 0x01, 0xc0}), Result::Malformed) << "room id not a text";
    EXPECT_EQ(list.Apply("-", Bytes{0x05}), Result::Malformed);
    EXPECT_EQ(list.Apply("other", Bytes{0x90}), Result::Ignored);
    EXPECT_EQ(Ids(list), kept);

    // A list that declares four billion entries but holds two: the two are read, nothing is reserved
    // for the rest.
    Bytes huge{0xdd, 0xff, 0xff, 0xff, 0xff};
    for (const char* id : {"x", "y"}) {
        const Bytes one = FullList({{id}});
        huge.insert(huge.end(), one.begin() + 1, one.end());
    }
    ASSERT_EQ(list.Apply("rooms", huge), Result::Changed);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.Unread(), 0xffffffffu - 2);
}

}  // namespace
