// Device services: identifier, system language, clock, web addresses, screen and quit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/device/device.h"
#include "platform/log/log.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

using engine::DateTime;
using engine::Device;
using engine::SystemLanguage;
using quindle_test::ReadFile;
using quindle_test::ScopedEnv;
using quindle_test::TempDir;
using quindle_test::WriteFile;

bool LooksLikeIdentifier(const std::string& id) {
    if (id.size() < 16) return false;
    for (char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// ---- Identifier ---------------------------------------------------------------------------------

TEST(DeviceIdentifier, IsMadeOnceAndKeptInTheDataFolder) {
    TempDir dir;
    std::string first;
    {
        Device device({.dataDir = dir.File("data")});
        first = device.UniqueIdentifier();
        EXPECT_TRUE(LooksLikeIdentifier(first)) << first;
        EXPECT_EQ(&device.UniqueIdentifier(), &device.UniqueIdentifier());
    }
    EXPECT_EQ(ReadFile(dir.File("data/device-id")), first + "\n");
    EXPECT_EQ(Device({.dataDir = dir.File("data")}).UniqueIdentifier(), first);

    // Another device (data folder) gets another identifier.
    TempDir other;
    EXPECT_NE(Device({.dataDir = other.Path()}).UniqueIdentifier(), first);
}

TEST(DeviceIdentifier, IdentifiersAreRandomOverAllDigitsAndCapitals) {
    std::set<char> seen;
    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        TempDir dir;
        const std::string id = Device({.dataDir = dir.Path()}).UniqueIdentifier();
        ids.insert(id);
        seen.insert(id.begin(), id.end());
    }
    EXPECT_EQ(ids.size(), 200u);
    EXPECT_EQ(seen.size(), 36u);
}

TEST(DeviceIdentifier, BrokenFileGetsANewIdentifier) {
    const std::vector<std::string> broken = {
        "",
        "\n",
        "ABC123",
        "abcdefghijklmnopqrst",
        "ABCDEFGH IJKLMNOPQR",
        std::string("ABCDEFGH\0IJKLMNOPQR", 19),
        std::string(100, 'A'),
        "\xff\xfe\x00\x01garbagegarbagegarbage",
    };
    for (const std::string& content : broken) {
        SCOPED_TRACE(testing::PrintToString(content));
        TempDir dir;
        WriteFile(dir.File("device-id"), content);
        engine::LogCapture log;
        const std::string id = Device({.dataDir = dir.Path()}).UniqueIdentifier();
        EXPECT_TRUE(LooksLikeIdentifier(id)) << id;
        EXPECT_EQ(log.Count("broken"), 1) << log.Text();
        EXPECT_EQ(ReadFile(dir.File("device-id")), id + "\n");
        EXPECT_EQ(Device({.dataDir = dir.Path()}).UniqueIdentifier(), id);
    }
    // A good identifier written by other means is kept as it is, with or without a line break.
    for (const std::string& content : {std::string("0123456789ABCDEF"), std::string("0123456789ABCDEF\n")}) {
        TempDir dir;
        WriteFile(dir.File("device-id"), content);
        EXPECT_EQ(Device({.dataDir = dir.Path()}).UniqueIdentifier(), "0123456789ABCDEF");
    }
}

TEST(DeviceIdentifier, UnwritableFolderStillGivesOneIdentifierForTheRun) {
    TempDir dir;
    WriteFile(dir.File("file"), "x");
    engine::LogCapture log;
    Device device({.dataDir = dir.File("file")});
    const std::string id = device.UniqueIdentifier();
    EXPECT_TRUE(LooksLikeIdentifier(id));
    EXPECT_EQ(device.UniqueIdentifier(), id);
    EXPECT_EQ(log.Count("this run only"), 1) << log.Text();
}

// ---- Language -----------------------------------------------------------------------------------

TEST(DeviceLanguage, NamesAreTheDeviceLanguageNames) {
    const auto& all = engine::AllSystemLanguages();
    EXPECT_EQ(all.size(), 43u);
    EXPECT_EQ(all.back(), SystemLanguage::Unknown);
    std::set<std::string_view> names;
    for (SystemLanguage language : all) {
        const std::string_view name = engine::LanguageName(language);
        names.insert(name);
        // Every name is accepted back as a --language value.
        EXPECT_EQ(engine::ParseLanguageSetting(name), language) << name;
    }
    EXPECT_EQ(names.size(), all.size());
    EXPECT_EQ(engine::LanguageName(SystemLanguage::English), "English");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::Greek), "Greek");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::Vietnamese), "Vietnamese");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::ChineseSimplified), "Chinese (simplified)");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::ChineseTraditional), "Chinese (traditional)");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::SerboCroatian), "Serbo-Croatian");
    EXPECT_EQ(engine::LanguageName(SystemLanguage::Unknown), "Unknown");
}

