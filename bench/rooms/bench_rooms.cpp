// Benchmarks of the room service on loopback (it starts its own server process on a free port):
//   1. round trip of a 2 KB remote call, our C++ client against the engine's JavaScript client;
//   2. rooms per server process: rooms of two, each player streaming 2 KB ten times a second, added
//      step by step until the 99th percentile of the stream's delivery time passes 20 ms.
// Usage: bench_rooms [--round-trips N] [--max-rooms N] [--step-seconds S] [--skip-js]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/platform/net/room_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace roomtest;

// Measures the room service in two phases against one server that main starts: first the round
// trip of a 2 KB call through each client, then a load that grows step by step. CppRoundTrip times
// its own calls and hands the samples to Summarise, while JsRoundTrip runs a child process and
// reads finished figures from its JSON. In the load phase the players stamp each streamed value
// with its send time, and pollAll turns the stamps that arrive into delivery times. Players
// advance by being polled, so the waits here are polling loops.
struct Stats {
    double median = 0, p99 = 0, mean = 0;
    std::size_t count = 0;
};

// Takes the samples by value because sorting reorders them. An empty set gives zeros, so a caller
// needs the count to tell "no samples" from very short times.
Stats Summarise(std::vector<double> samples) {
    Stats s;
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    // The index is q times the size, rounded down and capped at the last element: 1000 samples
    // give index 500 for the median and 990 for the 99th percentile, while 10 samples give index
    // 9, the largest.
    auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    s.median = at(0.5);
    s.p99 = at(0.99);
    double sum = 0;
    for (double v : samples) sum += v;
    s.mean = sum / samples.size();
    s.count = samples.size();
    return s;
}

// Tests the condition after each round of polls, so it sees the state those polls brought in. Only
// the listed players are polled; others stand still for as long as this waits. Returns false once
// the timeout passes.
bool Pump(std::vector<Player*> players, const std::function<bool()>& done, std::chrono::seconds timeout) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        for (Player* p : players) p->service->Poll();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

std::optional<Stats> CppRoundTrip(int port, int count) {
    Player a(port), b(port);
    a->Connect("bench-cpp");
    b->Connect("bench-cpp");
    if (!Pump(
            {&a, &b}, [&] { return a->IsInLobby() && b->IsInLobby(); }, std::chrono::seconds(10)))
        return {};
    a->CreateRoom("cpp-round-trip");
    if (!Pump(
            {&a}, [&] { return a->IsInRoom(); }, std::chrono::seconds(10)))
        return {};
    b->JoinRoom("cpp-round-trip");
    if (!Pump(
            {&a, &b}, [&] { return b->IsInRoom() && a->PlayerCount() == 2; }, std::chrono::seconds(10)))
        return {};

    b.events.onCall = [&](const engine::RemoteCallInfo& call) {
        if (call.method == "SendImage")
            b->RemoteCall(call.viewId, "SendImage", engine::RoomTarget::Others, call.args);
    };
    const std::vector<engine::RoomArg> payload{engine::RoomArg{std::vector<std::uint8_t>(2048, 0x5a)}};
    const int warmup = 50;
    std::vector<double> samples;
    int received = 0;
    Clock::time_point start;
    a.events.onCall = [&](const engine::RemoteCallInfo& call) {
        if (call.method != "SendImage") return;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (received >= warmup) samples.push_back(ms);
        ++received;
        if (received < warmup + count) {
            start = Clock::now();
            a->RemoteCall(1, "SendImage", engine::RoomTarget::Others, payload);
        }
    };
    start = Clock::now();
    a->RemoteCall(1, "SendImage", engine::RoomTarget::Others, payload);
    // Both clients are polled without pause, as a game loop would at an unbounded frame rate.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (received < warmup + count && Clock::now() < end) {
        a->Poll();
        b->Poll();
        std::this_thread::yield();
    }
    if (received < warmup + count) return {};
    return Summarise(samples);
}

