#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the client's tests (Boost.Beast, one thread per connection,
// kept-alive connections). Its paths:
//   /hello                      200 "hello"
//   /echo                       200 "<method> <content-type>\n<body>"
//   /status?code=N              N "status N"
//   /big?bytes=N                200 with N bytes and a Content-Length
//   /stream?bytes=N             200, N bytes in chunks and no length; bytesStreamed() counts what left
//   /slow?ms=N                  200 "slow" after N ms
//   /drip                       200 head, then one body byte every 50 ms until the client leaves
//   /never                      reads the request and never answers
//   /redirect?code=N&to=URL     N with Location: URL
// Every request is counted; the most connections handled at once is kept.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "platform/wire/wire.h"

namespace http_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;

class TestHttpServer {
public:
    TestHttpServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        acceptThread_ = std::thread([this] { Accept(); });
    }
    ~TestHttpServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Wakes the blocked accept (closing the socket from another thread would not).
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        boost::system::error_code ignored;
        {
            std::lock_guard lock(mutex_);
            for (tcp::socket* socket : sockets_) {
                socket->shutdown(tcp::socket::shutdown_both, ignored);
            }
        }
        acceptThread_.join();
        acceptor_.close(ignored);
        for (std::thread& thread : connections_) thread.join();
    }

    int port() const { return port_; }
    std::string Url(const std::string& target) const {
        return "http://127.0.0.1:" + std::to_string(port_) + target;
    }
    int requests() const { return requests_.load(); }
    int mostAtOnce() const { return mostAtOnce_.load(); }
    std::uint64_t bytesStreamed() const { return streamed_.load(); }
    bool streamFinished() const { return streamFinished_.load(); }

private:
    void Accept() {
        for (;;) {
            auto socket = std::make_unique<tcp::socket>(io_);
            boost::system::error_code error;
            acceptor_.accept(*socket, error);
            if (error) return;
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            sockets_.push_back(socket.get());
            connections_.emplace_back([this, s = std::move(socket)]() mutable { Serve(std::move(s)); });
        }
    }

    void Serve(std::unique_ptr<tcp::socket> socket) {
        beast::flat_buffer buffer;
        for (;;) {
            bhttp::request<bhttp::string_body> request;
            boost::system::error_code error;
            bhttp::read(*socket, buffer, request, error);
            if (error) break;
            ++requests_;
            const int now = ++atOnce_;
            int seen = mostAtOnce_.load();
            while (now > seen && !mostAtOnce_.compare_exchange_weak(seen, now)) {
            }
            const bool keep = Answer(*socket, request);
            --atOnce_;
            if (!keep) break;
        }
        std::lock_guard lock(mutex_);
        sockets_.remove(socket.get());
        boost::system::error_code ignored;
        socket->close(ignored);
    }

    static std::string Query(const bhttp::request<bhttp::string_body>& request, const std::string& name) {
        const std::string target(request.target());
        const std::size_t question = target.find('?');
        if (question == std::string::npos) return {};
        const auto fields = engine::wire::DecodeForm(std::string_view(target).substr(question + 1));
        if (!fields) return {};
        const auto* field = engine::wire::FindField(*fields, name);
        return field ? field->value : std::string();
    }

    // Sends the answer for one request; false when the connection should end.
    bool Answer(tcp::socket& socket, const bhttp::request<bhttp::string_body>& request) {
        const std::string target(request.target());
        const std::string path = target.substr(0, target.find('?'));
        boost::system::error_code error;
        auto send = [&](int status, std::string body, const std::string& location = {}) {
            bhttp::response<bhttp::string_body> answer{static_cast<bhttp::status>(status), 11};
            answer.set(bhttp::field::content_type, "text/plain");
            if (!location.empty()) answer.set(bhttp::field::location, location);
            answer.body() = std::move(body);
            answer.keep_alive(request.keep_alive());
            answer.prepare_payload();
            bhttp::write(socket, answer, error);
            return !error && request.keep_alive();
        };
        if (path == "/hello") return send(200, "hello");
        if (path == "/echo") {
            return send(200, std::string(request.method_string()) + " " +
                                 std::string(request[bhttp::field::content_type]) + "\n" + request.body());
        }
        if (path == "/status") {
            const int code = std::stoi(Query(request, "code"));
            return send(code, "status " + std::to_string(code));
        }
        if (path == "/big") return send(200, std::string(std::stoul(Query(request, "bytes")), 'x'));
        if (path == "/slow") {
            if (WaitOrStop(std::chrono::milliseconds(std::stoi(Query(request, "ms"))))) return false;
            return send(200, "slow");
        }
        if (path == "/redirect")
            return send(std::stoi(Query(request, "code")), "moved", Query(request, "to"));
        if (path == "/never") {
            WaitOrStop(std::chrono::hours(1));
            return false;
        }
        if (path == "/stream") return Stream(socket, std::stoull(Query(request, "bytes")));
        if (path == "/drip") {
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100000\r\n\r\n";
            asio::write(socket, asio::buffer(head), error);
            while (!error && !WaitOrStop(std::chrono::milliseconds(50)))
                asio::write(socket, asio::buffer("d", 1), error);
            return false;
        }
        return send(404, "not found");
    }

    bool Stream(tcp::socket& socket, std::uint64_t bytes) {
        boost::system::error_code error;
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
        asio::write(socket, asio::buffer(head), error);
        const std::string chunk(64 * 1024, 's');
        char size[32];
        while (!error && streamed_ < bytes) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - streamed_));
            const int written = std::snprintf(size, sizeof size, "%zx\r\n", n);
            asio::write(socket, asio::buffer(size, static_cast<std::size_t>(written)), error);
            if (!error) asio::write(socket, asio::buffer(chunk.data(), n), error);
            if (!error) asio::write(socket, asio::buffer("\r\n", 2), error);
            if (!error) streamed_ += n;
        }
        if (!error) asio::write(socket, asio::buffer("0\r\n\r\n", 5), error);
        streamFinished_ = !error;
        return false;
    }

    // Waits, or less when the server stops; true when it stops.
    bool WaitOrStop(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return wake_.wait_for(lock, wait, [this] { return stopping_; });
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    int port_ = 0;
    std::thread acceptThread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::list<tcp::socket*> sockets_;
    std::vector<std::thread> connections_;
    std::atomic<int> requests_{0};
    std::atomic<int> atOnce_{0};
    std::atomic<int> mostAtOnce_{0};
    std::atomic<std::uint64_t> streamed_{0};
    std::atomic<bool> streamFinished_{false};
};

}  // namespace http_test