TEST(DeviceLanguage, LocalesGiveTheirLanguage) {
    const std::pair<const char*, SystemLanguage> cases[] = {
        {"vi_VN.UTF-8", SystemLanguage::Vietnamese},
        {"el_GR.UTF-8", SystemLanguage::Greek},
        {"en_US", SystemLanguage::English},
        {"en", SystemLanguage::English},
        {"de_DE@euro", SystemLanguage::German},
        {"ja_JP.eucJP", SystemLanguage::Japanese},
        {"pt-BR", SystemLanguage::Portuguese},
        {"nb_NO.UTF-8", SystemLanguage::Norwegian},
        {"iw_IL", SystemLanguage::Hebrew},
        {"sr_RS@latin", SystemLanguage::SerboCroatian},
        {"hr_HR", SystemLanguage::SerboCroatian},
        {"zh", SystemLanguage::Chinese},
        {"zh_CN.GB2312", SystemLanguage::ChineseSimplified},
        {"zh-Hans", SystemLanguage::ChineseSimplified},
        {"zh_TW.UTF-8", SystemLanguage::ChineseTraditional},
        {"zh-Hant-HK", SystemLanguage::ChineseTraditional},
        {"English_United States.1252", SystemLanguage::English},
        {" fr_FR ", SystemLanguage::French},
        {"C", SystemLanguage::Unknown},
        {"POSIX", SystemLanguage::Unknown},
        {"C.UTF-8", SystemLanguage::Unknown},
        {"", SystemLanguage::Unknown},
        {"xx_YY", SystemLanguage::Unknown},
        {"ga_IE", SystemLanguage::Unknown},  // Irish is not among the device languages
        {"_US", SystemLanguage::Unknown},
        {".UTF-8", SystemLanguage::Unknown},
    };
    for (const auto& [locale, language] : cases) {
        EXPECT_EQ(engine::LanguageFromLocale(locale), language) << "'" << locale << "'";
    }
}

