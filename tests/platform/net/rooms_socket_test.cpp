// The room client's WebSocket against peers on loopback: Beast's WebSocket server for the protocol's
// ordinary paths (fragments, pings, large and empty frames, sends from another thread that outrun the
// socket, close codes), and a raw socket peer for the faults a server can commit.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>

#include "platform/net/detail/rooms_socket.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using engine::roomsocket::WebSocket;

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

// The client on its own socket thread, with what its handlers saw.
class Client {
public:
    explicit Client(std::uint16_t port, std::chrono::milliseconds idle = 5000ms,
                    std::size_t readLimit = 1 << 20) {
        WebSocket::Handlers handlers;
        handlers.onOpen = [this] { Note([&] { opened_ = true; }); };
        handlers.onMessage = [this](Bytes frame) { Note([&] { messages_.push_back(std::move(frame)); }); };
        handlers.onClosed = [this](int code, std::string why) {
            Note([&] { closed_ = std::make_pair(code, std::move(why)); });
        };
        socket_ = std::make_shared<WebSocket>(io_, std::move(handlers), readLimit, 2000ms, idle);
        asio::post(io_, [this, port] { socket_->Open({"127.0.0.1", std::to_string(port)}, "/room?x=1"); });
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Client() {
        asio::post(io_, [this] {
            socket_->Abort();
            work_.reset();
        });
        thread_.join();
    }

    WebSocket& Socket() { return *socket_; }
    void OnSocketThread(std::function<void(WebSocket&)> f) {
        asio::post(io_, [this, f = std::move(f)] { f(*socket_); });
    }
    bool WaitOpen() {
        return Wait([&] { return opened_; });
    }
    bool WaitMessages(std::size_t n) {
        return Wait([&] { return messages_.size() >= n; });
    }
    std::optional<std::pair<int, std::string>> WaitClosed() {
        Wait([&] { return closed_.has_value(); });
        std::lock_guard lock(mutex_);
        return closed_;
    }
    std::vector<Bytes> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    template <class F>
    void Note(F f) {
        std::lock_guard lock(mutex_);
        f();
        changed_.notify_all();
    }
    template <class P>
    bool Wait(P done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, done);
    }

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{asio::make_work_guard(io_)};
    std::shared_ptr<WebSocket> socket_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false;
    std::vector<Bytes> messages_;
    std::optional<std::pair<int, std::string>> closed_;
};

// One connection on a loopback port, served by `serve` on its own thread.
class Peer {
public:
    explicit Peer(std::function<void(tcp::socket&)> serve)
        : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this, serve = std::move(serve)] {
            tcp::socket socket(io_);
            acceptor_.accept(socket);
            try {
                serve(socket);
            } catch (const std::exception& e) {
                error_ = e.what();
            }
        });
    }
    ~Peer() { Join(); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    std::uint16_t Port() const { return acceptor_.local_endpoint().port(); }
    const std::string& Error() const { return error_; }  // read after the peer's thread ended

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::string error_;
};

TEST(RoomSocket, FramesOfEverySizeCrossBothWaysWithPingsAndFragments) {
    const std::vector<std::size_t> sizes = {0, 1, 125, 126, 65535, 65536, 300000};
    int pongs = 0;
    Peer peer([&](tcp::socket& socket) {
        websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept();
        ws.binary(true);
        ws.control_callback([&](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong) ++pongs;
        });
        // Echoed in fragments of 1000 bytes, each after a ping the client has to answer in between.
        ws.auto_fragment(true);
        ws.write_buffer_bytes(1000);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            ws.ping({});
            ws.write(buffer.data());
        }
        beast::flat_buffer buffer;
        ws.read(buffer);  // the client's last frame; its pong for the last ping arrives before it
        ws.close(websocket::close_reason(static_cast<websocket::close_code>(4000), "race over"));
        beast::error_code ec;
        ws.read(buffer, ec);  // ends with the client's answer to the close
    });
    Client client(peer.Port());
    // Sent from this thread, before and after the handshake ends.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        client.Socket().Send(Pattern(sizes[i], static_cast<std::uint8_t>(i)));
    ASSERT_TRUE(client.WaitMessages(sizes.size()));
    client.Socket().Send({1});
    const auto closed = client.WaitClosed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->first, 4000);
    EXPECT_EQ(closed->second, "race over");
    const auto messages = client.Messages();
    for (std::size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(messages[i], Pattern(sizes[i], static_cast<std::uint8_t>(i))) << i;
    peer.Join();
    EXPECT_EQ(peer.Error(), "");
    EXPECT_EQ(pongs, static_cast<int>(sizes.size()));
}

