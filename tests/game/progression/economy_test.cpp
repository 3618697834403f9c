// The economy's rules on a real store: upgrade prices and refusals, stock caps, the mystery box's prize
// table and coin rounding, and the free rewards' clock rule.
#include "game/progression/economy.h"

#include <gtest/gtest.h>

#include "game/core/saved_values.h"
#include "tests/game/core/game_fixture.h"

namespace {

class EconomyTest : public GameStateTest {};

TEST_F(EconomyTest, UpgradePricesDoubleUpToTheCapAndLevelTenRefuses) {
    struct Case {
        int level, price;
    };
    for (const Case& c : {Case{0, 500}, Case{1, 1000}, Case{8, 128000}, Case{9, 256000}, Case{10, 256000}})
        EXPECT_EQ(economy::UpgradePrice(c.level), c.price) << "level " << c.level;

    Modules::levelUpgradeRocket = 9;
    Modules::totalCoin = 256000;
    EXPECT_EQ(economy::Upgrade(0), economy::Refusal::none);
    EXPECT_EQ(Modules::levelUpgradeRocket, 10);
    EXPECT_EQ(Modules::totalCoin, 0);
    EXPECT_EQ(economy::Upgrade(0), economy::Refusal::notEnough) << "too few coins is said first, even at 10";
    Modules::totalCoin = 300000;
    EXPECT_EQ(economy::Upgrade(0), economy::Refusal::maxLevel);
    EXPECT_EQ(Modules::totalCoin, 300000);
    EXPECT_EQ(Modules::levelUpgradeRocket, 10);

    // The level is stored and lengthens the power-up by 3 s a level.
    Start("English", "2026-03-05T10:00:00");
    saved_values::LoadTable();
    EXPECT_EQ(Modules::levelUpgradeRocket, 10);
    const engine::Vector2 base = Modules::timeUseRocket;
    EXPECT_FLOAT_EQ(Modules::GetTimeItemUse(TypeItems::jetpack).x, base.x + 30);
}

TEST_F(EconomyTest, StockedGoodsStopAtTheirCapsAndNeedTheCoins) {
    Modules::totalCoin = 5000;
    Modules::totalHeadStart = 9;
    EXPECT_EQ(economy::BuyGood(4, 2000), economy::Refusal::none);
    EXPECT_EQ(Modules::totalHeadStart, 10);
    EXPECT_EQ(economy::BuyGood(4, 2000), economy::Refusal::maxNumber);
    EXPECT_EQ(Modules::totalCoin, 3000) << "a refused purchase keeps the coins";
    EXPECT_EQ(economy::BuyGood(5, 3000), economy::Refusal::none);
    EXPECT_EQ(Modules::totalCoin, 0) << "exactly the price is enough";
    EXPECT_EQ(economy::BuyGood(2, 300), economy::Refusal::notEnough);
    EXPECT_EQ(economy::BuyBox(1), economy::Refusal::notEnough);
}

TEST_F(EconomyTest, PrizeTableRoundingAndCaps) {
    struct Draw {
        int r, kind;
    };
    for (const Draw& d : {Draw{0, 0}, Draw{39, 0}, Draw{40, 1}, Draw{59, 1}, Draw{60, 2}, Draw{74, 2},
                          Draw{75, 3}, Draw{89, 3}, Draw{90, 4}, Draw{99, 4}})
        EXPECT_EQ(economy::PrizeKind(d.r), d.kind) << "draw " << d.r;
    struct Coins {
        int n, paid;
    };
    for (const Coins& c : {Coins{37, 100}, Coins{250, 200}, Coins{350, 400}, Coins{449, 400}})
        EXPECT_EQ(economy::RoundCoinPrize(c.n), c.paid) << c.n;

    EXPECT_EQ(economy::GrantPrize(0, 250), 200);
    EXPECT_EQ(Modules::totalCoin, 200);
    Modules::totalSkis = 9998;
    economy::GrantPrize(2, 3);
    EXPECT_EQ(Modules::totalSkis, 9999);
    Modules::totalScoreBooster = 6;
    economy::GrantPrize(4, 2);
    EXPECT_EQ(Modules::totalScoreBooster, 7);
    EXPECT_EQ(economy::PrizeAmount({1, 3}, 0), 1);
    EXPECT_EQ(economy::PrizeAmount({1, 3}, 1), 3);
}

TEST_F(EconomyTest, OnlyUtcGoingBackWipesTheStock) {
    engine::Clock& clock = device->GetClock();
    clock.SetUtcOffset(3600);
    economy::StoreRequestNow("GetKey");
    clock.Advance(20);
    EXPECT_EQ(economy::AgeOfRequest("GetKey").seconds, 20);

    // A zone change an hour west: the local reading goes back, UTC does not.
    clock.Advance(-3600);
    clock.SetUtcOffset(0);
    economy::RequestAge age = economy::AgeOfRequest("GetKey");
    EXPECT_FALSE(age.clockWentBack);
    EXPECT_EQ(age.seconds, 20);

    // The clock itself set back an hour.
    clock.Advance(-3600);
    age = economy::AgeOfRequest("GetKey");
    EXPECT_TRUE(age.clockWentBack);

    // A store from before the UTC instant: a local reading behind it only restarts the wait.
    store->SetString("GetSkisUtc", "");
    Modules::SaveNewDateTime("GetSkis");
    clock.Advance(-60);
    age = economy::AgeOfRequest("GetSkis");
    EXPECT_FALSE(age.clockWentBack);
    EXPECT_EQ(age.seconds, 0);
}

}  // namespace
