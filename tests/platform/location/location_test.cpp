// The GeoClue2 provider against a stand-in GeoClue2 service on a private bus started by the test: a position
// arrives (through the LocationUpdated signal), and a missing bus or service, location turned off, a refusal,
// a service that never answers and one that never finds a position each end in Failed without holding up the
// caller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/location/location.h"
#include "tests/platform/dbus/fake_geoclue.h"

namespace {

using engine::location::Status;
using namespace std::chrono_literals;
using dbus_test::FakeGeoClue;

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
        service = dbus_test::ServeGeoClue(bus.Address(), fake);
        ASSERT_TRUE(service);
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
        {"location turned off on the desktop", FakeGeoClue::Mode::TurnedOff, "", "turned off"},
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
