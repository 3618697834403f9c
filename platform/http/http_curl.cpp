// The HTTP client on libcurl's multi interface. Two halves share one mutex-guarded exchange:
// - the game half (Get, PostForm, Cancel, Poll) builds jobs, hands them over and finishes requests with the
//   results that came back; it owns the HttpRequest objects and is the only one to touch them;
// - the worker thread owns every curl handle: it starts jobs up to the in-flight bound, follows allowed
//   redirects by hand (so that every hop is checked like the first), and hands back one result per job.
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/http/detail/url_parts.h"
#include "platform/http/http.h"
#include "platform/log/log.h"

namespace engine {
namespace {

using Clock = std::chrono::steady_clock;

long Millis(float seconds) {
    return static_cast<long>(std::clamp(seconds, 0.001f, 86400.0f) * 1000.0f);
}

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the worker needs to run one request; handed over by the game half and never shared after.
struct Job {
    std::uint64_t id = 0;
    bool post = false;
    std::string url;
    std::string body;  ///< form body of a POST
    long totalMillis = 0;
    std::size_t maxAnswerBytes = 0;
    int redirectsLeft = 0;
    bool followsRedirects = false;
    HostFilter filter;
};

struct Result {
    std::uint64_t id = 0;
    int status = 0;
    std::string body;
    std::string error;
    std::string finalUrl;
};

// A job under way on the worker, with its curl handle and the hop it is on.
struct Transfer {
    Job job;
    CURL* easy = nullptr;
    Clock::time_point started;
    http_detail::UrlParts hop;
    std::string answer;
    bool tooLarge = false;
    std::string refused;  ///< why the host filter refused a connection; empty when it did not
};

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (transfer->answer.size() + bytes > transfer->job.maxAnswerBytes) {
        transfer->tooLarge = true;
        return 0;  // stops the download
    }
    transfer->answer.append(data, bytes);
    return bytes;
}

// Runs the host filter on an address of the current hop; false (with the reason kept) when refused.
bool Allowed(Transfer& transfer, const IpAddress& address) {
    if (!transfer.job.filter) return true;
    const HostCheck check{transfer.hop.scheme, transfer.hop.host, transfer.hop.port, address};
    bool allowed = false;
    try {
        allowed = transfer.job.filter(check);
    } catch (...) {
        allowed = false;
    }
    if (!allowed) {
        transfer.refused = "refused address " + address.ToString() + " (" +
                           std::string(AddressKindName(ClassifyAddress(address))) + ")";
    }
    return allowed;
}

// Before a socket is opened: the address curl is about to connect to.
curl_socket_t OnOpenSocket(void* user, curlsocktype purpose, curl_sockaddr* target) {
    auto* transfer = static_cast<Transfer*>(user);
    if (purpose == CURLSOCKTYPE_IPCXN) {
        IpAddress address;
        if (target->family == AF_INET && target->addrlen >= sizeof(sockaddr_in)) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&target->addr);
            std::memcpy(address.bytes.data(), &in->sin_addr, 4);
        } else if (target->family == AF_INET6 && target->addrlen >= sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&target->addr);
            address.v6 = true;
            std::memcpy(address.bytes.data(), &in6->sin6_addr, 16);
        } else if (transfer->job.filter) {
            transfer->refused = "refused address of an unknown family";
            return CURL_SOCKET_BAD;
        }
        if (!Allowed(*transfer, address)) return CURL_SOCKET_BAD;
    }
    return ::socket(target->family, target->socktype | SOCK_CLOEXEC, target->protocol);
}

