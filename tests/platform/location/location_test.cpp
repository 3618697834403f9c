// The GeoClue2 provider against a stand-in GeoClue2 service on a private bus started by the test: a position
// arrives (through the LocationUpdated signal), and a missing bus or service, a refusal, a service that never
// answers and one that never finds a position each end in Failed without holding up the caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/location/location.h"
#include "tests/platform/dbus/private_bus.h"

namespace {

using engine::location::Status;
using namespace std::chrono_literals;

constexpr const char* kClientPath = "/org/freedesktop/GeoClue2/Client/1";
constexpr const char* kLocationPath = "/org/freedesktop/GeoClue2/Location/1";

/// GeoClue2's manager, one client and one location object, as the real service lays them out.
struct FakeGeoClue {
    enum class Mode { Gives, Refuses, NeverAnswers, NoPosition };
    Mode mode = Mode::Gives;

    std::mutex mutex;
    std::string desktopId;
    unsigned accuracyLevel = 0;
    bool started = false, stopped = false, announced = false;

    int Handle(sd_bus* bus, sd_bus_message* m) {
        using dbus_test::Is;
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
                return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_ACCESS_DENIED, "'%s' disallowed, no agent for UID %u",
                                                  desktopId.c_str(), static_cast<unsigned>(getuid()));
            started = true;
            return sd_bus_reply_method_return(m, "");
        }
        if (Is(m, "org.freedesktop.DBus.Properties", "Get")) {
            // No position yet; it is announced just after, as a fix that comes in a moment later.
            const int r = sd_bus_reply_method_return(m, "v", "o", "/");
            if (started && mode == Mode::Gives && !announced) {
                announced = true;
                sd_bus_emit_signal(bus, kClientPath, "org.freedesktop.GeoClue2.Client", "LocationUpdated", "oo",
                                   "/", kLocationPath);
            }
            return r;
        }
        if (Is(m, "org.freedesktop.DBus.Properties", "GetAll")) {
            sd_bus_message* reply = nullptr;
            sd_bus_message_new_method_return(m, &reply);
            sd_bus_message_append(reply, "a{sv}", 5, "Latitude", "d", 48.8566, "Longitude", "d", 2.3522, "Accuracy",
                                  "d", 5000.0, "Altitude", "d", -1.7976931348623157e308, "Description", "s",
                                  "GeoIP");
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

/// Waits (at most 10 s, a bound against hanging, not a measure) until the provider leaves Initializing.
Status Settled(engine::location::Provider& p) {
    for (int i = 0; i < 1000 && p.GetStatus() == Status::Initializing; ++i) std::this_thread::sleep_for(10ms);
    return p.GetStatus();
}

class GeoClue : public ::testing::Test {
protected:
    dbus_test::PrivateBus bus;
    FakeGeoClue fake;
    std::unique_ptr<dbus_test::StandInService> service;

    void SetUp() override {
        if (bus.Address().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void Serve(FakeGeoClue::Mode mode) {
        fake.mode = mode;
        service = std::make_unique<dbus_test::StandInService>(
            bus.Address(), "org.freedesktop.GeoClue2", [this](sd_bus* b, sd_bus_message* m) { return fake.Handle(b, m); });
        ASSERT_TRUE(service->Ready());
    }
    std::unique_ptr<engine::location::Provider> Provider(std::string address = "") {
        engine::location::GeoClueSettings s;
        s.busAddress = address.empty() ? bus.Address() : address;
        s.callTimeout = 500ms;
        s.fixTimeout = 500ms;
        return engine::location::MakeGeoClueProvider(s);
    }
};

TEST_F(GeoClue, APositionArrivesThroughTheSignalAndTheClientIsStoppedAfter) {
    Serve(FakeGeoClue::Mode::Gives);
    auto provider = Provider();
    provider->Start();
    ASSERT_EQ(Settled(*provider), Status::Running) << provider->Problem();
    EXPECT_DOUBLE_EQ(provider->Last().latitude, 48.8566);
    EXPECT_DOUBLE_EQ(provider->Last().longitude, 2.3522);
    EXPECT_DOUBLE_EQ(provider->Last().accuracy, 5000.0);
    {
        std::lock_guard lock(fake.mutex);
        EXPECT_EQ(fake.desktopId, "quindle");
        EXPECT_EQ(fake.accuracyLevel, 4u);
    }
    provider->Stop();
    EXPECT_EQ(provider->GetStatus(), Status::Stopped);
    EXPECT_DOUBLE_EQ(provider->Last().latitude, 48.8566) << "the last position stays readable";
    provider.reset();  // joins the worker, which has sent Stop
    for (int i = 0; i < 500; ++i) {
        std::lock_guard lock(fake.mutex);
        if (fake.stopped) break;
        std::this_thread::sleep_for(10ms);
    }
    std::lock_guard lock(fake.mutex);
    EXPECT_TRUE(fake.stopped);
}

TEST_F(GeoClue, EveryWayOfNotGettingAPositionEndsInFailed) {
    struct Case {
        const char* what;
        std::optional<FakeGeoClue::Mode> mode;  // nothing: no service on the bus
        std::string address;                    // empty: the private bus
        const char* problem;
    };
    const Case cases[] = {
        {"no bus", std::nullopt, "unix:path=/nonexistent/bus", "cannot connect"},
        {"no service", std::nullopt, "", "ServiceUnknown"},
        {"access refused", FakeGeoClue::Mode::Refuses, "", "refused access"},
        {"a service that never answers", FakeGeoClue::Mode::NeverAnswers, "", "NoReply"},
        {"no position in time", FakeGeoClue::Mode::NoPosition, "", "no position"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service.reset();
        if (c.mode) Serve(*c.mode);
        auto provider = Provider(c.address);
        provider->Start();
        EXPECT_EQ(Settled(*provider), Status::Failed);
        EXPECT_NE(provider->Problem().find(c.problem), std::string::npos) << provider->Problem();
        EXPECT_DOUBLE_EQ(provider->Last().latitude, 0);
    }
}

TEST_F(GeoClue, StopWhileWaitingOnASilentServiceEndsAtOnceAndCanStartAgain) {
    Serve(FakeGeoClue::Mode::NeverAnswers);
    engine::location::GeoClueSettings s;
    s.busAddress = bus.Address();
    s.callTimeout = 1h;  // only Stop can end the wait
    auto provider = engine::location::MakeGeoClueProvider(s);
    provider->Start();
    EXPECT_EQ(provider->GetStatus(), Status::Initializing);
    provider->Stop();
    EXPECT_EQ(provider->GetStatus(), Status::Stopped);
    {
        std::lock_guard lock(fake.mutex);
        fake.mode = FakeGeoClue::Mode::Gives;
    }
    provider->Start();  // joins the woken worker first
    EXPECT_EQ(Settled(*provider), Status::Running) << provider->Problem();
}

TEST(FixedLocation, ReportsItsPositionOnEveryStart) {
    auto provider = engine::location::MakeFixedProvider({.latitude = -33.9, .longitude = 151.2});
    EXPECT_EQ(provider->GetStatus(), Status::Stopped);
    provider->Start();
    EXPECT_EQ(provider->GetStatus(), Status::Running);
    EXPECT_DOUBLE_EQ(provider->Last().longitude, 151.2);
    provider->Stop();
    EXPECT_EQ(provider->GetStatus(), Status::Stopped);
}

}  // namespace
