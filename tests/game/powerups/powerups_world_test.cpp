// Power-ups, the bonus road and the balloon on the whole game: the main scene built from the real content,
// a run started from the menu, items applied as their touch applies them.
#include <gtest/gtest.h>

#include <set>

#include "game/autopilot/autopilot.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/panel_show_use_item.h"
#include "game/runner/run_stats.h"
#include "platform/physics/physics.h"
#include "tests/game/flow/flow_world.h"
#include "tools/alloc_counter/alloc_counter.h"

namespace {

using flow_test::FlowWorld;

class PowerUpsWorld : public FlowWorld {
protected:
    /// Frames of the run with the obstacles ahead cleared away, so that no crash ends it.
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            if (HeroController* hero = Hero();
                hero && Modules::statusGame == StatusGame::play && !Modules::useBonus)
                hero->ClearAroundHero(40);
            FlowWorld::Step();
        }
    }
    template <class F>
    int StepUntil(F done, int maxFrames = 1200) {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (done()) return i;
        }
        return maxFrames + 1;
    }
    HeroPowerUps* PowerUps() const {
        GameObject* hero = Modules::mainCharacter.get();
        return hero ? hero->GetComponent<HeroPowerUps>() : nullptr;
    }
    void Take(TypeItems kind) {
        ASSERT_NE(PowerUps(), nullptr);
        PowerUps()->RunFunctionItem(kind, Modules::mainCharacter->transform().Position().x, false);
    }
    std::vector<PanelShowUseItem*> Bars() const {
        std::vector<PanelShowUseItem*> bars;
        GameObject* container = Modules::containMesItems.get();
        if (!container) return bars;
        for (engine::Transform* child : container->transform().Children())
            if (auto* bar = child->gameObject()->GetComponent<PanelShowUseItem>()) bars.push_back(bar);
        return bars;
    }
    PanelShowUseItem* Bar(TypeItems kind) const {
        for (PanelShowUseItem* bar : Bars())
            if (bar->codeItemNow == kind) return bar;
        return nullptr;
    }
    bool Wears(const char* name) const {
        return Modules::FindChildByName(Modules::mainCharacter.get(), name);
    }
    /// A run in play, standing on the track.
    void Run() {
        Play();
        // Quick rises, so that every flight reaches its top well within its bar.
        Hero()->speedJumpRocket = Hero()->speedJumpJumper = Hero()->speedJumpCable = 8;
        Hero()->speedJumpBonus = 4;
        Hero()->speedBalloonFly = 20;
        Step(30);
        ASSERT_EQ(Modules::statusGame, StatusGame::play);
    }
};

TEST_F(PowerUpsWorld, MultiplierDoublesAndIsTakenBackWhenItsBarEnds) {
    Run();
    // Set after Run, as a run begins with a multiplier of 1. Starting from 3 tells doubling apart
    // from adding one: 3 becomes 6, not 4.
    Modules::xPointPlayer = 3;
    Take(TypeItems::xpoint);
    EXPECT_EQ(Modules::xPointPlayer, 6);
    EXPECT_EQ(Modules::numberXpoint, 3);
    ASSERT_NE(Bar(TypeItems::xpoint), nullptr);
    Step(30);
    EXPECT_EQ(Text(Modules::textXPointPlay.get()), "x6");

    // Taken again while on: the bar restarts, nothing doubles again, no second bar.
    PanelShowUseItem* bar = Bar(TypeItems::xpoint);
    // The count must have moved off zero first, or the check for zero after the second take would
    // prove nothing.
    ASSERT_GT(bar->runTimeCool, 0);
    Take(TypeItems::xpoint);
    EXPECT_EQ(Modules::xPointPlayer, 6);
    EXPECT_EQ(Bars().size(), 1u);
    // The same pointer shows that the existing bar was restarted rather than replaced by a new
    // one.
    EXPECT_EQ(Bar(TypeItems::xpoint), bar);
    EXPECT_EQ(bar->runTimeCool, 0);

    ASSERT_LE(StepUntil([&] { return !Modules::useXPoint; }, 60 * 25), 60 * 25);
    EXPECT_EQ(Modules::xPointPlayer, 3);
    EXPECT_EQ(Text(Modules::textXPointPlay.get()), "x3");
    // The flag drops before the bar has finished closing, so the bar gets another half second to
    // disappear.
    Step(30);
    EXPECT_TRUE(Bars().empty());
}

