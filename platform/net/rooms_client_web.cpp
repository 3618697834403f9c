// The room client of the browser build: not written yet (it needs the room protocol over the page's
// WebSocket). Until then the kit never connects, and races report the service as unreachable.
#include "platform/log/log.h"
#include "platform/net/rooms.h"

namespace engine {

std::unique_ptr<RoomService> MakeRoomClient(RoomSettings) {
    LogWarning("rooms: the browser build has no room-service client; races are off");
    return MakeNullRoomService();
}

}  // namespace engine
