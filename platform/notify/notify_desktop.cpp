#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dbus/detail/bus.h"
#include "platform/log/log.h"
#include "platform/notify/notify.h"

extern char** environ;

namespace engine::notify {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";

std::string UnitName(const DesktopSettings& settings, int id) {
    return settings.unitPrefix + "-" + std::to_string(id);
}

std::int64_t SystemLocalSeconds() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::int64_t>(now) + local.tm_gmtoff;
}

/// "2027-01-07 18:00:00 UTC".
std::string UtcCalendar(std::int64_t utc) {
    const std::time_t t = static_cast<std::time_t>(utc);
    std::tm at{};
    gmtime_r(&t, &at);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &at);
    return text;
}

}  // namespace

int RunCommand(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaults;
    sigemptyset(&noSignals);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string EscapeForUnit(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

std::string EscapeMarkup(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::vector<std::string> PostCommand(const DesktopSettings& settings, const Notification& n) {
    // Notify(app_name s, replaces_id u, app_icon s, summary s, body s, actions as, hints a{sv}, timeout i);
    // "--" ends busctl's options, so no text is read as one.
    return {"busctl",
            settings.sessionBus.empty() ? "--user" : "--address=" + settings.sessionBus,
            "call",
            "--",
            kService,
            kPath,
            kService,
            "Notify",
            "susssasa{sv}i",
            settings.appName,
            "0",
            settings.desktopEntry,
            n.title,
            EscapeMarkup(n.text),
            "0",
            "1",
            "desktop-entry",
            "s",
            settings.desktopEntry,
            "-1"};
}

std::vector<std::string> TimerCommand(const DesktopSettings& settings, const Notification& n,
                                      std::int64_t utcFireAt) {
    std::vector<std::string> argv = {"systemd-run",
                                     "--user",
                                     "--quiet",
                                     "--collect",
                                     "--unit=" + UnitName(settings, n.id),
                                     "--description=" + settings.appName + " reminder"};
    // A calendar time keeps to the wall clock across a suspend; one a moment away is set as a delay, since
    // a calendar time already past would never fire.
    const std::int64_t delay = utcFireAt - static_cast<std::int64_t>(std::time(nullptr));
    if (delay < 60)
        argv.push_back("--on-active=" + std::to_string(delay < 1 ? 1 : delay) + "s");
    else
        argv.push_back("--on-calendar=" + UtcCalendar(utcFireAt));
    if (n.repeatSeconds > 0)
        argv.push_back("--timer-property=OnUnitActiveSec=" + std::to_string(n.repeatSeconds) + "s");
    argv.push_back("--");
    for (const std::string& a : PostCommand(settings, n)) argv.push_back(EscapeForUnit(a));
    return argv;
}

std::vector<std::string> StopTimerCommand(const DesktopSettings& settings, int id) {
    const std::string unit = UnitName(settings, id);
    return {"systemctl", "--user", "--quiet", "stop", "--", unit + ".timer", unit + ".service"};
}

namespace {

class DesktopNotifier final : public Notifier {
public:
    explicit DesktopNotifier(DesktopSettings settings)
        : settings_(std::move(settings)), file_(MakeFileNotifier(settings_.file)) {
        if (!settings_.run)
            settings_.run = [](const std::vector<std::string>& argv) {
                return RunCommand(argv, std::chrono::seconds(10));
            };
        if (!settings_.now) settings_.now = SystemLocalSeconds;
        worker_ = std::thread([this] { Run(); });
    }
    ~DesktopNotifier() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            if (live_) live_->Wake();
        }
        wake_.notify_all();
        worker_.join();
    }

    void Schedule(const Notification& notification) override {
        file_->Schedule(notification);
        Notification n = notification;
        // Due on the system's clock as far from now as it is on the caller's calendar, within a hundred years
        // either way (so that any value stays a valid time).
        constexpr std::int64_t kCentury = 100ll * 366 * 86400;
        const std::int64_t now = settings_.now();
        const std::int64_t ahead = n.fireAt > now + kCentury   ? kCentury
                                   : n.fireAt < now - kCentury ? -kCentury
                                                               : n.fireAt - now;
        const std::int64_t utcDue = static_cast<std::int64_t>(std::time(nullptr)) + ahead;
        Push({.schedule = true, .notification = std::move(n), .utcDue = utcDue});
    }
    void Cancel(int id) override {
        file_->Cancel(id);
        Notification n;
        n.id = id;
        Push({.schedule = false, .notification = std::move(n), .utcDue = 0});
    }
    std::vector<Notification> Pending() const override { return file_->Pending(); }
    void Wait() override {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
    }

private:
    struct Job {
        bool schedule;
        Notification notification;
        std::int64_t utcDue;
    };

    void Push(Job job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!jobs_.empty()) {
                Job job = std::move(jobs_.front());
                jobs_.pop_front();
                busy_ = true;
                lock.unlock();
                Do(job);
                lock.lock();
                busy_ = false;
                if (jobs_.empty()) idle_.notify_all();
                continue;
            }
            if (stop_) return;
            const auto now = std::chrono::system_clock::now();
            auto next = now + std::chrono::hours(24);
            std::optional<int> due;
            for (const auto& [id, armed] : armed_) {
                const auto at =
                    std::chrono::system_clock::from_time_t(static_cast<std::time_t>(armed.utcDue));
                if (at <= now) due = id;
                if (at < next) next = at;
            }
            if (!due) {
                wake_.wait_until(lock, next);
                continue;
            }
            Job fired = armed_[*due];
            if (const std::int64_t repeat = fired.notification.repeatSeconds; repeat > 0) {
                // Shown once however many times it fell due meanwhile; next at the first time still ahead.
                const std::int64_t late = std::chrono::system_clock::to_time_t(now) - fired.utcDue;
                armed_[*due].utcDue += (late / repeat + 1) * repeat;
            } else {
                armed_.erase(*due);
            }
            busy_ = true;
            lock.unlock();
            Post(fired.notification);
            lock.lock();
            busy_ = false;
            if (jobs_.empty()) idle_.notify_all();
        }
    }

    /// Sets or stops the user timer of a job (on the worker thread).
    void Do(const Job& job) {
        const int id = job.notification.id;
        {
            std::lock_guard lock(mutex_);
            armed_.erase(id);
        }
        if (settings_.userTimers) settings_.run(StopTimerCommand(settings_, id));  // none there is fine
        if (!job.schedule) return;
        if (settings_.userTimers &&
            settings_.run(TimerCommand(settings_, job.notification, job.utcDue)) == 0) {
            Log("reminder ", id, ": user timer ", UnitName(settings_, id), " set for ",
                UtcCalendar(job.utcDue),
                job.notification.repeatSeconds > 0
                    ? ", then every " + std::to_string(job.notification.repeatSeconds) + " s"
                    : std::string());
            return;
        }
        Log("reminder ", id, ": no user timer (systemd-run --user failed); shown at ",
            UtcCalendar(job.utcDue), " if the game is running then");
        std::lock_guard lock(mutex_);
        armed_[id] = job;
    }

    /// Posts a notification through the session bus's notification service (on the worker thread).
    void Post(const Notification& n) {
        std::string why;
        std::unique_ptr<dbus::Connection> bus =
            dbus::Connection::Open(dbus::BusKind::Session, settings_.sessionBus, &why);
        if (!bus) {
            Log("reminder ", n.id, ": cannot show it (", why, ")");
            return;
        }
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            live_ = bus.get();
        }
        dbus::Message call = bus->NewCall(kService, kPath, kService, "Notify");
        const std::string body = EscapeMarkup(n.text);
        if (call && sd_bus_message_append(call.get(), "susssasa{sv}i", settings_.appName.c_str(), 0u,
                                          settings_.desktopEntry.c_str(), n.title.c_str(), body.c_str(), 0, 1,
                                          "desktop-entry", "s", settings_.desktopEntry.c_str(), -1) < 0)
            call.reset();
        const dbus::Reply reply = bus->Call(call, std::chrono::seconds(5));
        {
            std::lock_guard lock(mutex_);
            live_ = nullptr;
        }
        if (reply.ok())
            Log("reminder ", n.id, ": shown");
        else
            Log("reminder ", n.id, ": cannot show it (", reply.Describe(), ")");
    }

    DesktopSettings settings_;
    std::unique_ptr<Notifier> file_;
    std::mutex mutex_;  // everything below
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    std::map<int, Job> armed_;  // shown by the game when due (no user timer)
    bool busy_ = false, stop_ = false;
    dbus::Connection* live_ = nullptr;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<Notifier> MakeDesktopNotifier(DesktopSettings settings) {
    return std::make_unique<DesktopNotifier>(std::move(settings));
}

}  // namespace engine::notify
