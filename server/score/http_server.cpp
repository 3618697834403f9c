// The HTTP side of the score server on Boost.Beast: connections, time-outs, the access log, SIGTERM.
//
// Threads: `threads` HTTP threads run one io_context; each owns one storage connection for the lists
// (a list is one indexed query, answered on the HTTP thread). Score posts go to the PostWriter's thread,
// which commits them in batches and hands each answer back to its connection's strand.
//
// A request's life on a connection: idle (waiting for its first byte, idle time-out) -> head and body
// (request time-out for the whole request, "100 Continue" when asked) -> answer (same time-out) -> idle
// again, or closed when the client or a shutdown asked for it.

#include <unistd.h>

#include <atomic>
#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/score/post_writer.h"
#include "server/score/score_server.h"

namespace score {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

thread_local Store* threadStore = nullptr;  // this HTTP thread's storage connection

void WriteLine(const std::string& line) {
  // One write per line, so that lines from several threads never interleave.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string UtcStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

// Printable ASCII only, at most 200 characters: what the log shows of a client's words.
std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  if (text.size() > 200) out += "...";
  return out.empty() ? "-" : out;
}

class Session;

class Server {
 public:
  Server(const ServerSettings& settings, ScheduleFile* schedule, const ScheduleClock& clock, PostWriter& writer)
      : settings_(settings),
        schedule_(schedule),
        clock_(clock),
        writer_(writer),
        ioc_(settings.threads),
        acceptor_(ioc_),
        retryTimer_(ioc_),
        graceTimer_(ioc_),
        signals_(ioc_, SIGTERM, SIGINT),
        guard_(net::make_work_guard(ioc_)) {}

  bool Listen(std::string& error);
  unsigned short Port() const {
    beast::error_code ec;
    return acceptor_.local_endpoint(ec).port();
  }
  void Run(std::vector<std::unique_ptr<Store>> stores);

  const ServerSettings& settings() const { return settings_; }
  ScheduleFile* schedule() const { return schedule_; }
  const ScheduleClock& clock() const { return clock_; }
  PostWriter& writer() { return writer_; }
  bool draining() const { return draining_.load(); }

  void Register(const std::shared_ptr<Session>& session);
  void Unregister(Session* session);

 private:
  void Accept();
  void BeginDrain();
  void FinishIfDrained();

  const ServerSettings& settings_;
  ScheduleFile* schedule_;
  const ScheduleClock& clock_;
  PostWriter& writer_;
  // Sessions unregister from their destructors, which may run while ioc_ is destroyed: these outlive it.
  std::atomic<bool> draining_{false};
  std::mutex sessionsMutex_;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions_;
  bool finished_ = false;  // under sessionsMutex_
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::steady_timer retryTimer_;
  net::steady_timer graceTimer_;
  net::signal_set signals_;
  net::executor_work_guard<net::io_context::executor_type> guard_;
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server)
      : stream_(std::move(socket)),
        buffer_(server.settings().maxHeaderBytes + server.settings().maxBodyBytes + 4096),
        server_(server) {
    beast::error_code ec;
    const auto endpoint = stream_.socket().remote_endpoint(ec);
    remote_ = ec ? "-" : endpoint.address().to_string();
  }
  ~Session() { server_.Unregister(this); }

  void Start() {
    server_.Register(shared_from_this());
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->WaitForRequest(); });
  }

  // From the server on SIGTERM: an idle connection closes now, a busy one after its answer.
  void Shutdown() {
    closing_ = true;
    if (idle_) Close();
  }

  void ForceClose() { Close(); }

  auto executor() { return stream_.get_executor(); }

 private:
  void WaitForRequest() {
    idle_ = true;
    if (closing_ || server_.draining()) return Close();
    if (buffer_.size() > 0) return ReadHeader();  // the next request is already here
    stream_.expires_after(std::chrono::milliseconds(server_.settings().idleTimeoutMs));
    stream_.async_read_some(buffer_.prepare(2048),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->buffer_.commit(n);
                              if (ec) return self->Close();
                              self->ReadHeader();
                            });
  }

  void ReadHeader() {
    idle_ = false;
    started_ = Clock::now();
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_.settings().maxHeaderBytes));
    parser_->body_limit(server_.settings().maxBodyBytes);
    stream_.expires_after(std::chrono::milliseconds(server_.settings().requestTimeoutMs));
    http::async_read_header(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnHeader(ec);
    });
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return OnReadError(ec);
    if (parser_->is_done()) return Handle();
    const auto& request = parser_->get();
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      net::async_write(stream_, net::buffer(kContinue, sizeof kContinue - 1),
                       [self = shared_from_this()](beast::error_code writeError, std::size_t) {
                         if (writeError) return self->Close();
                         self->ReadBody();
                       });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->OnReadError(ec);
      self->Handle();
    });
  }

  void OnReadError(beast::error_code ec) {
    if (ec == http::error::body_limit || ec == http::error::buffer_overflow) {
      return SendError(413, "body too large");
    }
    if (ec == http::error::header_limit) return SendError(431, "request head too large");
    if (ec == beast::error::timeout) {
      Log("-", "-", 408, 0);
      return Close();
    }
    if (ec == http::error::end_of_stream || ec == net::error::eof || ec == net::error::connection_reset ||
        ec == net::error::operation_aborted) {
      return Close();
    }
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
    if (!threadStore) {
      WriteLine("score: no storage connection on this thread\n");
    }
    const Request view{request.method_string(), request.target(), request[http::field::content_type], request.body()};
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    const Context context{server_.settings().limits, threadStore, server_.schedule(), server_.clock(),
                          server_.settings().changeLinks, now};
    Outcome outcome = Dispatch(view, context);
    if (auto* answer = std::get_if<Answer>(&outcome)) return Send(std::move(*answer));
    server_.writer().Submit(std::move(std::get<ScorePost>(outcome)), [self = shared_from_this()](bool stored) {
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
      self->Log(self->method_, self->target_, self->status_, self->bodyBytes_);
      if (ec) return self->Close();
      if (!self->response_.keep_alive()) return self->LingerAndClose();
      self->parser_.reset();
      self->WaitForRequest();
    });
  }

  void Log(std::string_view method, std::string_view target, int status, std::size_t bytes) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_).count();
    WriteLine(UtcStamp() + " " + remote_ + " " + Printable(method) + " " + Printable(target) + " " +
              std::to_string(status) + " " + std::to_string(bytes) + " " + std::to_string(micros) + "us\n");
  }

  // After the last answer: stop sending, then read and drop what the client still sends for a moment, so
  // that closing with unread bytes does not reset the connection before the client has read the answer.
  void LingerAndClose() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return Close();
    stream_.expires_after(std::chrono::seconds(1));
    if (!scratch_) scratch_ = std::make_unique<char[]>(kScratchBytes);
    Drain();
  }

  void Drain() {
    stream_.async_read_some(net::buffer(scratch_.get(), kScratchBytes),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              self->drained_ += n;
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

  static constexpr std::size_t kScratchBytes = 4096;
  static constexpr std::size_t kMaxDrainBytes = 1 << 20;

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::unique_ptr<char[]> scratch_;
  std::size_t drained_ = 0;
  std::optional<http::request_parser<http::string_body>> parser_;
  http::response<http::string_body> response_;
  Server& server_;
  std::string remote_;
  std::string method_ = "-", target_ = "-";
  Clock::time_point started_ = Clock::now();
  int status_ = 0;
  std::size_t bodyBytes_ = 0;
  bool keepAlive_ = true;
  bool head_ = false;
  bool idle_ = true;
  bool closing_ = false;
  bool closed_ = false;
};

bool Server::Listen(std::string& error) {
  beast::error_code ec;
  const auto address = net::ip::make_address(settings_.bindAddress, ec);
  if (ec) {
    error = "bad --bind address " + settings_.bindAddress;
    return false;
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings_.port));
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "cannot listen on " + settings_.bindAddress + ":" + std::to_string(settings_.port) + ": " + ec.message();
    return false;
  }
  return true;
}

