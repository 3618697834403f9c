#pragma once
// A small blocking HTTP/1.1 client on plain sockets, for tests: it sends exactly the bytes it is given,
// so tests can also send broken, partial or slow requests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace score_test {

struct HttpReply {
    int status = 0;  ///< 0 when no answer came
    std::string head;
    std::string body;

    std::string Header(std::string_view name) const;
};

/// One connection to 127.0.0.1:port, from another loopback address (such as "127.0.0.2") when `from` is
/// given: a client of its own for the server's per-client limits.
class Connection {
public:
    explicit Connection(int port, const char* from = nullptr) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (from) {
            sockaddr_in source{};
            source.sin_family = AF_INET;
            inet_pton(AF_INET, from, &source.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<unsigned short>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        const int one = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    /// Reads one answer (head, then Content-Length bytes of body); status 0 when the connection closed or
    /// nothing came within the wait.
    HttpReply Read(std::chrono::milliseconds wait = std::chrono::milliseconds(10000)) {
        HttpReply reply;
        std::size_t headEnd;
        while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill(wait)) return reply;
        }
        reply.head = pending_.substr(0, headEnd + 4);
        pending_.erase(0, headEnd + 4);
        if (reply.head.size() > 12 && reply.head.compare(0, 5, "HTTP/") == 0)
            reply.status = std::stoi(reply.head.substr(9, 3));
        const std::string length = reply.Header("content-length");
        const std::size_t bodySize = length.empty() ? 0 : std::stoul(length);
        while (pending_.size() < bodySize) {
            if (!Fill(wait)) {
                reply.status = 0;
                return reply;
            }
        }
        reply.body = pending_.substr(0, bodySize);
        pending_.erase(0, bodySize);
        return reply;
    }

    /// True when the server closed the connection (end of stream) within the wait.
    bool ClosedByPeer(std::chrono::milliseconds wait) {
        pending_.clear();
        for (;;) {
            pollfd one{fd_, POLLIN, 0};
            if (::poll(&one, 1, static_cast<int>(wait.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
        }
    }

private:
    bool Fill(std::chrono::milliseconds wait) {
        pollfd one{fd_, POLLIN, 0};
        if (::poll(&one, 1, static_cast<int>(wait.count())) <= 0) return false;
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        pending_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string pending_;
};

inline std::string HttpReply::Header(std::string_view name) const {
    std::size_t start = head.find("\r\n");
    while (start != std::string::npos && start + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", start + 2);
        const std::string line = head.substr(start + 2, end - start - 2);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size()) {
            bool same = true;
            for (std::size_t i = 0; i < colon; ++i) {
                same = same && std::tolower(static_cast<unsigned char>(line[i])) ==
                                   std::tolower(static_cast<unsigned char>(name[i]));
            }
            if (same) {
                std::size_t value = colon + 1;
                while (value < line.size() && line[value] == ' ') ++value;
                return line.substr(value);
            }
        }
        start = end;
    }
    return {};
}

/// A form POST as the game sends it, on a connection of its own.
inline HttpReply Post(int port, std::string_view path, std::string_view body,
                      std::string_view contentType = "application/x-www-form-urlencoded",
                      const char* from = nullptr) {
    Connection connection(port, from);
    std::string request =
        "POST " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!contentType.empty()) request += "Content-Type: " + std::string(contentType) + "\r\n";
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
    if (!connection.ok() || !connection.Send(request)) return {};
    return connection.Read();
}

inline HttpReply Get(int port, std::string_view target) {
    Connection connection(port);
    const std::string request =
        "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (!connection.ok() || !connection.Send(request)) return {};
    return connection.Read();
}

}  // namespace score_test
