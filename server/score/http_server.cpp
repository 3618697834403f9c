// The HTTP side of the score server on Boost.Beast: connections, time-outs, the access log, SIGTERM.
//
// Threads: each of the `threads` HTTP threads runs a Worker: an io_context of its own, an acceptor of its
// own on the shared port (SO_REUSEPORT: the kernel spreads new connections over the workers; the port is
// first bound once without it, so a port that another process listens on is refused) and a storage
// connection of its own for the lists (a list is one indexed query, answered on that thread). A
// connection stays on the worker that accepted it, so its handlers never run on two threads at once.
// Score posts go to the PostWriter's thread, which commits them in batches and posts each answer back to
// the connection's worker.
//
// A request's life on a connection: idle (waiting for its first byte, idle time-out) -> head and body
// (request time-out for the whole request, "100 Continue" when asked) -> answer (same time-out) -> idle
// again, or closed when the client or a shutdown asked for it.
//
// Limits: beyond `maxConnections` open connections, or `maxClientConnections` from one client, a new
// connection is answered 503 at once and closed; a request beyond the client's rate (a token bucket of
// `clientRequestBurst` tokens refilled at `clientRequestsPerSecond`) is answered 503 and its connection
// closed. A client is an IPv4 address or an IPv6 /64 (one subscriber's network).

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "server/score/post_writer.h"
#include "server/score/score_server.h"

namespace score {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

void WriteLine(std::string_view line) {
    // One write per line, so that lines from several threads never interleave.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// "2025-01-06T12:34:56.789Z"; the part up to the seconds is formatted once a second per thread.
void AppendUtcStamp(std::string& out) {
    thread_local std::time_t cachedSecond = -1;
    thread_local char cached[32];
    const auto now = std::chrono::system_clock::now();
    const std::time_t second = std::chrono::system_clock::to_time_t(now);
    if (second != cachedSecond) {
        std::tm utc{};
        gmtime_r(&second, &utc);
        std::strftime(cached, sizeof cached, "%Y-%m-%dT%H:%M:%S", &utc);
        cachedSecond = second;
    }
    const int millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    out += cached;
    out += '.';
    out += static_cast<char>('0' + millis / 100);
    out += static_cast<char>('0' + millis / 10 % 10);
    out += static_cast<char>('0' + millis % 10);
    out += 'Z';
}

// Printable ASCII only, at most 200 characters: what the log shows of a client's words.
void AppendPrintable(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += '-';
        return;
    }
    for (const char c : text.substr(0, 200)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > 200) out += "...";
}

void AppendNumber(std::string& out, long long value) {
    char text[24];
    const auto [end, ignored] = std::to_chars(text, text + sizeof text, value);
    out.append(text, end);
}

// Who a limit applies to: the IPv4 address (also when mapped into IPv6), or the /64 of an IPv6 address.
std::string ClientKey(const net::ip::address& address) {
    if (!address.is_v6()) return address.to_string();
    const net::ip::address_v6 v6 = address.to_v6();
    if (v6.is_v4_mapped()) return net::ip::make_address_v4(net::ip::v4_mapped, v6).to_string();
    net::ip::address_v6::bytes_type bytes = v6.to_bytes();
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return net::ip::address_v6(bytes).to_string() + "/64";
}

// Binds the port once without SO_REUSEPORT, which fails while any other socket listens on it: the
// workers share the port among themselves only, and a second server started on it by mistake stops here
// instead of taking half the connections with a database of its own. The port (picked by the system for
// port 0), or nothing with the reason.
std::optional<unsigned short> ProbePort(const ServerSettings& settings, std::string& error) {
    beast::error_code ec;
    const auto address = net::ip::make_address(settings.bindAddress, ec);
    if (ec) {
        error = "bad --bind address " + settings.bindAddress;
        return std::nullopt;
    }
    net::io_context context(1);
    tcp::acceptor probe(context);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
    probe.open(endpoint.protocol(), ec);
    if (!ec) probe.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) probe.bind(endpoint, ec);
    unsigned short port = 0;
    if (!ec) port = probe.local_endpoint(ec).port();
    if (ec) {
        error = "cannot listen on " + settings.bindAddress + ":" + std::to_string(settings.port) + ": " +
                (ec == net::error::address_in_use ? "the port is in use by another process" : ec.message());
        return std::nullopt;
    }
    return port;
}

