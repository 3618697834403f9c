// Frame times of a racing game against a solo run of the same game, in one run of this program. It starts
// the room service on a free 127.0.0.1 port and then, round by round, two runs of itself, each the whole
// game played by the autopilot, stepped at 1/60 s, kept to the clock and drawn every frame offscreen with
// the GL work finished (as bench/render/game_bench draws):
//   - solo: frames in play are measured;
//   - race: the autopilot quick-matches a rival (a headless `quindle --autopilot --race`, started again
//     whenever its race is over) and the frames in play of the race are measured, with the game-thread
//     cost of each live picture (draw, read-back, downscale, encode).
// Frame time is the game's step plus the drawing of the frame, not the wait for the next one. The room
// service and the rival run on the last two of the processors this program may use, the measured runs on
// the others.
//
//   LP_NUM_THREADS=2 build/release/bench/races/race_bench [--seconds S] [--rounds N] [--seed N] [--size WxH]
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/render/whole_game.h"
#include "game/multiplayer/race_services.h"
#include "platform/render/render.h"
#include "platform/window/window.h"
#include "tests/platform/net/room_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Options {
    double seconds = 60;  ///< measured seconds of play per run
    int rounds = 2;
    unsigned long long seed = 3;
    int width = 480, height = 800;
    std::string child;  ///< "solo" or "race": this process is one run
    std::string rooms;  ///< the room service of a race run
};

nlohmann::json Figures(std::vector<double> values) {
    if (values.empty()) return {{"count", 0}};
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values) sum += v;
    auto at = [&](double q) {
        return values[std::min(values.size() - 1,
                               static_cast<size_t>(q * static_cast<double>(values.size())))];
    };
    return {{"count", values.size()}, {"mean", sum / static_cast<double>(values.size())},
            {"p50", at(0.5)},         {"p95", at(0.95)},
            {"p99", at(0.99)},        {"max", values.back()}};
}

/// One run of the whole game; prints its figures as one JSON line after "figures ".
int RunGame(const Options& opt) {
    const bool race = opt.child == "race";
    bench::WholeGame game("quindle-race-bench", opt.width, opt.height, opt.seed);
    if (!game.ok()) {
        std::fprintf(stderr, "race_bench: cannot make a data folder\n");
        return 1;
    }
    engine::World& world = game.world;
    int status = 0;
    {
        if (race) {
            engine::RoomSettings rooms;
            std::string why;
            if (!races::ParseRoomsAddress(opt.rooms, rooms, &why)) {
                std::fprintf(stderr, "race_bench: %s\n", why.c_str());
                return 2;
            }
            races::UseRoomService(engine::MakeRoomClient(rooms));
        }
        Autopilot* autopilot = game.Start();
        autopilot->settings.holdTopSpeed = -1;
        autopilot->settings.race = race;
        autopilot->settings.races = 1000000;

        std::string why;
        std::unique_ptr<engine::Display> screen = game.OpenScreen(false, &why);
        if (!screen) {
            std::fprintf(stderr, "race_bench: %s\n", why.c_str());
            status = 1;
        } else {
            races::UsePictureRenderer(&screen->renderer());
            constexpr float kFrame = 1.0f / 60.0f;
            const auto wanted = static_cast<size_t>(opt.seconds * 60 + 0.5);
            // Waiting for a rival, races lost early: at most this long in all.
            const auto deadline = Clock::now() + std::chrono::duration<double>(opt.seconds * 4 + 120);
            std::vector<double> frameMs, stepMs, pictureMs, pictureCpuMs;
            int captures = 0;
            double captureTotal = 0, captureCpuTotal = 0;
            const auto wallStart = Clock::now();
            for (int64_t f = 0;
                 frameMs.size() < wanted && Clock::now() < deadline && !game.device.QuitRequested(); ++f) {
                std::this_thread::sleep_until(wallStart +
                                              std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(f * double(kFrame))));
                const auto t0 = Clock::now();
                world.Step(kFrame);
                const auto t1 = Clock::now();
                screen->Draw();
                screen->renderer().Finish();
                screen->Present();
                const auto t2 = Clock::now();
                const races::RaceReport& report = races::Report();
                if (report.captures > captures) {
                    const int n = report.captures - captures;
                    pictureMs.push_back((report.captureMillisTotal - captureTotal) / n);
                    pictureCpuMs.push_back((report.captureCpuMillisTotal - captureCpuTotal) / n);
                    captures = report.captures;
                    captureTotal = report.captureMillisTotal;
                    captureCpuTotal = report.captureCpuMillisTotal;
                }
                if (Modules::statusGame == StatusGame::play && (!race || Modules::startViewOnline)) {
                    stepMs.push_back(Ms(t1 - t0));
                    frameMs.push_back(Ms(t2 - t0));
                }
            }
            const races::RaceReport& report = races::Report();
            nlohmann::json out = {
                {"mode", opt.child}, {"frame_ms", Figures(frameMs)}, {"step_ms", Figures(stepMs)}};
            if (race)
                out["race"] = {{"started", report.started},
                               {"wins", report.wins},
                               {"losses", report.losses},
                               {"picture_ms", Figures(pictureMs)},
                               {"picture_cpu_ms", Figures(pictureCpuMs)},
                               {"first_picture_ms", pictureMs.empty() ? 0.0 : pictureMs.front()},
                               {"pictures_sent", report.picturesSent},
                               {"pictures_received", report.picturesReceived},
                               {"largest_picture", report.largestPicture}};
            std::printf("figures %s\n", out.dump().c_str());
            if (frameMs.size() < wanted) status = 1;
            races::UsePictureRenderer(nullptr);
        }
        races::UseRoomService(nullptr);
    }
    return status;
}

