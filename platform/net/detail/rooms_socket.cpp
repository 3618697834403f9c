#include "platform/net/detail/rooms_socket.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

namespace engine::roomsocket {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

// An IPv6 literal needs its brackets, because otherwise the last colon is taken as the start of
// the port: "[::1]:7000" gives host "::1" and port "7000".
Endpoint ParseAddress(const std::string& address, const std::string& defaultPort) {
    Endpoint endpoint;
    std::string hostPart = address;
    // A public address may carry a path ("host:port/prefix"); the room service uses none, so it is dropped.
    if (auto slash = hostPart.find('/'); slash != std::string::npos) hostPart.resize(slash);
    if (!hostPart.empty() && hostPart.front() == '[') {
        const auto close = hostPart.find(']');
        if (close == std::string::npos) return {};
        endpoint.host = hostPart.substr(1, close - 1);
        endpoint.port = (close + 1 < hostPart.size() && hostPart[close + 1] == ':')
                            ? hostPart.substr(close + 2)
                            : defaultPort;
    } else if (auto colon = hostPart.rfind(':'); colon != std::string::npos) {
        endpoint.host = hostPart.substr(0, colon);
        endpoint.port = hostPart.substr(colon + 1);
    } else {
        endpoint.host = hostPart;
        endpoint.port = defaultPort;
    }
    // The order of these tests matters: std::stoi throws on text that is not a number or does not
    // fit an int, and here it sees only one to five digits, 99999 at most. The default port passes
    // through the same test.
    const bool portOk = !endpoint.port.empty() && endpoint.port.size() <= 5 &&
                        endpoint.port.find_first_not_of("0123456789") == std::string::npos &&
                        std::stoi(endpoint.port) > 0 && std::stoi(endpoint.port) <= 65535;
    const bool hostOk =
        !endpoint.host.empty() &&
        endpoint.host.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:_") == std::string::npos;
    if (!portOk || !hostOk) return {};
    return endpoint;
}

namespace {

// One POST from name lookup to answer. Run needs the object to be held by a shared_ptr already;
// after that the callbacks are its only owners, and it goes away with the last of them.
class HttpExchange : public std::enable_shared_from_this<HttpExchange> {
public:
    HttpExchange(asio::io_context& io, std::chrono::milliseconds timeout,
                 std::function<void(HttpResult)> done)
        : resolver_(io), stream_(io), deadline_(io), timeout_(timeout), done_(std::move(done)) {
        // Caps the answer's body at 1 MiB; a longer one fails the read and is reported with status
        // 0.
        parser_.body_limit(1 << 20);
    }

    void Run(const Endpoint& endpoint, const std::string& target, std::string body) {
        request_.method(http::verb::post);
        request_.target(target);
        request_.version(11);
        request_.set(http::field::host, endpoint.host + ":" + endpoint.port);
        request_.set(http::field::content_type, "application/json");
        request_.set(http::field::accept, "application/json");
        request_.body() = std::move(body);
        // Derives Content-Length from the body, so it has to come after the body is set.
        request_.prepare_payload();

        auto self = shared_from_this();
        // Started before the lookup, which the stream's own timeout does not cover, so this timer
        // bounds the whole exchange. Cancelling it completes the wait with an error, hence only a
        // wait without one counts as a timeout.
        deadline_.expires_after(timeout_);
        deadline_.async_wait([self](beast::error_code ec) {
            if (!ec) self->Finish({0, {}, "timed out"});
        });
        resolver_.async_resolve(
            endpoint.host, endpoint.port, [self](beast::error_code ec, tcp::resolver::results_type results) {
                if (ec) return self->Finish({0, {}, "resolve: " + ec.message()});
                self->stream_.expires_after(self->timeout_);
                self->stream_.async_connect(results, [self](beast::error_code ec2, const tcp::endpoint&) {
                    if (ec2) return self->Finish({0, {}, "connect: " + ec2.message()});
                    http::async_write(
                        self->stream_, self->request_, [self](beast::error_code ec3, std::size_t) {
                            if (ec3) return self->Finish({0, {}, "write: " + ec3.message()});
                            http::async_read(self->stream_, self->buffer_, self->parser_,
                                             [self](beast::error_code ec4, std::size_t) {
                                                 if (ec4)
                                                     return self->Finish({0, {}, "read: " + ec4.message()});
                                                 auto& response = self->parser_.get();
                                                 self->Finish({static_cast<int>(response.result_int()),
                                                               std::move(response.body()),
                                                               {}});
                                             });
                        });
                });
            });
    }

private:
    // If the deadline fires during the read, `done` gets "timed out"; closing the stream then
    // aborts the read, whose error calls Finish again and stops at the flag.
    void Finish(HttpResult result) {
        if (finished_) return;
        finished_ = true;
        deadline_.cancel();
        resolver_.cancel();
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
        // Moved out so that whatever the callback captured is released when this call ends, not
        // when the last pending operation lets go of the object.
        auto done = std::move(done_);
        done(std::move(result));
    }