class Session;

struct Worker {
    explicit Worker(std::unique_ptr<Store> storage)
        : ioc(1),
          acceptor(ioc),
          retryTimer(ioc),
          guard(net::make_work_guard(ioc)),
          store(std::move(storage)) {}
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    net::executor_work_guard<net::io_context::executor_type> guard;
    std::unique_ptr<Store> store;  // this worker's storage connection
};

class Server {
public:
    Server(const ServerSettings& settings, ScheduleFile* schedule, const ScheduleClock& clock,
           PostWriter& writer, ListCache& lists)
        : settings_(settings), schedule_(schedule), clock_(clock), writer_(writer), lists_(lists) {}

    /// Makes one worker per storage connection and binds them all to the port.
    bool Listen(std::vector<std::unique_ptr<Store>> stores, std::string& error);
    unsigned short port() const { return port_; }
    void Run();

    const ServerSettings& settings() const { return settings_; }
    ScheduleFile* schedule() const { return schedule_; }
    const ScheduleClock& clock() const { return clock_; }
    PostWriter& writer() { return writer_; }
    ListCache& lists() { return lists_; }
    bool draining() const { return draining_.load(); }

    enum class Admission { admitted, serverFull, clientFull };
    Admission Register(const std::shared_ptr<Session>& session, const std::string& client);
    void Unregister(Session* session, const std::string& client);
    /// Takes one request from the client's allowance; false when the client is over its rate.
    bool AllowRequest(const std::string& client);
    /// A connection that is refused with an answer: false when so many are being refused already that
    /// this one is closed without one.
    bool BeginRefusal();
    void EndRefusal() { --refusing_; }

private:
    void Accept(Worker& worker);
    void BeginDrain();
    void FinishIfDrained();

    const ServerSettings& settings_;
    ScheduleFile* schedule_;
    const ScheduleClock& clock_;
    PostWriter& writer_;
    ListCache& lists_;
    unsigned short port_ = 0;
    // Sessions unregister from their destructors, which may run while a worker's io_context is destroyed:
    // these members outlive the workers.
    std::atomic<bool> draining_{false};
    std::mutex sessionsMutex_;
    std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
    bool finished_ = false;  // under sessionsMutex_
    struct Client {
        int connections = 0;
        double tokens = 0;  // requests allowed now
        Clock::time_point refilled;
    };
    Client& ClientLocked(const std::string& client, Clock::time_point now);  // under clientsMutex_
    std::mutex clientsMutex_;  // taken after sessionsMutex_ when both are
    std::unordered_map<std::string, Client> clients_;
    Clock::time_point lastSweep_ = Clock::now();
    std::atomic<int> refusing_{0};
    std::vector<std::unique_ptr<Worker>> workers_;
    std::unique_ptr<net::steady_timer> graceTimer_;  // on the first worker
    std::unique_ptr<net::signal_set> signals_;       // on the first worker
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, Server& server, Store* store)
        : stream_(std::move(socket)),
          buffer_(server.settings().maxHeaderBytes + server.settings().maxBodyBytes + 4096),
          server_(server),
          store_(store) {
        beast::error_code ec;
        const auto endpoint = stream_.socket().remote_endpoint(ec);
        remote_ = ec ? "-" : endpoint.address().to_string();
        client_ = ec ? "-" : ClientKey(endpoint.address());
    }
    ~Session() {
        if (admitted_) {
            server_.Unregister(this, client_);
        } else if (refusing_) {
            server_.EndRefusal();
        }
    }

    const std::string& client() const { return client_; }

    void Start() {
        admitted_ = true;
        WaitForRequest();
    }

    // A connection beyond a limit: answered 503 before anything is read, then closed.
    void Refuse(const char* why) {
        if (!server_.BeginRefusal()) return Close();
        refusing_ = true;
        idle_ = false;
        started_ = Clock::now();
        SendError(503, why);
    }

    // From the server on SIGTERM: an idle connection closes now, a busy one after its answer.
    void Shutdown() {
        closing_ = true;
        if (idle_) Close();
    }

    auto executor() { return stream_.get_executor(); }

