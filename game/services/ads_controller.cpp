#include "game/services/ads_controller.h"

#include "platform/log/log.h"

ADSController* ADSController::Instance = nullptr;
VideoAdsController* VideoAdsController::Instance = nullptr;

// ------------------------------------------------------------------------------------------ first kit

void ADSController::Awake() {
    Instance = this;
    if (AdvertsOff()) kit = nullptr;
    engine::Log("ADSController: initialised");
}

void ADSController::OnDestroy() {
    // If a newer controller has already taken over Instance, destroying the older one must not
    // clear it.
    if (Instance == this) Instance = nullptr;
}

void ADSController::RequestInterstitial(bool autoShow) {
    if (interstitialState == AdsState::Loaded && autoShow) {
        ShowInterstitial();
        return;
    }
    if (interstitialState != AdsState::Loading && interstitialState != AdsState::Loaded && kit) {
        kit->LoadInterstitial(interstitialAndroid);
        interstitialState = AdsState::Loading;
    }
    // Also set while a load is running, so the latest request decides: true followed by false
    // means the advert is kept, not shown on arrival.
    interstitialAutoShow = autoShow;
}

void ADSController::ShowInterstitial() {
    if (interstitialState != AdsState::Loaded || !kit) return;
    kit->ShowInterstitial();
    engine::Log("Interstitial: Đã show");
    interstitialState = AdsState::None;
    interstitialAutoShow = false;
}

void ADSController::Update() {
    if (!kit || interstitialState != AdsState::Loading) return;
    int loaded = kit->PollInterstitialLoad();
    if (loaded < 0) return;
    if (loaded == 1) {
        engine::Log("Interstitial: Đã load xong");
        // Must come before the call below, since ShowInterstitial does nothing in another state.
        interstitialState = AdsState::Loaded;
        if (interstitialAutoShow) ShowInterstitial();
    } else {
        engine::Log("Interstitial: Load lỗi");
        // Not retried from here; the next RequestInterstitial may load again from this state.
        interstitialState = AdsState::Error;
    }
}

// ----------------------------------------------------------------------------------------- second kit

void VideoAdsController::Awake() {
    Instance = this;
    if (AdvertsOff()) kit = nullptr;
    engine::Log("VideoAdsController: initialised");
}

void VideoAdsController::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void VideoAdsController::ShowVideoAds() {
    if (!kit || !kit->IsReady()) return;
    kit->Show(VideoInterstitialId, nullptr);
}

void VideoAdsController::ShowVideoRewarded(std::function<void(bool)> onDone) {
    callBack = std::move(onDone);
    if (!kit || !kit->IsReady()) return;
    kit->Show(VideoRewardedId, [this](AdsShowResult r) { HandleShowResult(r); });
}

void VideoAdsController::HandleShowResult(AdsShowResult result) {
    if (result != AdsShowResult::Finished) return;
    engine::Log("Rewarded video finish");
    if (callBack) callBack(true);
}
