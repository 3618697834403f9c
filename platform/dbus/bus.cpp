#include "platform/dbus/detail/bus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace engine::dbus {
namespace {

std::string ErrorText(int negativeErrno) {
    return std::strerror(-negativeErrno);
}

std::uint64_t MonotonicMicros() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

struct PendingCall {
    bool done = false;
    Reply reply;
};

int OnReply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    auto* pending = static_cast<PendingCall*>(userdata);
    pending->done = true;
    if (sd_bus_message_is_method_error(m, nullptr)) {
        const sd_bus_error* e = sd_bus_message_get_error(m);
        pending->reply.errorName = e && e->name ? e->name : "org.freedesktop.DBus.Error.Failed";
        pending->reply.errorText = e && e->message ? e->message : "";
    } else {
        pending->reply.message.reset(sd_bus_message_ref(m));
    }
    return 0;
}

}  // namespace

std::unique_ptr<Connection> Connection::Open(BusKind kind, const std::string& address, std::string* why) {
    sd_bus* bus = nullptr;
    int r = 0;
    if (!address.empty()) {
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    } else {
        r = kind == BusKind::System ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
    }
    if (r < 0) {
        if (why)
            *why = "cannot connect to the " + std::string(kind == BusKind::System ? "system" : "session") +
                   " bus: " + ErrorText(r);
        sd_bus_unref(bus);
        return nullptr;
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (why) *why = "no event descriptor: " + std::string(std::strerror(errno));
        sd_bus_unref(bus);
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(bus, wake));
}

Connection::~Connection() {
    sd_bus_flush_close_unref(bus_);
    ::close(wakeFd_);
}

Message Connection::NewCall(const char* destination, const char* path, const char* interface,
                            const char* member) {
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus_, &m, destination, path, interface, member) < 0) return nullptr;
    return Message(m);
}

int Connection::Step(std::chrono::steady_clock::time_point deadline) {
    if (woken_.load()) return -1;
    const int r = sd_bus_process(bus_, nullptr);
    if (r < 0) return -1;
    if (r > 0) return 1;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return 0;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
    std::uint64_t busTimeout = 0;
    if (sd_bus_get_timeout(bus_, &busTimeout) > 0 && busTimeout != UINT64_MAX) {
        const std::uint64_t at = MonotonicMicros();
        const long long busWait =
            busTimeout > at ? static_cast<long long>((busTimeout - at + 999) / 1000) : 0;
        if (busWait < wait) wait = busWait;
    }
    const int fd = sd_bus_get_fd(bus_);
    const int events = sd_bus_get_events(bus_);
    if (fd < 0 || events < 0) return -1;
    pollfd fds[2] = {{fd, static_cast<short>(events), 0}, {wakeFd_, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(wait));
    return 1;
}

Reply Connection::Call(const Message& call, std::chrono::milliseconds timeout) {
    Reply out;
    if (!call) {
        out.errorText = "cannot make the call";
        return out;
    }
    if (woken_.load()) {
        out.errorText = "cancelled";
        return out;
    }
    PendingCall pending;
    sd_bus_slot* slot = nullptr;
    const auto micros = static_cast<std::uint64_t>(std::chrono::microseconds(timeout).count());
    const int r = sd_bus_call_async(bus_, &slot, call.get(), OnReply, &pending, micros);
    if (r < 0) {
        out.errorText = "cannot send: " + ErrorText(r);
        return out;
    }
    // sd-bus answers a call past its time-out with a Timeout error; the deadline here is only a backstop.
    const auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::milliseconds(200);
    int step = 1;
    while (!pending.done && (step = Step(deadline)) > 0) {
    }
    sd_bus_slot_unref(slot);  // drops the callback of a call still unanswered
    if (pending.done) return std::move(pending.reply);
    out.errorText = woken_.load() ? "cancelled" : step < 0 ? "the connection was lost" : "no answer in time";
    return out;
}

bool Connection::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done())
        if (Step(deadline) <= 0) return done();
    return true;
}

bool Connection::Send(const Message& message) {
    if (!message || sd_bus_send(bus_, message.get(), nullptr) < 0) return false;
    return sd_bus_flush(bus_) >= 0;
}

void Connection::Wake() {
    woken_.store(true);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

}  // namespace engine::dbus
