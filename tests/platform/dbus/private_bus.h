// A private D-Bus daemon for a test (`dbus-daemon --session --nofork --print-address`), ended with the
// object; and a stand-in service on it: its own connection, a name, a message handler run on a thread.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace dbus_test {

class PrivateBus {
public:
    PrivateBus() {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                        const_cast<char*>("--nofork"), const_cast<char*>("--print-address"), nullptr};
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        while (pid_ > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(out[0]);
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    /// The bus's address; empty when dbus-daemon could not be started.
    const std::string& Address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

/// A service on a bus: `handler` sees every message that comes to the connection (method calls to the name)
/// on the service's thread and answers with sd_bus_reply_method_*; returning 0 leaves a call unanswered.
class StandInService {
public:
    using Handler = std::function<int(sd_bus* bus, sd_bus_message* m)>;

    StandInService(const std::string& address, const std::string& name, Handler handler)
        : handler_(std::move(handler)) {
        if (sd_bus_new(&bus_) < 0) return;
        sd_bus_set_address(bus_, address.c_str());
        sd_bus_set_bus_client(bus_, 1);
        if (sd_bus_start(bus_) < 0 || sd_bus_add_filter(bus_, nullptr, &StandInService::Filter, this) < 0 ||
            sd_bus_request_name(bus_, name.c_str(), 0) < 0) {
            bus_ = sd_bus_flush_close_unref(bus_);
            return;
        }
        ready_ = true;
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                if (sd_bus_process(bus_, nullptr) > 0) continue;
                sd_bus_wait(bus_, 20000);
            }
        });
    }
    ~StandInService() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        for (sd_bus_message* m : unanswered_) sd_bus_message_unref(m);
        sd_bus_flush_close_unref(bus_);
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool Ready() const { return ready_; }

private:
    static int Filter(sd_bus_message* m, void* self, sd_bus_error*) {
        auto* service = static_cast<StandInService*>(self);
        std::uint8_t type = 0;
        if (sd_bus_message_get_type(m, &type) < 0 || type != SD_BUS_MESSAGE_METHOD_CALL) return 0;
        // Calls the handler leaves unanswered are kept, so the caller sees no error, only silence.
        const int handled = service->handler_(service->bus_, m);
        if (handled == 0) service->unanswered_.push_back(sd_bus_message_ref(m));
        return 1;
    }

    Handler handler_;
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<sd_bus_message*> unanswered_;  // the service thread's
};

/// True when `m` calls `member` of `interface`.
inline bool Is(sd_bus_message* m, const char* interface, const char* member) {
    return sd_bus_message_is_method_call(m, interface, member) > 0;
}

}  // namespace dbus_test
