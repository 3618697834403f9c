// What the live races use of the program around the game: the room service (the null one until the
// program hands over a real client), the renderer that draws the live pictures (none when nothing is
// drawn), the hook that posts the race counters, and the figures of the run report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/net/rooms.h"
#include "platform/ui/ui.h"

namespace engine {
class Renderer;
}

namespace races {

/// Only devices of the same game version meet in rooms.
inline constexpr std::string_view kGameVersion = "v1.0";

/// The room service the game uses; the null service (never connects) unless one was installed.
engine::RoomService& Service();
/// Installs the service the game uses from now on (null: the null service again).
void UseRoomService(std::unique_ptr<engine::RoomService> service);
/// The renderer the live pictures are drawn with; null: no pictures are captured.
engine::Renderer* PictureRenderer();
void UsePictureRenderer(engine::Renderer* renderer);

/// The sprite name of the rival's avatar received in the room (`Modules::fbEnemyAvatar` once one came).
inline constexpr const char* kEnemyAvatarSprite = "fbEnemyAvatar";

/// Reads "http://HOST:PORT" (or "HOST:PORT"; a missing port is 2567) into `settings`; false, with the reason
/// in `error`, for anything else.
bool ParseRoomsAddress(std::string_view address, engine::RoomSettings& settings,
                       std::string* error = nullptr);

/// Called once a race is decided on this device, with the counters still unsent (`Modules::winNow`,
/// `loseNow`, `failNow`): the score post of the online folder takes them from here. Empty: they wait.
void SetPostRaceCounters(std::function<void()> post);
void PostRaceCounters();

/// Game-thread time one live picture took, in milliseconds: on the clock, and of the processor.
struct PictureCost {
    double wall = 0, cpu = 0;
    PictureCost& operator+=(const PictureCost& o) {
        wall += o.wall;
        cpu += o.cpu;
        return *this;
    }
};

/// What the races of this process did, for the run report.
struct RaceReport {
    int wins = 0, losses = 0, fails = 0;
    int started = 0;           ///< races whose run began
    int startFrameLag = -1;    ///< frames between the start signal and the run's start (last race)
    int picturesSent = 0;      ///< pictures written into the state stream
    int picturesReceived = 0;  ///< pictures decoded from the rival
    int pictureWidth = 0, pictureHeight = 0;  ///< size of the last decoded picture
    int distinctPictures = 0;                 ///< received pictures that differed from the one before
    int largestPicture = 0;                   ///< bytes of the largest picture sent
    int picturesTooLarge = 0;                 ///< captures dropped as over the size limit
    double captureMillisMax = 0;  ///< longest game-thread time of one picture: draw, read-back, hand-over
    double captureMillisTotal = 0;
    double captureCpuMillisMax = 0;  ///< the same in processor time of the game thread
    double captureCpuMillisTotal = 0;
    int captures = 0;
    void AddCapture(const PictureCost& cost) {
        captures += 1;
        captureMillisTotal += cost.wall;
        captureMillisMax = std::max(captureMillisMax, cost.wall);
        captureCpuMillisTotal += cost.cpu;
        captureCpuMillisMax = std::max(captureCpuMillisMax, cost.cpu);
    }
};
RaceReport& Report();

}  // namespace races
