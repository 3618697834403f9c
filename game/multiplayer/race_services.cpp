#include "game/multiplayer/race_services.h"

#include <charconv>

namespace races {

namespace {

std::unique_ptr<engine::RoomService>& Installed() {
    static std::unique_ptr<engine::RoomService> service = engine::MakeNullRoomService();
    return service;
}
engine::Renderer* renderer = nullptr;
std::function<void()> postCounters;

}  // namespace

engine::RoomService& Service() {
    return *Installed();
}

void UseRoomService(std::unique_ptr<engine::RoomService> service) {
    Installed() = service ? std::move(service) : engine::MakeNullRoomService();
}

engine::Renderer* PictureRenderer() {
    return renderer;
}

void UsePictureRenderer(engine::Renderer* r) {
    renderer = r;
}

bool ParseRoomsAddress(std::string_view address, engine::RoomSettings& settings, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (address.starts_with("http://"))
        address.remove_prefix(7);
    else if (address.find("://") != std::string_view::npos)
        return fail("only http:// addresses are served");
    while (address.ends_with('/')) address.remove_suffix(1);
    std::string_view host = address;
    int port = 2567;
    if (const size_t colon = address.rfind(':'); colon != std::string_view::npos) {
        host = address.substr(0, colon);
        const std::string_view digits = address.substr(colon + 1);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535)
            return fail("the port is not a number from 1 to 65535");
    }
    if (host.empty() || host.find_first_of("/?#@ ") != std::string_view::npos) return fail("no host name");
    settings.host = std::string(host);
    settings.port = static_cast<std::uint16_t>(port);
    return true;
}

void SetPostRaceCounters(std::function<void()> post) {
    postCounters = std::move(post);
}

void PostRaceCounters() {
    if (postCounters) postCounters();
}

RaceReport& Report() {
    static RaceReport report;
    return report;
}

}  // namespace races
