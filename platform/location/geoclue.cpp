#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dbus/detail/bus.h"
#include "platform/location/location.h"
#include "platform/log/log.h"

namespace engine::location {
namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManager = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClient = "org.freedesktop.GeoClue2.Client";
constexpr const char* kLocation = "org.freedesktop.GeoClue2.Location";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

/// The newest location object a LocationUpdated signal named (the worker thread's own).
struct Updates {
    std::string latest;
    int count = 0;
};

int OnLocationUpdated(sd_bus_message* m, void* userdata, sd_bus_error*) {
    const char* before = nullptr;
    const char* after = nullptr;
    if (sd_bus_message_read(m, "oo", &before, &after) >= 0 && after && std::string_view(after) != "/") {
        auto* updates = static_cast<Updates*>(userdata);
        updates->latest = after;
        ++updates->count;
    }
    return 0;
}

/// Latitude, Longitude and Accuracy of a Properties.GetAll reply; nothing unless both coordinates are
/// there, finite and in range.
std::optional<Position> ReadPosition(sd_bus_message* m) {
    Position p;
    bool haveLatitude = false, haveLongitude = false;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return std::nullopt;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read(m, "s", &key) < 0) return std::nullopt;
        const std::string_view name = key ? key : "";
        double* target = name == "Latitude"    ? &p.latitude
                         : name == "Longitude" ? &p.longitude
                         : name == "Accuracy"  ? &p.accuracy
                                               : nullptr;
        if (target && sd_bus_message_enter_container(m, 'v', "d") > 0) {
            if (sd_bus_message_read(m, "d", target) < 0) return std::nullopt;
            sd_bus_message_exit_container(m);
            if (name == "Latitude") haveLatitude = true;
            if (name == "Longitude") haveLongitude = true;
        } else if (sd_bus_message_skip(m, "v") < 0) {
            return std::nullopt;
        }
        if (sd_bus_message_exit_container(m) < 0) return std::nullopt;
    }
    if (!haveLatitude || !haveLongitude) return std::nullopt;
    if (!std::isfinite(p.latitude) || !std::isfinite(p.longitude) || std::fabs(p.latitude) > 90 ||
        std::fabs(p.longitude) > 180)
        return std::nullopt;
    if (!std::isfinite(p.accuracy) || p.accuracy < 0) p.accuracy = 0;
    return p;
}

class GeoClueProvider final : public Provider {
public:
    explicit GeoClueProvider(GeoClueSettings settings) : settings_(std::move(settings)) {}
    ~GeoClueProvider() override {
        Stop();
        if (worker_.joinable()) worker_.join();
    }

    void Start() override {
        const Status now = status_.load();
        if (now == Status::Initializing || now == Status::Running) return;
        // A stopped worker has been woken and ends at once.
        if (worker_.joinable()) worker_.join();
        stopRequested_.store(false);
        {
            std::lock_guard lock(mutex_);
            problem_.clear();
        }
        status_.store(Status::Initializing);
        worker_ = std::thread([this] { Run(); });
    }

    void Stop() override {
        stopRequested_.store(true);
        {
            std::lock_guard lock(busMutex_);
            if (live_) live_->Wake();
        }
        Status now = status_.load();
        while ((now == Status::Initializing || now == Status::Running) &&
               !status_.compare_exchange_weak(now, Status::Stopped)) {
        }
    }

    Status GetStatus() const override { return status_.load(); }
    Position Last() const override {
        std::lock_guard lock(mutex_);
        return last_;
    }
    std::string Problem() const override {
        std::lock_guard lock(mutex_);
        return problem_;
    }

private:
    void Fail(const std::string& why) {
        Status expected = Status::Initializing;
        if (!status_.compare_exchange_strong(expected, Status::Failed)) return;  // stopped meanwhile
        {
            std::lock_guard lock(mutex_);
            problem_ = why;
        }
        Log("location: not enabled (", why, ")");
    }

    void Found(const Position& p) {
        {
            std::lock_guard lock(mutex_);
            last_ = p;
        }
        Status expected = Status::Initializing;
        if (status_.compare_exchange_strong(expected, Status::Running))
            Log("location: GeoClue2 gave a position (accuracy ", p.accuracy, " m)");
    }

    /// Sets one of the client's properties ("s" or "u" values).
    template <typename T>
    dbus::Reply SetProperty(dbus::Connection& bus, const std::string& client, const char* name,
                            const char* type, T value) {
        dbus::Message call = bus.NewCall(kService, client.c_str(), kProperties, "Set");
        if (call && sd_bus_message_append(call.get(), "ssv", kClient, name, type, value) < 0) call.reset();
        return bus.Call(call, settings_.callTimeout);
    }

    std::optional<Position> ReadLocation(dbus::Connection& bus, const std::string& path) {
        dbus::Message call = bus.NewCall(kService, path.c_str(), kProperties, "GetAll");
        if (call && sd_bus_message_append(call.get(), "s", kLocation) < 0) call.reset();
        dbus::Reply r = bus.Call(call, settings_.callTimeout);
        if (!r.ok()) return std::nullopt;
        return ReadPosition(r.message.get());
    }

