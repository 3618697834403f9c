/*
 * Carries the room client's traffic over TCP: one-shot JSON POSTs through HttpExchange and a
 * long-lived WebSocket. Both chain asynchronous steps, and each callback holds a shared_ptr to its
 * object, which therefore lives until its last pending operation completes. The finished_ flag
 * lets the first outcome win, and later results are dropped. In WebSocket, Send fills outbox_,
 * WriteNext drains it one frame at a time and ReadNext starts itself again after each message.
 * Nothing is locked, so calls must come from the thread that runs the io_context.
 */
#include "platform/net/detail/rooms_socket.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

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

WebSocket::WebSocket(asio::io_context& io, Handlers handlers, std::size_t readLimit,
                     std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout)
    : io_(io),
      handlers_(std::move(handlers)),
      resolver_(io),
      ws_(io),
      connectTimeout_(connectTimeout),
      idleTimeout_(idleTimeout) {
    ws_.read_message_max(readLimit);
    ws_.binary(true);
    ws_.auto_fragment(false);
}

WebSocket::~WebSocket() = default;

// Each step looks at finished_ first, because Close or Abort may have come while it was pending,
// and its completion may already have been queued as a success.
void WebSocket::Open(const Endpoint& endpoint, const std::string& target) {
    auto self = shared_from_this();
    host_ = endpoint.host + ":" + endpoint.port;
    resolver_.async_resolve(
        endpoint.host, endpoint.port,
        [self, target](beast::error_code ec, tcp::resolver::results_type results) {
            if (self->finished_) return;
            if (ec) return self->Fail(0, "resolve: " + ec.message());
            beast::get_lowest_layer(self->ws_).expires_after(self->connectTimeout_);
            beast::get_lowest_layer(self->ws_).async_connect(
                results, [self, target](beast::error_code ec2, const tcp::endpoint&) {
                    if (self->finished_) return;
                    if (ec2) return self->Fail(0, "connect: " + ec2.message());
                    // The connect timeout would otherwise keep running and cut the live
                    // connection; from here the WebSocket layer's own timeouts take over.
                    beast::get_lowest_layer(self->ws_).expires_never();
                    beast::get_lowest_layer(self->ws_).socket().set_option(tcp::no_delay(true));
                    websocket::stream_base::timeout timeouts;
                    timeouts.handshake_timeout = self->connectTimeout_;
                    timeouts.idle_timeout = self->idleTimeout_;
                    timeouts.keep_alive_pings = true;
                    self->ws_.set_option(timeouts);
                    self->ws_.async_handshake(self->host_, target, [self](beast::error_code ec3) {
                        if (self->finished_) return;
                        if (ec3) return self->Fail(0, "handshake: " + ec3.message());
                        // Has to be set before WriteNext, which does nothing without it. That call
                        // sends the frames queued while connecting, ahead of those onOpen may add.
                        self->open_ = true;
                        self->ReadNext();
                        self->WriteNext();
                        if (self->handlers_.onOpen) self->handlers_.onOpen();
                    });
                });
        });
}

void WebSocket::Send(std::vector<std::uint8_t> frame) {
    if (finished_ || closeRequested_) return;
    outbox_.push_back(std::move(frame));
    WriteNext();
}

// While frames remain, finished_ stays false so that the writes can go on. With A being written
// and B queued, A's completion starts B, and B's completion finds outbox_ empty and calls
// StartClose.
void WebSocket::Close() {
    if (finished_ || closeRequested_) return;
    handlers_ = {};
    closeRequested_ = true;
    resolver_.cancel();
    // Before the handshake no close frame can be sent, so the socket is simply closed and queued
    // frames are dropped.
    if (!open_) {
        finished_ = true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        return;
    }
    // Frames already queued (a leave request, say) go out before the close frame.
    if (!writing_ && outbox_.empty()) StartClose();
}

void WebSocket::StartClose() {
    finished_ = true;
    open_ = false;
    auto self = shared_from_this();
    ws_.async_close(websocket::close_code::normal, [self](beast::error_code) {
        beast::error_code ignored;
        beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
}

void WebSocket::Abort() {
    if (finished_) return;
    finished_ = true;
    open_ = false;
    handlers_ = {};
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
}

void WebSocket::Fail(int closeCode, const std::string& why) {
    if (finished_) return;
    finished_ = true;
    open_ = false;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
    // Held in a local so that onClosed stays intact while it runs, even if it leads to handlers_
    // being cleared. After Close the handlers are already empty and nothing is reported.
    auto handlers = std::move(handlers_);
    handlers_ = {};
    if (handlers.onClosed) handlers.onClosed(closeCode, why);
}

void WebSocket::ReadNext() {
    auto self = shared_from_this();
    ws_.async_read(readBuffer_, [self](beast::error_code ec, std::size_t) {
        if (self->finished_) return;
        // The peer sent a close frame. If it carried no code, 1005 ("no status received" in the
        // WebSocket standard) is reported, which keeps 0 for a connection that broke without one.
        if (ec == websocket::error::closed) {
            const auto& reason = self->ws_.reason();
            return self->Fail(reason.code == 0 ? 1005 : static_cast<int>(reason.code),
                              std::string(reason.reason.c_str()));
        }
        if (ec) return self->Fail(0, ec.message());
        const auto data = self->readBuffer_.cdata();
        std::vector<std::uint8_t> frame(static_cast<const std::uint8_t*>(data.data()),
                                        static_cast<const std::uint8_t*>(data.data()) + data.size());
        // async_read appends to the buffer, so without this the next message would begin with the
        // bytes of this one.
        self->readBuffer_.consume(self->readBuffer_.size());
        if (self->handlers_.onMessage) self->handlers_.onMessage(std::move(frame));
        if (!self->finished_) self->ReadNext();
    });
}

void WebSocket::WriteNext() {
    if (writing_ || !open_ || outbox_.empty()) return;
    writing_ = true;
    auto self = shared_from_this();
    // The buffer only points at the front frame, which must stay put until the write completes.
    // Send may add frames meanwhile, since push_back on a deque does not move existing elements,
    // and the pop waits for the handler.
    ws_.async_write(asio::buffer(outbox_.front()), [self](beast::error_code ec, std::size_t) {
        self->writing_ = false;
        if (self->finished_) return;
        if (ec) return self->Fail(0, "write: " + ec.message());
        self->outbox_.pop_front();
        if (self->closeRequested_ && self->outbox_.empty()) return self->StartClose();
        self->WriteNext();
    });
}

}  // namespace engine::roomsocket
