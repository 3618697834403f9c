// The chaser behind the real running character: the delayed copy of a lane change, its place and clip after
// a crash or a catch, and its depth changes.
#include "tests/game/chase/chase_world.h"

namespace chase_test {
namespace {

class ChaserWorld : public ChaseWorld {
protected:
    /// Starts a run and lets the character land on the road.
    void StartRunAndSettle() {
        StartRun();
        ASSERT_LE(StepUntil([&] { return HeroAtRest() && counter->steps > 40; }, 400), 400);
    }
    bool Playing(const std::string& clip) { return chaser->aniEnemy->IsPlaying(clip); }
};

TEST_F(ChaserWorld, WaitsInTheMenuThenRunsInTheCharactersLaneRightBehindIt) {
    Modules::statusGame = StatusGame::menu;
    EXPECT_TRUE(Playing("EnemyIdle"));
    EXPECT_EQ(chaser->mesRunAniNow, StatusHero::idle);
    Step(30);
    EXPECT_EQ(EnemyPosition().x, -6);  // nothing moves it in the menu but the page

    StartRun();
    EXPECT_TRUE(Playing("EnemyRun"));
    EXPECT_FLOAT_EQ(chaser->aniEnemy->GetState("EnemyRun")->speed, 0.75f);  // 0.75 x (1 + 0), under the cap
    EXPECT_EQ(EnemyPosition().x, chaser->pointX);
    EXPECT_EQ(EnemyPosition().z, chaser->pointZNear);  // a run starts with the chaser near
    EXPECT_TRUE(EnemyShown());
}

TEST_F(ChaserWorld, CopiesALaneChangeTenStepsLater) {
    StartRunAndSettle();
    std::vector<float> heroX;    // the character's x after each step
    std::vector<float> targetX;  // where the chaser heads after the same step
    int stepsBefore = counter->steps;
    const float heroStart = HeroPosition().x;
    controller->MoveLeft(false);
    for (int i = 0; i < 300; ++i) {
        Step();
        heroX.push_back(HeroPosition().x);
        targetX.push_back(chaser->pointNewEnemy.x);
    }
    ASSERT_EQ(counter->steps - stepsBefore, 300);
    ASSERT_FLOAT_EQ(heroX.back(), -5);  // the lane change is over
    const float dx = chaser->detalPoint.x;
    int firstMove = -1;
    for (size_t i = 0; i < heroX.size(); ++i)
        if (heroX[i] != heroStart && firstMove < 0) firstMove = static_cast<int>(i);
    ASSERT_GE(firstMove, 0);
    // Ten steps behind, step for step; before that it holds the lane it had.
    for (size_t i = 10; i < heroX.size(); ++i)
        EXPECT_FLOAT_EQ(targetX[i], heroX[i - 10] - dx) << "step " << i;
    for (int i = 0; i < firstMove + 10; ++i) EXPECT_NEAR(targetX[i], heroStart - dx, 1e-5) << "step " << i;
    EXPECT_NEAR(EnemyPosition().x, -5 - dx, 1e-3);
}

TEST_F(ChaserWorld, AfterACrashStandsInTheLaneTheCharacterCrashedInAndIsStunned) {
    StartRunAndSettle();
    controller->MoveRight(false);
    ASSERT_LE(StepUntil([&] { return HeroPosition().x > 2.5f; }), 3000);
    // The crash in the middle of the lane change, as the character's contact handling leaves it.
    ASSERT_EQ(controller->oldPointBefore.x, 0);
    Modules::statusGame = StatusGame::over;
    controller->statusHero = StatusHero::fallA;
    Step(40);
    EXPECT_NEAR(EnemyPosition().x, 0, 1e-3);  // the lane left, not where the character stopped
    EXPECT_TRUE(Playing("EnemyStun"));
    EXPECT_EQ(chaser->mesRunAniNow, StatusHero::fallA);
    EXPECT_TRUE(chaser->overGame);
    // The stun plays once and holds; the copy does not start the run again.
    Step(150);
    EXPECT_FALSE(chaser->aniEnemy->isPlaying());
    EXPECT_EQ(chaser->mesRunAniNow, StatusHero::fallA);
}

TEST_F(ChaserWorld, ACatchPutsItNearAtOnceAndPlaysTheAttack) {
    StartRunAndSettle();
    Modules::distanceEnemy = 2;
    ASSERT_LE(StepUntil([&] { return !chaser->mesMoveNearFar; }), 3000);
    ASSERT_EQ(EnemyPosition().z, chaser->pointZFar);
    ASSERT_FALSE(EnemyShown());
    controller->MoveLeft(false);
    Step(5);
    // The catch: the crash sets the state and moves the chaser to its near place.
    Modules::statusGame = StatusGame::over;
    controller->statusHero = StatusHero::fallC;
    Modules::distanceEnemy = 0;
    chaser->SetNearFarPoint(false);
    EXPECT_EQ(EnemyPosition().z, chaser->pointZNear);
    EXPECT_TRUE(EnemyShown());
    Step();
    EXPECT_TRUE(Playing("EnemyAttack"));
    EXPECT_EQ(chaser->mesRunAniNow, StatusHero::fallC);
    Step(60);
    EXPECT_EQ(EnemyPosition().z, chaser->pointZNear);                    // a catch starts no depth change
    EXPECT_NEAR(EnemyPosition().x, controller->oldPointBefore.x, 1e-3);  // the lane the character left
    EXPECT_EQ(chaser->mesRunAniNow, StatusHero::fallC);
}

TEST_F(ChaserWorld, GoingFarHidesItOnlyWhenThereAndGoingNearShowsItAtOnce) {
    StartRunAndSettle();
    controller->CancelInvoke("UpdateFarEnemy");   // the distance is set by hand here
    const float speed = Modules::speedGame * 15;  // units a second
    Modules::distanceEnemy = 2;
    Step();
    ASSERT_TRUE(chaser->mesMoveNearFar);
    EXPECT_EQ(chaser->sightCheckMove, -1);
    EXPECT_TRUE(EnemyShown());
    int frames = StepUntil([&] { return !chaser->mesMoveNearFar; });
    const float way = chaser->pointZNear - chaser->pointZFar;
    EXPECT_NEAR(frames + 1, way / (speed * kFrame), 1.5);
    EXPECT_EQ(EnemyPosition().z, chaser->pointZFar);
    EXPECT_FALSE(EnemyShown());

    Modules::distanceEnemy = 1;  // a stumble
    Step();
    EXPECT_TRUE(EnemyShown());
    EXPECT_EQ(chaser->sightCheckMove, 1);
    EXPECT_GT(EnemyPosition().z, chaser->pointZFar);
    StepUntil([&] { return !chaser->mesMoveNearFar; });
    EXPECT_EQ(EnemyPosition().z, chaser->pointZNear);
    EXPECT_TRUE(EnemyShown());
}

TEST_F(ChaserWorld, WhilePausedItNeitherRecordsNorMoves) {
    StartRunAndSettle();
    controller->MoveLeft(false);
    Step(3);
    const size_t recorded = chaser->stepHero.size();
    const engine::Vector3 at = EnemyPosition();
    // The pause dialog stops time; the pause state stops the chaser with time running too.
    world->SetTimeScale(0);
    Step(20);
    EXPECT_EQ(chaser->stepHero.size(), recorded);
    EXPECT_EQ(EnemyPosition().x, at.x);
    world->SetTimeScale(1);
    Modules::statusGame = StatusGame::pause;
    Step(20);
    EXPECT_EQ(chaser->stepHero.size(), recorded);
    EXPECT_EQ(EnemyPosition().x, at.x);
}

}  // namespace
}  // namespace chase_test
