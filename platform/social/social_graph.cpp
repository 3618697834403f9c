// The graph client over HTTP. Requests go to graphBase + path with the access token as the field
// "access_token" (in the query for a GET, in the form for a POST). Sign-in is the device flow:
//   POST /device/login        access_token=<app id>, scope=<permissions>  -> code, user_code,
//                             verification_uri, expires_in, interval
//   POST /device/login_status access_token=<app id>, code=<code>          -> access_token when confirmed;
//                             error_subcode 1349174 while pending, 1349152 once expired
// followed by GET /me?fields=id for the user's id.
#include <chrono>
#include <deque>

#include "platform/data/data.h"
#include "platform/log/log.h"
#include "platform/social/social.h"

namespace engine::social {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPending = 1349174;
constexpr int kExpired = 1349152;

std::string ErrorOf(const HttpRequest& request, const data::Value& root) {
    const data::Value error = root["error"];
    if (error.IsObject()) return error.Get<std::string>("message", "error");
    return request.ok() ? std::string() : request.error();
}

class GraphKit final : public SocialKit {
public:
    GraphKit(HttpClient& http, GraphSettings settings) : http_(http), settings_(std::move(settings)) {}

    void Init(std::function<void()> onReady) override {
        initialised_ = true;
        if (onReady) later_.push_back(std::move(onReady));
    }
    bool IsInitialized() const override { return initialised_; }
    bool IsLoggedIn() const override { return !token_.empty() && !userId_.empty(); }
    std::string UserId() const override { return userId_; }
    void ActivateApp() override {}
    std::string GraphBase() const override { return settings_.graphBase; }
    DeviceLogin PendingLogin() const override { return login_; }
    bool SigningIn() const override { return static_cast<bool>(loginDone_); }

    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const std::string&)> onDone) override {
        if (IsLoggedIn()) {
            later_.push_back([onDone] { onDone(""); });
            return;
        }
        if (!deviceCode_.empty()) {  // a sign-in is under way: this result call replaces the earlier one
            loginDone_ = std::move(onDone);
            return;
        }
        loginDone_ = std::move(onDone);
        std::string scope;
        for (const std::string& p : permissions) scope += (scope.empty() ? "" : ",") + p;
        Send(http_.PostForm(settings_.graphBase + "/device/login",
                            {{"access_token", settings_.appId}, {"scope", scope}}),
             [this](const HttpRequest& request, const data::Value& root) {
                 const std::string error = ErrorOf(request, root);
                 const std::string code = root.Get<std::string>("code", "");
                 if (!error.empty() || code.empty()) return FinishLogin(error.empty() ? "bad answer" : error);
                 deviceCode_ = code;
                 login_ = {root.Get<std::string>("user_code", ""),
                           root.Get<std::string>("verification_uri", "")};
                 interval_ =
                     std::max(settings_.pollSeconds, static_cast<float>(root.Get<int>("interval", 0)));
                 expires_ = Clock::now() + std::chrono::seconds(root.Get<int>("expires_in", 300));
                 nextPoll_ = Clock::now() + Seconds(interval_);
                 Log("social: confirm the code ", login_.userCode, " at ", login_.verificationUri);
             });
    }
    void LogInWithPublishPermissions(const std::vector<std::string>&) override {}

    void API(const std::string& path, Method method, const std::vector<wire::FormField>& fields,
             Done onDone) override {
        const bool picture = path.find("/picture") != std::string::npos;
        HttpRequestPtr request;
        if (method == Method::Get) {
            std::string url = settings_.graphBase + path;
            url += path.find('?') == std::string::npos ? '?' : '&';
            url += "access_token=" + wire::FormEncodeComponent(token_);
            request = http_.Get(url);
        } else {
            std::vector<wire::FormField> all = fields;
            all.push_back({"access_token", token_});
            request = http_.PostForm(settings_.graphBase + path, all);
        }
        requests_.push_back({request, [onDone, picture](const HttpRequest& r, const data::Value& root) {
                                 GraphResult result{ErrorOf(r, root), r.body(), false};
                                 result.isPicture = picture && result.error.empty() && !r.body().empty();
                                 if (onDone) onDone(result);
                             }});
    }
    void ShareLink(const std::string& url, const std::string& title, const std::string& description,
                   const std::string& picture, Done onDone) override {
        API("/me/feed", Method::Post,
            {{"link", url}, {"name", title}, {"description", description}, {"picture", picture}},
            std::move(onDone));
    }
    void AppRequest(const std::string& message, int maxRecipients, const std::string& data,
                    const std::string& title, Done onDone) override {
        API("/me/apprequests", Method::Post,
            {{"message", message},
             {"max_recipients", std::to_string(maxRecipients)},
             {"data", data},
             {"title", title}},
            std::move(onDone));
    }

    void Poll() override {
        http_.Poll();
        while (!later_.empty()) {
            auto call = std::move(later_.front());
            later_.pop_front();
            call();
        }
        for (std::size_t i = 0; i < requests_.size();) {
            if (!requests_[i].request->IsDone()) {
                ++i;
                continue;
            }
            Pending done = std::move(requests_[i]);
            requests_.erase(requests_.begin() + static_cast<std::ptrdiff_t>(i));
            data::Document document = data::Document::Parse(done.request->body(), "graph answer");
            done.onAnswer(*done.request, document.root());
        }
        if (!deviceCode_.empty() && !polling_ && Clock::now() >= nextPoll_) PollLogin();
    }

