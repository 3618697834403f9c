// A small HTTP server on 127.0.0.1 for the online tests: fixed answers by path, late or hung up.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>

namespace online_test {

/// A one-answer HTTP server on 127.0.0.1: every request gets `body` after `delayMs`, or the connection is
/// closed at once when `hangUp`.
class FakeServer {
public:
    FakeServer(std::string body, int delayMs = 0, bool hangUp = false)
        : FakeServer(std::map<std::string, std::string>{{"", std::move(body)}}, delayMs, hangUp) {}
    /// Answers each path with its body ("" for any other path; a path without one and no "" gets 404).
    explicit FakeServer(std::map<std::string, std::string> bodies, int delayMs = 0, bool hangUp = false)
        : bodies_(std::move(bodies)), delayMs_(delayMs), hangUp_(hangUp) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 16);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    int requests() const { return requests_; }

private:
    void Serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            ++requests_;
            std::string in;
            char buffer[4096];
            while (in.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                in.append(buffer, static_cast<size_t>(n));
            }
            if (!hangUp_) {
                for (int waited = 0; waited < delayMs_ && !stop_; waited += 50)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const size_t from = in.find(' ') + 1;
                const std::string path = in.substr(from, in.find(' ', from) - from);
                auto it = bodies_.find(path);
                if (it == bodies_.end()) it = bodies_.find("");
                const bool found = it != bodies_.end();
                const std::string body = found ? it->second : "";
                std::string out = std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                                  "\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
                for (size_t sent = 0; sent < out.size() && !stop_;) {
                    ssize_t n = ::send(c, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
            }
            ::close(c);
        }
    }
    std::map<std::string, std::string> bodies_;
    int delayMs_;
    bool hangUp_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

}  // namespace online_test