private:
    static constexpr std::size_t kReadChunk = 4096;
    static constexpr std::size_t kMaxDrainBytes = 1 << 20;

    void WaitForRequest() {
        idle_ = true;
        if (closing_ || server_.draining()) return Close();
        if (buffer_.size() > 0) {  // the next request is already here
            StartRequest();
            return Parse();
        }
        stream_.expires_after(std::chrono::milliseconds(server_.settings().idleTimeoutMs));
        ReadSome();
    }

    void ReadSome() {
        const std::size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0)
            return SendError(parser_ && parser_->is_header_done() ? 413 : 431, "request too large");
        stream_.async_read_some(buffer_.prepare(std::min(room, kReadChunk)),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->buffer_.commit(n);
                                    self->OnRead(ec);
                                });
    }

    void OnRead(beast::error_code ec) {
        if (ec) {
            if (idle_ && buffer_.size() == 0)
                return Close();  // the client went away, or stayed silent too long
            if (ec == beast::error::timeout) Log(408, 0);
            return Close();  // a stalled client, or the connection broke in the middle of a request
        }
        if (idle_) StartRequest();
        Parse();
    }

    void StartRequest() {
        idle_ = false;
        started_ = Clock::now();
        method_ = "-";  // until the head is read, the log knows neither
        target_ = "-";
        continueSent_ = false;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.settings().maxHeaderBytes));
        parser_->body_limit(server_.settings().maxBodyBytes);
        stream_.expires_after(std::chrono::milliseconds(server_.settings().requestTimeoutMs));
    }

    // Feeds what has arrived to the parser; answers once the request is whole, or reads on.
    void Parse() {
        beast::error_code ec;
        while (buffer_.size() > 0 && !parser_->is_done()) {
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) return OnParseError(ec);
            if (used == 0) break;
        }
        if (parser_->is_done()) return Handle();
        if (parser_->is_header_done() && !continueSent_ &&
            beast::iequals(parser_->get()[http::field::expect], "100-continue")) {
            continueSent_ = true;
            static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                             [self = shared_from_this()](beast::error_code writeError, std::size_t) {
                                 if (writeError) return self->Close();
                                 self->ReadSome();
                             });
            return;
        }
        ReadSome();
    }

    void OnParseError(beast::error_code ec) {
        if (ec == http::error::body_limit) return SendError(413, "body too large");
        if (ec == http::error::header_limit) return SendError(431, "request head too large");
        SendError(400, "malformed request");
    }

    void SendError(int status, const char* why) {
        keepAlive_ = false;
        head_ = false;
        method_ = "-";
        target_ = "-";
        Send(Answer{status, std::string("Error: ") + why, {}});
    }

    void Handle() {
        const auto& request = parser_->get();
        keepAlive_ = request.keep_alive();
        method_ = std::string(request.method_string());
        target_ = std::string(request.target());
        head_ = request.method() == http::verb::head;
        if (!server_.AllowRequest(client_)) {
            keepAlive_ = false;
            return Send(Answer{503, "Error: too many requests", {}});
        }
        const Request view{request.method_string(), request.target(), request[http::field::content_type],
                           request.body()};
        const std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        const Context context{server_.settings().limits,      store_, server_.schedule(), server_.clock(),
                              server_.settings().changeLinks, now,    &server_.lists()};
        Outcome outcome = Dispatch(view, context);
        if (auto* answer = std::get_if<Answer>(&outcome)) return Send(std::move(*answer));
        server_.writer().Submit(
            std::move(std::get<ScorePost>(outcome)), [self = shared_from_this()](bool stored) {
                net::post(self->stream_.get_executor(), [self, stored] { self->Send(PostAnswer(stored)); });
            });
    }

    void Send(Answer answer) {
        response_ = {};
        response_.version(11);
        response_.result(static_cast<unsigned>(answer.status));
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        response_.set(http::field::cache_control, "no-store");
        if (!answer.location.empty()) response_.set(http::field::location, answer.location);
        const std::size_t length = answer.body.size();
        response_.body() = head_ ? std::string() : std::move(answer.body);
        response_.keep_alive(keepAlive_ && !closing_ && !server_.draining());
        response_.prepare_payload();
        if (head_) response_.content_length(length);
        status_ = answer.status;
        bodyBytes_ = length;
        stream_.expires_after(std::chrono::milliseconds(server_.settings().requestTimeoutMs));
        http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->Log(self->status_, self->bodyBytes_);
            if (ec) return self->Close();
            if (!self->response_.keep_alive()) return self->LingerAndClose();
            self->parser_.reset();
            self->WaitForRequest();
        });
    }

    void Log(int status, std::size_t bytes) {
        const auto micros =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
        std::string line;
        line.reserve(128 + target_.size());
        AppendUtcStamp(line);
        line += ' ';
        line += remote_;
        line += ' ';
        AppendPrintable(line, method_);
        line += ' ';
        AppendPrintable(line, target_);
        line += ' ';
        AppendNumber(line, status);
        line += ' ';
        AppendNumber(line, static_cast<long long>(bytes));
        line += ' ';
        AppendNumber(line, micros);
        line += "us\n";
        WriteLine(line);
    }

    // After the last answer: stop sending, then read and drop what the client still sends for a moment, so
    // that closing with unread bytes does not reset the connection before the client has read the answer.
    void LingerAndClose() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (ec) return Close();
        stream_.expires_after(std::chrono::seconds(1));
        buffer_.clear();
        Drain();
    }

    void Drain() {
        stream_.async_read_some(buffer_.prepare(kReadChunk),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    self->buffer_.clear();
                                    if (ec || self->drained_ > kMaxDrainBytes) return self->Close();
                                    self->Drain();
                                });
    }

    void Close() {
        if (closed_) return;
        closed_ = true;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    Server& server_;
    Store* store_;
    std::string remote_;
    std::string client_;  // what the per-client limits count
    std::string method_ = "-", target_ = "-";
    Clock::time_point started_ = Clock::now();
    int status_ = 0;
    std::size_t bodyBytes_ = 0;
    std::size_t drained_ = 0;
    bool keepAlive_ = true;
    bool head_ = false;
    bool idle_ = true;
    bool continueSent_ = false;
    bool closing_ = false;
    bool closed_ = false;
    bool admitted_ = false;  // counted among the server's connections
    bool refusing_ = false;  // counted among the connections refused with an answer
};

