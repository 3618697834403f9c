// Local notifications: schedule one by id (once, or repeating), cancel by id, read what is pending.
//
//   auto notifier = engine::notify::MakeFileNotifier(dataDir + "/reminders.json");
//   notifier->Cancel(1);
//   notifier->Schedule({.id = 1, .fireAt = now + delay, .repeatSeconds = delay, .title = t, .text = x});
//
// The file backend keeps the pending notifications (their due time, repeat, texts) in one JSON file, which
// a desktop's notification daemon or timer, or a test, reads; a notification scheduled again under the same
// id replaces the earlier one. Writes go to a temporary file renamed over the old one.
#pragma once

#include <cstdint>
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
};

/// Keeps the pending notifications in `file` (read again at each call; a damaged file reads as none).
std::unique_ptr<Notifier> MakeFileNotifier(std::string file);

}  // namespace engine::notify