    /// The location object the client holds now ("" for none).
    std::string CurrentLocation(dbus::Connection& bus, const std::string& client) {
        dbus::Message call = bus.NewCall(kService, client.c_str(), kProperties, "Get");
        if (call && sd_bus_message_append(call.get(), "ss", kClient, "Location") < 0) call.reset();
        dbus::Reply r = bus.Call(call, settings_.callTimeout);
        const char* path = nullptr;
        if (!r.ok() || sd_bus_message_read(r.message.get(), "v", "o", &path) < 0 || !path) return {};
        return std::string_view(path) == "/" ? std::string() : std::string(path);
    }

    void Run() {
        std::string why;
        std::unique_ptr<dbus::Connection> bus =
            dbus::Connection::Open(dbus::BusKind::System, settings_.busAddress, &why);
        if (!bus) return Fail(why);
        {
            std::lock_guard lock(busMutex_);
            live_ = bus.get();
            if (stopRequested_.load()) bus->Wake();
        }
        Session(*bus);
        std::lock_guard lock(busMutex_);
        live_ = nullptr;
    }

    /// A failed call: a refusal (the service's agent said no), or the service missing, silent or failing.
    void Fail(const dbus::Reply& reply) {
        const bool refused = reply.errorName == "org.freedesktop.DBus.Error.AccessDenied";
        Fail(std::string(refused ? "GeoClue2 refused access: " : "GeoClue2: ") + reply.Describe());
    }

    void Session(dbus::Connection& bus) {
        // The desktop's own switch: with location services turned off GeoClue has no accuracy to offer.
        dbus::Message query = bus.NewCall(kService, kManagerPath, kProperties, "Get");
        if (query && sd_bus_message_append(query.get(), "ss", kManager, "AvailableAccuracyLevel") < 0)
            query.reset();
        dbus::Reply level = bus.Call(query, settings_.callTimeout);
        unsigned available = 0;
        if (!level.ok()) return Fail(level);
        if (sd_bus_message_read(level.message.get(), "v", "u", &available) >= 0 && available == 0)
            return Fail("location services are turned off on this desktop");

        dbus::Reply got =
            bus.Call(bus.NewCall(kService, kManagerPath, kManager, "GetClient"), settings_.callTimeout);
        const char* path = nullptr;
        if (!got.ok()) return Fail(got);
        if (sd_bus_message_read(got.message.get(), "o", &path) < 0 || !path)
            return Fail("GeoClue2 gave no client");
        const std::string client = path;

        // The signal's match goes to the bus before Start, so no update after Start is missed.
        Updates updates;
        sd_bus_slot* match = nullptr;
        if (sd_bus_match_signal_async(bus.get(), &match, kService, client.c_str(), kClient, "LocationUpdated",
                                      OnLocationUpdated, nullptr, &updates) < 0)
            return Fail("cannot watch GeoClue2's updates");

        dbus::Reply set = SetProperty(bus, client, "DesktopId", "s", settings_.desktopId.c_str());
        if (set.ok()) set = SetProperty(bus, client, "RequestedAccuracyLevel", "u", settings_.accuracyLevel);
        dbus::Reply started = set.ok() ? bus.Call(bus.NewCall(kService, client.c_str(), kClient, "Start"),
                                                  settings_.callTimeout)
                                       : std::move(set);
        if (!started.ok()) {
            sd_bus_slot_unref(match);
            return Fail(started);
        }

        std::string current = CurrentLocation(bus, client);
        int seen = updates.count;
        if (current.empty()) {
            bus.WaitFor([&] { return updates.count > seen; }, settings_.fixTimeout);
            current = updates.latest;
            seen = updates.count;
        }
        if (current.empty()) {
            if (!bus.Woken())
                Fail("no position from GeoClue2 within " + std::to_string(settings_.fixTimeout.count()) +
                     " ms");
        } else if (std::optional<Position> p = ReadLocation(bus, current)) {
            Found(*p);
            // Later updates move the position until Stop (or until the service goes away).
            while (bus.WaitFor([&] { return updates.count > seen; }, std::chrono::hours(24))) {
                seen = updates.count;
                if (std::optional<Position> next = ReadLocation(bus, updates.latest)) Found(*next);
            }
        } else if (!bus.Woken()) {
            Fail("GeoClue2 gave no usable position");
        }
        // The client stops at once (GeoClue also drops it when the connection closes).
        bus.Send(bus.NewCall(kService, client.c_str(), kClient, "Stop"));
        sd_bus_slot_unref(match);
    }

    GeoClueSettings settings_;
    std::thread worker_;
    std::atomic<Status> status_{Status::Stopped};
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex mutex_;  // last_, problem_
    Position last_;
    std::string problem_;
    std::mutex busMutex_;  // live_
    dbus::Connection* live_ = nullptr;
};

}  // namespace

std::unique_ptr<Provider> MakeGeoClueProvider(GeoClueSettings settings) {
    return std::make_unique<GeoClueProvider>(std::move(settings));
}

}  // namespace engine::location