// Runs the same number of trips in a Node process against the same port, so both clients are
// measured on one server. The script does its own timing and prints the summary as JSON.
std::optional<Stats> JsRoundTrip(int port, int count) {
    const std::string command = std::string(QUINDLE_BENCH_NODE) + " --experimental-websocket " + SourceDir() +
                                "/bench/rooms/js_round_trip.js " + SourceDir() + "/server/rooms " +
                                std::to_string(port) + " " + std::to_string(count);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Closing the pipe waits for the child and yields its exit status; output from a run that
    // failed is discarded.
    if (::pclose(pipe) != 0) return {};
    // With exceptions turned off, malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    const auto json = nlohmann::json::parse(output, nullptr, false);
    if (!json.is_object()) return {};
    Stats s;
    s.median = json.value("median", 0.0);
    s.p99 = json.value("p99", 0.0);
    s.mean = json.value("mean", 0.0);
    s.count = json.value("count", 0u);
    return s;
}

/// One room of the load test: two players, each streaming 2 KB values with a send time inside.
struct LoadRoom {
    std::unique_ptr<Player> host, guest;
};

// Keeps the pointer, not the flag's value, so one flag in main switches all streams on and off.
// The flag must outlive the players.
void StampWriter(Player& player, const bool* measuring) {
    player.events.writer = [measuring](int, std::vector<std::uint8_t>& value) {
        if (!*measuring) return false;
        value.assign(2048, 0x33);
        // The raw steady clock count goes into the first bytes of the value. It can be compared on
        // arrival because sender and receiver share this process and its clock.
        const auto now = Clock::now().time_since_epoch().count();
        std::memcpy(value.data(), &now, sizeof now);
        return true;
    };
}

}  // namespace