TEST_F(PowerUpsWorld, TakenAgainWhileItsBarClosesThePowerUpGoesOn) {
    Run();
    struct Case {
        TypeItems kind;
        bool* on;
        const char* model;
    };
    const Case cases[] = {{TypeItems::magnet, &Modules::useMagnet, "Magnet"},
                          {TypeItems::sneaker, &Modules::usePower, "ShoeLeft"},
                          {TypeItems::xpoint, &Modules::useXPoint, nullptr}};
    // Retaken on the step the close is scheduled, and 0.27 s into the 0.3 s it waits.
    for (const Case& c : cases)
        for (int framesIntoClose : {1, 16}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + " after " +
                         std::to_string(framesIntoClose));
            Take(c.kind);
            Step();
            PanelShowUseItem* bar = Bar(c.kind);
            ASSERT_NE(bar, nullptr);
            bar->runTimeCool = bar->totalTime - 1;
            ASSERT_LE(StepUntil([&] { return bar->runTimeCool >= bar->totalTime; }, 10), 10);
            Step(framesIntoClose);
            ASSERT_EQ(Bar(c.kind), bar) << "still closing";
            const int xPoint = Modules::xPointPlayer;
            Take(c.kind);
            Step(60);
            EXPECT_EQ(Bar(c.kind), bar) << "the bar stays";
            EXPECT_GT(bar->runTimeCool, 0);
            EXPECT_TRUE(*c.on);
            if (c.model) {
                EXPECT_TRUE(Wears(c.model));
            }
            EXPECT_EQ(Modules::xPointPlayer, xPoint);
            // And it still ends with its bar.
            bar->RemovePanel(true);
            ASSERT_LE(StepUntil([&] { return !*c.on; }, 60), 60);
        }
}

TEST_F(PowerUpsWorld, HoverboardBarPausesWhileTheJetpackFliesAndTheFlightLastsAsLongAsItsBar) {
    Modules::totalSkis = 2;
    Run();
    PowerUps()->UseSkis();
    ASSERT_TRUE(Modules::useSkis);
    EXPECT_EQ(Modules::totalSkis, 1);
    EXPECT_TRUE(Wears("Skis"));
    Step(10);
    Take(TypeItems::jetpack);
    Step();
    ASSERT_TRUE(Modules::useRocket);
    EXPECT_TRUE(Wears("Rocket"));
    EXPECT_FALSE(Modules::FindChildByName(Modules::mainCharacter.get(), "Skis")->activeSelf())
        << "board hidden";
    PanelShowUseItem* board = Bar(TypeItems::hoverboard);
    PanelShowUseItem* jet = Bar(TypeItems::jetpack);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(jet, nullptr);
    const int boardCount = board->runTimeCool;
    const int jetLength = jet->totalTime;
    EXPECT_GT(Modules::speedAddMoreUse, 1) << "the track runs faster during the flight";

    // The flight holds while the jetpack's bar counts; the board's bar stands still.
    int steps = 1;
    while (Bar(TypeItems::jetpack) && steps < 60 * 20) {
        EXPECT_TRUE(Modules::useRocket);
        EXPECT_EQ(Bar(TypeItems::hoverboard)->runTimeCool, boardCount);
        Step();
        ++steps;
    }
    ASSERT_EQ(Bar(TypeItems::jetpack), nullptr);
    // 60 frames a second and 50 physics steps a second: the bar's steps in frames, plus its closing.
    EXPECT_NEAR(steps, jetLength * 60 / 50 + 18, 4);
    ASSERT_LE(StepUntil([] { return !Modules::useRocket; }, 30), 30) << "the flight ends with its bar";
    EXPECT_FALSE(Wears("Rocket"));
    EXPECT_FLOAT_EQ(Modules::speedAddMoreUse, 1);
    EXPECT_TRUE(Modules::useSkis) << "the board is still on after the flight";
    Step(60);
    EXPECT_GT(Bar(TypeItems::hoverboard)->runTimeCool, boardCount) << "the board's bar counts again";
}