    tcp::resolver resolver_;
    beast::tcp_stream stream_;
    asio::steady_timer deadline_;
    std::chrono::milliseconds timeout_;
    std::function<void(HttpResult)> done_;
    http::request<http::string_body> request_;
    http::response_parser<http::string_body> parser_;
    beast::flat_buffer buffer_;
    bool finished_ = false;
};

}  // namespace

void PostJson(asio::io_context& io, const Endpoint& endpoint, const std::string& target, std::string body,
              std::chrono::milliseconds timeout, std::function<void(HttpResult)> done) {
    std::make_shared<HttpExchange>(io, timeout, std::move(done))->Run(endpoint, target, std::move(body));
}

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Client frames are masked, as the protocol asks of every client; the key needs no strength.
std::uint32_t NextMaskKey() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

std::vector<std::uint8_t> EncodeFrame(std::uint8_t opcode, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(size + 14);
    out.push_back(static_cast<std::uint8_t>(0x80 | opcode));
    if (size < 126) {
        out.push_back(static_cast<std::uint8_t>(0x80 | size));
    } else if (size <= 0xFFFF) {
        out.push_back(0x80 | 126);
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(size));
    } else {
        out.push_back(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(size) >> shift));
    }
    const std::uint32_t key = NextMaskKey();
    const std::uint8_t mask[4] = {static_cast<std::uint8_t>(key >> 24), static_cast<std::uint8_t>(key >> 16),
                                  static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key)};
    out.insert(out.end(), mask, mask + 4);
    const std::size_t start = out.size();
    out.resize(start + size);
    for (std::size_t i = 0; i < size; ++i) out[start + i] = static_cast<std::uint8_t>(data[i] ^ mask[i & 3]);
    return out;
}

