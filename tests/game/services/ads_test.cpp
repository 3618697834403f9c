// The adverts' logic on the local kit: the full-screen adverts' pacing over several game overs, the rewarded
// video that pays only when watched to the end, and the interstitial kept loaded without a second load.
#include <gtest/gtest.h>

#include "game/services/ads_controller.h"
#include "tests/game/core/game_fixture.h"

namespace {

class Ads : public GameStateTest {
protected:
    LocalAdsKit kit;
    void SetUp() override {
        GameStateTest::SetUp();
        GameObject* o = world->CreateObject("Ads");
        first = o->AddComponent<ADSController>();
        second = o->AddComponent<VideoAdsController>();
        first->kit = &kit;
        second->kit = &kit;
    }
    using GameObject = engine::GameObject;
    ADSController* first = nullptr;
    VideoAdsController* second = nullptr;
};

TEST_F(Ads, EveryThirdGameOverShowsAFullScreenAdvert) {
    Modules::timeShowInterstitial = 3;
    std::vector<int> shown;
    for (int gameOver = 1; gameOver <= 7; ++gameOver) {
        Modules::CheckShowAds();
        shown.push_back(kit.videosShown);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
    // A kit that is not ready skips the show silently; the count starts again all the same.
    kit.ready = false;
    Modules::CheckShowAds();
    Modules::CheckShowAds();
    EXPECT_EQ(kit.videosShown, 2);
    EXPECT_EQ(Modules::runTimeShowInterstitial, 0);
}

TEST_F(Ads, ARewardedVideoPaysOnlyWhenWatchedToTheEnd) {
    struct Case {
        bool ready;
        AdsShowResult ends;
        std::vector<bool> calls;
    } cases[] = {
        {true, AdsShowResult::Finished, {true}},
        {true, AdsShowResult::Skipped, {}},
        {true, AdsShowResult::Failed, {}},
        {false, AdsShowResult::Finished, {}},  // not ready: no video, no call
    };
    for (const Case& c : cases) {
        kit.ready = c.ready;
        kit.nextResult = c.ends;
        std::vector<bool> calls;
        second->ShowVideoRewarded([&](bool finished) { calls.push_back(finished); });
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(Ads, ResetsWhileTheInterstitialLoadsStartNoSecondLoad) {
    first->RequestInterstitial(false);
    first->RequestInterstitial(false);
    EXPECT_EQ(kit.loadsStarted, 1);
    EXPECT_EQ(first->interstitialState, AdsState::Loading);
    world->Step(0.02f);
    EXPECT_EQ(first->interstitialState, AdsState::Loaded);
    first->RequestInterstitial(false);
    EXPECT_EQ(kit.loadsStarted, 1) << "a loaded interstitial is kept";
    first->RequestInterstitial(true);
    EXPECT_EQ(kit.interstitialsShown, 1);
    EXPECT_EQ(first->interstitialState, AdsState::None);
    // A failed load is retried at the next request.
    kit.loadSucceeds = false;
    first->RequestInterstitial(false);
    world->Step(0.02f);
    EXPECT_EQ(first->interstitialState, AdsState::Error);
    first->RequestInterstitial(false);
    EXPECT_EQ(kit.loadsStarted, 3);
}

TEST_F(Ads, AdvertsTurnedOffShowNothingAndPayNothing) {
    AdvertsOff() = true;
    GameObject* o = world->CreateObject("AdsOff");
    auto* off = o->AddComponent<VideoAdsController>();
    auto* keep = o->AddComponent<ADSController>();
    AdvertsOff() = false;
    EXPECT_EQ(off->kit, nullptr);
    bool called = false;
    off->ShowVideoRewarded([&](bool) { called = true; });
    Modules::CheckShowAds();
    keep->RequestInterstitial(true);
    EXPECT_FALSE(called);
    EXPECT_EQ(keep->interstitialState, AdsState::None);
}

}  // namespace
