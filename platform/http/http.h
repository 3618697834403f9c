// The HTTP client: form POSTs and GETs whose completion the game polls once per frame.
//
//   auto client = engine::MakeHttpClient();
//   auto request = client->PostForm(base + "PostScoreQuindle.php", {{"table", "useQuindle"}, ...});
//   co_await engine::WaitRequest(*request);           // inside a routine; or test request->IsDone()
//   if (request->ok() && request->body() == "Done") ...
//
// Threads: every call is made on the game thread. The client's own worker thread runs the transfers (libcurl
// multi interface) and hands finished ones back through a queue that Poll() empties, once per frame; a
// request's state changes only inside Poll(), Cancel() or the call that made it. No call blocks the frame.
// A host filter is the one exception: it runs on the worker thread (see HostFilter).
//
// What is refused at once (the request comes back already done, with an error): an address that is not
// http:// or https://, an address that cannot be parsed, and a request beyond the queue bound. A redirect is
// returned as it came (status 3xx) unless the request allows redirects; each hop is then checked again
// (scheme, host filter). An answer larger than its cap is an error and its download is stopped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wire/wire.h"

namespace engine {

/// An IPv4 or IPv6 address. IPv4 is kept in the first four bytes.
struct IpAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{};

    /// "192.168.0.1", "::1", "fe80::1" (an IPv4-mapped IPv6 address reads as "::ffff:10.0.0.1").
    std::string ToString() const;
    bool operator==(const IpAddress&) const = default;
};

/// Reads a numeric IPv4 or IPv6 address (without brackets or zone); nothing for a name or bad text.
std::optional<IpAddress> ParseIpAddress(std::string_view text);

/// What an address reaches. Everything other than Public stays inside the device or its local network.
enum class AddressKind : std::uint8_t {
    Public,
    Loopback,     ///< 127.0.0.0/8, ::1
    Private,      ///< 10/8, 172.16/12, 192.168/16, 100.64/10 (carrier NAT), fc00::/7
    LinkLocal,    ///< 169.254/16, fe80::/10
    Unspecified,  ///< 0.0.0.0/8, ::
    Multicast,    ///< 224/4, ff00::/8
    Reserved,     ///< 240/4 and broadcast, documentation and benchmark ranges, other special IPv6 ranges
};

/// IPv4-mapped and IPv4-compatible IPv6 addresses (::ffff:a.b.c.d, and NAT64 64:ff9b::/96) are classified
/// by the IPv4 address inside them.
AddressKind ClassifyAddress(const IpAddress& address);
std::string_view AddressKindName(AddressKind kind);  ///< "public", "loopback", ...

/// One connection the client is about to make (or reuse) for a request.
struct HostCheck {
    std::string_view scheme;  ///< "http" or "https"
    std::string_view host;    ///< the address's host as written, lower case, IPv6 without brackets
    std::uint16_t port = 0;
    IpAddress address;  ///< the address actually connected to
};

/// Says whether a connection may be made. Runs on the client's worker thread, before a socket is opened
/// and again before a request goes out on a reused connection, for every hop of a redirect: it must not
/// touch game state (capture only values it owns).
using HostFilter = std::function<bool(const HostCheck&)>;

/// A filter for addresses that come from other players (their picture addresses): only public addresses,
/// except the hosts of the given trusted base addresses (the game's own servers, e.g.
/// "http://127.0.0.1:8080/"), which pass on their own scheme, host and port whatever they resolve to.
HostFilter PublicAddressesOnly(const std::vector<std::string>& trustedBaseAddresses = {});

struct HttpSettings {
    float connectTimeout = 10.0f;  ///< seconds to open a connection (name lookup and TLS included)
    float totalTimeout = 30.0f;    ///< seconds for a whole request, from its start to the last answer byte
    std::size_t maxAnswerBytes = 1024 * 1024;  ///< bytes of answer body at most; a larger answer is an error
    int maxRedirects = 0;  ///< redirects followed per request (0: a redirect is returned as it came)
    int maxInFlight = 4;   ///< transfers under way at once; later requests wait their turn
    int maxQueued = 64;    ///< requests waiting for a turn; more are refused at once
    std::string userAgent = "Quindle/1.0";
    std::string caFile;  ///< certificate bundle for https; empty: the system's
};

/// What may differ per request; an unset value takes the client's setting.
struct HttpRequestOptions {
    std::optional<float> totalTimeout;          ///< seconds
    std::optional<std::size_t> maxAnswerBytes;  ///< bytes
    std::optional<int> maxRedirects;            ///< redirects followed
    HostFilter hostFilter;                      ///< empty: every address may be reached
};

