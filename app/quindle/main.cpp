// The game program: parses the options, sets up the device services and the world, and runs the loop.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/quindle/options.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"

namespace {

constexpr const char* kVersion = "1.0.0";
constexpr float kHeadlessFrame = 1.0f / 60.0f;

int Run(const app::Options& opt) {
    std::string dataDir = engine::ResolveDataDir(opt.dataDir);
    if (!engine::EnsureDataDir(dataDir)) {
        std::fprintf(stderr, "quindle: cannot use the data folder '%s'\n", dataDir.c_str());
        return 1;
    }
    engine::DeviceSettings ds;
    ds.dataDir = dataDir;
    ds.language = opt.language;
    ds.clock = opt.clock;
    ds.screenWidth = opt.width;
    ds.screenHeight = opt.height;
    engine::Device device(ds);
    engine::KeyValueStoreSettings ks;
    ks.dataDir = dataDir;
    engine::KeyValueStore store(ks);

    engine::WorldSettings ws;
    ws.seed = opt.seed;
    engine::World world(ws);

    bool headless = opt.headless;
    if (!headless) {
        std::printf("quindle: no window backend in this build yet; running headless for 5 seconds\n");
        headless = true;
    }
    double limitSeconds = opt.seconds ? *opt.seconds : (opt.frames ? 1e300 : (opt.headless ? 1e300 : 5.0));
    int64_t limitFrames = opt.frames ? *opt.frames : INT64_MAX;
    if (opt.headless && !opt.frames && !opt.seconds) limitFrames = 600;

    auto wallStart = std::chrono::steady_clock::now();
    int64_t frames = 0;
    while (frames < limitFrames && world.time().unscaledTime + 1e-9 < limitSeconds && !device.QuitRequested()) {
        world.Step(kHeadlessFrame);
        ++frames;
    }
    store.Flush();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    std::printf("quindle: ran %lld frames (%.2f s of game time) in %.3f s, seed %llu, data in %s\n",
                static_cast<long long>(frames), world.time().unscaledTime, wall,
                static_cast<unsigned long long>(opt.seed), dataDir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    app::ParseResult parsed = app::ParseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quindle: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(app::HelpText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("quindle %s\n", kVersion);
        return 0;
    }
    return Run(parsed.options);
}