TEST_F(PowerUpsWorld, TheSpareBoardOnTheBackShowsWhileNoBoardIsRiddenAndBoardsAreInStock) {
    GameObject* spare = Modules::FindChildByName(Modules::mainCharacter.get(), "SpareSkis");
    ASSERT_NE(spare, nullptr);
    Step(2);
    EXPECT_FALSE(spare->activeSelf()) << "the menu character stands on its board";
    Modules::codeSkisUse = "003";
    Modules::totalSkis = 1;
    Run();
    EXPECT_TRUE(spare->activeSelf());
    EXPECT_TRUE(Modules::FindChildByName(spare, "board_003")) << "the look of the board in use";
    EXPECT_FALSE(Modules::FindChildByName(spare, "board_001"));

    PowerUps()->UseSkis();
    Step(2);
    ASSERT_TRUE(Wears("Skis"));
    EXPECT_EQ(Modules::FindChildByName(Modules::mainCharacter.get(), "Skis")
                  ->transform()
                  .Parent()
                  ->gameObject()
                  ->name,
              "BoardPoint");
    EXPECT_FALSE(spare->activeSelf()) << "the board is under the feet";
    PowerUps()->RemoveSkisItem(true);
    Step(3);
    EXPECT_FALSE(Wears("Skis"));
    EXPECT_FALSE(spare->activeSelf()) << "the last board was used";
    Modules::totalSkis = 2;
    Step(2);
    EXPECT_TRUE(spare->activeSelf());
    EXPECT_TRUE(Modules::FindChildByName(spare, "board_003"));
}

TEST_F(PowerUpsWorld, WithAHeadStartInStockBarsKeepToTheRightColumn) {
    Modules::totalHeadStart = 1;
    Run();
    Take(TypeItems::magnet);
    Take(TypeItems::sneaker);
    ASSERT_NE(Bar(TypeItems::magnet), nullptr);
    // With a head start in stock the bars stay in one column, so slot numbers go up by two: magnet
    // in 1, sneaker in 3, with 2 left free. When the magnet's bar goes, the sneaker's drops from 3
    // to 1.
    EXPECT_EQ(Bar(TypeItems::magnet)->numberSlot, 1);
    EXPECT_EQ(Bar(TypeItems::sneaker)->numberSlot, 3);
    EXPECT_TRUE(Wears("Magnet"));
    EXPECT_TRUE(Wears("ShoeLeft"));
    EXPECT_TRUE(Wears("ShoeRight"));
    Bar(TypeItems::magnet)->RemovePanel(true);
    // RemovePanel starts the closing but the bar may stay for some frames, hence the wait before
    // checking that the magnet ended with it.
    ASSERT_LE(StepUntil([&] { return Bar(TypeItems::magnet) == nullptr; }, 60), 60);
    EXPECT_FALSE(Modules::useMagnet);
    EXPECT_FALSE(Wears("Magnet"));
    EXPECT_EQ(Bar(TypeItems::sneaker)->numberSlot, 1) << "the bar above moves down a row";
}

TEST_F(PowerUpsWorld, TrampolineDuringTheJetpackEndsTheJetpack) {
    Run();
    Take(TypeItems::jetpack);
    Step(20);
    ASSERT_TRUE(Wears("Rocket"));
    Take(TypeItems::trampoline);
    // The two flags change over inside Take itself, so they are checked with no frame in between.
    // The rocket model and the jetpack's bar are given 20 frames to go.
    EXPECT_FALSE(Modules::useRocket);
    EXPECT_TRUE(Modules::useJumper);
    Step(20);
    EXPECT_FALSE(Wears("Rocket"));
    EXPECT_EQ(Bar(TypeItems::jetpack), nullptr);
    EXPECT_EQ(Hero()->typeAniRun, TypeAniRun::runJumper);
    ASSERT_LE(StepUntil([] { return !Modules::useJumper; }, 60 * 10), 60 * 10) << "the trampoline jump ends";
    EXPECT_FLOAT_EQ(Modules::speedAddMoreUse, 1);
}

TEST_F(PowerUpsWorld, StockCountersKeepTheirCaps) {
    Run();
    // Both stocks start exactly at their caps, so one more item of each kind must leave them
    // unchanged.
    Modules::totalScoreBooster = Modules::maxScorebooster;
    Modules::totalHeadStart = Modules::maxHeadstart;
    Take(TypeItems::scoreBooster);
    Take(TypeItems::headStart);
    EXPECT_EQ(Modules::totalScoreBooster, Modules::maxScorebooster);
    EXPECT_EQ(Modules::totalHeadStart, Modules::maxHeadstart);
    const int keys = Modules::totalKey, coins = Modules::coinPlayer;
    Take(TypeItems::key);
    Take(TypeItems::coin);
    EXPECT_EQ(Modules::totalKey, keys + 1);
    EXPECT_EQ(Modules::coinPlayer, coins + 1);
    // The coin text is compared without a step, so it has to be refreshed in the same call that
    // adds the coin.
    EXPECT_EQ(Text(Modules::textCoinPlay.get()), std::to_string(coins + 1));
    // The score booster from the in-run button adds one to the multiplier instead.
    PowerUps()->RunFunctionItem(TypeItems::scoreBooster, 0, true);
    // A run begins with a multiplier of 1, and the button adds one: 1 + 1 = 2.
    EXPECT_EQ(Modules::xPointPlayer, 2);
}