int main(int argc, char** argv) {
    int roundTrips = 1000;
    int maxRooms = 600;
    int stepSeconds = 3;
    bool skipJs = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--round-trips" && i + 1 < argc)
            roundTrips = std::max(10, std::atoi(argv[++i]));
        else if (arg == "--max-rooms" && i + 1 < argc)
            maxRooms = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--step-seconds" && i + 1 < argc)
            stepSeconds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--skip-js")
            skipJs = true;
        else {
            std::fprintf(
                stderr,
                "usage: bench_rooms [--round-trips N] [--max-rooms N] [--step-seconds S] [--skip-js]\n");
            return 2;
        }
    }

    // The service drops a client past 200 messages a second (a game sends about 20) and budgets
    // matchmaking per address; the round trips here send thousands, and every player of the load comes
    // from this one address, so the bench server allows more.
    RoomServer server(std::map<std::string, std::string>{{"QUINDLE_ROOMS_MAX_MESSAGES_PER_SECOND", "100000"},
                                                         {"QUINDLE_ROOMS_MATCHMAKE_PER_MINUTE", "1000000"},
                                                         {"QUINDLE_ROOMS_MATCHMAKE_BURST", "1000000"}});
    if (!server.Ready()) {
        std::fprintf(stderr, "bench_rooms: the room service did not start\n%s\n",
                     server.Process().Output().c_str());
        return 1;
    }
    std::printf("room service on 127.0.0.1:%d, %u hardware threads\n\n", server.Port(),
                std::thread::hardware_concurrency());

    // 1. Round trip.
    const auto cpp = CppRoundTrip(server.Port(), roundTrips);
    std::optional<Stats> js;
    if (!skipJs) js = JsRoundTrip(server.Port(), roundTrips);
    std::printf("2 KB remote call round trip (%d trips)\n", roundTrips);
    if (cpp)
        std::printf("  C++ kit    median %.3f ms  p99 %.3f ms  mean %.3f ms\n", cpp->median, cpp->p99,
                    cpp->mean);
    else
        std::printf("  C++ kit    failed\n");
    if (js)
        std::printf("  JS client  median %.3f ms  p99 %.3f ms  mean %.3f ms\n", js->median, js->p99,
                    js->mean);
    else if (!skipJs)
        std::printf("  JS client  failed\n");
    if (cpp && js && js->median > 0) std::printf("  C++ / JS median ratio %.2f\n", cpp->median / js->median);
    std::printf("\n");

    // 2. Rooms per process.
    std::printf("rooms of two, each player streaming 2 KB ten times a second (%d s per step)\n", stepSeconds);
    bool measuring = false;
    std::vector<LoadRoom> rooms;
    std::vector<double> samples;
    auto pollAll = [&] {
        for (auto& room : rooms) {
            for (Player* p : {room.host.get(), room.guest.get()}) {
                p->service->Poll();
                for (const auto& [viewId, value] : p->events.states) {
                    if (value.size() < sizeof(Clock::rep)) continue;
                    Clock::rep sent;
                    std::memcpy(&sent, value.data(), sizeof sent);
                    samples.push_back(std::chrono::duration<double, std::milli>(
                                          Clock::now().time_since_epoch() - Clock::duration(sent))
                                          .count());
                }
                p->events.states.clear();
            }
        }
    };
    const int steps[] = {10, 25, 50, 100, 150, 200, 300, 400, 500, 600, 800, 1000};
    int lastGood = 0;
    for (int target : steps) {
        if (target > maxRooms) break;
        // Add rooms up to the target; players take their seats a few at a time.
        const auto setupEnd = Clock::now() + std::chrono::seconds(60);
        while (static_cast<int>(rooms.size()) < target && Clock::now() < setupEnd) {
            LoadRoom room;
            room.host = std::make_unique<Player>(server.Port());
            room.guest = std::make_unique<Player>(server.Port());
            StampWriter(*room.host, &measuring);
            StampWriter(*room.guest, &measuring);
            const std::string name = "load-" + std::to_string(rooms.size());
            Player* host = room.host.get();
            Player* guest = room.guest.get();
            host->events.onJoinedRoom = [host] { host->service->CreateNetworkObject("PreSyncServer"); };
            guest->events.onJoinedRoom = [guest] { guest->service->CreateNetworkObject("PreSyncClient"); };
            host->service->Connect("bench-load");
            guest->service->Connect("bench-load");
            rooms.push_back(std::move(room));
            if (!Pump(
                    {host, guest}, [&] { return host->service->IsInLobby() && guest->service->IsInLobby(); },
                    std::chrono::seconds(20)) ||
                !host->service->CreateRoom(name) ||
                !Pump(
                    {host}, [&] { return host->service->IsInRoom(); }, std::chrono::seconds(20)) ||
                !guest->service->JoinRoom(name) ||
                !Pump(
                    {host, guest}, [&] { return guest->service->IsInRoom(); }, std::chrono::seconds(20))) {
                std::printf("  could not seat room %zu\n", rooms.size());
                break;
            }
            pollAll();
        }
        if (static_cast<int>(rooms.size()) < target) break;
        samples.clear();
        measuring = true;
        const auto end = Clock::now() + std::chrono::seconds(stepSeconds);
        while (Clock::now() < end) {
            pollAll();
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        measuring = false;
        const auto settle = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < settle) pollAll();
        const Stats s = Summarise(samples);
        const double expected = 2.0 * target * 10 * stepSeconds;
        std::printf("  %4d rooms  %6zu values (%.0f%% of sent)  median %.2f ms  p99 %.2f ms\n", target,
                    s.count, expected > 0 ? 100.0 * s.count / expected : 0.0, s.median, s.p99);
        std::fflush(stdout);
        if (s.p99 > 20.0 || s.count < 0.9 * expected) break;
        lastGood = target;
    }
    std::printf("  rooms per process with p99 at most 20 ms: %d (of at most %d tried)\n", lastGood, maxRooms);
    return 0;
}