/// One request. Made by an HttpClient and shared with it until done; read it on the game thread.
class HttpRequest {
public:
    HttpRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

    bool IsDone() const { return done_; }
    /// Done with an answer whose status is 2xx. A 3xx/4xx/5xx answer is done, not ok, with its status
    /// and body kept.
    bool ok() const { return done_ && error_.empty(); }
    int status() const { return status_; }  ///< HTTP status of the last answer; 0 when none came
    const std::string& body() const { return body_; }
    /// Empty when ok; otherwise a short text: "timed out", "HTTP 404", "answer larger than 1048576 bytes"...
    const std::string& error() const { return error_; }
    const std::string& method() const { return method_; }  ///< "GET" or "POST"
    const std::string& url() const { return url_; }        ///< the address asked for
    /// The address of the last answer (differs from url() after redirects).
    const std::string& finalUrl() const { return finalUrl_.empty() ? url_ : finalUrl_; }

    /// Ends the request (called by the clients; a done request stays as it is). An empty error with a
    /// status outside 200-299 becomes "HTTP <status>".
    void Finish(int status, std::string body, std::string error, std::string finalUrl = {});

private:
    std::string method_;
    std::string url_;
    std::string finalUrl_;
    std::string body_;
    std::string error_;
    int status_ = 0;
    bool done_ = false;
};

using HttpRequestPtr = std::shared_ptr<HttpRequest>;

class HttpClient {
public:
    virtual ~HttpClient() = default;

    virtual HttpRequestPtr Get(std::string_view url, HttpRequestOptions options = {}) = 0;
    /// A form POST: the fields url-encoded in the order given (application/x-www-form-urlencoded).
    virtual HttpRequestPtr PostForm(std::string_view url, const std::vector<wire::FormField>& fields,
                                    HttpRequestOptions options = {}) = 0;
    /// Stops a request: it is done at once with the error "cancelled". Nothing for a done request.
    virtual void Cancel(const HttpRequestPtr& request) = 0;
    /// Finishes the requests whose answers arrived since the last call; call once per frame.
    virtual void Poll() = 0;
    /// Requests made and not yet done (queued ones included).
    virtual int Pending() const = 0;
};

/// Checks that an address can be requested: nothing when fine, else the error text the request ends with
/// ("refused scheme \"ftp\"", "bad address").
std::optional<std::string> CheckHttpAddress(std::string_view url);

/// The client on libcurl, with its own worker thread.
std::unique_ptr<HttpClient> MakeHttpClient(HttpSettings settings = {});

/// An answer given by the null client.
struct HttpCannedAnswer {
    std::string method = "GET";  ///< "GET" or "POST"
    std::string url;             ///< the exact address that gets this answer
    int status = 200;
    std::string body;
    std::string error;  ///< not empty: the request fails with this error (status stays as given)
    int polls = 1;      ///< Poll() calls until done; -1: never done (a server that never answers)
};

/// A client for tests that never touches the network: requests whose method and address are in its table
/// get their canned answer, every other request fails at the next Poll() with the error "offline".
/// Addresses are checked as by the real client.
class NullHttpClient final : public HttpClient {
public:
    explicit NullHttpClient(std::vector<HttpCannedAnswer> answers = {}) : answers_(std::move(answers)) {}

    void Answer(HttpCannedAnswer answer) { answers_.push_back(std::move(answer)); }
    /// Every request made so far, in order, with the form body a POST carried.
    struct Sent {
        std::string method;
        std::string url;
        std::string body;
    };
    const std::vector<Sent>& sent() const { return sent_; }

    HttpRequestPtr Get(std::string_view url, HttpRequestOptions options = {}) override;
    HttpRequestPtr PostForm(std::string_view url, const std::vector<wire::FormField>& fields,
                            HttpRequestOptions options = {}) override;
    void Cancel(const HttpRequestPtr& request) override;
    void Poll() override;
    int Pending() const override { return static_cast<int>(waiting_.size()); }

private:
    struct Waiting {
        HttpRequestPtr request;
        std::optional<HttpCannedAnswer> answer;  ///< nothing: the request fails as "offline"
    };
    HttpRequestPtr Start(std::string method, std::string_view url, std::string body);

    std::vector<HttpCannedAnswer> answers_;
    std::vector<Sent> sent_;
    std::vector<Waiting> waiting_;
};

}  // namespace engine
