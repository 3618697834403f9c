// A private D-Bus connection (sd-bus) for a module's worker thread: method calls with a time-out that a
// Wake() from another thread cuts short, and waits for signals on the same terms.
//
//   std::string why;
//   auto bus = engine::dbus::Connection::Open(engine::dbus::BusKind::System, address, &why);
//   engine::dbus::Message call = bus->NewCall(dest, path, iface, "GetClient");
//   engine::dbus::Reply r = bus->Call(call, 5s);
//   if (r.ok()) sd_bus_message_read(r.message.get(), "o", &path);
//
// Everything but Wake() is used from the thread that opened the connection.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace engine::dbus {

enum class BusKind { System, Session };

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

/// A method call's outcome: the reply, or the error's D-Bus name and text ("" name and a text of ours for
/// a time-out, a cancelled wait or a lost connection).
struct Reply {
    Message message;
    std::string errorName, errorText;
    bool ok() const { return message != nullptr; }
    /// "name: text", or the text alone.
    std::string Describe() const { return errorName.empty() ? errorText : errorName + ": " + errorText; }
};

class Connection {
public:
    /// Connects to `address` when it is not empty, else to the system or the user's session bus (sd-bus then
    /// reads DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS); null, with `why`, when it cannot.
    static std::unique_ptr<Connection> Open(BusKind kind, const std::string& address, std::string* why);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sd_bus* get() const { return bus_; }

    /// A new method call (null when sd-bus cannot make one: out of memory).
    Message NewCall(const char* destination, const char* path, const char* interface, const char* member);

    /// Sends `call` and waits for its reply at most `timeout`, or until Wake().
    Reply Call(const Message& call, std::chrono::milliseconds timeout);

    /// Runs the handlers of incoming messages until `done()` is true (true), or the time-out passes, Wake()
    /// is called or the connection is lost (false).
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    /// Sends `message` without waiting for a reply (written out before it returns).
    bool Send(const Message& message);

    /// From any thread: ends the current and every later wait at once.
    void Wake();
    bool Woken() const { return woken_.load(); }

private:
    Connection(sd_bus* bus, int wakeFd) : bus_(bus), wakeFd_(wakeFd) {}
    /// One round: handles one incoming message, or sleeps until input, the deadline or a wake-up. 1: go on;
    /// 0: the deadline has passed; -1: the connection is lost or woken.
    int Step(std::chrono::steady_clock::time_point deadline);

    sd_bus* bus_;
    int wakeFd_;
    std::atomic<bool> woken_{false};
};

}  // namespace engine::dbus
