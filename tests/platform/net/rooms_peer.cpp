// A room client in a process of its own, for tests that kill a player: connects, creates the named
// room, says "in room" on stdout and stays until killed (or 60 s pass).
// Usage: rooms_peer <port> <game version> <room name>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/net/rooms.h"

namespace {

class Peer : public engine::RoomCallbacks {
public:
    explicit Peer(engine::RoomService& service, std::string room)
        : service_(service), room_(std::move(room)) {}
    void OnJoinedLobby() override { service_.CreateRoom(room_); }
    void OnJoinedRoom() override {
        std::printf("in room %d\n", service_.LocalActor());
        std::fflush(stdout);
    }
    void OnCreateRoomFailed(int code, const std::string& message) override {
        std::printf("create failed %d %s\n", code, message.c_str());
        std::fflush(stdout);
    }
    void OnDisconnected() override { done = true; }
    bool done = false;

private:
    engine::RoomService& service_;
    std::string room_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: rooms_peer <port> <game version> <room name>\n");
        return 2;
    }
    engine::RoomSettings settings;
    settings.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    auto service = engine::MakeRoomClient(settings);
    Peer peer(*service, argv[3]);
    service->SetCallbacks(&peer);
    service->Connect(argv[2]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!peer.done && std::chrono::steady_clock::now() < end) {
        service->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}