TEST(DeviceLanguage, FirstNonEmptyVariableDecides) {
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        SystemLanguage expected;
    };
    const Case cases[] = {
        {"vi:en_US", "fr_FR.UTF-8", "de_DE", "en_US", SystemLanguage::Vietnamese},
        {":el", "fr_FR.UTF-8", "", "", SystemLanguage::Greek},
        {"", "fr_FR.UTF-8", "de_DE", "en_US", SystemLanguage::French},
        {"", "", "de_DE.UTF-8", "en_US", SystemLanguage::German},
        {"", "", "", "vi_VN.UTF-8", SystemLanguage::Vietnamese},
        {"::", "", "", "el_GR.UTF-8", SystemLanguage::Greek},
        {"", "C", "", "vi_VN.UTF-8", SystemLanguage::Unknown},
        {"", "", "", "", SystemLanguage::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::LanguageFromVariables(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << c.language << " | " << c.lcAll << " | " << c.lcMessages << " | " << c.lang;
    }

    ScopedEnv language("LANGUAGE", nullptr);
    ScopedEnv lcAll("LC_ALL", nullptr);
    ScopedEnv lcMessages("LC_MESSAGES", "el_GR.UTF-8");
    ScopedEnv lang("LANG", "en_US.UTF-8");
    EXPECT_EQ(engine::LanguageFromEnvironment(), SystemLanguage::Greek);
    TempDir dir;
    EXPECT_EQ(Device({.dataDir = dir.Path()}).Language(), SystemLanguage::Greek);
}

TEST(DeviceLanguage, LanguageSettingOverridesTheEnvironment) {
    const std::pair<const char*, std::optional<SystemLanguage>> cases[] = {
        {"Vietnamese", SystemLanguage::Vietnamese},
        {"vietnamese", SystemLanguage::Vietnamese},
        {"Chinese (Simplified)", SystemLanguage::ChineseSimplified},
        {"ChineseTraditional", SystemLanguage::ChineseTraditional},
        {"serbo croatian", SystemLanguage::SerboCroatian},
        {"vi_VN", SystemLanguage::Vietnamese},
        {"ja", SystemLanguage::Japanese},
        {"unknown", SystemLanguage::Unknown},
        {"C", SystemLanguage::Unknown},
        {"Klingon", std::nullopt},
        {"xx", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(engine::ParseLanguageSetting(text), expected) << "'" << text << "'";
    }

    ScopedEnv language("LANGUAGE", "vi");
    TempDir dir;
    Device device({.dataDir = dir.Path(), .language = "Greek"});
    EXPECT_EQ(device.Language(), SystemLanguage::Greek);
    EXPECT_EQ(device.LanguageName(), "Greek");
    device.SetLanguage(SystemLanguage::Japanese);
    EXPECT_EQ(device.LanguageName(), "Japanese");

    engine::LogCapture log;
    EXPECT_EQ(Device({.dataDir = dir.Path(), .language = "Klingon"}).Language(), SystemLanguage::Vietnamese);
    EXPECT_EQ(log.Count("Klingon"), 1) << log.Text();
}

// ---- Date and clock -----------------------------------------------------------------------------

TEST(DeviceClock, ParsesAndFormatsDateTimes) {
    const std::optional<DateTime> t = engine::ParseDateTime("2026-03-05T10:00:00");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, (DateTime{2026, 3, 5, 10, 0, 0}));
    EXPECT_EQ(engine::FormatDateTime(*t), "2026-03-05T10:00:00");
    EXPECT_EQ(engine::ParseDateTime("2024-02-29 23:59:59"), (DateTime{2024, 2, 29, 23, 59, 59}));
    for (const char* bad :
         {"", "2026-03-05", "2026-03-05T10:00", "2026-03-05T10:00:00Z", "2026-3-5T10:00:00",
          "2026-13-01T00:00:00", "2026-00-10T00:00:00", "2026-02-29T00:00:00", "2026-04-31T00:00:00",
          "2026-03-05T24:00:00", "2026-03-05T10:60:00", "2026-03-05T10:00:60", "0000-01-01T00:00:00",
          "2026-03-05X10:00:00", "+026-03-05T10:00:00", "2026-03-05T1a:00:00"}) {
        EXPECT_FALSE(engine::ParseDateTime(bad).has_value()) << bad;
    }
}

TEST(DeviceClock, CalendarSecondsCountEveryDay) {
    EXPECT_EQ(engine::ToCalendarSeconds({1970, 1, 1, 0, 0, 0}), 0);
    EXPECT_EQ(engine::ToCalendarSeconds({2026, 3, 5, 10, 0, 0}), 1772704800);
    EXPECT_EQ(engine::ToCalendarSeconds({2000, 3, 1, 0, 0, 0}), 951868800);
    EXPECT_EQ(engine::ToCalendarSeconds({1969, 12, 31, 23, 59, 59}), -1);
    EXPECT_EQ(engine::ToCalendarSeconds({1, 1, 1, 0, 0, 0}), -62135596800);
    // Round trips, an hour and a bit apart, over leap years and the turn of centuries.
    for (std::int64_t s = engine::ToCalendarSeconds({1896, 1, 1, 0, 0, 0});
         s < engine::ToCalendarSeconds({2104, 12, 31, 0, 0, 0}); s += 3607) {
        ASSERT_EQ(engine::ToCalendarSeconds(engine::FromCalendarSeconds(s)), s);
    }
    EXPECT_EQ(engine::FromCalendarSeconds(engine::ToCalendarSeconds({2024, 2, 28, 23, 59, 59}) + 1),
              (DateTime{2024, 2, 29, 0, 0, 0}));
    EXPECT_EQ(engine::FromCalendarSeconds(engine::ToCalendarSeconds({2100, 2, 28, 23, 59, 59}) + 1),
              (DateTime{2100, 3, 1, 0, 0, 0}));
}

// A real-time source that tests move by hand.
struct FakeRealTime {
    double seconds = 1000.0;
    engine::Clock::RealTimeSource Source() {
        return [this] { return seconds; };
    }
};

TEST(DeviceClock, SetClockRunsOnInRealTimeAndCanBeMovedByHand) {
    FakeRealTime real;
    engine::Clock clock(real.Source());
    EXPECT_FALSE(clock.IsSet());
    clock.Set({2026, 12, 31, 23, 59, 58});
    EXPECT_TRUE(clock.IsSet());
    EXPECT_EQ(clock.Now(), (DateTime{2026, 12, 31, 23, 59, 58}));
    real.seconds += 1.5;
    EXPECT_EQ(clock.Now(), (DateTime{2026, 12, 31, 23, 59, 59}));
    real.seconds += 0.5;
    EXPECT_EQ(clock.Now(), (DateTime{2027, 1, 1, 0, 0, 0}));
    clock.Advance(86400.0 * 59);
    EXPECT_EQ(clock.Now(), (DateTime{2027, 3, 1, 0, 0, 0}));
    clock.Advance(-3600);
    EXPECT_EQ(clock.Now(), (DateTime{2027, 2, 28, 23, 0, 0}));

    // Paused, only Advance moves it.
    clock.SetPaused(true);
    real.seconds += 500;
    EXPECT_EQ(clock.Now(), (DateTime{2027, 2, 28, 23, 0, 0}));
    clock.Advance(61);
    EXPECT_EQ(clock.Now(), (DateTime{2027, 2, 28, 23, 1, 1}));
    clock.Set({2026, 3, 5, 10, 0, 0});
    real.seconds += 10;
    EXPECT_EQ(clock.Now(), (DateTime{2026, 3, 5, 10, 0, 0}));
    clock.SetPaused(false);
    real.seconds += 10;
    EXPECT_EQ(clock.Now(), (DateTime{2026, 3, 5, 10, 0, 10}));

    clock.Advance(std::numeric_limits<double>::quiet_NaN());
    clock.Advance(1e300);
    EXPECT_EQ(clock.Now(), (DateTime{2026, 3, 5, 10, 0, 10}));
}

DateTime SystemLocalNow(std::int64_t offsetSeconds = 0) {
    const std::time_t now = std::time(nullptr) + offsetSeconds;
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

// True when `a` and `b` are at most `seconds` apart.
bool Near(const DateTime& a, const DateTime& b, std::int64_t seconds = 2) {
    return std::llabs(engine::ToCalendarSeconds(a) - engine::ToCalendarSeconds(b)) <= seconds;
}

TEST(DeviceClock, SystemClockReadsLocalTimeAndTakesAnOffset) {
    engine::Clock clock;
    EXPECT_TRUE(Near(clock.Now(), SystemLocalNow())) << engine::FormatDateTime(clock.Now());
    clock.Advance(3 * 3600);
    EXPECT_TRUE(Near(clock.Now(), SystemLocalNow(3 * 3600))) << engine::FormatDateTime(clock.Now());
    EXPECT_FALSE(clock.IsSet());

    // Pausing holds the current reading.
    clock.SetPaused(true);
    const DateTime held = clock.Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(clock.Now(), held);

    clock.Set({2026, 3, 5, 10, 0, 0});
    clock.UseSystemTime();
    EXPECT_FALSE(clock.IsSet());
    EXPECT_FALSE(clock.IsPaused());
    EXPECT_TRUE(Near(clock.Now(), SystemLocalNow()));
}

TEST(DeviceClock, DeviceTakesTheClockSetting) {
    TempDir dir;
    FakeRealTime real;
    Device device({.dataDir = dir.Path(), .clock = "2026-03-05T10:00:00", .realTime = real.Source()});
    EXPECT_EQ(device.Now(), (DateTime{2026, 3, 5, 10, 0, 0}));
    real.seconds += 90;
    EXPECT_EQ(device.Now(), (DateTime{2026, 3, 5, 10, 1, 30}));
    device.GetClock().Advance(86400);
    EXPECT_EQ(device.Now(), (DateTime{2026, 3, 6, 10, 1, 30}));

    engine::LogCapture log;
    Device unset({.dataDir = dir.Path(), .clock = "tomorrow"});
    EXPECT_FALSE(unset.GetClock().IsSet());
    EXPECT_EQ(log.Count("tomorrow"), 1) << log.Text();
}

// ---- Web addresses ------------------------------------------------------------------------------

TEST(DeviceUrl, OnlyPlainHttpAndHttpsAddressesAreOpenable) {
    const char* accepted[] = {
        "http://example.com",
        "https://example.com/",
        "HTTPS://Example.COM/privacy-policy.html",
        "https://play.google.com/store/apps/details?id=com.quindle.game&hl=en#reviews",
        "http://127.0.0.1:8080/path",
        "http://[::1]:8080/",
        "https://example.com./a%20b",
        "https://my-host.example.com:443/$(touch%20x);'*!",
    };
    for (const char* url : accepted) EXPECT_TRUE(engine::IsOpenableUrl(url)) << url;

    const std::string tooLong = "https://example.com/" + std::string(2100, 'a');
    const char* rejected[] = {
        "",
        "example.com",
        "ftp://example.com/",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:a@example.com",
        "http:/example.com",
        "http://",
        "https:///path",
        "http://exa mple.com/",
        "http://example.com/a b",
        "http://example.com/\n",
        "http://example.com/\"quoted\"",
        "http://example.com/<tag>",
        "http://example.com/back\\slash",
        "http://example.com/`cmd`",
        "http://example.com/{x}",
        "http://example.com/a|b",
        "http://user:secret@example.com/",
        "http://-flag.example.com/",
        "http://exa_mple.com/",
        "http://example..com/",
        "http://example.com:0/",
        "http://example.com:65536/",
        "http://example.com:/",
        "http://example.com:80a/",
        "http://[zz::1]/",
        "http://[::1/",
        "https://example.com/%zz",
        "https://example.com/%4",
        "https://exämple.com/",
        " http://example.com",
        "-http://example.com",
    };
    for (const char* url : rejected) EXPECT_FALSE(engine::IsOpenableUrl(url)) << url;
    EXPECT_FALSE(engine::IsOpenableUrl(tooLong));
    EXPECT_FALSE(engine::IsOpenableUrl(std::string("http://example.com/\0x", 21)));
}

TEST(DeviceUrl, OpenUrlHandsOnlyCheckedAddressesToTheLauncher) {
    TempDir dir;
    std::vector<std::string> opened;
    bool launcherResult = true;
    Device device({.dataDir = dir.Path(), .urlLauncher = [&](const std::string& url) {
                       opened.push_back(url);
                       return launcherResult;
                   }});
    engine::LogCapture log;
    EXPECT_TRUE(device.OpenUrl("https://example.com/privacy"));
    EXPECT_FALSE(device.OpenUrl("file:///etc/passwd"));
    EXPECT_FALSE(device.OpenUrl("https://example.com/; rm -rf ~"));
    launcherResult = false;
    EXPECT_FALSE(device.OpenUrl("https://example.com/store"));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/privacy", "https://example.com/store"}));
    EXPECT_EQ(log.Count("not opening"), 2) << log.Text();
}

// Puts a stand-in `xdg-open` first on PATH that writes its argument count and arguments to a file.
class FakeXdgOpen {
public:
    FakeXdgOpen() : path("PATH", dir.Path().c_str()) {
        const std::string script = dir.File("xdg-open");
        WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + dir.File("args.tmp") +
                              "\"\n/bin/mv \"" + dir.File("args.tmp") + "\" \"" + dir.File("args") + "\"\n");
        chmod(script.c_str(), 0755);
    }
    // What the stand-in was started with, once it has run ("" after 10 s without).
    std::string WaitForArgs() const {
        for (int i = 0; i < 1000 && !std::filesystem::exists(dir.File("args")); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadFile(dir.File("args"));
    }

private:
    TempDir dir;
    ScopedEnv path;
};

TEST(DeviceUrl, XdgOpenGetsTheAddressAsItsOneArgumentWithoutAShell) {
    FakeXdgOpen fake;
    const std::string url = "https://example.com/a;b&c=$(touch%20pwned)'x'*";
    ASSERT_TRUE(engine::IsOpenableUrl(url));
    ASSERT_TRUE(engine::LaunchWithXdgOpen(url));
    EXPECT_EQ(fake.WaitForArgs(), "1\n" + url + "\n");
}

TEST(DeviceUrl, MissingXdgOpenIsReportedNotFatal) {
    TempDir empty;
    ScopedEnv path("PATH", empty.Path().c_str());
    engine::LogCapture log;
    EXPECT_FALSE(engine::LaunchWithXdgOpen("https://example.com/"));
    EXPECT_EQ(log.Count("xdg-open"), 1) << log.Text();
}

// ---- Screen, frame rate, quit -------------------------------------------------------------------

TEST(DeviceScreen, SizeFrameRateAndQuitAreSettable) {
    TempDir dir;
    engine::LogCapture log;
    Device device({.dataDir = dir.Path(), .screenWidth = 720, .screenHeight = 1280, .targetFrameRate = 30});
    EXPECT_EQ(device.ScreenWidth(), 720);
    EXPECT_EQ(device.ScreenHeight(), 1280);
    EXPECT_EQ(device.TargetFrameRate(), 30);
    device.SetScreenSize(0, 800);
    EXPECT_EQ(device.ScreenWidth(), 720);
    EXPECT_EQ(log.Count("screen size"), 1);
    device.SetScreenSize(480, 800);
    EXPECT_EQ(device.ScreenWidth(), 480);
    EXPECT_EQ(device.ScreenHeight(), 800);
    device.SetTargetFrameRate(-1);
    EXPECT_EQ(device.TargetFrameRate(), -1);

    EXPECT_FALSE(device.QuitRequested());
    device.Quit();
    EXPECT_TRUE(device.QuitRequested());
    EXPECT_EQ(Device({.dataDir = dir.Path()}).ScreenWidth(), 480);
}

}  // namespace
