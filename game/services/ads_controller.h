// The game's logic around its two advertising kits: the first keeps a full-screen advert loaded at every
// reset of the main page, the second shows the full-screen adverts that the pacing asks for and the rewarded
// videos. No vendor kit is on this machine: AdsKit is the small surface the controllers call, and
// LocalAdsKit stands in for both kits (always ready, loads finish at the next frame, videos are watched to
// the end), counting what it was asked to show.
#pragma once

#include <functional>
#include <string>

#include "platform/scene/scene.h"

/// Load state of one advert.
enum class AdsState { None = 0, Created = 1, Loading = 2, Loaded = 3, Error = 4 };

/// How a shown video ended.
enum class AdsShowResult { Finished, Skipped, Failed };

/// What the controllers need of the kits.
class AdsKit {
public:
    virtual ~AdsKit() = default;
    // -- first kit: the interstitial kept loaded
    virtual void LoadInterstitial(const std::string& unitId) = 0;
    /// Reports a finished load once: 1 loaded, 0 failed, -1 nothing finished.
    virtual int PollInterstitialLoad() = 0;
    virtual void ShowInterstitial() = 0;
    // -- second kit
    virtual bool IsReady() const = 0;
    virtual void Show(const std::string& placementId, std::function<void(AdsShowResult)> onResult) = 0;
};

/// The stand-in used on this machine (and in tests, where `ready` and `loadSucceeds` can be changed).
class LocalAdsKit final : public AdsKit {
public:
    bool ready = true;         ///< the second kit can show
    bool loadSucceeds = true;  ///< loads of the first kit succeed
    int loadsStarted = 0;
    int interstitialsShown = 0;  ///< of the first kit
    int videosShown = 0;         ///< full-screen adverts and rewarded videos of the second kit

    /// The process's stand-in.
    static LocalAdsKit& Shared();

    void LoadInterstitial(const std::string& unitId) override;
    int PollInterstitialLoad() override;
    void ShowInterstitial() override { ++interstitialsShown; }
    bool IsReady() const override { return ready; }
    void Show(const std::string& placementId, std::function<void(AdsShowResult)> onResult) override;

private:
    bool pending_ = false;
};

/// The first kit's controller: only the interstitial that every reset keeps loaded is used by the game.
class ADSController : public engine::Behaviour<ADSController> {
public:
    static ADSController* Instance;
    AdsKit* kit = &LocalAdsKit::Shared();
    std::string interstitialAndroid;  ///< ad unit identifier (a setting)
    AdsState interstitialState = AdsState::None;
    bool interstitialAutoShow = false;

    void RequestInterstitial(bool autoShow);
    void ShowInterstitial();

    void Awake() override;
    void OnDestroy() override;
    /// Takes the kit's load results.
    void Update() override;
};

/// The second kit's controller: the full-screen adverts of the pacing and the rewarded videos.
class VideoAdsController : public engine::Behaviour<VideoAdsController> {
public:
    static VideoAdsController* Instance;
    AdsKit* kit = &LocalAdsKit::Shared();
    std::string VideoInterstitialId = "video";
    std::string VideoRewardedId = "rewardedVideo";
    std::function<void(bool)> callBack;

    /// Shows a full-screen advert when the kit is ready; nothing otherwise.
    void ShowVideoAds();
    /// Shows a rewarded video when the kit is ready; `callBack(true)` only when it was watched to the end.
    void ShowVideoRewarded(std::function<void(bool)> onDone);
    void HandleShowResult(AdsShowResult result);

    void Awake() override;
    void OnDestroy() override;
};
