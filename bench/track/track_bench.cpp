// A minute of running at the top game speed on the real track content, headless, with nothing in the world
// but the track (pool, controller, a stand-in for the hero): per-frame time of the world step (moving,
// recycling, spread restarts, item and barrier steps, and the physics keeping the track's colliders in
// place) and heap allocations per frame once the pool is built and the first lap is run.
//
//   track_bench                    # 60 s of frames at 60 Hz, with colliders, then without
//   track_bench --seconds 120 --content DIR
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "platform/scene/scene.h"
#include "tools/alloc_counter/alloc_counter.h"

namespace {

struct Figures {
    double meanMs = 0, p50Ms = 0, p99Ms = 0, maxMs = 0;
    double allocationsPerFrame = 0;
    uint64_t allocations = 0;
    int frames = 0, recycled = 0, sceneChanges = 0;
    float distance = 0;
};

Figures Run(const track_content::TrackContent& content, bool colliders, bool running, float seconds) {
    Modules::ResetToInitialValues();
    Modules::gameGuide = "NO";
    Figures f;
    {
        engine::World world;
        track_content::BuildOptions options;
        options.colliders = colliders;
        engine::GameObject* poolObject = track_content::BuildPool(world, content, options);
        auto* pool = poolObject->GetComponent<CreatePoolTerrains>();
        pool->CallStart();
        while (!pool->IsDone()) world.Step(0.02f);
        Modules::mainCharacter = world.CreateObject("Hero");
        auto* track = world.CreateObject("Main Camera")->AddComponent<TerrainController>();
        track_content::ApplyController(*track, content);
        track->ResetTerrain();
        Modules::statusGame = StatusGame::play;
        Modules::speedGame = Modules::maxSpeedGame;

        const float frame = 1.0f / 60.0f;
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        const int sceneEvery = 20 * 60;  // a balloon ride's change of track scene every 20 s
        // First lap: every copy of every track scene laid once, so lazily grown buffers have their size.
        for (int scene = 0; scene < static_cast<int>(track->listIndexScenesNormal.size()); ++scene) {
            track->SetNewScene(track->listIndexScenesNormal[static_cast<size_t>(scene)]);
            for (int i = 0; i < 60 * 40; ++i) world.Step(frame);
        }
        track->SetNewScene(track->listIndexScenesNormal[0]);
        Modules::speedGame = Modules::maxSpeedGame;
        if (!running) Modules::statusGame = StatusGame::menu;
        std::vector<double> ms;
        ms.reserve(static_cast<size_t>(frames));
        engine::GameObject* newest = track->listShowTerrain.back().get();
        float z0 = track->listShowTerrain.front()->transform().Position().z;
        engine::GameObject* first = track->listShowTerrain.front().get();
        uint64_t before = alloc_counter::Count();
        for (int i = 0; i < frames; ++i) {
            if (running && i > 0 && i % sceneEvery == 0) {
                track->SetNewScene(-1);
                ++f.sceneChanges;
            }
            auto t0 = std::chrono::steady_clock::now();
            world.Step(frame);
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (track->listShowTerrain.back().get() != newest) {
                newest = track->listShowTerrain.back().get();
                ++f.recycled;
            }
        }
        f.allocations = alloc_counter::Count() - before;
        (void)z0;
        (void)first;
        f.frames = frames;
        f.distance = track->numEditSpeed * Modules::maxSpeedGame * seconds;
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        double sum = 0;
        for (double v : ms) sum += v;
        f.meanMs = sum / static_cast<double>(ms.size());
        f.p50Ms = sorted[sorted.size() / 2];
        f.p99Ms = sorted[sorted.size() * 99 / 100];
        f.maxMs = sorted.back();
        f.allocationsPerFrame = static_cast<double>(f.allocations) / frames;
    }
    Modules::ResetToInitialValues();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    float seconds = 60;
    std::string dir = QUINDLE_TRACK_DIR;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0f, static_cast<float>(std::atof(argv[i + 1])));
        else if (!std::strcmp(argv[i], "--content"))
            dir = argv[i + 1];
    }
    std::vector<track_content::Problem> problems;
    track_content::TrackContent content = track_content::Load(dir, problems);
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "%s: %s\n", p.file.c_str(), p.message.c_str());
        return 1;
    }
    std::printf("track_bench: %.0f s at speed %.2f (%.0f units/s), 60 frames/s, %zu pieces\n", seconds,
                Modules::maxSpeedGame, content.controller.numEditSpeed * Modules::maxSpeedGame,
                content.pieces.size());
    struct Mode {
        const char* name;
        bool colliders, running;
    };
    for (const Mode& m : {Mode{"with colliders", true, true}, Mode{"without colliders", false, true},
                          Mode{"standing, colliders", true, false}}) {
        Figures f = Run(content, m.colliders, m.running, seconds);
        std::printf(
            "%-20s frames %d, pieces recycled %d, scene changes %d: frame mean %.4f ms, median %.4f ms, "
            "p99 %.4f ms, max %.4f ms; heap allocations %llu (%.3f per frame)\n",
            m.name, f.frames, f.recycled, f.sceneChanges, f.meanMs, f.p50Ms, f.p99Ms, f.maxMs,
            static_cast<unsigned long long>(f.allocations), f.allocationsPerFrame);
    }
    return 0;
}
