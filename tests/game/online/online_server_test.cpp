// The program against the real score server (SQLite) and against small local servers that misbehave: a run
// posts its best score and it is in the country list; a post that found no server is delivered at the next
// start; a geocoder's answers set the country or leave it, at a position given or from the desktop's location
// service (a stand-in GeoClue2 on a private bus); a server that is down, refuses, answers late, answers
// garbage or 10 MB never holds the game up, and the score waits for the next post.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>

#include "game/core/save_load_data.h"
#include "platform/storage/storage.h"
#include "support/http_client.h"
#include "support/server_process.h"
#include "tests/game/online/fake_server.h"
#include "tests/platform/dbus/fake_geoclue.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

using online_test::FakeServer;

/// A port nothing listens on.
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

class OnlineProgram : public ::testing::Test {
protected:
    quindle_test::TempDir dir;

    /// Runs the game headless on the test's data folder.
    void Run(const std::string& arguments, const std::string& environment = "") {
        const std::string command = environment + " " + std::string(QUINDLE_GAME) +
                                    " --headless --data-dir " + dir.File("data") + " " + arguments + " >" +
                                    dir.File("game.log") + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << score_test::ReadFile(dir.File("game.log"));
    }
    std::string Saved(const std::string& key) {
        engine::KeyValueStoreSettings ks;
        ks.dataDir = dir.File("data");
        engine::KeyValueStore store(ks);
        SaveLoadData::store = &store;
        // The saved values are scrambled with the start of the device's identifier.
        SaveLoadData::khoaBiMat = score_test::ReadFile(dir.File("data/device-id")).substr(0, 5);
        std::string value = SaveLoadData::LoadData(key, true);
        SaveLoadData::store = nullptr;
        return value;
    }
    std::string Log() { return score_test::ReadFile(dir.File("game.log")); }
};

TEST_F(OnlineProgram, ARunsBestScoreReachesTheCountryListAndAnOfflineScoreGoesAtTheNextStart) {
    score_test::ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start({"--db", "sqlite:" + dir.File("scores.db"), "--client-rate", "0"},
                             dir.File("server.log"), error))
        << error;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
    auto countryList = [&] {
        return score_test::Post(server.port(), "/GetScoreCountryQuindle.php",
                                "table=useQuindle&limit=30&country=FR")
            .body;
    };

    // Offline: the runs are played, their best score waits.
    Run("--language French --autopilot --seconds 300 --score-server http://127.0.0.1:" +
        std::to_string(ClosedPort()) + "/");
    EXPECT_EQ(Saved("CodeCountry"), "FR");
    EXPECT_EQ(Saved("SaveScoreUnsent"), "1");
    const std::string best = Saved("SaveScore");
    ASSERT_NE(best, "");
    ASSERT_NE(best, "0");
    EXPECT_EQ(countryList(), "null");

    // The next start, on the menu only: the waiting score is posted and acknowledged.
    Run("--language French --realtime --frames 480 --score-server " + url);
    EXPECT_NE(Log().find("posting the score left unsent"), std::string::npos) << Log();
    EXPECT_EQ(Saved("SaveScoreUnsent"), "0");
    EXPECT_NE(countryList().find(";" + best), std::string::npos) << countryList() << " best " << best;
    // ... and the country list read after it holds the player as the one rival at the best score.
    EXPECT_NE(Log().find("1 rivals from the country list"), std::string::npos) << Log();
}

TEST_F(OnlineProgram, AScoreServerThatMisbehavesNeverHoldsTheGameUpAndTheScoreWaits) {
    struct Case {
        const char* what;
        std::string body;
        int delayMs;
        bool hangUp;
    };
    const Case cases[] = {{"slow (10 s)", "Done", 10000, false},
                          {"garbage", std::string("\x00\xff<html>nope", 15), 0, false},
                          {"10 MB", std::string(10 * 1024 * 1024, 'x'), 0, false},
                          {"hangs up", "", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeServer fake(c.body, c.delayMs, c.hangUp);
        // Five seconds of play: the post goes out and fails (or is still waiting); nothing is lost.
        Run("--autopilot --realtime --frames 300 --score-server " + fake.Url());
        EXPECT_GE(fake.requests(), 1);
        EXPECT_EQ(Saved("SaveScoreUnsent"), "1");
    }
}

TEST_F(OnlineProgram, TheGeocodersAnswerSetsTheCountryOrLeavesTheStoredOne) {
    const std::string france =
        "<GeocodeResponse><status>OK</status><result><address_component><long_name>France</long_name>"
        "<short_name>FR</short_name><type>country</type><type>political</type></address_component></result>"
        "</GeocodeResponse>";
    struct Case {
        const char* what;
        std::string body;
        int delayMs;
        bool hangUp;
        const char* code;
    };
    const Case cases[] = {
        {"an answer", france, 0, false, "FR"},
        {"broken XML", "<GeocodeResponse><status>OK</sta", 0, false, "US"},
        {"no results", "<GeocodeResponse><status>ZERO_RESULTS</status></GeocodeResponse>", 0, false, "US"},
        {"a slow answer", france, 20000, false, "US"},
        {"a refusal", "", 0, true, "US"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir.File("data"));
        FakeServer fake(c.body, c.delayMs, c.hangUp);
        Run("--language English --realtime --frames 120 --location 48.8566,2.35 --geocoder " + fake.Url() +
            "geo");
        EXPECT_EQ(Saved("CodeCountry"), c.code);
        EXPECT_NE(Log().find("geo?latlng=48.8566,2.35&sensor=true"), std::string::npos) << Log();
    }
    // The desktop's location service: a stand-in GeoClue2 on a private bus.
    dbus_test::PrivateBus bus;
    dbus_test::FakeGeoClue geoclue;
    auto service = bus.Address().empty() ? nullptr : dbus_test::ServeGeoClue(bus.Address(), geoclue);
    struct LocationCase {
        const char* what;
        dbus_test::FakeGeoClue::Mode mode;
        const char* option;
        const char* code;
        const char* logged;  // in the log; empty: nothing of the location service is
    };
    const LocationCase locationCases[] = {
        {"the service's position", dbus_test::FakeGeoClue::Mode::Gives, "", "FR",
         "geo?latlng=48.8566,2.3522&sensor=true"},
        {"turned off by the player", dbus_test::FakeGeoClue::Mode::Gives, "--location off", "US", ""},
        // The design's "location not enabled" path: no request.
        {"access refused", dbus_test::FakeGeoClue::Mode::Refuses, "", "US", "GeoClue2 refused access"},
    };
    for (const LocationCase& c : service ? std::span(locationCases) : std::span<const LocationCase>()) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(geoclue.mutex);
            geoclue.mode = c.mode;
        }
        std::filesystem::remove_all(dir.File("data"));
        FakeServer fake(france);
        Run("--language English --realtime --frames 120 " + std::string(c.option) + " --geocoder " +
                fake.Url() + "geo",
            "QUINDLE_LOCATION_BUS=" + bus.Address());
        EXPECT_EQ(Saved("CodeCountry"), c.code);
        EXPECT_EQ(fake.requests() > 0, std::string(c.code) == "FR");
        if (*c.logged)
            EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        else
            EXPECT_EQ(Log().find("location:"), std::string::npos) << Log();
    }
    // Location off: the language's code, and no request.
    std::filesystem::remove_all(dir.File("data"));
    FakeServer fake(france);
    Run("--language Greek --frames 60 --geocoder " + fake.Url() + "geo");
    EXPECT_EQ(Saved("CodeCountry"), "JR");
    EXPECT_EQ(fake.requests(), 0);
}

}  // namespace