bool Server::Listen(std::vector<std::unique_ptr<Store>> stores, std::string& error) {
    beast::error_code ec;
    const auto address = net::ip::make_address(settings_.bindAddress, ec);
    if (ec) {
        error = "bad --bind address " + settings_.bindAddress;
        return false;
    }
    // Checked again right before the workers bind, to keep the moment in which another process could
    // take the port short; with --port 0 this picks it.
    const std::optional<unsigned short> port = ProbePort(settings_, error);
    if (!port) return false;
    for (auto& store : stores) {
        auto worker = std::make_unique<Worker>(std::move(store));
        const tcp::endpoint endpoint(address, *port);
        tcp::acceptor& acceptor = worker->acceptor;
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec) {
            const int one = 1;
            if (setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
                ec = beast::error_code(errno, boost::system::system_category());
            }
        }
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
        if (ec) {
            error = "cannot listen on " + settings_.bindAddress + ":" + std::to_string(*port) + ": " +
                    ec.message();
            return false;
        }
        workers_.push_back(std::move(worker));
    }
    port_ = *port;
    return !workers_.empty();
}

Server::Client& Server::ClientLocked(const std::string& client, Clock::time_point now) {
    const double burst = settings_.clientRequestBurst;
    if (now - lastSweep_ > std::chrono::seconds(10)) {
        // Clients without connections whose allowance is whole again are the same as new ones.
        lastSweep_ = now;
        std::erase_if(clients_, [&](const auto& entry) {
            const Client& known = entry.second;
            return known.connections == 0 &&
                   known.tokens + std::chrono::duration<double>(now - known.refilled).count() *
                                      settings_.clientRequestsPerSecond >=
                       burst;
        });
    }
    auto [at, added] = clients_.try_emplace(client);
    Client& state = at->second;
    if (added) {
        state.tokens = burst;
    } else {
        state.tokens =
            std::min(burst, state.tokens + std::chrono::duration<double>(now - state.refilled).count() *
                                               settings_.clientRequestsPerSecond);
    }
    state.refilled = now;
    return state;
}

