#include "game/online/online_services.h"

#include <algorithm>
#include <span>

#include "game/core/modules.h"
#include "platform/log/log.h"

namespace online {
namespace {

struct State {
    engine::NullHttpClient offline;
    engine::HttpClient* client = nullptr;
    engine::HostFilter pictureHosts = engine::PublicAddressesOnly();
    std::optional<engine::PictureCache> cache;
    std::deque<PictureJobPtr> waiting;  ///< not started: too many downloads under way
    std::vector<std::pair<std::string, PictureJobPtr>> downloading;
    std::deque<std::pair<std::string, PictureJobPtr>> decoding;
    std::map<std::string, engine::TexturePtr> kept;  ///< decoded pictures by address
    std::deque<std::string> keptOrder;               ///< oldest first
    std::map<std::string, std::weak_ptr<PictureJob>> byUrl;
    std::map<PictureJob*, std::string> waitingUrl;
    struct NamedSprite {
        std::string name;
        PictureJobPtr job;
        std::function<void(bool)> onDone;
    };
    std::vector<NamedSprite> named;  ///< pictures to set as named sprites once decoded
};

State& S() {
    static State s;
    return s;
}

void Finish(const PictureJobPtr& job, engine::TexturePtr texture, std::string error) {
    job->texture = std::move(texture);
    job->error = std::move(error);
    job->request.reset();
    job->bytes.clear();
    job->done = true;
}

void Keep(const std::string& url, const engine::TexturePtr& texture) {
    State& s = S();
    if (s.kept.emplace(url, texture).second) s.keptOrder.push_back(url);
    while (s.keptOrder.size() > Services::pictureSettings.maxKept) {
        s.kept.erase(s.keptOrder.front());
        s.keptOrder.pop_front();
    }
}

void StartDownload(const std::string& url, const PictureJobPtr& job) {
    State& s = S();
    engine::HttpRequestOptions options;
    options.maxAnswerBytes = Services::pictureSettings.limits.maxBytes;
    options.maxRedirects = 2;
    options.hostFilter = s.pictureHosts;
    job->request = Services::Http().Get(url, std::move(options));
    s.downloading.emplace_back(url, job);
}

}  // namespace

PictureSettings Services::pictureSettings;

engine::HttpClient& Services::Http() {
    State& s = S();
    return s.client ? *s.client : s.offline;
}

void Services::SetHttp(engine::HttpClient* client, std::vector<std::string> trustedBases) {
    State& s = S();
    s.client = client;
    s.pictureHosts = engine::PublicAddressesOnly(trustedBases);
    s.waiting.clear();
    s.waitingUrl.clear();
    s.downloading.clear();
    s.decoding.clear();
    s.byUrl.clear();
    s.kept.clear();
    s.keptOrder.clear();
}

void Services::SetPictureCacheDir(const std::string& dir) {
    if (dir.empty())
        S().cache.reset();
    else
        S().cache.emplace(engine::PictureCacheSettings{.dir = dir});
}

PictureJobPtr Services::LoadPicture(const std::string& url) {
    State& s = S();
    auto job = std::make_shared<PictureJob>();
    if (url.empty() || url == "Null") {
        Finish(job, nullptr, "no address");
        return job;
    }
    if (auto it = s.kept.find(url); it != s.kept.end()) {
        Finish(job, it->second, "");
        return job;
    }
    if (auto it = s.byUrl.find(url); it != s.byUrl.end())
        if (PictureJobPtr running = it->second.lock(); running && !running->done) return running;
    if (auto why = engine::CheckHttpAddress(url)) {
        Finish(job, nullptr, *why);
        return job;
    }
    s.byUrl[url] = job;
    if (s.cache)
        if (auto bytes = s.cache->Load(url)) {
            job->bytes = std::move(*bytes);
            s.decoding.emplace_back(url, job);
            return job;
        }
    if (static_cast<int>(s.downloading.size()) < pictureSettings.maxDownloads) {
        StartDownload(url, job);
    } else {
        s.waiting.push_back(job);
        s.waitingUrl[job.get()] = url;
    }
    return job;
}

PictureJobPtr Services::LoadNamedSprite(const std::string& name, const std::string& url,
                                        std::function<void(bool)> onDone,
                                        std::optional<std::vector<std::uint8_t>> bytes) {
    State& s = S();
    PictureJobPtr job;
    if (bytes) {
        // The picture came with another answer: it replaces what the address held.
        s.kept.erase(url);
        std::erase(s.keptOrder, url);
        if (s.cache && !url.empty() && url != "Null") s.cache->Store(url, *bytes);
        job = std::make_shared<PictureJob>();
        job->bytes = std::move(*bytes);
        s.decoding.emplace_back(url, job);
    } else {
        job = LoadPicture(url);
    }
    s.named.push_back({name, job, std::move(onDone)});
    return job;
}

void Services::Poll() {
    State& s = S();
    Http().Poll();
    for (auto it = s.downloading.begin(); it != s.downloading.end();) {
        auto& [url, job] = *it;
        if (!job->request || !job->request->IsDone()) {
            ++it;
            continue;
        }
        if (job->request->ok()) {
            const std::string& body = job->request->body();
            job->bytes.assign(body.begin(), body.end());
            if (s.cache) s.cache->Store(url, job->bytes);
            s.decoding.emplace_back(url, job);
            job->request.reset();
        } else {
            Finish(job, nullptr, job->request->error());
        }
        it = s.downloading.erase(it);
    }
    while (!s.waiting.empty() && static_cast<int>(s.downloading.size()) < pictureSettings.maxDownloads) {
        PictureJobPtr job = s.waiting.front();
        s.waiting.pop_front();
        std::string url = s.waitingUrl[job.get()];
        s.waitingUrl.erase(job.get());
        StartDownload(url, job);
    }
    // A few decodes a frame keep a list of thirty pictures from costing one frame their whole time.
    for (int n = 0; n < pictureSettings.decodesPerFrame && !s.decoding.empty(); ++n) {
        auto [url, job] = std::move(s.decoding.front());
        s.decoding.pop_front();
        std::string why;
        auto picture = engine::DecodePicture(job->bytes, pictureSettings.limits, &why);
        if (!picture) {
            if (s.cache) s.cache->Remove(url);
            engine::Log("online: picture not shown (", why, "): ", url);
            Finish(job, nullptr, why);
            continue;
        }
        engine::Image image;
        image.width = picture->width;
        image.height = picture->height;
        image.rgba = std::move(picture->rgba);
        engine::TexturePtr texture = engine::Texture::FromImage(std::move(image));
        Keep(url, texture);
        Finish(job, texture, "");
    }
    // Called after the list is settled: a callback may ask for another named sprite.
    std::vector<State::NamedSprite> ready;
    std::erase_if(s.named, [&ready](State::NamedSprite& n) {
        if (!n.job->IsDone()) return false;
        ready.push_back(std::move(n));
        return true;
    });
    for (State::NamedSprite& n : ready) {
        if (n.job->texture) engine::UiPainter::SetNamedSprite(n.name, n.job->texture);
        if (n.onDone) n.onDone(n.job->texture != nullptr);
    }
}

engine::ui::Sprite AvatarSprite(const engine::TexturePtr& texture) {
    engine::ui::Sprite sprite;
    if (!texture) return sprite;
    sprite.texture = engine::UiPainter::TextureId(texture);
    sprite.rect = {0, 0, static_cast<float>(std::min(texture->width(), 128)),
                   static_cast<float>(std::min(texture->height(), 128))};
    sprite.pivot = {0, 0};
    return sprite;
}

engine::Routine Exchange(engine::HttpRequestPtr request, std::string* body) {
    float waited = 0;
    while (!request->IsDone() && waited < Modules::maxTime) {
        waited += Modules::requestTime;
        co_await engine::WaitSeconds{Modules::requestTime};
    }
    co_await engine::WaitRequest(*request);
    *body = request->ok() ? request->body() : std::string();
}

engine::Routine LoadAvatarInto(std::string url, engine::Ref<engine::GameObject> image) {
    PictureJobPtr job = Services::LoadPicture(url);
    while (!job->IsDone()) co_await engine::WaitSeconds{0.1f};
    if (!job->texture || url == "Null") co_return;
    if (engine::GameObject* target = image.get())
        if (auto* img = target->GetComponent<engine::ui::Image>()) img->sprite = AvatarSprite(job->texture);
}

}  // namespace online