std::vector<std::string> ChildArgs(const char* self, const Options& opt, const std::string& mode) {
    std::vector<std::string> args = {self,
                                     "--child",
                                     mode,
                                     "--seconds",
                                     std::to_string(opt.seconds),
                                     "--seed",
                                     std::to_string(opt.seed),
                                     "--size",
                                     std::to_string(opt.width) + "x" + std::to_string(opt.height)};
    if (!opt.rooms.empty()) args.insert(args.end(), {"--rooms-server", opt.rooms});
    return args;
}

/// The figures line of a finished run, or null.
nlohmann::json ReadFigures(const std::string& output) {
    const size_t at = output.rfind("figures {");
    if (at == std::string::npos) return nullptr;
    const size_t end = output.find('\n', at);
    return nlohmann::json::parse(output.substr(at + 8, end == std::string::npos ? end : end - at - 8),
                                 nullptr, false);
}

void PrintLine(const char* what, const nlohmann::json& f) {
    if (!f.is_object() || f.value("count", 0) == 0) {
        std::printf("  %-28s none\n", what);
        return;
    }
    std::printf("  %-28s mean %6.3f  p50 %6.3f  p95 %6.3f  p99 %6.3f  max %7.3f ms  (%d)\n", what,
                f["mean"].get<double>(), f["p50"].get<double>(), f["p95"].get<double>(),
                f["p99"].get<double>(), f["max"].get<double>(), f["count"].get<int>());
}

/// The processors this process may run on, split in two: the measured game runs on the first ones, the
/// room service and the rival (another device in a real race) on the last two, so that they take nothing
/// from the measured game. With fewer than four processors all share them.
struct ProcessorSplit {
    cpu_set_t game, others;
    ProcessorSplit() {
        cpu_set_t all;
        CPU_ZERO(&all);
        sched_getaffinity(0, sizeof all, &all);
        std::vector<int> ids;
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &all)) ids.push_back(i);
        CPU_ZERO(&game);
        CPU_ZERO(&others);
        for (size_t i = 0; i < ids.size(); ++i) {
            const bool other = ids.size() >= 4 && i + 2 >= ids.size();
            CPU_SET(ids[i], other ? &others : &game);
            if (ids.size() < 4) CPU_SET(ids[i], &others);
        }
    }
    /// Processes started from now on run on `set`.
    static void Use(const cpu_set_t& set) { sched_setaffinity(0, sizeof set, &set); }
};

