// A stand-in GeoClue2 service for tests: the manager, one client and one location object, as the real
// service lays them out, run on a private bus (private_bus.h).
#pragma once

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/platform/dbus/private_bus.h"

namespace dbus_test {

constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

struct FakeGeoClue {
    enum class Mode { Gives, Refuses, NeverAnswers, NoPosition, TurnedOff };
    Mode mode = Mode::Gives;

    std::mutex mutex;
    std::string desktopId;
    unsigned accuracyLevel = 0;
    bool started = false, stopped = false, announced = false;

    int Handle(sd_bus* bus, sd_bus_message* m) {
        std::lock_guard lock(mutex);
        if (Is(m, "org.freedesktop.GeoClue2.Manager", "GetClient")) {
            if (mode == Mode::NeverAnswers) return 0;
            return sd_bus_reply_method_return(m, "o", kClientPath);
        }
        if (Is(m, "org.freedesktop.DBus.Properties", "Set")) {
            const char* iface = nullptr;
            const char* name = nullptr;
            sd_bus_message_read(m, "ss", &iface, &name);
            if (std::string_view(name) == "DesktopId") {
                const char* id = nullptr;
                sd_bus_message_read(m, "v", "s", &id);
                desktopId = id;
            } else if (std::string_view(name) == "RequestedAccuracyLevel") {
                sd_bus_message_read(m, "v", "u", &accuracyLevel);
            }
            return sd_bus_reply_method_return(m, "");
        }
        if (Is(m, "org.freedesktop.GeoClue2.Client", "Start")) {
            if (mode == Mode::Refuses)
                return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED,
                                                  "'%s' disallowed, no agent for UID %u", desktopId.c_str(),
                                                  static_cast<unsigned>(getuid()));
            started = true;
            announced = false;  // each start announces its position again
            return sd_bus_reply_method_return(m, "");
        }
        if (Is(m, "org.freedesktop.DBus.Properties", "Get")) {
            const char* iface = nullptr;
            const char* name = nullptr;
            sd_bus_message_read(m, "ss", &iface, &name);
            if (std::string_view(name) == "AvailableAccuracyLevel")
                return sd_bus_reply_method_return(m, "v", "u", mode == Mode::TurnedOff ? 0u : 8u);
            // No position yet; it is announced just after, as a fix that comes in a moment later.
            const int r = sd_bus_reply_method_return(m, "v", "o", "/");
            if (started && mode == Mode::Gives && !announced) {
                announced = true;
                sd_bus_emit_signal(bus, kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated",
                                   "oo", "/", kLocationPath);
            }
            return r;
        }
        if (Is(m, "org.freedesktop.DBus.Properties", "GetAll")) {
            sd_bus_message* reply = nullptr;
            sd_bus_message_new_method_return(m, &reply);
            sd_bus_message_append(reply, "a{sv}", 5, "Latitude", "d", 48.8566, "Longitude", "d", 2.3522,
                                  "Accuracy", "d", 5000.0, "Altitude", "d", -1.7976931348623157e308,
                                  "Description", "s", "GeoIP");
            const int r = sd_bus_send(bus, reply, nullptr);
            sd_bus_message_unref(reply);
            return r;
        }
        if (Is(m, "org.freedesktop.GeoClue2.Client", "Stop")) {
            stopped = true;
            return sd_bus_reply_method_return(m, "");
        }
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
};

/// The stand-in on `address` under GeoClue2's name (null when the bus refuses it).
inline std::unique_ptr<StandInService> ServeGeoClue(const std::string& address, FakeGeoClue& fake) {
    auto service =
        std::make_unique<StandInService>(address, "org.freedesktop.GeoClue2",
                                         [&fake](sd_bus* b, sd_bus_message* m) { return fake.Handle(b, m); });
    if (!service->Ready()) return nullptr;
    return service;
}

}  // namespace dbus_test
