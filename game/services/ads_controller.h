// The game's logic around its two advertising kits (platform/ads): the first keeps a full-screen advert
// loaded at every reset of the main page, the second shows the full-screen adverts that the pacing asks for
// and the rewarded videos.
#pragma once

#include <functional>
#include <string>

#include "platform/ads/ads.h"
#include "platform/scene/scene.h"

/// Load state of one advert.
enum class AdsState { None = 0, Created = 1, Loading = 2, Loaded = 3, Error = 4 };

using engine::ads::AdsKit;
using engine::ads::AdsShowResult;
using engine::ads::LocalAdsKit;

/// Adverts turned off (a setting, --no-adverts): controllers made from then on have no kit, so nothing is
/// loaded or shown and rewarded videos pay nothing.
inline bool& AdvertsOff() {
    static bool off = false;
    return off;
}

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
