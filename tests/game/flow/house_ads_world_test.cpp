// The house adverts in the whole game, pressed as a player presses: the full-screen advert after a game
// over can be closed only once its count-down is over, and the results page's double-coins video pays the
// run's coins again only when it has run to its end (closing it early pays nothing and keeps the offer).
#include <gtest/gtest.h>

#include "game/services/ads_controller.h"
#include "game/ui/house_ads.h"
#include "tests/game/flow/flow_world.h"

namespace {

using flow_test::kFrame;

class HouseAdsWorld : public flow_test::FlowWorld {
protected:
    void SetUp() override {
        house_ads::Enabled() = true;
        FlowWorld::SetUp();
    }
    void TearDown() override {
        FlowWorld::TearDown();
        house_ads::Enabled() = false;
    }
    HouseAds* Ads() const {
        VideoAdsController* video = VideoAdsController::Instance;
        return video ? video->gameObject()->GetComponent<HouseAds>() : nullptr;
    }
    /// Plays the real seconds of frames.
    void StepSeconds(float seconds) { Step(static_cast<int>(seconds / kFrame + 0.5f)); }
    /// A run with `coins` picked up, ended at the revive offer, up to the leaderboards page.
    void EndRun(int coins) {
        Modules::bonusFirst = 1;  // past the first-time bonus
        Play();
        Step(10);
        Modules::totalScore = 1e9f;  // no new best score: straight to the leaderboards
        Modules::totalMysteryBox = 0;
        Modules::coinPlayer = coins;
        Crash();
        TapOutsideOffer();
    }
};

TEST_F(HouseAdsWorld, TheFullScreenAdvertClosesOnlyAfterItsCountDownAndTheVideoPaysOnlyAtItsEnd) {
    HouseAds* ads = Ads();
    ASSERT_NE(ads, nullptr);
    Modules::timeShowInterstitial = 1;
    EndRun(40);
    ASSERT_TRUE(ads->Showing()) << "a full-screen advert after the game over";
    EXPECT_FALSE(ads->Rewarded());
    EXPECT_FALSE(Shown(ads->buttonClose)) << "no close button during the count-down";
    GameObject* play = Child(Modules::containAchievement, "ButtonPlay");
    ASSERT_NE(play, nullptr);
    Tap(play);
    EXPECT_TRUE(Shown(Modules::containAchievement)) << "the advert takes the presses meant for the page";
    StepSeconds(ads->settings.fullScreenSeconds);
    ASSERT_TRUE(Shown(ads->buttonClose));
    Tap(ads->buttonClose.get());
    EXPECT_FALSE(ads->Showing());

    // The double-coins video closed early: nothing paid, the offer stays.
    const int coins = Modules::totalCoin;
    GameObject* offer = Child(Modules::containAchievement, "DoubleCoin");
    ASSERT_NE(offer, nullptr);
    Tap(offer);
    ASSERT_TRUE(ads->Showing());
    EXPECT_TRUE(ads->Rewarded());
    ASSERT_TRUE(Shown(ads->buttonClose)) << "a video can be left at any moment";
    StepSeconds(ads->settings.rewardedSeconds / 2);
    Tap(ads->buttonClose.get());
    EXPECT_FALSE(ads->Showing());
    EXPECT_EQ(Modules::totalCoin, coins);
    EXPECT_TRUE(offer->GetComponent<engine::ui::Button>()->interactable());

    // Watched to its end it pays the run's coins once more and closes by itself.
    Tap(offer);
    ASSERT_TRUE(ads->Showing());
    StepSeconds(ads->settings.rewardedSeconds - 0.5f);
    EXPECT_EQ(Modules::totalCoin, coins) << "nothing before the end";
    StepSeconds(1);
    EXPECT_FALSE(ads->Showing());
    EXPECT_EQ(Modules::totalCoin, coins + 40);
    EXPECT_EQ(RunStats::Get().rewardedVideos, 1);
    EXPECT_EQ(RunStats::Get().rewardedCoins, 40);
    EXPECT_FALSE(offer->GetComponent<engine::ui::Button>()->interactable());
    EXPECT_EQ(ads->rewardedFinished, 1);
    EXPECT_EQ(ads->rewardedClosedEarly, 1);
}

}  // namespace
