// A TCP relay on 127.0.0.1 in front of the room service that holds the first `hold` random-join requests
// (HTTP "POST /matchmake/join/…") until all of them have come, then passes them on together: the service
// sees them at the same moment, before either client has made a room, so both fail. A join is held at most
// `kMaxHold`, within the client's time limit for a matchmaking request (5 s). Every other connection (the
// lobby's and the rooms' sockets, room creation) is relayed byte for byte at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace roomtest {

class HoldingProxy {
public:
    static constexpr std::chrono::milliseconds kMaxHold{4000};

    HoldingProxy(int upstreamPort, int hold) : upstream_(upstreamPort), hold_(hold) {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listen_, 64) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;
    ~HoldingProxy() {
        stop_ = true;
        released_.notify_all();
        if (acceptor_.joinable()) acceptor_.join();
        for (std::thread& t : relays_) t.join();
        ::close(listen_);
    }

    int Port() const { return port_; }
    /// Random joins that were held until all `hold` of them had come (0 when they did not meet in time).
    int JoinsPassedTogether() {
        std::lock_guard lock(mutex_);
        return together_;
    }

private:
    static sockaddr_in Loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        return address;
    }

    /// Waits up to 100 ms for `fd` to be readable.
    static bool Readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 100) > 0;
    }

    void Accept() {
        while (!stop_) {
            if (!Readable(listen_)) continue;
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client >= 0) relays_.emplace_back([this, client] { Relay(client); });
        }
    }

    /// Waits, for a random join among the first `hold_`, until all of them have come (at most `kMaxHold`).
    void HoldJoin() {
        std::unique_lock lock(mutex_);
        if (held_ >= hold_) return;
        if (++held_ == hold_) {
            together_ = hold_;
            released_.notify_all();
            return;
        }
        // Left alone too long: this join goes on, and no later one is held.
        if (!released_.wait_for(lock, kMaxHold, [this] { return held_ >= hold_ || stop_; })) held_ = hold_;
    }

    void Relay(int client) {
        // The request's head decides whether it is held.
        std::string head;
        char buffer[16384];
        while (!stop_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
            if (!Readable(client)) continue;
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        if (head.rfind("POST /matchmake/join/", 0) == 0) HoldJoin();
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(upstream_);
        if (!stop_ && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::send(server, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size()))
            Pipe(client, server);
        ::close(server);
        ::close(client);
    }

    /// Copies both ways until either side closes.
    void Pipe(int a, int b) {
        char buffer[16384];
        while (!stop_) {
            pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(fds, 2, 100) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) return;
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w =
                        ::send(fds[1 - i].fd, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
                    if (w <= 0) return;
                    done += w;
                }
            }
        }
    }

    int upstream_, hold_;
    int listen_ = -1, port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
    std::vector<std::thread> relays_;
    std::mutex mutex_;
    std::condition_variable released_;
    int held_ = 0, together_ = 0;
};

}  // namespace roomtest
