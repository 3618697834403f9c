// The advertising kits as the game's controllers use them: the first keeps a full-screen advert loaded,
// the second shows full-screen adverts and rewarded videos. No vendor kit is on this machine: LocalAdsKit
// stands in for both (always ready, loads finish at the next poll, videos are watched to the end),
// counting what it was asked to show; tests change `ready` and `loadSucceeds`, and `nextResult` to end
// the next video early.
#pragma once

#include <functional>
#include <string>

namespace engine::ads {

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

class LocalAdsKit final : public AdsKit {
public:
    bool ready = true;                                   ///< the second kit can show
    bool loadSucceeds = true;                            ///< loads of the first kit succeed
    AdsShowResult nextResult = AdsShowResult::Finished;  ///< how the next video ends (then Finished again)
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

}  // namespace engine::ads