private:
    struct Pending {
        HttpRequestPtr request;
        std::function<void(const HttpRequest&, const data::Value&)> onAnswer;
    };
    static Clock::duration Seconds(float s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(s));
    }
    void Send(HttpRequestPtr request, std::function<void(const HttpRequest&, const data::Value&)> onAnswer) {
        requests_.push_back({std::move(request), std::move(onAnswer)});
    }

    void PollLogin() {
        if (Clock::now() >= expires_) return FinishLogin("the sign-in code expired");
        polling_ = true;
        Send(http_.PostForm(settings_.graphBase + "/device/login_status",
                            {{"access_token", settings_.appId}, {"code", deviceCode_}}),
             [this](const HttpRequest& request, const data::Value& root) {
                 polling_ = false;
                 nextPoll_ = Clock::now() + Seconds(interval_);
                 const int subcode = root["error"].Get<int>("error_subcode", 0);
                 if (subcode == kPending || (!request.ok() && request.status() == 0)) return;  // again later
                 if (subcode == kExpired) return FinishLogin("the sign-in code expired");
                 const std::string error = ErrorOf(request, root);
                 const std::string token = root.Get<std::string>("access_token", "");
                 if (!error.empty() || token.empty())
                     return FinishLogin(error.empty() ? "bad answer" : error);
                 token_ = token;
                 deviceCode_.clear();
                 login_ = {};
                 API("/me?fields=id", Method::Get, {}, [this](const GraphResult& me) {
                     data::Document document = data::Document::Parse(me.rawResult, "graph answer");
                     userId_ = document.root().Get<std::string>("id", "");
                     if (userId_.empty()) token_.clear();
                     FinishLogin(me.error.empty() && userId_.empty() ? "no user id" : me.error);
                 });
             });
    }

    void FinishLogin(const std::string& error) {
        deviceCode_.clear();
        login_ = {};
        polling_ = false;
        if (!error.empty()) Log("social: sign-in failed: ", error);
        auto done = std::move(loginDone_);
        loginDone_ = nullptr;
        if (done) done(error);
    }

    HttpClient& http_;
    GraphSettings settings_;
    bool initialised_ = false;
    std::string token_, userId_;
    std::deque<std::function<void()>> later_;
    std::vector<Pending> requests_;
    std::string deviceCode_;
    DeviceLogin login_;
    float interval_ = 1;
    bool polling_ = false;
    Clock::time_point expires_, nextPoll_;
    std::function<void(const std::string&)> loginDone_;
};

}  // namespace

std::unique_ptr<SocialKit> MakeGraphKit(HttpClient& http, GraphSettings settings) {
    return std::make_unique<GraphKit>(http, std::move(settings));
}

std::string PictureAddress(const std::string& graphBase, const std::string& userId) {
    return graphBase + "/" + userId + "/picture?g&width=128&height=128";
}

}  // namespace engine::social
