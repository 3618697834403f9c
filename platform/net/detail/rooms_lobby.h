// The lobby's room list as the client kit keeps it: the full list ("rooms") and its changes ("+" one
// room added or changed, "-" one room gone), read from the lobby's msgpack payloads. Only race rooms of
// the own game version that are neither private nor unlisted are kept, and at most a fixed number of
// them: a longer list is read up to that many rooms and the rest is left unread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/detail/rooms_wire.h"

namespace engine::roomlobby {

/// Rooms kept from the lobby at most (the game offers a handful; the service sends the open ones first).
constexpr std::size_t kMaxListedRooms = 1000;

struct ListedRoom {
    std::string roomId;
    std::string name;
    int clients = 0;
    int maxClients = 0;
    bool locked = false;

    /// Open for joining: neither closed nor full.
    bool Offered() const { return !locked && clients < maxClients; }
};

class LobbyList {
public:
    enum class Result {
        Changed,    ///< the list changed (or was sent again)
        Ignored,    ///< another message type, an unknown room gone, a new room past the limit
        Malformed,  ///< not a payload of that message; the list is as it was
    };

    explicit LobbyList(std::size_t maxRooms = kMaxListedRooms) : maxRooms_(maxRooms) {}

    /// Empties the list and keeps only rooms of `gameVersion` from now on.
    void Reset(std::string gameVersion);
    void Clear();
    Result Apply(std::string_view type, roomwire::ByteView payload);

    const std::vector<ListedRoom>& Rooms() const { return rooms_; }
    /// Entries of the last full list that were not read: past the limit, or behind an unreadable one.
    std::size_t Unread() const { return unread_; }

private:
    Result ReadFullList(roomwire::ByteView payload);

    std::size_t maxRooms_;
    std::string version_;
    std::vector<ListedRoom> rooms_;
    std::size_t unread_ = 0;
};

}  // namespace engine::roomlobby
