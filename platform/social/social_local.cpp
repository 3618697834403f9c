// The in-memory stand-in of the social-network kit: one local user, no friends, answers at the next Poll.
#include <deque>
#include <map>

#include "platform/social/social.h"

namespace engine::social {
namespace {

class LocalKit final : public SocialKit {
public:
    explicit LocalKit(std::string name) : name_(std::move(name)) {}

    void Init(std::function<void()> onReady) override {
        initialised_ = true;
        if (onReady) Later(std::move(onReady));
    }
    bool IsInitialized() const override { return initialised_; }
    bool IsLoggedIn() const override { return loggedIn_; }
    std::string UserId() const override { return loggedIn_ ? "1" : ""; }
    void ActivateApp() override {}
    std::string GraphBase() const override { return "local:"; }
    void LogInWithReadPermissions(const std::vector<std::string>&,
                                  std::function<void(const std::string&)> onDone) override {
        loggedIn_ = true;
        Later([onDone] { onDone(""); });
    }
    void LogInWithPublishPermissions(const std::vector<std::string>&) override {}

    void API(const std::string& path, Method method, const std::vector<wire::FormField>& fields,
             Done onDone) override {
        GraphResult result;
        if (!loggedIn_) {
            result.error = "not signed in";
        } else if (path.rfind("/me?fields=", 0) == 0) {
            result.rawResult = "{\"id\":\"1\",\"first_name\":\"" + name_ + "\"}";
        } else if (method == Method::Post && path == "/me/scores") {
            const wire::FormField* score = wire::FindField(fields, "score");
            score_ = score ? score->value : "0";
            result.rawResult = "{\"success\":true}";
        } else if (path == "/1/scores" || path.rfind("/app/scores", 0) == 0) {
            result.rawResult =
                "{\"data\":[{\"score\":" + score_ + ",\"user\":{\"id\":\"1\",\"name\":\"" + name_ + "\"}}]}";
        } else {
            result.error = "no picture";  // the stand-in has no pictures
        }
        Later([onDone, result] {
            if (onDone) onDone(result);
        });
    }
    void ShareLink(const std::string&, const std::string&, const std::string&, const std::string&,
                   Done onDone) override {
        Later([onDone] {
            if (onDone) onDone({"", "{\"post_id\":\"1_1\"}", false});
        });
    }
    void AppRequest(const std::string&, int, const std::string&, const std::string&, Done onDone) override {
        Later([onDone] {
            if (onDone) onDone({"", "{\"request\":\"1\",\"to\":\"\"}", false});  // nobody to invite
        });
    }
    void Poll() override {
        // Only the calls queued before this poll run now (a call may queue more for the next one); an empty
        // queue costs nothing.
        for (size_t n = later_.size(); n > 0; --n) {
            std::function<void()> call = std::move(later_.front());
            later_.pop_front();
            call();
        }
    }

private:
    void Later(std::function<void()> call) { later_.push_back(std::move(call)); }

    std::string name_;
    std::string score_ = "0";
    bool initialised_ = false, loggedIn_ = false;
    std::deque<std::function<void()>> later_;
};

}  // namespace

std::unique_ptr<SocialKit> MakeLocalKit(std::string userName) {
    return std::make_unique<LocalKit>(std::move(userName));
}

}  // namespace engine::social
