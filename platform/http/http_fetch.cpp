// The HTTP client in a browser: requests go through the page's fetch (emscripten's fetch library), whose
// answers arrive on the page's thread between frames and are finished at the next Poll(). The browser
// keeps its own connection rules (same origin or CORS, mixed content); the client adds its time-outs,
// answer cap, queue bounds and the host filter on the address as written (the browser does not tell
// which address it connected to). The browser follows redirects itself and does not say where it went,
// so the redirect limit is the browser's, and finalUrl() is the address asked for.
#include <emscripten/fetch.h>

#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/http/detail/url_parts.h"
#include "platform/http/http.h"
#include "platform/log/log.h"
#include "platform/wire/wire.h"

namespace engine {

namespace {

struct Transfer {
    HttpRequestPtr request;
    std::string body;  ///< form body of a POST (kept alive while fetch reads it)
    HttpRequestOptions options;
    emscripten_fetch_t* fetch = nullptr;
    bool answered = false;
    int status = 0;
    std::string answer;
    std::string error;
};

class FetchHttpClient final : public HttpClient {
public:
    explicit FetchHttpClient(HttpSettings settings) : settings_(std::move(settings)) {}
    ~FetchHttpClient() override {
        for (auto& [fetch, transfer] : inFlight_) {
            fetch->userData = nullptr;
            emscripten_fetch_close(fetch);
        }
    }

    HttpRequestPtr Get(std::string_view url, HttpRequestOptions options) override {
        return Add("GET", url, {}, std::move(options));
    }
    HttpRequestPtr PostForm(std::string_view url, const std::vector<wire::FormField>& fields,
                            HttpRequestOptions options) override {
        return Add("POST", url, wire::EncodeForm(fields), std::move(options));
    }
    void Cancel(const HttpRequestPtr& request) override {
        if (!request || request->IsDone()) return;
        for (auto it = queue_.begin(); it != queue_.end(); ++it) {
            if ((*it)->request == request) {
                queue_.erase(it);
                request->Finish(0, {}, "cancelled");
                return;
            }
        }
        for (auto it = inFlight_.begin(); it != inFlight_.end(); ++it) {
            if (it->second->request == request) {
                it->first->userData = nullptr;
                emscripten_fetch_close(it->first);
                inFlight_.erase(it);
                request->Finish(0, {}, "cancelled");
                return;
            }
        }
    }
    void Poll() override {
        for (auto it = inFlight_.begin(); it != inFlight_.end();) {
            Transfer& t = *it->second;
            if (!t.answered) {
                ++it;
                continue;
            }
            Complete(t);
            emscripten_fetch_close(it->first);
            it = inFlight_.erase(it);
        }
        StartQueued();
    }
    int Pending() const override { return static_cast<int>(queue_.size() + inFlight_.size()); }

private:
    HttpRequestPtr Add(const char* method, std::string_view url, std::string body,
                       HttpRequestOptions options) {
        auto request = std::make_shared<HttpRequest>(method, std::string(url));
        if (std::optional<std::string> refused = CheckHttpAddress(url)) {
            request->Finish(0, {}, std::move(*refused));
            return request;
        }
        if (options.hostFilter) {
            std::optional<http_detail::UrlParts> parts = http_detail::SplitUrl(url);
            HostCheck check;
            if (parts) {
                check.scheme = parts->scheme;
                check.host = parts->host;
                check.port = parts->port;
                if (std::optional<IpAddress> literal = ParseIpAddress(parts->host)) check.address = *literal;
            }
            if (!parts || !options.hostFilter(check)) {
                request->Finish(0, {}, "refused address");
                return request;
            }
        }
        if (static_cast<int>(queue_.size()) >= settings_.maxQueued) {
            request->Finish(0, {}, "too many requests");
            return request;
        }
        auto transfer = std::make_unique<Transfer>();
        transfer->request = request;
        transfer->body = std::move(body);
        transfer->options = std::move(options);
        queue_.push_back(std::move(transfer));
        StartQueued();
        return request;
    }

    void StartQueued() {
        while (!queue_.empty() && static_cast<int>(inFlight_.size()) < settings_.maxInFlight) {
            std::unique_ptr<Transfer> t = std::move(queue_.front());
            queue_.pop_front();
            emscripten_fetch_attr_t attr;
            emscripten_fetch_attr_init(&attr);
            std::strncpy(attr.requestMethod, t->request->method().c_str(), sizeof attr.requestMethod - 1);
            attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
            const float timeout = t->options.totalTimeout.value_or(settings_.totalTimeout);
            attr.timeoutMSecs = static_cast<unsigned long>(std::max(0.0f, timeout) * 1000.0f);
            static const char* kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded",
                                                 nullptr};
            if (t->request->method() == "POST") {
                attr.requestHeaders = kFormHeaders;
                attr.requestData = t->body.data();
                attr.requestDataSize = t->body.size();
            }
            attr.onsuccess = &FetchHttpClient::Answered;
            attr.onerror = &FetchHttpClient::Answered;
            attr.userData = t.get();
            emscripten_fetch_t* fetch = emscripten_fetch(&attr, t->request->url().c_str());
            if (!fetch) {
                t->request->Finish(0, {}, "cannot start the request");
                continue;
            }
            t->fetch = fetch;
            inFlight_.emplace(fetch, std::move(t));
        }
    }

    /// Runs on the page's thread when the answer (or a failure) came; the request is finished at Poll().
    static void Answered(emscripten_fetch_t* fetch) {
        auto* t = static_cast<Transfer*>(fetch->userData);
        if (!t) return;
        t->answered = true;
        t->status = fetch->status;
        if (fetch->numBytes > 0 && fetch->data) t->answer.assign(fetch->data, fetch->numBytes);
        if (fetch->status == 0) t->error = fetch->readyState == 4 ? "cannot connect" : "timed out";
    }

    void Complete(Transfer& t) {
        const std::size_t cap = t.options.maxAnswerBytes.value_or(settings_.maxAnswerBytes);
        if (!t.error.empty()) {
            t.request->Finish(0, {}, t.error);
        } else if (t.answer.size() > cap) {
            t.request->Finish(t.status, {}, "answer larger than " + std::to_string(cap) + " bytes");
        } else {
            t.request->Finish(t.status, std::move(t.answer), {});
        }
    }

    HttpSettings settings_;
    std::deque<std::unique_ptr<Transfer>> queue_;
    std::unordered_map<emscripten_fetch_t*, std::unique_ptr<Transfer>> inFlight_;
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient(HttpSettings settings) {
    return std::make_unique<FetchHttpClient>(std::move(settings));
}

}  // namespace engine
