// Local notifications: schedule one by id (once, or repeating), cancel by id, read what is pending.
//
//   auto notifier = engine::notify::MakeFileNotifier(dataDir + "/reminders.json");
//   notifier->Cancel(1);
//   notifier->Schedule({.id = 1, .fireAt = now + delay, .repeatSeconds = delay, .title = t, .text = x});
//
// The file backend keeps the pending notifications (their due time, repeat, texts) in one JSON file; a
// notification scheduled again under the same id replaces the earlier one. Writes go to a temporary file
// renamed over the old one.
//
// The desktop backend keeps the same file and delivers each notification through the freedesktop
// notification service (org.freedesktop.Notifications on the session bus):
//  - where the user's service manager runs, by a transient user timer of ours (`systemd-run --user`, unit
//    <prefix>-<id>.timer), which posts it with `busctl` when due, with the game closed too; scheduling the id
//    again stops the old timer first, and Cancel stops it;
//  - elsewhere the game posts it itself when it falls due while the game runs.
// Programs are started with an argument vector (no shell); the texts are escaped for the unit's command
// line ("$" as "$$") and for the body's markup ("&", "<", ">"). Nothing blocks the caller: the programs and
// the D-Bus calls run on a worker thread, with time-outs, and a missing bus or service only logs a line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::notify {

struct Notification {
    int id = 0;
    std::int64_t fireAt = 0;         ///< when it is first due, seconds on the device's calendar
    std::int64_t repeatSeconds = 0;  ///< 0: once; else again every so many seconds
    std::string title, text;
    std::uint8_t color[4] = {255, 68, 68, 255};  ///< accent colour
    std::string largeIcon = "app_icon";
    bool sound = true, vibrate = true, lights = true;
};

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void Schedule(const Notification& notification) = 0;
    virtual void Cancel(int id) = 0;
    virtual std::vector<Notification> Pending() const = 0;
    /// Waits until what Schedule and Cancel started is done (the file backend does it at once).
    virtual void Wait() {}
};

/// Keeps the pending notifications in `file` (read again at each call; a damaged file reads as none).
std::unique_ptr<Notifier> MakeFileNotifier(std::string file);

/// Runs a program (argv[0] looked up in PATH, no shell; its input and output are /dev/null) and returns its
/// exit status; -1 when it cannot be started, is killed, or has not ended within `timeout` (it is then
/// killed).
int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);
using CommandRunner = std::function<int(const std::vector<std::string>& argv)>;

struct DesktopSettings {
    std::string file;                      ///< the pending notifications, as MakeFileNotifier keeps them
    std::string appName = "Quindle";       ///< the notification's application name
    std::string desktopEntry = "quindle";  ///< the "desktop-entry" hint: the game's .desktop file
    std::string unitPrefix = "quindle-reminder";  ///< notification N's user timer is <prefix>-N.timer
    bool userTimers = true;                       ///< hand notifications to the user's service manager
    CommandRunner run;                            ///< empty: RunCommand with a 10 s time-out
    std::string sessionBus;                       ///< a D-Bus address; empty: the user's session bus
    std::function<std::int64_t()> now;  ///< now on the calendar of `fireAt`; empty: the system's local time
};

/// The command that posts `n` now: busctl calling Notify on the session bus (or `sessionBus`).
std::vector<std::string> PostCommand(const DesktopSettings& settings, const Notification& n);
/// The command that sets notification `n`'s user timer: due at `utcFireAt`, then every `repeatSeconds`
/// after each time it fired, running PostCommand.
std::vector<std::string> TimerCommand(const DesktopSettings& settings, const Notification& n,
                                      std::int64_t utcFireAt);
/// The command that stops notification `id`'s user timer (and its service).
std::vector<std::string> StopTimerCommand(const DesktopSettings& settings, int id);
/// `text` as it stands in a unit's command line: every "$" doubled (the service manager expands "$NAME").
std::string EscapeForUnit(const std::string& text);
/// `text` for a notification body, which may be read as markup: "&", "<" and ">" as entities.
std::string EscapeMarkup(const std::string& text);

std::unique_ptr<Notifier> MakeDesktopNotifier(DesktopSettings settings);

}  // namespace engine::notify