Server::Admission Server::Register(const std::shared_ptr<Session>& session, const std::string& client) {
    std::lock_guard lock(sessionsMutex_);
    if (static_cast<int>(sessions_.size()) >= settings_.maxConnections) return Admission::serverFull;
    {
        std::lock_guard clientsLock(clientsMutex_);
        Client& state = ClientLocked(client, Clock::now());
        if (state.connections >= settings_.maxClientConnections) return Admission::clientFull;
        ++state.connections;
    }
    sessions_.emplace(session.get(), session);
    return Admission::admitted;
}

void Server::Unregister(Session* session, const std::string& client) {
    {
        std::lock_guard lock(sessionsMutex_);
        sessions_.erase(session);
        std::lock_guard clientsLock(clientsMutex_);
        if (const auto at = clients_.find(client); at != clients_.end()) --at->second.connections;
    }
    if (draining_) FinishIfDrained();
}

bool Server::AllowRequest(const std::string& client) {
    if (settings_.clientRequestsPerSecond <= 0) return true;
    std::lock_guard lock(clientsMutex_);
    Client& state = ClientLocked(client, Clock::now());
    if (state.tokens < 1) return false;
    state.tokens -= 1;
    return true;
}

bool Server::BeginRefusal() {
    // Each refusal lives a moment (its answer, then a short linger); as many as the server's connections.
    if (refusing_.fetch_add(1) >= settings_.maxConnections) {
        --refusing_;
        return false;
    }
    return true;
}

void Server::Accept(Worker& worker) {
    worker.acceptor.async_accept(worker.ioc, [this, &worker](beast::error_code ec, tcp::socket socket) {
        if (draining_ || ec == net::error::operation_aborted) return;
        if (ec) {
            // Out of descriptors and the like: wait a moment rather than spin.
            WriteLine("score: accept failed: " + ec.message() + "\n");
            worker.retryTimer.expires_after(std::chrono::milliseconds(100));
            worker.retryTimer.async_wait([this, &worker](beast::error_code timerError) {
                if (!timerError) Accept(worker);
            });
            return;
        }
        socket.set_option(tcp::no_delay(true), ec);
        auto session = std::make_shared<Session>(std::move(socket), *this, worker.store.get());
        switch (Register(session, session->client())) {
            case Admission::admitted:
                session->Start();
                break;
            case Admission::serverFull:
                session->Refuse("server busy");
                break;
            case Admission::clientFull:
                session->Refuse("too many connections from this address");
                break;
        }
        Accept(worker);
    });
}

void Server::BeginDrain() {
    draining_ = true;
    WriteLine("score: stopping: finishing the requests under way\n");
    for (auto& worker : workers_) {
        net::post(worker->ioc, [&worker = *worker] {
            beast::error_code ec;
            worker.acceptor.close(ec);
            worker.retryTimer.cancel();
        });
    }
    std::vector<std::shared_ptr<Session>> live;
    {
        std::lock_guard lock(sessionsMutex_);
        for (auto& [raw, weak] : sessions_) {
            if (auto session = weak.lock()) live.push_back(std::move(session));
        }
    }
    for (auto& session : live) {
        net::post(session->executor(), [session] { session->Shutdown(); });
    }
    live.clear();
    graceTimer_->expires_after(std::chrono::milliseconds(settings_.shutdownGraceMs));
    graceTimer_->async_wait([this](beast::error_code timerError) {
        if (timerError) return;
        std::size_t left = 0;
        {
            std::lock_guard lock(sessionsMutex_);
            left = sessions_.size();
        }
        WriteLine("score: grace time over, closing " + std::to_string(left) + " connection(s)\n");
        for (auto& worker : workers_) worker->ioc.stop();
    });
    FinishIfDrained();
}

