// The whole game drawn every frame: the real scenes (loading screen, menu, runs) played by the autopilot,
// stepped at 1/60 s and drawn offscreen at 480 x 800 through EGL. Prints the time to the interactive menu,
// frames per second of the run (stepping and drawing, the GL work finished every frame), draw calls per
// frame and the CPU time our code spends on drawing (culling, sorting, batching, the UI overlay and the GL
// calls; the rasterising of the software renderer is not ours).
//
//   LP_NUM_THREADS=2 /usr/bin/time -v build/release/bench/render/game_bench [--seconds 60] [--seed 3]
//                                                                          [--size 480x800] [--gles]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/render/whole_game.h"
#include "platform/render/render.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Summary {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    double Mean() const {
        double s = 0;
        for (double v : values) s += v;
        return values.empty() ? 0 : s / static_cast<double>(values.size());
    }
    double Percentile(double p) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1,
                               static_cast<size_t>(p * static_cast<double>(values.size())))];
    }
    double Max() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    unsigned long long seed = 3;
    int width = 480, height = 800;
    bool gles = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--size") && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else if (!std::strcmp(argv[i], "--gles"))
            gles = true;
        else {
            std::fprintf(stderr, "usage: game_bench [--seconds S] [--seed N] [--size WxH] [--gles]\n");
            return 2;
        }
    }
    if (seconds <= 0 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "game_bench: seconds and size must be positive\n");
        return 2;
    }
    const auto start = Clock::now();

    bench::WholeGame game("quindle-game-bench", width, height, seed);
    if (!game.ok()) {
        std::fprintf(stderr, "game_bench: cannot make a data folder\n");
        return 1;
    }
    engine::World& world = game.world;
    int status = 0;
    {
        game.Start();

        std::string why;
        std::unique_ptr<engine::Display> screen = game.OpenScreen(gles, &why);
        if (!screen) {
            std::fprintf(stderr, "game_bench: %s\n", why.c_str());
            status = 1;
        } else {
            constexpr float kFrame = 1.0f / 60.0f;
            const int64_t frames = static_cast<int64_t>(seconds * 60 + 0.5);
            double menuMs = -1;
            int64_t menuFrame = -1;
            Summary frameMs, drawCpuMs, gatherMs, submitMs, drawCalls, instances, stepMs;
            Clock::time_point playStart{};
            int64_t playFrames = 0;
            for (int64_t f = 0; f < frames; ++f) {
                auto t0 = Clock::now();
                world.Step(kFrame);
                auto t1 = Clock::now();
                engine::RenderStats stats = screen->Draw();
                screen->renderer().Finish();
                screen->Present();
                auto t2 = Clock::now();
                const bool inMenu =
                    world.ActiveSceneName() == "MainGame" && Modules::statusGame == StatusGame::menu;
                if (menuMs < 0 && inMenu) {
                    menuMs = Ms(t2 - start);
                    menuFrame = f;
                }
                if (Modules::statusGame == StatusGame::play) {
                    if (!playFrames) playStart = t0;
                    ++playFrames;
                    stepMs.Add(Ms(t1 - t0));
                    frameMs.Add(Ms(t2 - t0));
                    drawCpuMs.Add(stats.cpuMilliseconds);
                    gatherMs.Add(stats.gatherMilliseconds);
                    submitMs.Add(stats.submitMilliseconds);
                    drawCalls.Add(stats.drawCalls);
                    instances.Add(stats.instances);
                }
            }
            std::printf("size %dx%d, %s, seed %llu, %lld frames (%.0f s of game time)\n", width, height,
                        gles ? "GLES 3" : "GL 3.3 core", seed, static_cast<long long>(frames), seconds);
            std::printf("start to the interactive menu: %.0f ms wall (frame %lld, %.2f s of game time)\n",
                        menuMs, static_cast<long long>(menuFrame),
                        static_cast<double>(menuFrame + 1) * kFrame);
            if (playFrames) {
                std::printf("frames in play: %lld\n", static_cast<long long>(playFrames));
                std::printf(
                    "frames per second in play (step + draw + GL finished): %.1f (frame mean %.2f ms, p95 "
                    "%.2f ms, max %.2f ms)\n",
                    1000.0 / frameMs.Mean(), frameMs.Mean(), frameMs.Percentile(0.95), frameMs.Max());
                std::printf("game step per frame: mean %.3f ms\n", stepMs.Mean());
                std::printf("draw calls per frame: mean %.1f, p95 %.0f, max %.0f (meshes drawn: mean %.0f)\n",
                            drawCalls.Mean(), drawCalls.Percentile(0.95), drawCalls.Max(), instances.Mean());
                std::printf(
                    "our CPU time per frame on drawing: mean %.3f ms, p95 %.3f ms (gather %.3f ms, GL calls "
                    "%.3f ms)\n",
                    drawCpuMs.Mean(), drawCpuMs.Percentile(0.95), gatherMs.Mean(), submitMs.Mean());
            } else {
                std::printf("no frame in play\n");
                status = 1;
            }
        }
    }
    return status;
}