TEST(RoomSocket, SendsThatOutrunTheSocketArriveWholeAndInOrderBeforeTheClose) {
    constexpr int kFrames = 48;
    constexpr std::size_t kSize = 256 * 1024;  // several times what the socket buffers hold
    std::mutex gate;
    gate.lock();  // the peer reads nothing until every frame has been handed over
    std::vector<Bytes> received;
    int closeCode = 0;
    Peer peer([&](tcp::socket& socket) {
        websocket::stream<tcp::socket> ws(std::move(socket));
        ws.accept();
        std::lock_guard wait(gate);
        for (;;) {
            beast::flat_buffer buffer;
            beast::error_code ec;
            ws.read(buffer, ec);
            if (ec) {
                closeCode = ws.reason().code;
                return;
            }
            const auto* p = static_cast<const std::uint8_t*>(buffer.data().data());
            received.emplace_back(p, p + buffer.size());
        }
    });
    {
        Client client(peer.Port());
        ASSERT_TRUE(client.WaitOpen());
        std::thread game([&] {
            for (int i = 0; i < kFrames; ++i)
                client.Socket().Send(Pattern(kSize, static_cast<std::uint8_t>(i)));
        });
        game.join();
        client.OnSocketThread([](WebSocket& ws) { ws.Close(); });
        gate.unlock();
        peer.Join();  // the peer reads what was queued, then the close frame
    }
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
        EXPECT_EQ(received[i], Pattern(kSize, static_cast<std::uint8_t>(i))) << i;
    EXPECT_EQ(closeCode, 1000);
}

// Answers the handshake (with a wrong accept key when asked), writes `after`, then reads until the client
// ends the connection, keeping what it read.
std::function<void(tcp::socket&)> RawPeer(Bytes after, bool wrongAccept, Bytes* read) {
    return [after, wrongAccept, read](tcp::socket& socket) {
        asio::streambuf request;
        asio::read_until(socket, request, "\r\n\r\n");
        std::string text(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
        const auto at = text.find("Sec-WebSocket-Key: ");
        const auto key = text.substr(at + 19, text.find("\r\n", at) - at - 19);
        websocket::detail::sec_ws_accept_type accept;
        websocket::detail::make_sec_ws_accept(accept, wrongAccept ? "dGhlIHNhbXBsZSBub25jZQ==" : key);
        const std::string answer =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            std::string(accept.data(), accept.size()) + "\r\n\r\n";
        asio::write(socket, asio::buffer(answer));
        asio::write(socket, asio::buffer(after));
        beast::error_code ec;
        std::uint8_t chunk[4096];
        while (!ec) {
            const auto n = socket.read_some(asio::buffer(chunk), ec);
            if (read) read->insert(read->end(), chunk, chunk + n);
        }
    };
}

TEST(RoomSocket, FaultsOfTheServerEndTheLinkWithoutAMessage) {
    const Bytes big = {0x82, 0x7E, 0x10, 0x00};  // a 4096-byte frame's header, over the limit below
    struct Case {
        const char* what;
        Bytes after;
        bool wrongAccept;
    };
    const Case cases[] = {
        {"wrong accept key", {0x82, 0x01, 0x07}, true},
        {"masked frame", {0x82, 0x81, 1, 2, 3, 4, 5}, false},
        {"reserved bits", {0xC2, 0x01, 0x07}, false},
        {"fragmented ping", {0x09, 0x00}, false},
        {"continuation without a start", {0x80, 0x01, 0x07}, false},
        {"unknown opcode", {0x83, 0x00}, false},
        {"message over the limit", big, false},
    };
    for (const auto& c : cases) {
        Peer peer(RawPeer(c.after, c.wrongAccept, nullptr));
        Client client(peer.Port(), 5000ms, 1024);
        const auto closed = client.WaitClosed();
        ASSERT_TRUE(closed) << c.what;
        EXPECT_EQ(closed->first, 0) << c.what;
        EXPECT_TRUE(client.Messages().empty()) << c.what;
        peer.Join();
    }
}

TEST(RoomSocket, FrameBehindTheHandshakeIsKeptAndSilenceEndsTheLink) {
    // The frame right behind the handshake's answer is read, not lost; then the peer says nothing: the
    // client pings at half the idle timeout and ends the link at the whole.
    Bytes read;
    Peer peer(RawPeer({0x82, 0x02, 0x0E, 0x2A}, false, &read));
    Client client(peer.Port(), 300ms);
    ASSERT_TRUE(client.WaitMessages(1));
    EXPECT_EQ(client.Messages()[0], (Bytes{0x0E, 0x2A}));
    const auto closed = client.WaitClosed();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->first, 0);
    peer.Join();
    // After the handshake request: a masked, empty ping (0x89 0x80 and a 4-byte key).
    ASSERT_EQ(read.size(), 6u);
    EXPECT_EQ(read[0], 0x89);
    EXPECT_EQ(read[1], 0x80);
}

}  // namespace
