// The request outcome shared by both clients, and the client for tests that never touches the network.
#include <algorithm>

#include "platform/http/http.h"

namespace engine {

void HttpRequest::Finish(int status, std::string body, std::string error, std::string finalUrl) {
    if (done_) return;
    if (error.empty() && (status < 200 || status > 299)) error = "HTTP " + std::to_string(status);
    status_ = status;
    body_ = std::move(body);
    error_ = std::move(error);
    finalUrl_ = std::move(finalUrl);
    done_ = true;
}

HttpRequestPtr NullHttpClient::Start(std::string method, std::string_view url, std::string body) {
    auto request = std::make_shared<HttpRequest>(method, std::string(url));
    sent_.push_back({method, std::string(url), std::move(body)});
    if (auto refused = CheckHttpAddress(url)) {
        request->Finish(0, {}, std::move(*refused));
        return request;
    }
    Waiting waiting{request, std::nullopt};
    const auto match = std::find_if(answers_.begin(), answers_.end(), [&](const HttpCannedAnswer& answer) {
        return answer.method == method && answer.url == url;
    });
    if (match != answers_.end()) waiting.answer = *match;
    waiting_.push_back(std::move(waiting));
    return request;
}

HttpRequestPtr NullHttpClient::Get(std::string_view url, HttpRequestOptions) {
    return Start("GET", url, {});
}

HttpRequestPtr NullHttpClient::PostForm(std::string_view url, const std::vector<wire::FormField>& fields,
                                        HttpRequestOptions) {
    return Start("POST", url, wire::EncodeForm(fields));
}

void NullHttpClient::Cancel(const HttpRequestPtr& request) {
    if (!request || request->IsDone()) return;
    std::erase_if(waiting_, [&](const Waiting& waiting) { return waiting.request == request; });
    request->Finish(0, {}, "cancelled");
}

void NullHttpClient::Poll() {
    std::erase_if(waiting_, [](Waiting& waiting) {
        if (!waiting.answer) {
            waiting.request->Finish(0, {}, "offline");
            return true;
        }
        HttpCannedAnswer& answer = *waiting.answer;
        if (answer.polls < 0 || --answer.polls > 0) return false;
        waiting.request->Finish(answer.status, answer.body, answer.error, answer.url);
        return true;
    });
}

}  // namespace engine
