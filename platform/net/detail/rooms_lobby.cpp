#include "platform/net/detail/rooms_lobby.h"

#include <algorithm>
#include <optional>

#include "platform/net/detail/rooms_msgpack.h"

namespace engine::roomlobby {
namespace {

constexpr std::string_view kRaceRoom = "race";

std::optional<ListedRoom> ReadListing(const msgpack::object* o, const std::string& version) {
    using namespace roommsg;
    if (!o || o->type != msgpack::type::MAP) return std::nullopt;
    const auto* metadata = Field(o, "metadata");
    const auto gameVersion = AsString(Field(metadata, "gameVersion"));
    const auto name = AsString(Field(metadata, "roomName"));
    const auto roomId = AsString(Field(o, "roomId"));
    const auto kind = AsString(Field(o, "name"));
    if (!gameVersion || *gameVersion != version || !name || !roomId || !kind || *kind != kRaceRoom)
        return std::nullopt;
    if (AsBool(Field(o, "private"), false) || AsBool(Field(o, "unlisted"), false)) return std::nullopt;
    ListedRoom room;
    room.roomId = *roomId;
    room.name = *name;
    room.clients = static_cast<int>(AsInt(Field(o, "clients")).value_or(0));
    room.maxClients = static_cast<int>(AsInt(Field(o, "maxClients")).value_or(0));
    room.locked = AsBool(Field(o, "locked"), false);
    return room;
}

/// The element count of a msgpack array header at `pos` (moved past it); std::nullopt for anything else.
std::optional<std::uint64_t> ReadArrayHeader(roomwire::ByteView in, std::size_t& pos) {
    if (pos >= in.size()) return std::nullopt;
    const std::uint8_t prefix = in[pos];
    std::size_t width = 0;
    if ((prefix & 0xf0) == 0x90) {
        ++pos;
        return prefix & 0x0f;
    }
    if (prefix == 0xdc) width = 2;
    if (prefix == 0xdd) width = 4;
    if (width == 0 || in.size() - pos - 1 < width) return std::nullopt;
    std::uint64_t count = 0;
    for (std::size_t i = 1; i <= width; ++i) count = (count << 8) | in[pos + i];
    pos += 1 + width;
    return count;
}

}  // namespace

void LobbyList::Reset(std::string gameVersion) {
    version_ = std::move(gameVersion);
    Clear();
}

void LobbyList::Clear() {
    rooms_.clear();
    unread_ = 0;
}

LobbyList::Result LobbyList::ReadFullList(roomwire::ByteView payload) {
    std::size_t pos = 0;
    const auto count = ReadArrayHeader(payload, pos);
    if (!count) return Result::Malformed;
    // Read one entry at a time: a list longer than any limit of the unpacker is still read up to the
    // kept number of rooms, and what the frame declares never sizes an allocation.
    rooms_.clear();
    unread_ = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        if (rooms_.size() >= maxRooms_) {
            unread_ = static_cast<std::size_t>(*count - i);
            break;
        }
        auto entry = roommsg::UnpackAt(payload, pos);
        if (!entry) {
            unread_ = static_cast<std::size_t>(*count - i);
            break;
        }
        if (auto room = ReadListing(&entry->get(), version_)) {
            const bool known = std::any_of(rooms_.begin(), rooms_.end(),
                                           [&](const ListedRoom& r) { return r.roomId == room->roomId; });
            if (!known) rooms_.push_back(std::move(*room));
        }
    }
    return Result::Changed;
}

LobbyList::Result LobbyList::Apply(std::string_view type, roomwire::ByteView payload) {
    if (type == "rooms") return ReadFullList(payload);
    if (type != "+" && type != "-") return Result::Ignored;
    const auto handle = roommsg::Unpack(payload);
    if (!handle) return Result::Malformed;
    const msgpack::object& o = handle->get();
    const auto roomId = roommsg::AsString(type == "+" ? roommsg::At(o, 0) : &o);
    if (!roomId) return Result::Malformed;
    const auto it =
        std::find_if(rooms_.begin(), rooms_.end(), [&](const ListedRoom& r) { return r.roomId == *roomId; });
    if (type == "-") {
        if (it == rooms_.end()) return Result::Ignored;
        rooms_.erase(it);
        return Result::Changed;
    }
    auto room = ReadListing(roommsg::At(o, 1), version_);
    if (room) room->roomId = *roomId;  // the message's id is the one "-" names later
    if (it != rooms_.end()) {
        // A known room that changed: moved to the end as before, or dropped when it no longer qualifies.
        rooms_.erase(it);
        if (room) rooms_.push_back(std::move(*room));
        return Result::Changed;
    }
    if (!room || rooms_.size() >= maxRooms_) return Result::Ignored;
    rooms_.push_back(std::move(*room));
    return Result::Changed;
}

}  // namespace engine::roomlobby