TEST_F(PowerUpsWorld, ChallengeLettersCountOnlyInOrder) {
    Run();
    Modules::listTextRequire = {"R", "U", "N"};
    Modules::listTextColect.clear();
    // No real letter is touched here, so the test fills in the letter and its index by hand before
    // each take. U at index 1 is refused while nothing is collected; R at index 0 is then
    // accepted.
    PowerUps()->valueChallenge = "U";
    PowerUps()->indexChallenge = 1;
    Take(TypeItems::challenge);
    EXPECT_TRUE(Modules::listTextColect.empty());
    PowerUps()->valueChallenge = "R";
    PowerUps()->indexChallenge = 0;
    Take(TypeItems::challenge);
    EXPECT_EQ(Modules::listTextColect, std::vector<std::string>{"R"});
}

TEST_F(PowerUpsWorld, BonusRoadEndsMagnetMultiplierAndBoardAndPlaysOnTheRoad) {
    Modules::totalSkis = 1;
    Run();
    // Taking the multiplier raises this 2 to 4, and the bonus road must bring it back to 2.
    Modules::xPointPlayer = 2;
    Take(TypeItems::magnet);
    Take(TypeItems::xpoint);
    PowerUps()->UseSkis();
    // All three have to be on here, otherwise finding them off after the bonus item would show
    // nothing.
    ASSERT_TRUE(Modules::useMagnet && Modules::useXPoint && Modules::useSkis);
    Step(5);
    Take(TypeItems::roadBonus);
    EXPECT_FALSE(Modules::useMagnet);
    EXPECT_FALSE(Modules::useXPoint);
    EXPECT_FALSE(Modules::useSkis);
    EXPECT_EQ(Modules::xPointPlayer, 2) << "the doubling is taken back";
    EXPECT_FALSE(Modules::allowUseHoverbike);
    EXPECT_EQ(Modules::statusGame, StatusGame::bonusEffect);
    // The flags are cleared within the take, but the bars and models need some frames to go.
    Step(30);
    EXPECT_TRUE(Bars().empty());
    EXPECT_FALSE(Wears("Magnet"));
    EXPECT_FALSE(Wears("Skis"));

    // Up, hidden while the track lays the bonus scene, then down onto the road in play.
    ASSERT_LE(StepUntil([&] { return PowerUps()->hideMeshBonus; }, 600), 600) << "never hidden at the top";
    // StepUntil stops on the first frame the character is hidden, so this height is the top of the
    // rise, before the way down starts.
    EXPECT_NEAR(Modules::mainCharacter->transform().Position().y, Hero()->jumpBonusHeight, 0.01f);
    EXPECT_FLOAT_EQ(Modules::mainCharacter->transform().Position().x, 0);
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600) << "no bonus road";
    // Play alone would also fit the normal track; this flag is what shows that the character
    // landed on the bonus road.
    EXPECT_TRUE(Modules::useBonus);
    EXPECT_FALSE(PowerUps()->hideMeshBonus);
}

TEST_F(PowerUpsWorld, BoxBonusPaysOneOfItsFourPrizesAndLeavesTheRoad) {
    std::set<int> prizes;
    for (uint64_t seed : {7u, 8u, 9u, 10u, 11u, 12u}) {
        Start(seed);
        Run();
        Take(TypeItems::roadBonus);
        ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 1200), 1200);
        Modules::totalHeadStart = Modules::totalScoreBooster = 0;
        const int keys = Modules::totalKey, skis = Modules::totalSkis, heads = Modules::totalHeadStart,
                  boosters = Modules::totalScoreBooster;
        Take(TypeItems::boxBonus);
        EXPECT_EQ(Modules::statusGame, StatusGame::bonusEffect);
        EXPECT_EQ(Hero()->mesAniRunNow, TypeAniRun::idleMenu);
        int paid = 0;
        if (Modules::totalKey == keys + 15) prizes.insert(1), ++paid;
        if (Modules::totalSkis == skis + 15) prizes.insert(2), ++paid;
        if (Modules::totalHeadStart == std::min(heads + 10, Modules::maxHeadstart) &&
            Modules::totalHeadStart != heads)
            prizes.insert(3), ++paid;
        if (Modules::totalScoreBooster == std::min(boosters + 7, Modules::maxScorebooster) &&
            Modules::totalScoreBooster != boosters)
            prizes.insert(4), ++paid;
        EXPECT_EQ(paid, 1) << "exactly one prize";
        // The backdrop covers the screen, then the character drops above the middle lane of the normal track.
        ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 600), 600);
        EXPECT_FALSE(Modules::useBonus);
        EXPECT_TRUE(Modules::runAffterDownBonus);
        EXPECT_FLOAT_EQ(Modules::mainCharacter->transform().Position().x, 0);
    }
    EXPECT_GE(prizes.size(), 2u) << "the prize is drawn";
}

