// The room client's sockets: a JSON POST for matchmaking and a binary WebSocket, both on Boost.Beast and
// driven by one io_context that runs on the kit's socket thread. Every handler runs on that thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace engine::roomsocket {

struct Endpoint {
    std::string host;
    std::string port;
};

/// Splits "host:port" (or "[v6]:port"); std::nullopt-like empty host when malformed.
Endpoint ParseAddress(const std::string& address, const std::string& defaultPort);

struct HttpResult {
    int status = 0;  ///< HTTP status; 0 when no answer arrived
    std::string body;
    std::string error;  ///< what went wrong when status is 0
};

/// POSTs `body` (JSON) to `target`; `done` runs once, with the answer or the failure.
void PostJson(boost::asio::io_context& io, const Endpoint& endpoint, const std::string& target,
              std::string body, std::chrono::milliseconds timeout, std::function<void(HttpResult)> done);

/// One WebSocket connection carrying binary frames. Owned through shared_ptr: pending operations keep it
/// alive. After Close or Abort no handler runs any more.
class WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    struct Handlers {
        std::function<void()> onOpen;
        std::function<void(std::vector<std::uint8_t>)> onMessage;
        /// The connection ended without our asking: `closeCode` is the peer's close code, 0 when the
        /// connection broke without a close frame (dead peer, reset, silence past the idle timeout).
        std::function<void(int closeCode, std::string why)> onClosed;
    };

    WebSocket(boost::asio::io_context& io, Handlers handlers, std::size_t readLimit,
              std::chrono::milliseconds connectTimeout, std::chrono::milliseconds idleTimeout);
    ~WebSocket();

    void Open(const Endpoint& endpoint, const std::string& target);
    void Send(std::vector<std::uint8_t> frame);
    /// Sends what is queued, then a close frame, and ends the connection; no handler runs after this.
    void Close();
    /// Drops the connection at once, without a close frame; no handler runs after this.
    void Abort();
    bool IsOpen() const { return open_; }

private:
    void Fail(int closeCode, const std::string& why);
    void StartClose();
    void ReadNext();
    void WriteNext();

    boost::asio::io_context& io_;
    Handlers handlers_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
    boost::beast::flat_buffer readBuffer_;
    std::deque<std::vector<std::uint8_t>> outbox_;
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds idleTimeout_;
    std::string host_;
    bool open_ = false;
    bool writing_ = false;
    bool closeRequested_ = false;
    bool finished_ = false;  // closed, aborted or failed: handlers are silent
};

}  // namespace engine::roomsocket