int Drive(const char* self, Options opt) {
    const ProcessorSplit processors;
    ProcessorSplit::Use(processors.others);
    roomtest::RoomServer server(roomtest::RoomServer::Env{{"QUINDLE_ROOMS_MATCHMAKE_BURST", "1000"},
                                                          {"QUINDLE_ROOMS_MATCHMAKE_PER_MINUTE", "6000"}});
    if (!server.Ready()) {
        std::fprintf(stderr, "race_bench: the room service did not start\n%s\n",
                     server.Process().Output().c_str());
        return 1;
    }
    const std::string rooms = "http://127.0.0.1:" + std::to_string(server.Port());
    const std::filesystem::path rivalDir =
        std::filesystem::temp_directory_path() / ("quindle-race-bench-rival-" + std::to_string(::getpid()));
    std::printf("race_bench: %d rounds of %.0f s of play, %dx%d, seed %llu, room service on %s\n", opt.rounds,
                opt.seconds, opt.width, opt.height, opt.seed, rooms.c_str());
    int status = 0;
    double soloSum = 0, raceSum = 0;
    int measured = 0;
    for (int round = 1; round <= opt.rounds; ++round) {
        opt.rooms.clear();
        ProcessorSplit::Use(processors.game);
        roomtest::ChildProcess solo(ChildArgs(self, opt, "solo"));
        solo.WaitForExit(std::chrono::seconds(static_cast<int>(opt.seconds * 4 + 300)));
        const nlohmann::json soloFigures = ReadFigures(solo.Output());

        opt.rooms = rooms;
        roomtest::ChildProcess racer(ChildArgs(self, opt, "race"));
        ProcessorSplit::Use(processors.others);
        std::optional<roomtest::ChildProcess> rival;
        int rivals = 0;
        const auto end = Clock::now() + std::chrono::seconds(static_cast<int>(opt.seconds * 4 + 300));
        while (racer.Running() && Clock::now() < end) {
            if (!rival || !rival->Running()) {
                // Each rival races once and quits; the next one takes its place.
                rival.reset();
                std::filesystem::remove_all(rivalDir);
                rival.emplace(std::vector<std::string>{QUINDLE_BENCH_GAME, "--headless", "--autopilot",
                                                       "--race", "--autopilot-hold", "-1", "--seconds",
                                                       "100000", "--data-dir", rivalDir.string()},
                              std::map<std::string, std::string>{{"QUINDLE_ROOMS_URL", rooms}});
                ++rivals;
            }
            rival->ReadFor(std::chrono::milliseconds(200));
            racer.ReadFor(std::chrono::milliseconds(200));
        }
        racer.WaitForExit(std::chrono::seconds(5));
        rival.reset();
        std::filesystem::remove_all(rivalDir);
        const nlohmann::json raceFigures = ReadFigures(racer.Output());

        std::printf("round %d\n", round);
        if (!soloFigures.is_object() || !raceFigures.is_object()) {
            std::fprintf(stderr, "race_bench: a run gave no figures\nsolo:\n%s\nrace:\n%s\n",
                         solo.Output().c_str(), racer.Output().c_str());
            status = 1;
            continue;
        }
        PrintLine("solo frame (step + draw)", soloFigures["frame_ms"]);
        PrintLine("race frame (step + draw)", raceFigures["frame_ms"]);
        PrintLine("solo step", soloFigures["step_ms"]);
        PrintLine("race step", raceFigures["step_ms"]);
        const nlohmann::json& r = raceFigures["race"];
        PrintLine("picture, game thread", r["picture_ms"]);
        PrintLine("  processor time", r["picture_cpu_ms"]);
        std::printf("  the race's first picture: %.3f ms\n", r["first_picture_ms"].get<double>());
        std::printf(
            "  races started %d (won %d, lost %d, %d rivals), pictures sent %d, received %d, largest %d B\n",
            r["started"].get<int>(), r["wins"].get<int>(), r["losses"].get<int>(), rivals,
            r["pictures_sent"].get<int>(), r["pictures_received"].get<int>(),
            r["largest_picture"].get<int>());
        if (soloFigures["frame_ms"].value("count", 0) > 0 && raceFigures["frame_ms"].value("count", 0) > 0) {
            const double s = soloFigures["frame_ms"]["mean"].get<double>();
            const double q = raceFigures["frame_ms"]["mean"].get<double>();
            std::printf("  race / solo mean frame: %.3f\n", q / s);
            soloSum += s;
            raceSum += q;
            ++measured;
        }
    }
    if (measured > 0)
        std::printf("all rounds: race / solo mean frame %.3f (%.3f ms against %.3f ms)\n", raceSum / soloSum,
                    raceSum / measured, soloSum / measured);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seconds") && value)
            opt.seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && value)
            opt.rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && value)
            opt.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (!std::strcmp(argv[i], "--size") && value)
            std::sscanf(argv[++i], "%dx%d", &opt.width, &opt.height);
        else if (!std::strcmp(argv[i], "--child") && value)
            opt.child = argv[++i];
        else if (!std::strcmp(argv[i], "--rooms-server") && value)
            opt.rooms = argv[++i];
        else {
            std::fprintf(stderr, "usage: race_bench [--seconds S] [--rounds N] [--seed N] [--size WxH]\n");
            return 2;
        }
    }
    if (opt.seconds <= 0 || opt.rounds <= 0 || opt.width <= 0 || opt.height <= 0) {
        std::fprintf(stderr, "race_bench: seconds, rounds and size must be positive\n");
        return 2;
    }
    if (opt.child == "solo" || opt.child == "race") return RunGame(opt);
    if (!opt.child.empty()) {
        std::fprintf(stderr, "race_bench: unknown run '%s'\n", opt.child.c_str());
        return 2;
    }
    return Drive(argv[0], opt);
}