// Before the request goes out, also on a reused connection (which opens no socket).
int OnPrerequest(void* user, char* primaryIp, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->job.filter) return CURL_PREREQFUNC_OK;
    const auto address = ParseIpAddress(primaryIp ? primaryIp : "");
    if (!address) {
        transfer->refused = "refused an address that cannot be read";
        return CURL_PREREQFUNC_ABORT;
    }
    return Allowed(*transfer, *address) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(HttpSettings settings) : settings_(std::move(settings)) {
        GlobalInit();
        multi_ = curl_multi_init();
        if (!multi_) {
            LogError("http: cannot start the client");
            return;
        }
        worker_ = std::thread([this] { Run(); });
    }

    ~CurlHttpClient() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        if (multi_) curl_multi_wakeup(multi_);
        if (worker_.joinable()) worker_.join();
        if (multi_) curl_multi_cleanup(multi_);
        for (auto& [id, request] : live_) request->Finish(0, {}, "cancelled");
    }

    HttpRequestPtr Get(std::string_view url, HttpRequestOptions options) override {
        return Start(false, url, {}, std::move(options));
    }

    HttpRequestPtr PostForm(std::string_view url, const std::vector<wire::FormField>& fields,
                            HttpRequestOptions options) override {
        return Start(true, url, wire::EncodeForm(fields), std::move(options));
    }

    void Cancel(const HttpRequestPtr& request) override {
        if (!request || request->IsDone()) return;
        const auto it = std::find_if(live_.begin(), live_.end(),
                                     [&](const auto& entry) { return entry.second == request; });
        if (it == live_.end()) return;
        {
            std::lock_guard lock(mutex_);
            cancels_.push_back(it->first);
        }
        live_.erase(it);
        curl_multi_wakeup(multi_);
        request->Finish(0, {}, "cancelled");
    }

    void Poll() override {
        // Idle frames only read one atomic: no lock, no allocation.
        if (resultCount_.load(std::memory_order_acquire) == 0) return;
        {
            std::lock_guard lock(mutex_);
            taken_.swap(results_);
            resultCount_.store(0, std::memory_order_release);
        }
        for (Result& result : taken_) {
            const auto it = live_.find(result.id);
            if (it == live_.end()) continue;  // cancelled meanwhile
            it->second->Finish(result.status, std::move(result.body), std::move(result.error),
                               std::move(result.finalUrl));
            live_.erase(it);
        }
        taken_.clear();
    }

    int Pending() const override { return static_cast<int>(live_.size()); }

