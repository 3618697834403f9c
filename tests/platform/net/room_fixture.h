// Helpers for the room service tests: child processes (the real room server, redis-server, a peer
// client), free loopback ports, a recorder of callbacks and a pump that polls clients until a
// condition holds.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/rooms.h"

namespace roomtest {

// The environment variable wins over the path compiled in, so a test binary can be run against a
// source tree in another place.
inline std::string SourceDir() {
    const char* dir = std::getenv("QUINDLE_SOURCE_DIR");
    return dir ? dir : QUINDLE_TEST_SOURCE_DIR;
}

/// A port on 127.0.0.1 that was free a moment ago.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel pick an unused port at bind; getsockname() then reads back which one
    // it was.
    address.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// One connection attempt, dropped again at once. It is true only if something is listening on the
// port at this moment.
inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

/// A child process with its stdout (and, with `withStderr`, its stderr) readable line by line. Killed
/// (TERM, then KILL) when destroyed, and by the kernel if the test process dies first.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 bool withStderr = false) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            ::dup2(pipeFds[1], STDOUT_FILENO);
            if (withStderr) ::dup2(pipeFds[1], STDERR_FILENO);
            ::close(pipeFds[0]);
            ::close(pipeFds[1]);
            for (const auto& [key, value] : env) ::setenv(key.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        out_ = pipeFds[0];
        ::fcntl(out_, F_SETFL, ::fcntl(out_, F_GETFL) | O_NONBLOCK);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        Stop();
        if (out_ >= 0) ::close(out_);
    }

    // Also reaps the child once it has ended. Setting `pid_` to -1 then keeps later calls from
    // signalling a pid that the kernel may have given to another process.
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    /// Waits up to `timeout` for a line of output containing `text`.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            if (output_.find(text) != std::string::npos) return true;
            if (!ReadSome() && !Running()) break;
        }
        return output_.find(text) != std::string::npos;
    }

    /// Waits up to `timeout` for the process to end, reading all of its output; false if it still runs.
    bool WaitForExit(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < end) ReadSome();
        while (ReadSome()) {
        }
        return !Running();
    }

    /// Reads the output that arrives during `duration`.
    void ReadFor(std::chrono::milliseconds duration) {
        const auto end = std::chrono::steady_clock::now() + duration;
        while (std::chrono::steady_clock::now() < end) ReadSome();
    }

    void Kill() { Signal(SIGKILL); }
    pid_t Pid() const { return pid_; }

    // Gives the child up to 3 seconds (150 waits of 20 ms) to end on TERM. If it does, Running()
    // has already reaped it and cleared `pid_`, so the KILL below does nothing; a second Stop()
    // returns at once.
    void Stop() {
        if (!Running()) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 150 && Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Signal(SIGKILL);
    }

    const std::string& Output() const { return output_; }

private:
    /// Reads what arrives within 20 ms; false when nothing did.
    bool ReadSome() {
        pollfd fd{out_, POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // The wait blocks until the child is reaped, so `signal` has to be one that is sure to end it;
    // both callers pass SIGKILL.
    void Signal(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string output_;
};

/// The real room service, started on 127.0.0.1 on a free port; its stdout and stderr are its Output().
class RoomServer {
public:
    using Env = std::map<std::string, std::string>;
    explicit RoomServer(Env env = {}) : port_(FreePort()) {
        env["QUINDLE_ROOMS_HOST"] = "127.0.0.1";
        env["QUINDLE_ROOMS_PORT"] = std::to_string(port_);
        process_.emplace(std::vector<std::string>{QUINDLE_TEST_NODE, "--experimental-websocket",
                                                  SourceDir() + "/server/rooms/src/server.js"},
                         env, true);
        ready_ = process_->WaitForLine("rooms: listening", std::chrono::seconds(20)) && PortAccepts(port_);
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }
    ChildProcess& Process() { return *process_; }

private:
    int port_;
    std::optional<ChildProcess> process_;
    bool ready_ = false;
};

/// A throwaway redis-server on a free port, nothing written to disk.
class RedisServer {
public:
    RedisServer() : port_(FreePort()) {
        process_.emplace(std::vector<std::string>{"redis-server", "--port", std::to_string(port_), "--bind",
                                                  "127.0.0.1", "--save", "", "--appendonly", "no"});
        ready_ = process_->WaitForLine("Ready to accept connections", std::chrono::seconds(10));
    }
    bool Ready() const { return ready_; }
    std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_) + "/0"; }

private:
    int port_;
    std::optional<ChildProcess> process_;
    bool ready_ = false;
};

