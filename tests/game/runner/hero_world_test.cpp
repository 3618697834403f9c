// The test world itself: the character stands on the road, in the middle lane, ready to run.
#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

TEST_F(HeroWorld, TheCharacterStartsARunStandingInTheMiddleLane) {
    StartRun();
    EXPECT_NEAR(HeroPosition().x, 0, 1e-4);
    EXPECT_NEAR(HeroPosition().y, 0, 0.05);
    EXPECT_EQ(HeroPosition().z, 0);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    EXPECT_EQ(controller->numberLaneOld, 0);
    EXPECT_TRUE(AtRest());
    EXPECT_TRUE(controller->aniHero->IsPlaying("Hero001Run"));
    // The road was recorded as the ground stood on.
    EXPECT_EQ(controller->checkEnterExitCol, world->Find("Road")->GetInstanceID());
}

}  // namespace
}  // namespace hero_test