private:
    HttpRequestPtr Start(bool post, std::string_view url, std::string body, HttpRequestOptions options) {
        auto request = std::make_shared<HttpRequest>(post ? "POST" : "GET", std::string(url));
        if (auto refused = CheckHttpAddress(url)) {
            request->Finish(0, {}, std::move(*refused));
            return request;
        }
        if (!multi_) {
            request->Finish(0, {}, "client not running");
            return request;
        }
        if (live_.size() >= static_cast<std::size_t>(std::max(1, settings_.maxInFlight)) +
                                static_cast<std::size_t>(std::max(0, settings_.maxQueued))) {
            request->Finish(0, {}, "too many requests");
            return request;
        }
        Job job;
        job.id = nextId_++;
        job.post = post;
        job.url = std::string(url);
        job.body = std::move(body);
        job.totalMillis = Millis(options.totalTimeout.value_or(settings_.totalTimeout));
        job.maxAnswerBytes = options.maxAnswerBytes.value_or(settings_.maxAnswerBytes);
        job.redirectsLeft = std::max(0, options.maxRedirects.value_or(settings_.maxRedirects));
        job.followsRedirects = job.redirectsLeft > 0;
        job.filter = std::move(options.hostFilter);
        live_.emplace(job.id, request);
        {
            std::lock_guard lock(mutex_);
            submitted_.push_back(std::move(job));
        }
        curl_multi_wakeup(multi_);
        return request;
    }

    // ---- worker thread ------------------------------------------------------------------------------

    void Run() {
        std::deque<Job> queued;
        std::vector<std::uint64_t> cancels;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                if (stop_) break;
                for (Job& job : submitted_) queued.push_back(std::move(job));
                submitted_.clear();
                cancels.swap(cancels_);
            }
            for (const std::uint64_t id : cancels) {
                std::erase_if(queued, [id](const Job& job) { return job.id == id; });
                const auto it = std::find_if(active_.begin(), active_.end(),
                                             [id](const auto& transfer) { return transfer->job.id == id; });
                if (it != active_.end()) {
                    Drop(**it);
                    active_.erase(it);
                }
            }
            cancels.clear();
            while (!queued.empty() &&
                   active_.size() < static_cast<std::size_t>(std::max(1, settings_.maxInFlight))) {
                Begin(std::move(queued.front()));
                queued.pop_front();
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg == CURLMSG_DONE) Ended(message->easy_handle, message->data.result);
            }
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        for (auto& transfer : active_) Drop(*transfer);
        active_.clear();
    }

    void Begin(Job job) {
        auto transfer = std::make_unique<Transfer>();
        transfer->job = std::move(job);
        transfer->started = Clock::now();
        transfer->easy = curl_easy_init();
        Transfer& t = *transfer;
        if (!t.easy || !Aim(t, t.job.url)) {
            if (t.easy) curl_easy_cleanup(t.easy);
            Deliver({t.job.id, 0, {}, "cannot start the request", t.job.url});
            return;
        }
        CURL* easy = t.easy;
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");  // never a proxy from the environment
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Millis(settings_.connectTimeout));
        curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.userAgent.c_str());
        if (!settings_.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caFile.c_str());
        // Refuses an answer that announces a larger size before any of it is read (0 would mean no cap).
        if (t.job.maxAnswerBytes > 0)
            curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.job.maxAnswerBytes));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &t);
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
        if (t.job.post) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.job.body.size()));
            curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, t.job.body.c_str());
        }
        SetTimeLeft(t);
        curl_multi_add_handle(multi_, easy);
        active_.push_back(std::move(transfer));
    }

    // Points the transfer at a hop's address; false when it is not an http(s) address.
    static bool Aim(Transfer& t, const std::string& url) {
        auto parts = http_detail::SplitUrl(url);
        if (!parts) return false;
        t.hop = std::move(*parts);
        return curl_easy_setopt(t.easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    }

    // The whole request, redirects included, keeps to one total time.
    static bool SetTimeLeft(Transfer& t) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.started).count();
        const long left = t.job.totalMillis - static_cast<long>(spent);
        if (left <= 0) return false;
        curl_easy_setopt(t.easy, CURLOPT_TIMEOUT_MS, left);
        return true;
    }

    void Ended(CURL* easy, CURLcode code) {
        const auto it = std::find_if(active_.begin(), active_.end(),
                                     [easy](const auto& transfer) { return transfer->easy == easy; });
        if (it == active_.end()) return;
        Transfer& t = **it;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        Result result{t.job.id, static_cast<int>(status), {}, {}, effective ? effective : t.job.url};
        if (code == CURLE_OK && status >= 300 && status < 400 && t.job.followsRedirects) {
            if (Redirect(t, status, result.error)) return;
        } else if (code == CURLE_OK) {
            result.body = std::move(t.answer);
        } else {
            result.error = ErrorText(t, code);
        }
        Drop(t);
        active_.erase(it);
        Deliver(std::move(result));
    }

    // Starts the next hop of a redirect on the same handle; false with an error when it cannot be taken.
    bool Redirect(Transfer& t, long status, std::string& error) {
        char* location = nullptr;
        curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
        if (!location) {
            error = "redirect without a location";
            return false;
        }
        const std::string next = location;
        if (auto refused = CheckHttpAddress(next)) {
            error = "redirect " + *refused;
            return false;
        }
        if (t.job.redirectsLeft <= 0) {
            error = "too many redirects";
            return false;
        }
        curl_multi_remove_handle(multi_, t.easy);
        --t.job.redirectsLeft;
        // As browsers do: 303, and 301/302 after a POST, go on as a GET; 307/308 repeat the request.
        if (t.job.post && (status == 301 || status == 302 || status == 303)) {
            t.job.post = false;
            curl_easy_setopt(t.easy, CURLOPT_HTTPGET, 1L);
        }
        t.answer.clear();
        t.tooLarge = false;
        if (!Aim(t, next)) {
            error = "redirect bad address";
            return false;
        }
        if (!SetTimeLeft(t)) {
            error = "timed out";
            return false;
        }
        curl_multi_add_handle(multi_, t.easy);
        return true;
    }

    static std::string ErrorText(const Transfer& t, CURLcode code) {
        if (!t.refused.empty()) return t.refused;
        switch (code) {
            case CURLE_WRITE_ERROR:
            case CURLE_FILESIZE_EXCEEDED:
                return "answer larger than " + std::to_string(t.job.maxAnswerBytes) + " bytes";
            case CURLE_OPERATION_TIMEDOUT:
                return "timed out";
            case CURLE_COULDNT_RESOLVE_HOST:
                return "cannot resolve host";
            case CURLE_COULDNT_CONNECT:
                return "cannot connect";
            case CURLE_UNSUPPORTED_PROTOCOL:
                return "refused scheme";
            case CURLE_GOT_NOTHING:
                return "empty answer";
            case CURLE_PEER_FAILED_VERIFICATION:
                return "certificate refused";
            default:
                return curl_easy_strerror(code);
        }
    }

    void Drop(Transfer& t) {
        curl_multi_remove_handle(multi_, t.easy);
        curl_easy_cleanup(t.easy);
        t.easy = nullptr;
    }

    void Deliver(Result result) {
        std::lock_guard lock(mutex_);
        results_.push_back(std::move(result));
        resultCount_.store(results_.size(), std::memory_order_release);
    }

    const HttpSettings settings_;
    CURLM* multi_ = nullptr;
    std::thread worker_;

    // Game thread only.
    std::unordered_map<std::uint64_t, HttpRequestPtr> live_;
    std::vector<Result> taken_;
    std::uint64_t nextId_ = 1;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::vector<Job> submitted_;
    std::vector<std::uint64_t> cancels_;
    std::vector<Result> results_;
    bool stop_ = false;
    std::atomic<std::size_t> resultCount_{0};

    // Worker thread only.
    std::vector<std::unique_ptr<Transfer>> active_;
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient(HttpSettings settings) {
    return std::make_unique<CurlHttpClient>(std::move(settings));
}

}  // namespace engine
