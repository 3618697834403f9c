// The whole game headless under the autopilot, as `quindle --headless --autopilot` runs it (fixed 1/60 s
// frames, no drawing, no sound), in a scratch data folder:
//   - simulated seconds per wall second over the whole run (start-up excluded);
//   - heap allocations in frames of play (the state `play` before and after the frame), counted over every
//     allocation of the process (the C allocation functions are replaced by counting ones);
//   - MeasuredFrames, the function callgrind is told to count (--toggle-collect=MeasuredFrames), so that its
//     instruction count over the frames it ran gives instructions per frame.
//
//   - with --silent-server 1, the game's real HTTP client talks to a local server that accepts every
//     connection and never answers, so that every request the game makes stays pending: the frame times and
//     allocations against those of the default run (no network client) show what waiting requests cost.
//
//   - with --record-input FILE, the autopilot's pointer events (and the frames they were given in) are
//   written
//     to FILE; with --replay-input FILE, a run plays those events back in their frames with no autopilot: the
//     game alone, without the look-ahead. The same seed and seconds give the same run (the last line, the
//     runs' summary, is the same for both).
//
//   flow_bench [--seconds S] [--seed N] [--warmup-frames F] [--trace-allocations N] [--silent-server 0|1]
//              [--record-input FILE | --replay-input FILE]
#include <arpa/inet.h>
#include <execinfo.h>
#include <malloc.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/autopilot/autopilot.h"
#include "game/core/modules.h"
#include "game/flow/game_boot.h"
#include "game/runner/run_stats.h"
#include "platform/anim/anim.h"
#include "platform/device/device.h"
#include "platform/http/http.h"
#include "platform/scene/scene.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"

namespace {
std::atomic<uint64_t> g_allocations{0};

// --trace-allocations N: the call stacks of the first N allocations in frames of play.
constexpr int kMaxTraces = 4096, kDepth = 16;
void* g_traces[kMaxTraces][kDepth];
int g_traceDepth[kMaxTraces];
int g_traceCount = 0, g_traceWanted = 0;
bool g_tracing = false, g_inTrace = false;

void Note() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (!g_tracing || g_inTrace || g_traceCount >= g_traceWanted) return;
    g_inTrace = true;
    g_traceDepth[g_traceCount] = backtrace(g_traces[g_traceCount], kDepth);
    ++g_traceCount;
    g_inTrace = false;
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t n) {
    Note();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    Note();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    Note();
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n) {
    Note();
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) {
    return memalign(alignment, n);
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct PlayAllocations {
    int64_t playFrames = 0;
    uint64_t allocations = 0;
    int64_t framesWithAllocations = 0;
    uint64_t worstFrame = 0;
    double longestFrameMicroseconds = 0;  ///< the slowest frame of all measured ones, in wall time
};

/// The frames callgrind counts.
__attribute__((noinline)) void MeasuredFrames(engine::World& world, int64_t frames, PlayAllocations& play) {
    for (int64_t i = 0; i < frames; ++i) {
        const bool before = Modules::statusGame == StatusGame::play && world.time().timeScale > 0;
        g_tracing = before && g_traceWanted > 0;
        const uint64_t a0 = g_allocations.load(std::memory_order_relaxed);
        const auto t0 = std::chrono::steady_clock::now();
        world.Step(kFrame);
        const double took =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        const uint64_t used = g_allocations.load(std::memory_order_relaxed) - a0;
        play.longestFrameMicroseconds = std::max(play.longestFrameMicroseconds, took);
        g_tracing = false;
        if (before && Modules::statusGame == StatusGame::play) {
            ++play.playFrames;
            play.allocations += used;
            if (used > 0) ++play.framesWithAllocations;
            play.worstFrame = std::max(play.worstFrame, used);
        }
    }
}

/// Gives recorded pointer events in the frames they were recorded in, from the object the autopilot would be
/// on.
class InputReplay : public engine::Behaviour<InputReplay> {
public:
    std::vector<Autopilot::GivenTouch> touches;

    void Update() override {
        auto* events = engine::ui::EventSystem::Of(world());
        if (!events) return;
        for (; next_ < touches.size() && touches[next_].frame <= time().frameCount; ++next_) {
            const Autopilot::GivenTouch& t = touches[next_];
            if (t.kind == 0)
                events->PointerDown(t.at);
            else if (t.kind == 1)
                events->PointerMove(t.at);
            else
                events->PointerUp(t.at);
        }
    }

private:
    size_t next_ = 0;
};

bool WriteTouches(const std::string& path, const std::vector<Autopilot::GivenTouch>& touches) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    for (const Autopilot::GivenTouch& t : touches)
        std::fprintf(f, "%llu %d %.9g %.9g\n", static_cast<unsigned long long>(t.frame), t.kind, t.at.x,
                     t.at.y);
    return std::fclose(f) == 0;
}

bool ReadTouches(const std::string& path, std::vector<Autopilot::GivenTouch>& touches) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    unsigned long long frame = 0;
    Autopilot::GivenTouch t;
    while (std::fscanf(f, "%llu %d %f %f", &frame, &t.kind, &t.at.x, &t.at.y) == 4) {
        t.frame = frame;
        touches.push_back(t);
    }
    const bool whole = std::feof(f) != 0;
    std::fclose(f);
    return whole;
}

/// A server on 127.0.0.1 that accepts every connection and never answers (nor closes it until it stops).
class SilentServer {
public:
    SilentServer() {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listen_, 64) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int connection = accept(listen_, nullptr, nullptr);
                if (connection < 0) return;
                std::lock_guard<std::mutex> lock(mutex_);
                held_.push_back(connection);
            }
        });
    }
    ~SilentServer() {
        shutdown(listen_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listen_);
        for (int connection : held_) close(connection);
    }
    int port() const { return port_; }
    size_t held() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.size();
    }