/// Records every callback in order, as short lines ("created", "call AskJoinRoom Bob from 2").
class Recorder : public engine::RoomCallbacks {
public:
    // The order of events across all kinds of callback. Arguments too large for a line are kept in
    // the vectors below, and incoming states go only to `states`.
    std::vector<std::string> log;
    std::vector<engine::RemoteCallInfo> calls;
    std::vector<engine::NetworkObjectInfo> created;
    std::vector<std::pair<int, std::vector<std::uint8_t>>> states;
    std::vector<std::pair<std::string, std::string>> refused;
    // Supplies the value for OnStateWrite; while it is unset, the player has nothing to send.
    std::function<bool(int, std::vector<std::uint8_t>&)> writer;
    std::function<void(const engine::RemoteCallInfo&)> onCall;
    std::function<void()> onRandomJoinFailed;
    std::function<void()> onJoinedRoom;

    // Compares whole lines, so "call" alone does not match "call AskJoinRoom".
    bool Saw(const std::string& line) const {
        for (const auto& entry : log) {
            if (entry == line) return true;
        }
        return false;
    }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& entry : log) n += entry == line ? 1 : 0;
        return n;
    }

    void OnConnectedToMaster() override { log.push_back("connected"); }
    void OnJoinedLobby() override { log.push_back("lobby"); }
    void OnRoomListUpdate() override { log.push_back("list"); }
    void OnCreatedRoom() override { log.push_back("created"); }
    void OnCreateRoomFailed(int code, const std::string&) override {
        // Only the code is kept, not the message, so that tests can compare with a fixed line.
        log.push_back("create failed " + std::to_string(code));
    }
    void OnJoinedRoom() override {
        // The line is recorded before the hook runs, here and in the other callbacks with a hook,
        // so whatever the hook sets off comes later in the log.
        log.push_back("joined");
        if (onJoinedRoom) onJoinedRoom();
    }
    void OnJoinRoomFailed(int code, const std::string&) override {
        log.push_back("join failed " + std::to_string(code));
    }
    void OnRandomJoinFailed() override {
        log.push_back("random failed");
        if (onRandomJoinFailed) onRandomJoinFailed();
    }
    void OnLeftRoom() override { log.push_back("left"); }
    void OnPlayerEnteredRoom(int actor) override { log.push_back("entered " + std::to_string(actor)); }
    void OnOtherPlayerDisconnected(int actor) override {
        log.push_back("other gone " + std::to_string(actor));
    }
    void OnMasterClientSwitched(int actor) override { log.push_back("master " + std::to_string(actor)); }
    void OnDisconnected() override { log.push_back("disconnected"); }
    void OnRemoteCall(const engine::RemoteCallInfo& call) override {
        calls.push_back(call);
        // The line has the method name alone; arguments and sender are looked up in `calls`.
        log.push_back("call " + call.method);
        if (onCall) onCall(call);
    }
    void OnCallRefused(const std::string& what, const std::string& reason) override {
        refused.emplace_back(what, reason);
        log.push_back("refused " + what);
    }
    void OnNetworkObjectCreated(const engine::NetworkObjectInfo& object) override {
        created.push_back(object);
        log.push_back("object " + object.name);
    }
    void OnNetworkObjectDestroyed(int viewId) override {
        log.push_back("object gone " + std::to_string(viewId));
    }
    bool OnStateWrite(int viewId, std::vector<std::uint8_t>& value) override {
        return writer ? writer(viewId, value) : false;
    }
    void OnStateRead(int viewId, const std::vector<std::uint8_t>& value) override {
        states.emplace_back(viewId, value);
    }
};

/// A client with its recorder.
struct Player {
    explicit Player(int port, engine::RoomSettings settings = {}) {
        // Replaces any port in the given settings, the other values pass through.
        settings.port = static_cast<std::uint16_t>(port);
        service = engine::MakeRoomClient(std::move(settings));
        // The service is given the address of `events`, so a Player must stay where it was built:
        // tests keep it as a local or behind a unique_ptr.
        service->SetCallbacks(&events);
    }
    engine::RoomService* operator->() { return service.get(); }
    // Declared before `service` and therefore destroyed after it, so the recorder is still alive
    // while the service is torn down.
    Recorder events;
    std::unique_ptr<engine::RoomService> service;
};

/// Polls every player's service until `done` holds or `timeout` passes; returns whether it held.
inline bool PumpUntil(std::initializer_list<Player*> players, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Polling comes before the check, so `done` sees fresh state and is tested at least once
        // even with a zero timeout. A player left out of the list is not polled and its view
        // stands still.
        for (Player* p : players) p->service->Poll();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// Polls for a while regardless (to see that something does NOT arrive).
inline void PumpFor(std::initializer_list<Player*> players, std::chrono::milliseconds duration) {
    // The condition never holds, so only the deadline ends the loop and the result says nothing.
    PumpUntil(
        players, [] { return false; }, duration);
}

// For an argument that is not text this gives a marker instead of throwing, so a wrong type shows
// up as a failed comparison.
inline std::string Text(const engine::RoomArg& arg) {
    const auto* text = std::get_if<std::string>(&arg);
    return text ? *text : std::string("<bytes>");
}

}  // namespace roomtest
