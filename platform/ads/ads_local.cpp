#include "platform/ads/ads.h"

namespace engine::ads {

LocalAdsKit& LocalAdsKit::Shared() {
    static LocalAdsKit kit;
    return kit;
}

void LocalAdsKit::LoadInterstitial(const std::string&) {
    ++loadsStarted;
    pending_ = true;
}

int LocalAdsKit::PollInterstitialLoad() {
    if (!pending_) return -1;
    pending_ = false;
    return loadSucceeds ? 1 : 0;
}

void LocalAdsKit::Show(const std::string&, std::function<void(AdsShowResult)> onResult) {
    ++videosShown;
    const AdsShowResult result = nextResult;
    nextResult = AdsShowResult::Finished;
    if (onResult) onResult(result);
}

}  // namespace engine::ads
