// The desktop notifier: the user timer's command (argument vector, escaping, calendar time, repeat), the
// timer replaced and cancelled through a stand-in runner, the game's own Notify call on a private bus where
// no user timer can be set, the posting command run for real by busctl, and no hang without a bus. A test
// with the real `systemd-run --user` runs only where a user service manager answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/log/log.h"
#include "platform/notify/notify.h"
#include "tests/platform/dbus/private_bus.h"
#include "tests/platform/storage/temp_dir.h"

namespace {

using engine::notify::DesktopSettings;
using engine::notify::Notification;
using Argv = std::vector<std::string>;
using namespace std::chrono_literals;

/// The notification service: records each Notify call.
struct FakeNotifications {
    struct Shown {
        std::string app, icon, summary, body, desktopEntry;
    };
    std::mutex mutex;
    std::vector<Shown> shown;

    int Handle(sd_bus*, sd_bus_message* m) {
        if (!dbus_test::Is(m, "org.freedesktop.Notifications", "Notify"))
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "no such method");
        const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        Shown s;
        if (sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body) < 0 ||
            sd_bus_message_skip(m, "as") < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") < 0)
            return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_INVALID_ARGS, "bad arguments");
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            const char* value = nullptr;
            sd_bus_message_read(m, "s", &key);
            if (std::string_view(key) == "desktop-entry" && sd_bus_message_read(m, "v", "s", &value) >= 0)
                s.desktopEntry = value;
            else
                sd_bus_message_skip(m, "v");
            sd_bus_message_exit_container(m);
        }
        s.app = app, s.icon = icon, s.summary = summary, s.body = body;
        std::lock_guard lock(mutex);
        shown.push_back(s);
        return sd_bus_reply_method_return(m, "u", static_cast<std::uint32_t>(shown.size()));
    }
    /// Waits (at most 10 s, a bound against hanging) until `count` notifications were shown.
    std::vector<Shown> Await(std::size_t count) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard lock(mutex);
                if (shown.size() >= count) return shown;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::lock_guard lock(mutex);
        return shown;
    }
};

/// A private bus with the stand-in notification service on it.
struct NotificationBus {
    dbus_test::PrivateBus bus;
    FakeNotifications fake;
    std::unique_ptr<dbus_test::StandInService> service;

    NotificationBus() {
        if (bus.Address().empty()) return;
        service = std::make_unique<dbus_test::StandInService>(
            bus.Address(), "org.freedesktop.Notifications",
            [this](sd_bus* b, sd_bus_message* m) { return fake.Handle(b, m); });
    }
    bool Ready() const { return service && service->Ready(); }
};

Notification Reminder(int id, std::int64_t fireAt, std::int64_t repeat = 0) {
    Notification n;
    n.id = id;
    n.fireAt = fireAt;
    n.repeatSeconds = repeat;
    n.title = "-Come back $USER";
    n.text = "Coins & <b>keys</b> wait: $HOME";
    return n;
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

TEST(NotifyCommands, TheTimerPostsThroughBusctlWithEveryTextEscapedAndRepeats) {
    DesktopSettings s;
    const std::int64_t at = Now() + 4 * 86400;
    char calendar[48];
    const std::time_t t = at;
    std::strftime(calendar, sizeof calendar, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&t));
    const Argv expected = {"systemd-run",
                           "--user",
                           "--quiet",
                           "--collect",
                           "--unit=quindle-reminder-1",
                           "--description=Quindle reminder",
                           std::string("--on-calendar=") + calendar,
                           "--timer-property=OnUnitActiveSec=345600s",
                           "--",
                           "busctl",
                           "--user",
                           "call",
                           "--",
                           "org.freedesktop.Notifications",
                           "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications",
                           "Notify",
                           "susssasa{sv}i",
                           "Quindle",
                           "0",
                           "quindle",
                           "-Come back $$USER",
                           "Coins &amp; &lt;b&gt;keys&lt;/b&gt; wait: $$HOME",
                           "0",
                           "1",
                           "desktop-entry",
                           "s",
                           "quindle",
                           "-1"};
    EXPECT_EQ(engine::notify::TimerCommand(s, Reminder(1, 0, 4 * 86400), at), expected);

    // Once, and soon: a delay instead of a calendar time, no repeat.
    const Argv soon = engine::notify::TimerCommand(s, Reminder(7, 0), Now() + 5);
    EXPECT_EQ(soon[4], "--unit=quindle-reminder-7");
    EXPECT_EQ(soon[6].rfind("--on-active=", 0), 0u) << soon[6];
    EXPECT_EQ(soon[7], "--");

    EXPECT_EQ(engine::notify::StopTimerCommand(s, 1),
              (Argv{"systemctl", "--user", "--quiet", "stop", "--", "quindle-reminder-1.timer",
                    "quindle-reminder-1.service"}));
}

/// The desktop notifier with a runner of ours that records every command and answers `status`.
class Desktop : public ::testing::Test {
protected:
    quindle_test::TempDir dir;
    std::mutex mutex;
    std::vector<Argv> commands;
    int status = 0;

    DesktopSettings Settings() {
        DesktopSettings s;
        s.file = dir.File("reminders.json");
        s.run = [this](const Argv& argv) {
            std::lock_guard lock(mutex);
            commands.push_back(argv);
            return argv[0] == "systemd-run" ? status : 0;
        };
        return s;
    }
    std::vector<std::string> Programs() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const Argv& a : commands) out.push_back(a[0] + " " + (a[0] == "systemctl" ? a[5] : a[4]));
        commands.clear();
        return out;
    }
};

