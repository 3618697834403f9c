// The house adverts: the advertising kit the game shows by default, our own full-screen panels over the
// whole screen. A full-screen advert shows the promoted game with a count-down; its close button appears
// when the count-down is over. A rewarded video counts down too; it can be closed at any moment, which pays
// nothing, and it reports itself finished (its reward is then paid) only when the count-down has run out.
// The count-downs run on real time, so that they go on while the game is paused behind them.
#pragma once

#include <functional>
#include <string>

#include "platform/ads/ads.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

struct HouseAdsSettings {
    float fullScreenSeconds = 5;                      ///< seconds before a full-screen advert can be closed
    float rewardedSeconds = 10;                       ///< seconds a rewarded video runs
    std::string rewardedPlacement = "rewardedVideo";  ///< the placement shown as a rewarded video
};

class HouseAds : public engine::Behaviour<HouseAds>, public engine::ads::AdsKit {
public:
    HouseAdsSettings settings;
    engine::Ref<engine::GameObject>
        panel;  ///< the advert's canvas, hidden between adverts (none before the first)
    engine::Ref<engine::ui::Text> textCount;
    engine::Ref<engine::GameObject> buttonClose;
    engine::Ref<engine::ui::Image> progress;  ///< a rewarded video's bar, filled as it runs

    // -- what was shown (for the report and tests)
    int fullScreenShown = 0, rewardedShown = 0, rewardedFinished = 0, rewardedClosedEarly = 0;

    /// A house advert is on the screen.
    bool Showing() const { return showing_; }
    /// The advert on the screen is a rewarded video.
    bool Rewarded() const { return rewarded_; }
    /// Real seconds left of the count-down.
    float SecondsLeft() const { return remaining_; }
    /// The close button: ends a full-screen advert once it may, and a rewarded video at once (unpaid).
    void ButtonCloseClick();

    void Update() override;
    void OnDestroy() override;

    // -- the kit
    void LoadInterstitial(const std::string& unitId) override;
    int PollInterstitialLoad() override;
    void ShowInterstitial() override;
    bool IsReady() const override { return !showing_; }
    void Show(const std::string& placementId,
              std::function<void(engine::ads::AdsShowResult)> onResult) override;

    static void RegisterMethods(engine::MethodList<HouseAds>& m) {
        m.Add<&HouseAds::ButtonCloseClick>("ButtonCloseClick");
    }

private:
    /// The panel is made with the first advert, so that a session without adverts makes none of it.
    void BuildPanel();
    void Open(bool rewarded, std::function<void(engine::ads::AdsShowResult)> onResult);
    void Close(engine::ads::AdsShowResult result);
    void ShowCount();

    bool showing_ = false, rewarded_ = false, loadPending_ = false;
    float remaining_ = 0;
    std::function<void(engine::ads::AdsShowResult)> onResult_;
};

namespace house_ads {

/// Whether the game's adverts are house adverts (the program's choice; otherwise the instant stand-in of
/// platform/ads serves, as in tests).
bool& Enabled();

/// Adds the house adverts to the adverts' object and points both advertising controllers on it at them,
/// unless adverts are off or house adverts are not enabled.
void Install(engine::GameObject& adsObject);

}  // namespace house_ads