TEST_F(PowerUpsWorld, BalloonRisesWaitsAndLandsOnTheNewTrackScene) {
    Run();
    auto* track = page->cameraMain->GetComponent<TerrainController>();
    ASSERT_NE(track, nullptr);
    Hero()->timeFlying = 1;
    std::set<GameObject*> before;
    for (const auto& piece : track->listShowTerrain) before.insert(piece.get());
    Take(TypeItems::balloon);
    EXPECT_EQ(Modules::statusGame, StatusGame::flyScene);
    ASSERT_LE(StepUntil([&] { return PowerUps()->isFlying; }, 60 * 60), 60 * 60) << "never at the top";
    EXPECT_NEAR(Modules::mainCharacter->transform().Position().y, Hero()->balloonHeight, 0.01f);
    // The track laid a new scene below while the character was up.
    ASSERT_FALSE(track->listShowTerrain.empty());
    for (const auto& piece : track->listShowTerrain) EXPECT_EQ(before.count(piece.get()), 0u);
    Modules::mainCharacter->SendMessage("MoveLeft", false);  // refused in the balloon scene
    EXPECT_EQ(Hero()->numberLaneNew, Hero()->numberLaneOld);
    ASSERT_LE(StepUntil([] { return Modules::statusGame == StatusGame::play; }, 60 * 60), 60 * 60)
        << "no landing";
    EXPECT_EQ(Hero()->statusHero, StatusHero::run);
    EXPECT_LT(Modules::mainCharacter->transform().Position().y, 5);
    EXPECT_TRUE(Hero()->CheckNearGround(1.5f)) << "standing on the new track";
    Step(60 * 4);
    EXPECT_EQ(PowerUps()->myHotAirBalloon.get(), nullptr) << "the balloon left behind is gone after 3 s";
}

// Play begins with a copy of every worn model and bars of both timer columns waiting: the run's power-ups,
// taken, ended and taken again, make no new objects (each copy would be a burst of allocations in play).
TEST_F(PowerUpsWorld, PowerUpsOfARunUseTheCopiesMadeReadyAsPlayBegins) {
    Modules::totalSkis = 2;
    Run();
    const size_t objects = world->ObjectCount();
    for (int round = 0; round < 2; ++round) {
        Take(TypeItems::magnet);
        Take(TypeItems::sneaker);
        PowerUps()->UseSkis();
        EXPECT_TRUE(Wears("Magnet") && Wears("ShoeLeft") && Wears("ShoeRight") && Wears("Skis")) << round;
        EXPECT_EQ(Bars().size(), 3u) << round;
        EXPECT_EQ(world->ObjectCount(), objects) << "no copy made, round " << round;
        for (PanelShowUseItem* bar : Bars()) bar->RemovePanel(true);
        ASSERT_LE(StepUntil([this] { return Bars().empty() && !Wears("Magnet") && !Wears("Skis"); }, 120),
                  120);
        Step();
        EXPECT_EQ(world->ObjectCount(), objects) << "the copies wait switched off, round " << round;
    }
}

// Taking the power-ups again in a later round allocates nothing but the new timer's life block (the scene's
// own, one per bar): the bars, the timers' memory, the slots list and the worn models are all kept.
TEST_F(PowerUpsWorld, TakingPowerUpsAgainAllocatesOnlyTheTimersLifeBlocks) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    Modules::totalSkis = 3;
    Run();
    uint64_t during = 0;
    for (int round = 0; round < 2; ++round) {
        const uint64_t start = alloc_counter::Count();
        Take(TypeItems::magnet);
        Take(TypeItems::sneaker);
        PowerUps()->UseSkis();
        during = alloc_counter::Count() - start;
        ASSERT_EQ(Bars().size(), 3u) << round;
        for (PanelShowUseItem* bar : Bars()) bar->RemovePanel(true);
        ASSERT_LE(StepUntil([this] { return Bars().empty() && !Wears("Magnet") && !Wears("Skis"); }, 120),
                  120);
        Step();
    }
    EXPECT_LE(during, 3u) << "three bars taken again";
}

