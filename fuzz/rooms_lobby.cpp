// libFuzzer target: the client kit's copy of the lobby's room list, fed with lobby frames as the
// service's WebSocket delivers them. The input is a sequence of frames, each behind a two-byte
// little-endian length; every frame goes through the frame decoder and, when it is a lobby message,
// into one room list, whose limits must hold after every message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz/fuzz_check.h"
#include "platform/net/detail/rooms_lobby.h"
#include "platform/net/detail/rooms_wire.h"

namespace {

using namespace engine;

constexpr std::size_t kLimit = 8;  // small, so that the fuzzer reaches the limit's paths

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    roomlobby::LobbyList list(kLimit);
    list.Reset("v1.0");
    std::size_t pos = 0;
    while (size - pos >= 2) {
        const std::size_t length = data[pos] | (static_cast<std::size_t>(data[pos + 1]) << 8);
        pos += 2;
        const std::size_t take = length < size - pos ? length : size - pos;
        const roomwire::ByteView frameBytes(data + pos, take);
        pos += take;
        const auto frame = roomwire::ParseFrame(frameBytes);
        if (!frame || frame->code != roomwire::Code::RoomData) continue;
        const auto* type = std::get_if<std::string>(&frame->type);
        if (!type) continue;
        list.Apply(*type, frameBytes.subspan(frame->payloadOffset));
        FUZZ_CHECK(list.Rooms().size() <= kLimit);
        // Each room is kept once, under its id.
        const auto& rooms = list.Rooms();
        for (std::size_t i = 0; i < rooms.size(); ++i) {
            for (std::size_t j = i + 1; j < rooms.size(); ++j) {
                FUZZ_CHECK(rooms[i].roomId != rooms[j].roomId);
            }
        }
    }
    return 0;
}