private:
    int listen_ = -1, port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<int> held_;
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 300;
    uint64_t seed = 7;
    int64_t warmup = 600;
    bool silentServer = false;
    std::string recordPath, replayPath;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seed"))
            seed = std::strtoull(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--warmup-frames"))
            warmup = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--trace-allocations"))
            g_traceWanted = std::min(std::atoi(argv[i + 1]), kMaxTraces);
        else if (!std::strcmp(argv[i], "--silent-server"))
            silentServer = std::atoi(argv[i + 1]) != 0;
        else if (!std::strcmp(argv[i], "--record-input"))
            recordPath = argv[i + 1];
        else if (!std::strcmp(argv[i], "--replay-input"))
            replayPath = argv[i + 1];
        else {
            std::fprintf(
                stderr,
                "usage: flow_bench [--seconds S] [--seed N] [--warmup-frames F] [--trace-allocations N] "
                "[--silent-server 0|1] [--record-input FILE | --replay-input FILE]\n");
            return 2;
        }
    }
    std::vector<Autopilot::GivenTouch> touches;
    touches.reserve(1 << 16);  // recording in frames of play takes nothing from the heap
    if (!replayPath.empty() && !ReadTouches(replayPath, touches)) {
        std::fprintf(stderr, "flow_bench: cannot read the recorded input %s\n", replayPath.c_str());
        return 1;
    }
    {
        void* warm[2];
        backtrace(warm, 2);  // loads what backtrace needs before anything is counted
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "quindle-flow-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const std::string dataDir = pattern;
    int result = 0;
    {
        engine::DeviceSettings ds;
        ds.dataDir = dataDir;
        ds.language = "English";
        ds.clock = "2026-03-05T10:00:00";
        engine::Device device(ds);
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dataDir;
        engine::KeyValueStore store(ks);
        engine::WorldSettings ws;
        ws.seed = seed;
        engine::World world(ws);
        engine::ui::EventSystem events(world);
        engine::AnimationSystem animation(world);
        GameServices services;
        services.device = &device;
        services.store = &store;
        std::unique_ptr<SilentServer> server;
        std::unique_ptr<engine::HttpClient> http;
        if (silentServer) {
            server = std::make_unique<SilentServer>();
            http = engine::MakeHttpClient();
            services.http = http.get();
            services.serverBase = "http://127.0.0.1:" + std::to_string(server->port()) + "/";
        }
        InstallGame(world, services);
        auto startUp = std::chrono::steady_clock::now();
        world.LoadSceneNow("StartGame");
        Modules::gameGuide = "NO";  // a returning player, as the program's own autopilot folder
        Modules::SaveGameGuide();
        engine::GameObject* player = world.CreateObject("Autopilot");
        world.DontDestroyOnLoad(player);
        if (replayPath.empty())
            player->AddComponent<Autopilot>()->record = recordPath.empty() ? nullptr : &touches;
        else
            player->AddComponent<InputReplay>()->touches = touches;
        PlayAllocations ignored;
        MeasuredFrames(world, 0, ignored);  // (keeps the symbol for callgrind even for a zero warm-up)
        for (int64_t i = 0; i < warmup; ++i) world.Step(kFrame);
        auto start = std::chrono::steady_clock::now();
        const int64_t frames = std::max<int64_t>(static_cast<int64_t>(seconds * 60.0 + 0.5) - warmup, 0);
        PlayAllocations play;
        MeasuredFrames(world, frames, play);
        auto end = std::chrono::steady_clock::now();
        const double wall = std::chrono::duration<double>(end - start).count();
        const double boot = std::chrono::duration<double>(start - startUp).count();
        const double sim = static_cast<double>(frames) * kFrame;
        const RunStats& stats = RunStats::Get();
        std::printf("start-up and %lld warm-up frames: %.3f s wall\n", static_cast<long long>(warmup), boot);
        std::printf(
            "measured: %lld frames, %.1f s simulated in %.3f s wall: %.0f x real time, %.1f us per frame\n",
            static_cast<long long>(frames), sim, wall, wall > 0 ? sim / wall : 0.0,
            frames > 0 ? wall * 1e6 / static_cast<double>(frames) : 0.0);
        std::printf(
            "frames of play: %lld; heap allocations in them: %llu (%.3f per frame), %lld frames with any, "
            "worst frame %llu\n",
            static_cast<long long>(play.playFrames), static_cast<unsigned long long>(play.allocations),
            play.playFrames > 0 ? static_cast<double>(play.allocations) / static_cast<double>(play.playFrames)
                                : 0.0,
            static_cast<long long>(play.framesWithAllocations),
            static_cast<unsigned long long>(play.worstFrame));
        std::printf("longest frame: %.0f us\n", play.longestFrameMicroseconds);
        if (http)
            std::printf("silent server on port %d: %zu connections held, %d requests pending at the end\n",
                        server->port(), server->held(), http->Pending());
        for (int t = 0; t < g_traceCount; ++t) {
            std::printf("allocation %d in play:\n", t);
            std::fflush(stdout);
            backtrace_symbols_fd(g_traces[t], g_traceDepth[t], 1);
        }
        if (!recordPath.empty() && !WriteTouches(recordPath, touches)) {
            std::fprintf(stderr, "flow_bench: cannot write the recorded input %s\n", recordPath.c_str());
            result = 1;
        }
        if (!replayPath.empty()) std::printf("replayed %zu pointer events\n", touches.size());
        std::printf("runs ended %d, revives %d, top speed %.3f, distance %.3f\n", stats.runs, stats.revives,
                    stats.topSpeed, stats.distance);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
    return result;
}
