// The room client's sockets: a JSON POST for matchmaking (Boost.Beast) and a binary WebSocket (the
// handshake on Beast's HTTP, the frames read and written here), driven by one io_context that runs on the
// kit's socket thread. Every handler runs on that thread; WebSocket::Send may be called from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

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
///
/// Sending: a frame is written straight to the non-blocking socket by the calling thread, under the
/// connection's write lock, when nothing is queued before it; only what the socket cannot take at once is
/// queued and written by the socket thread. Frames go out whole and in the order of the Send calls.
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
    /// Any thread. Frames sent before the connection opens go out once it is open.
    void Send(std::vector<std::uint8_t> frame);
    /// Sends what is queued, then a close frame, and ends the connection; no handler runs after this.
    void Close();
    /// Drops the connection at once, without a close frame; no handler runs after this.
    void Abort();
    bool IsOpen() const;

private:
    enum class Opcode : std::uint8_t {
        Continuation = 0,
        Text = 1,
        Binary = 2,
        Close = 8,
        Ping = 9,
        Pong = 10
    };

    void Handshake(const std::string& target);
    /// Silences the handlers and stops the timers (socket thread); returns the handlers it took.
    Handlers Finish();
    void Fail(int closeCode, const std::string& why);
    void SendFrame(Opcode opcode, const std::uint8_t* data, std::size_t size);
    void ReadNext();
    /// Decodes the whole frames in the read buffer; false once the connection ended.
    bool ReadFrames();
    bool OnFrame(Opcode opcode, bool fin, const std::uint8_t* payload, std::size_t size);
    void WriteQueued();
    void ScheduleIdleCheck();
    void CloseSocketLocked();

    boost::asio::io_context& io_;
    Handlers handlers_;
    boost::asio::ip::tcp::resolver resolver_;
    boost::beast::tcp_stream stream_;
    boost::beast::flat_buffer readBuffer_;
    boost::asio::steady_timer idleTimer_;
    std::size_t readLimit_;
    std::chrono::milliseconds connectTimeout_;
    std::chrono::milliseconds idleTimeout_;
    std::string host_;
    std::string key_;
    std::vector<std::uint8_t> message_;  // a fragmented message being put together
    bool inMessage_ = false;
    bool heard_ = false;     // a frame arrived since the last idle check
    bool pingSent_ = false;  // the idle check sent a ping that is not yet answered by anything
    bool finished_ = false;  // closed, aborted or failed: handlers are silent (socket thread)

    // Shared with the threads that send; guarded by writeMutex_.
    mutable std::mutex writeMutex_;
    std::deque<std::vector<std::uint8_t>>
        outbox_;                    // encoded frames not yet written; the front may be partial
    std::size_t frontWritten_ = 0;  // bytes of outbox_.front() already written
    bool open_ = false;             // handshake done and the socket usable
    bool writing_ = false;          // the socket thread owns the writes (an asynchronous write is under way)
    bool acceptingSends_ = true;    // false after Close, Abort or a failure
    bool closeQueued_ = false;      // the close frame is in the outbox: the socket ends once it is written
    bool socketClosed_ = false;
};

}  // namespace engine::roomsocket