void Server::Register(const std::shared_ptr<Session>& session) {
  std::lock_guard lock(sessionsMutex_);
  sessions_.emplace(session.get(), session);
}

void Server::Unregister(Session* session) {
  {
    std::lock_guard lock(sessionsMutex_);
    sessions_.erase(session);
  }
  if (draining_) FinishIfDrained();
}

void Server::Accept() {
  acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
    if (draining_ || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors and the like: wait a moment rather than spin.
      WriteLine("score: accept failed: " + ec.message() + "\n");
      retryTimer_.expires_after(std::chrono::milliseconds(100));
      retryTimer_.async_wait([this](beast::error_code timerError) {
        if (!timerError) Accept();
      });
      return;
    }
    bool full = false;
    {
      std::lock_guard lock(sessionsMutex_);
      full = static_cast<int>(sessions_.size()) >= settings_.maxConnections;
    }
    if (full) {
      beast::error_code ignored;
      socket.close(ignored);
    } else {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(socket), *this)->Start();
    }
    Accept();
  });
}

void Server::BeginDrain() {
  draining_ = true;
  WriteLine("score: stopping: finishing the requests under way\n");
  beast::error_code ec;
  acceptor_.close(ec);
  retryTimer_.cancel();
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
  graceTimer_.expires_after(std::chrono::milliseconds(settings_.shutdownGraceMs));
  graceTimer_.async_wait([this](beast::error_code timerError) {
    if (timerError) return;
    std::size_t left = 0;
    {
      std::lock_guard lock(sessionsMutex_);
      left = sessions_.size();
    }
    WriteLine("score: grace time over, closing " + std::to_string(left) + " connection(s)\n");
    ioc_.stop();
  });
  FinishIfDrained();
}

void Server::FinishIfDrained() {
  std::lock_guard lock(sessionsMutex_);
  if (finished_ || !sessions_.empty()) return;
  finished_ = true;
  // Let run() return once the last handlers are done.
  net::post(ioc_, [this] {
    graceTimer_.cancel();
    guard_.reset();
  });
}

void Server::Run(std::vector<std::unique_ptr<Store>> stores) {
  signals_.async_wait([this](beast::error_code ec, int) {
    if (!ec) BeginDrain();
  });
  Accept();
  std::vector<std::thread> threads;
  for (auto& store : stores) {
    threads.emplace_back([this, owned = std::move(store)]() mutable {
      threadStore = owned.get();
      ioc_.run();
      threadStore = nullptr;
    });
  }
  for (auto& thread : threads) thread.join();
}

}  // namespace

int RunServer(const ServerSettings& settings) {
  std::string error;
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
  OpenResult writerStore = OpenStore(settings.store, true);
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
  PostWriter writer(std::move(writerStore.store), settings.maxBatch);
  Server server(settings, schedule.get(), *clock, writer);
  if (!server.Listen(error)) {
    WriteLine("score: " + error + "\n");
    return 1;
  }
  WriteLine("score: storage: " + DescribeStoreUrl(settings.store.url) + "\n");
  WriteLine("score: listening on " + settings.bindAddress + ":" + std::to_string(server.Port()) + "\n");
  server.Run(std::move(readers));
  writer.Stop();
  WriteLine("score: stopped\n");
  return 0;
}

}  // namespace score