bool HasToken(std::string_view value, std::string_view token) {
    // A comma-separated header list ("keep-alive, Upgrade"), compared without case.
    while (!value.empty()) {
        const auto comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (beast::iequals(item, token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

WebSocket::WebSocket(asio::io_context& io, Handlers handlers, std::size_t readLimit,
                     std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout)
    : io_(io),
      handlers_(std::move(handlers)),
      resolver_(io),
      stream_(io),
      idleTimer_(io),
      readLimit_(readLimit),
      connectTimeout_(connectTimeout),
      idleTimeout_(idleTimeout) {}

WebSocket::~WebSocket() = default;

void WebSocket::Open(const Endpoint& endpoint, const std::string& target) {
    auto self = shared_from_this();
    host_ = endpoint.host + ":" + endpoint.port;
    resolver_.async_resolve(endpoint.host, endpoint.port,
                            [self, target](beast::error_code ec, tcp::resolver::results_type results) {
                                if (self->finished_) return;
                                if (ec) return self->Fail(0, "resolve: " + ec.message());
                                self->stream_.expires_after(self->connectTimeout_);
                                self->stream_.async_connect(
                                    results, [self, target](beast::error_code ec2, const tcp::endpoint&) {
                                        if (self->finished_) return;
                                        if (ec2) return self->Fail(0, "connect: " + ec2.message());
                                        beast::error_code ignored;
                                        self->stream_.socket().set_option(tcp::no_delay(true), ignored);
                                        self->Handshake(target);
                                    });
                            });
}

void WebSocket::Handshake(const std::string& target) {
    websocket::detail::sec_ws_key_type key;
    websocket::detail::make_sec_ws_key(key);
    key_ = std::string(key.data(), key.size());
    auto request = std::make_shared<http::request<http::empty_body>>(http::verb::get, target, 11);
    request->set(http::field::host, host_);
    request->set(http::field::upgrade, "websocket");
    request->set(http::field::connection, "Upgrade");
    request->set(http::field::sec_websocket_key, key_);
    request->set(http::field::sec_websocket_version, "13");

    auto self = shared_from_this();
    stream_.expires_after(connectTimeout_);
    http::async_write(stream_, *request, [self, request](beast::error_code ec, std::size_t) {
        if (self->finished_) return;
        if (ec) return self->Fail(0, "handshake: " + ec.message());
        auto parser = std::make_shared<http::response_parser<http::empty_body>>();
        // Bytes behind the answer (the service's first frame) stay in the read buffer for the frame reader.
        http::async_read(
            self->stream_, self->readBuffer_, *parser, [self, parser](beast::error_code ec2, std::size_t) {
                if (self->finished_) return;
                if (ec2) return self->Fail(0, "handshake: " + ec2.message());
                const auto& response = parser->get();
                websocket::detail::sec_ws_accept_type accept;
                websocket::detail::make_sec_ws_accept(accept, self->key_);
                if (response.result() != http::status::switching_protocols ||
                    !beast::iequals(response[http::field::upgrade], "websocket") ||
                    !HasToken(response[http::field::connection], "upgrade") ||
                    response[http::field::sec_websocket_accept] !=
                        std::string_view(accept.data(), accept.size())) {
                    return self->Fail(
                        0, "handshake: declined (HTTP " + std::to_string(response.result_int()) + ")");
                }
                self->stream_.expires_never();
                bool flush = false;
                {
                    std::lock_guard lock(self->writeMutex_);
                    self->open_ = true;
                    flush = !self->outbox_.empty() && !self->writing_;
                    if (flush) self->writing_ = true;
                }
                self->heard_ = true;
                self->ScheduleIdleCheck();
                if (flush) self->WriteQueued();
                self->ReadFrames();
                if (self->finished_) return;
                self->ReadNext();
                if (self->handlers_.onOpen) self->handlers_.onOpen();
            });
    });
}

bool WebSocket::IsOpen() const {
    std::lock_guard lock(writeMutex_);
    return open_ && !socketClosed_;
}

void WebSocket::Send(std::vector<std::uint8_t> frame) {
    SendFrame(Opcode::Binary, frame.data(), frame.size());
}

void WebSocket::SendFrame(Opcode opcode, const std::uint8_t* data, std::size_t size) {
    auto bytes = EncodeFrame(static_cast<std::uint8_t>(opcode), data, size);
    std::unique_lock lock(writeMutex_);
    if (!acceptingSends_) return;
    if (!open_ || writing_) {
        outbox_.push_back(std::move(bytes));
        return;
    }
    // Nothing is queued ahead of this frame: it goes straight to the socket, without waking the socket
    // thread. Only a remainder the socket cannot take now is left to the socket thread.
    const int fd = stream_.socket().native_handle();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + written, bytes.size() - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
        const std::string why = "write: " + std::system_category().message(errno);
        acceptingSends_ = false;
        lock.unlock();
        asio::post(io_, [self = shared_from_this(), why] { self->Fail(0, why); });
        return;
    }
    if (written == bytes.size()) return;
    outbox_.push_back(std::move(bytes));
    frontWritten_ = written;
    writing_ = true;
    lock.unlock();
    asio::post(io_, [self = shared_from_this()] { self->WriteQueued(); });
}

void WebSocket::WriteQueued() {
    std::unique_lock lock(writeMutex_);
    if (socketClosed_) {
        writing_ = false;
        return;
    }
    if (outbox_.empty()) {
        writing_ = false;
        if (!closeQueued_) return;
        // The close frame is out: no more sending; the socket ends when the peer closes or after a bound.
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        lock.unlock();
        auto self = shared_from_this();
        idleTimer_.expires_after(connectTimeout_);
        idleTimer_.async_wait([self](beast::error_code ec) {
            if (ec) return;
            std::lock_guard lock2(self->writeMutex_);
            self->CloseSocketLocked();
        });
        return;
    }
    const auto& front = outbox_.front();
    const auto buffer = asio::buffer(front.data() + frontWritten_, front.size() - frontWritten_);
    lock.unlock();
    auto self = shared_from_this();
    asio::async_write(stream_.socket(), buffer, [self](beast::error_code ec, std::size_t) {
        {
            std::lock_guard lock2(self->writeMutex_);
            if (ec) {
                self->writing_ = false;
            } else {
                self->outbox_.pop_front();
                self->frontWritten_ = 0;
            }
        }
        if (ec) return self->Fail(0, "write: " + ec.message());
        self->WriteQueued();
    });
}

WebSocket::Handlers WebSocket::Finish() {
    finished_ = true;
    resolver_.cancel();
    idleTimer_.cancel();
    return std::exchange(handlers_, {});
}

void WebSocket::Close() {
    if (finished_) return;
    Finish();
    std::unique_lock lock(writeMutex_);
    acceptingSends_ = false;
    if (!open_) {
        outbox_.clear();
        CloseSocketLocked();
        return;
    }
    // Frames already queued (a leave request, say) go out before the close frame (1000, normal).
    const std::uint8_t normal[2] = {0x03, 0xE8};
    outbox_.push_back(EncodeFrame(static_cast<std::uint8_t>(Opcode::Close), normal, 2));
    closeQueued_ = true;
    if (writing_) return;
    writing_ = true;
    lock.unlock();
    WriteQueued();
}

void WebSocket::Abort() {
    Finish();
    std::lock_guard lock(writeMutex_);
    acceptingSends_ = false;
    outbox_.clear();
    CloseSocketLocked();
}

void WebSocket::CloseSocketLocked() {
    acceptingSends_ = false;
    open_ = false;
    if (socketClosed_) return;
    socketClosed_ = true;
    beast::error_code ignored;
    stream_.socket().close(ignored);
}

void WebSocket::Fail(int closeCode, const std::string& why) {
    if (finished_) return;
    auto handlers = Finish();
    {
        std::lock_guard lock(writeMutex_);
        outbox_.clear();
        CloseSocketLocked();
    }
    if (handlers.onClosed) handlers.onClosed(closeCode, why);
}

void WebSocket::ScheduleIdleCheck() {
    // Silence for half the idle timeout is answered by a ping; silence for the whole of it ends the link.
    auto self = shared_from_this();
    idleTimer_.expires_after(std::max(std::chrono::milliseconds(1), idleTimeout_ / 2));
    idleTimer_.async_wait([self](beast::error_code ec) {
        if (ec || self->finished_) return;
        if (self->heard_) {
            self->heard_ = false;
            self->pingSent_ = false;
        } else if (!self->pingSent_) {
            self->pingSent_ = true;
            self->SendFrame(Opcode::Ping, nullptr, 0);
        } else {
            return self->Fail(0, "timed out, nothing heard");
        }
        self->ScheduleIdleCheck();
    });
}

void WebSocket::ReadNext() {
    auto self = shared_from_this();
    stream_.socket().async_read_some(
        readBuffer_.prepare(kReadChunk), [self](beast::error_code ec, std::size_t n) {
            if (self->finished_) {
                // Closing: what still arrives is dropped until the peer ends the connection.
                if (ec) {
                    std::lock_guard lock(self->writeMutex_);
                    self->CloseSocketLocked();
                    return;
                }
                self->readBuffer_.consume(self->readBuffer_.size());
                return self->ReadNext();
            }
            if (ec == asio::error::eof) return self->Fail(0, "the connection ended without a close frame");
            if (ec) return self->Fail(0, ec.message());
            self->readBuffer_.commit(n);
            self->heard_ = true;
            self->ReadFrames();
            if (self->socketClosed_) return;
            self->ReadNext();
        });
}

bool WebSocket::ReadFrames() {
    while (!finished_) {
        const auto data = readBuffer_.cdata();
        const auto* p = static_cast<const std::uint8_t*>(data.data());
        const std::size_t available = data.size();
        if (available < 2) return true;
        const bool fin = (p[0] & 0x80) != 0;
        const auto opcode = static_cast<Opcode>(p[0] & 0x0F);
        const bool control = (p[0] & 0x08) != 0;
        if ((p[0] & 0x70) != 0 || (p[1] & 0x80) != 0) {
            // Reserved bits (no extension was agreed) or a masked frame from the server.
            Fail(0, "protocol error: malformed frame header");
            return false;
        }
        std::size_t header = 2;
        std::uint64_t length = p[1] & 0x7F;
        if (length == 126) {
            if (available < 4) return true;
            length = (static_cast<std::uint64_t>(p[2]) << 8) | p[3];
            header = 4;
        } else if (length == 127) {
            if (available < 10) return true;
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | p[i];
            header = 10;
        }
        if (control && (!fin || length > 125)) {
            Fail(0, "protocol error: malformed control frame");
            return false;
        }
        if (!control && length + (inMessage_ ? message_.size() : 0) > readLimit_) {
            const std::uint8_t tooBig[2] = {0x03, 0xF1};  // 1009
            SendFrame(Opcode::Close, tooBig, 2);
            Fail(0, "message too big");
            return false;
        }
        if (available - header < length) return true;
        const bool more = OnFrame(opcode, fin, p + header, static_cast<std::size_t>(length));
        readBuffer_.consume(header + static_cast<std::size_t>(length));
        if (!more) return false;
    }
    return false;
}

bool WebSocket::OnFrame(Opcode opcode, bool fin, const std::uint8_t* payload, std::size_t size) {
    switch (opcode) {
        case Opcode::Continuation:
        case Opcode::Text:
        case Opcode::Binary: {
            if ((opcode == Opcode::Continuation) != inMessage_) {
                Fail(0, "protocol error: unexpected continuation");
                return false;
            }
            if (!inMessage_) message_.clear();
            message_.insert(message_.end(), payload, payload + size);
            inMessage_ = !fin;
            if (fin && handlers_.onMessage) handlers_.onMessage(std::exchange(message_, {}));
            return !finished_;
        }
        case Opcode::Close: {
            const int code = size >= 2 ? (payload[0] << 8) | payload[1] : 1005;
            const std::string reason = size > 2 ? std::string(payload + 2, payload + size) : std::string();
            if (size >= 2) {
                SendFrame(Opcode::Close, payload, 2);
            } else {
                SendFrame(Opcode::Close, nullptr, 0);
            }
            Fail(code, reason);
            return false;
        }
        case Opcode::Ping:
            SendFrame(Opcode::Pong, payload, size);
            return true;
        case Opcode::Pong:
            return true;
    }
    Fail(0, "protocol error: unknown opcode");
    return false;
}

}  // namespace engine::roomsocket