TEST_F(PowerUpsWorld, ReviveCleanUpTakesOffEveryWornModel) {
    Run();
    Take(TypeItems::magnet);
    Take(TypeItems::sneaker);
    // The multiplier item makes this 4, so ending at 2 shows that the clean-up undoes the doubling
    // as well as taking off the models.
    Modules::xPointPlayer = 2;
    Take(TypeItems::xpoint);
    PowerUps()->ResetItemUse();
    Step(1);
    EXPECT_FALSE(Wears("Magnet"));
    EXPECT_FALSE(Wears("ShoeLeft"));
    EXPECT_EQ(Modules::xPointPlayer, 2);
}

TEST_F(PowerUpsWorld, EveryCharacterBodyHasAPlacementForEveryWornModel) {
    for (const Ref<GameObject>* link : {&Modules::itemShoeLeft, &Modules::itemShoeRight, &Modules::itemMagnet,
                                        &Modules::itemRocket, &Modules::itemCable}) {
        ASSERT_TRUE(*link);
        auto* add = (*link)->GetComponent<ItemAddHero>();
        ASSERT_NE(add, nullptr);
        // A set counts distinct body codes, so a repeated row cannot stand in for a missing one:
        // seven rows with one code twice give 6 and fail.
        std::set<std::string> bodies;
        for (const SetupItemBody& r : add->setupItem) bodies.insert(r.codeBody);
        EXPECT_EQ(bodies.size(), 7u) << (*link)->name;
    }
    // Run is not called in this test, so the character with its power-ups has to exist already in
    // the menu.
    EXPECT_EQ(PowerUps()->codeBody, "N01");
}

TEST_F(PowerUpsWorld, TheAutopilotUsesAHeadStartAndItsReportCountsCoinsAndPowerUpsByKind) {
    Modules::gameGuide = "NO";
    Modules::totalHeadStart = 1;
    Modules::totalSkis = 3;
    Modules::totalKey = 0;
    GameObject* player = world->CreateObject("Autopilot");
    auto* autopilot = player->AddComponent<Autopilot>();
    // A minute of the run (or less, when it crashes), then a crash ends it (no keys: the revive is refused).
    RunStats& stats = RunStats::Get();
    bool sawHoverbike = false;
    for (int i = 0; i < 60 * 60 && stats.runs == 0; ++i) {
        // Calls the base Step, which leaves the obstacles in place, so the autopilot has to deal
        // with them itself and may crash before the minute is over.
        FlowWorld::Step();
        // Collected frame by frame, because the flight is over and its flag off again by the time
        // the run ends.
        sawHoverbike |= Modules::useCable;
    }
    if (stats.runs == 0) {
        while (Modules::statusGame != StatusGame::play) FlowWorld::Step();
        Modules::totalKey = 0;  // keys picked up on the way would buy a revive
        Crash();
        // Allows up to ten seconds for the crash to play out until the run is counted in the
        // statistics.
        for (int i = 0; i < 60 * 10 && stats.runs == 0; ++i) FlowWorld::Step();
    }
    ASSERT_GE(stats.runs, 1) << "no run ended";
    EXPECT_EQ(autopilot->headStarts, 1);
    EXPECT_TRUE(sawHoverbike) << "the head start flew";
    EXPECT_EQ(Modules::totalHeadStart, 0);
    EXPECT_EQ(stats.itemsTaken[static_cast<size_t>(TypeItems::hoverbike)], 1);
    // Coins counted on the track and in the air during the flight: the report's coins are the run's pickups.
    EXPECT_GT(stats.lastCoins, 0);
    // At least, not equal: coins drawn in by the magnet raise the report's total without being
    // counted as touched items.
    EXPECT_GE(stats.lastCoins, stats.itemsTaken[static_cast<size_t>(TypeItems::coin)])
        << "every coin touched is in the report (magnet arrivals come on top)";
    EXPECT_STREQ(RunStats::ItemName(static_cast<int>(TypeItems::hoverbike)), "hoverbike");
}

}  // namespace