TEST_F(Desktop, ARescheduledReminderReplacesItsTimerAndCancelStopsIt) {
    engine::LogCapture log;
    auto notifier = engine::notify::MakeDesktopNotifier(Settings());
    const std::int64_t local = 1'800'000'000;
    notifier->Schedule(Reminder(1, local + 86400, 86400));
    notifier->Wait();
    EXPECT_EQ(Programs(), (std::vector<std::string>{"systemctl quindle-reminder-1.timer",
                                                    "systemd-run --unit=quindle-reminder-1"}));
    notifier->Schedule(Reminder(1, local + 2 * 86400));
    notifier->Wait();
    EXPECT_EQ(Programs(), (std::vector<std::string>{"systemctl quindle-reminder-1.timer",
                                                    "systemd-run --unit=quindle-reminder-1"}));
    ASSERT_EQ(notifier->Pending().size(), 1u);
    EXPECT_EQ(notifier->Pending()[0].fireAt, local + 2 * 86400);
    EXPECT_EQ(log.Count("reminder 1: user timer quindle-reminder-1 set for"), 2);

    notifier->Cancel(1);
    notifier->Wait();
    EXPECT_EQ(Programs(), (std::vector<std::string>{"systemctl quindle-reminder-1.timer"}));
    EXPECT_TRUE(notifier->Pending().empty());
}

TEST_F(Desktop, WithoutAUserTimerTheGameShowsTheReminderWhenDueAndAgainButNotACancelledOne) {
    NotificationBus notifications;
    if (!notifications.Ready()) GTEST_SKIP() << "no private bus (dbus-daemon is not installed)";
    FakeNotifications& fake = notifications.fake;
    status = 1;  // systemd-run --user fails: no user service manager
    DesktopSettings s = Settings();
    s.sessionBus = notifications.bus.Address();
    s.now = [] {
        return std::int64_t{1'800'000'000};
    };  // the game's own calendar, set apart from the system's
    auto notifier = engine::notify::MakeDesktopNotifier(s);
    Notification cancelled = Reminder(2, 1'800'000'001);
    cancelled.title = "cancelled";
    notifier->Schedule(cancelled);
    notifier->Cancel(2);
    notifier->Schedule(Reminder(0, 1'800'000'001, 1));  // then again every second
    const auto shown = fake.Await(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].app, "Quindle");
    EXPECT_EQ(shown[0].summary, "-Come back $USER");
    EXPECT_EQ(shown[0].body, "Coins &amp; &lt;b&gt;keys&lt;/b&gt; wait: $HOME");
    EXPECT_EQ(shown[0].desktopEntry, "quindle");
    notifier->Cancel(0);
    notifier.reset();
    std::lock_guard lock(fake.mutex);
    for (const auto& s : fake.shown) EXPECT_NE(s.summary, "cancelled");
}

TEST_F(Desktop, WithNoBusNothingHangsOrCrashes) {
    engine::LogCapture log;
    status = -1;
    DesktopSettings s = Settings();
    s.sessionBus = "unix:path=/nonexistent/bus";
    auto notifier = engine::notify::MakeDesktopNotifier(s);
    notifier->Schedule(Reminder(1, 0));  // long due
    for (int i = 0; i < 1000 && log.Count("cannot show it") == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(log.Count("reminder 1: cannot show it (cannot connect"), 1);
    notifier.reset();
}

TEST(NotifyBusctl, ThePostingCommandDeliversHostileTextsAsTheyAre) {
    if (engine::notify::RunCommand({"busctl", "--version"}, 10s) != 0)
        GTEST_SKIP() << "busctl is not installed";
    NotificationBus notifications;
    if (!notifications.Ready()) GTEST_SKIP() << "no private bus (dbus-daemon is not installed)";
    FakeNotifications& fake = notifications.fake;
    DesktopSettings s;
    s.sessionBus = notifications.bus.Address();
    Notification n = Reminder(1, 0);
    n.title = "--help";
    EXPECT_EQ(engine::notify::RunCommand(engine::notify::PostCommand(s, n), 10s), 0);
    const auto shown = fake.Await(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "--help");
    EXPECT_EQ(shown[0].body, "Coins &amp; &lt;b&gt;keys&lt;/b&gt; wait: $HOME");
    EXPECT_EQ(shown[0].desktopEntry, "quindle");
}

TEST(NotifyUserTimer, TheRealUserServiceManagerTakesAndDropsTheTimer) {
    if (engine::notify::RunCommand({"systemd-run", "--user", "--quiet", "--wait", "--collect", "true"},
                                   20s) != 0)
        GTEST_SKIP() << "no user service manager answers systemd-run --user here";
    quindle_test::TempDir dir;
    DesktopSettings s;
    s.file = dir.File("reminders.json");
    s.unitPrefix = "quindle-test-reminder-" + std::to_string(getpid());
    auto notifier = engine::notify::MakeDesktopNotifier(s);
    Notification n = Reminder(1, 0);
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    n.fireAt = static_cast<std::int64_t>(t) + local.tm_gmtoff + 86400;  // a day ahead on the local calendar
    notifier->Schedule(n);
    notifier->Wait();
    const std::string timer = s.unitPrefix + "-1.timer";
    EXPECT_EQ(engine::notify::RunCommand({"systemctl", "--user", "--quiet", "is-active", timer}, 10s), 0);
    notifier->Cancel(1);
    notifier->Wait();
    EXPECT_NE(engine::notify::RunCommand({"systemctl", "--user", "--quiet", "is-active", timer}, 10s), 0);
}

}  // namespace