void Server::FinishIfDrained() {
    std::lock_guard lock(sessionsMutex_);
    if (finished_ || !sessions_.empty()) return;
    finished_ = true;
    // Let each worker's run() return once its last handlers are done.
    for (auto& worker : workers_) {
        net::post(worker->ioc, [this, &worker = *worker] {
            if (&worker == workers_.front().get()) {
                graceTimer_->cancel();
                signals_->cancel();
            }
            worker.guard.reset();
        });
    }
}

void Server::Run() {
    Worker& first = *workers_.front();
    graceTimer_ = std::make_unique<net::steady_timer>(first.ioc);
    signals_ = std::make_unique<net::signal_set>(first.ioc, SIGTERM, SIGINT);
    signals_->async_wait([this](beast::error_code ec, int) {
        if (!ec) BeginDrain();
    });
    std::vector<std::thread> threads;
    for (auto& worker : workers_) {
        Accept(*worker);
        threads.emplace_back([&ioc = worker->ioc] {
            // A handler that throws (out of memory, say) costs its own connection, not the server.
            for (;;) {
                try {
                    ioc.run();
                    return;
                } catch (const std::exception& error) {
                    WriteLine(std::string("score: a request handler failed: ") + error.what() + "\n");
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    {
        std::lock_guard lock(sessionsMutex_);
        finished_ = true;  // sessions destroyed from here on must not post to the workers
    }
    // Posts still queued are stored now; their answers go to stopped workers and are dropped with them.
    writer_.Stop();
    // Handlers still queued (only after the grace time) go before the members they point to.
    signals_.reset();
    graceTimer_.reset();
    workers_.clear();
}

// Room for every connection and as many refusals, with the databases' files besides.
void RaiseFileLimit(const ServerSettings& settings) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(settings.maxConnections) * 2 + 256;
    if (files.rlim_cur >= wanted) return;
    files.rlim_cur = std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    if (files.rlim_cur < wanted) {
        WriteLine("score: the open-file limit (" + std::to_string(files.rlim_cur) + ") is below what " +
                  std::to_string(settings.maxConnections) + " connections need\n");
    }
}

}  // namespace

int RunServer(const ServerSettings& settings) {
    RaiseFileLimit(settings);
    ConfigureStorageLibraries();
    std::string error;
    // A port in use is refused before any storage is opened (or migrated).
    if (settings.port != 0 && !ProbePort(settings, error)) {
        WriteLine("score: " + error + "\n");
        return 1;
    }
    auto clock = ScheduleClock::Make(settings.timezone, settings.scheduleDate, error);
    if (!clock) {
        WriteLine("score: " + error + "\n");
        return 1;
    }
    std::unique_ptr<ScheduleFile> schedule;
    if (!settings.schedulePath.empty()) {
        schedule = std::make_unique<ScheduleFile>(settings.schedulePath);
        if (!schedule->Load(error)) {
            WriteLine("score: " + error + "\n");
            return 1;
        }
    }
    // The writer's connection creates or migrates the schema; the HTTP threads' connections follow.
    // Its commits are synced apart from the writing where the store can (the writer answers after both).
    StoreSettings writerSettings = settings.store;
    writerSettings.deferSync = true;
    OpenResult writerStore = OpenStore(writerSettings, true);
    if (!writerStore.store) {
        WriteLine("score: " + writerStore.error + "\n");
        return 1;
    }
    std::vector<std::unique_ptr<Store>> readers;
    for (int i = 0; i < settings.threads; ++i) {
        OpenResult reader = OpenStore(settings.store, false);
        if (!reader.store) {
            WriteLine("score: " + reader.error + "\n");
            return 1;
        }
        readers.push_back(std::move(reader.store));
    }
    ListCache lists(settings.listCacheMs);
    PostWriter writer(std::move(writerStore.store), settings.maxBatch, &lists);
    {
        Server server(settings, schedule.get(), *clock, writer, lists);
        if (!server.Listen(std::move(readers), error)) {
            WriteLine("score: " + error + "\n");
            return 1;
        }
        WriteLine("score: storage: " + DescribeStoreUrl(settings.store.url) + "\n");
        WriteLine("score: listening on " + settings.bindAddress + ":" + std::to_string(server.port()) + "\n");
        server.Run();
    }
    writer.Stop();
    WriteLine("score: stopped\n");
    return 0;
}

}  // namespace score
