// The follow camera: the hand-over from the main page's intro animation, the height compensation under a
// ceiling (only while the head-start lock is on), and a fixed view held for a while.
#include <algorithm>

#include "tests/game/chase/chase_world.h"

namespace chase_test {
namespace {

class CameraWorld : public ChaseWorld {};

TEST_F(CameraWorld, TheIntroStartsTheRunAtItsFirstFrameAndHandsOverAtTheRunView) {
    MakeCamera(true);
    auto* animator = camera->GetComponent<engine::Animator>();
    auto* probe = camera->GetComponent<CallProbe>();
    Modules::statusGame = StatusGame::menu;
    follow->CallStart();
    Step(100);
    EXPECT_EQ(animator->GetCurrentStateName(), "CameraMenuIdle");
    EXPECT_FALSE(follow->mesStartFollow);
    const engine::Vector3 menuView = camera->transform().LocalPosition();
    EXPECT_GT(menuView.z, 0);  // in front of the character, looking back at it

    animator->SetTrigger("TriPlay");  // the tap to play
    Step();
    EXPECT_EQ(probe->startMainGame, 1);
    int frames = StepUntil([&] { return follow->mesStartFollow; }, 500);
    // The swing takes 1.5 s; the poll every 0.1 s notices its end.
    EXPECT_NEAR(frames * kFrame, 1.5, 0.15);
    EXPECT_EQ(probe->startMainGame, 1);
    EXPECT_FALSE(animator->enabled());
    EXPECT_EQ(follow->objectFollow.get(), hero);
    EXPECT_EQ(follow->deltaPoint, follow->originPoint);
    EXPECT_EQ(follow->originDeltaPoint, follow->originPoint);
    EXPECT_EQ(follow->deltaAngle, follow->originAngle);
    // The run view of the animation is the follow's place: nothing jumps at the hand-over.
    engine::Vector3 goal = HeroPosition() + follow->originPoint;
    EXPECT_LT((camera->transform().Position() - goal).Magnitude(), 0.05f);
    EXPECT_NEAR(camera->transform().EulerAngles().x, 20, 0.1);

    // The next run's reset goes back to the menu view and waits for the swing again.
    animator->SetEnabled(true);
    animator->SetTrigger("TriReset");
    follow->CallStart();
    EXPECT_FALSE(follow->mesStartFollow);
    Step(30);
    EXPECT_EQ(animator->GetCurrentStateName(), "CameraMenuIdle");
    EXPECT_LT((camera->transform().LocalPosition() - menuView).Magnitude(), 0.5f);
}

class CeilingCamera : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        if (HasFatalFailure()) return;
        MakeCamera(false);
        // A smoothing time this short puts the camera on its goal every frame, so the offset reads exactly.
        follow->timeFollow = follow->originTimeFollow = 0.0001f;
        follow->CallStart();
        Step(6);
        ASSERT_TRUE(follow->mesStartFollow);  // no intro animation: it follows at once
    }
    /// Jumps and returns the (character y, camera y - character y) pairs seen until the landing.
    std::vector<std::pair<float, float>> Jump() {
        std::vector<std::pair<float, float>> seen;
        controller->MoveUp(false);
        EXPECT_FALSE(controller->doneJumpHero);
        for (int i = 0; i < 2000 && !(controller->doneJumpHero && !controller->checkFalling && i > 5); ++i) {
            Step();
            seen.emplace_back(HeroPosition().y, camera->transform().Position().y - HeroPosition().y);
        }
        return seen;
    }
    static float Highest(const std::vector<std::pair<float, float>>& seen) {
        float top = -1e9f;
        for (auto& s : seen) top = std::max(top, s.first);
        return top;
    }
};

TEST_F(CeilingCamera, LowersAsTheCharacterRisesOnlyWhileTheHeadStartLockIsOn) {
    // A roof high above the street (a tunnel), and the lock the start of a run puts on.
    GameObject* roof = AddBox("Roof", {0, 14, 40}, {40, 1, 120}, "MCG-Terrain");
    Modules::SetAllowHoverbike(false);
    StartRun();
    Step(60);  // the ceiling check has run (every 0.5 s) and found the roof
    ASSERT_FALSE(Modules::allowUseHoverbike);
    auto under = Jump();
    ASSERT_GT(Highest(under), 4.5f);
    for (auto [y, offset] : under) EXPECT_NEAR(offset, 8 - (y - (-1)) / 2.5f, 1e-3) << "at y " << y;

    // Out from under the roof the check lifts the lock, and the offset stays put however high the jump.
    world->Destroy(roof);
    Step(40);
    ASSERT_TRUE(Modules::allowUseHoverbike);
    auto open = Jump();
    ASSERT_GT(Highest(open), 4.5f);
    for (auto [y, offset] : open) EXPECT_NEAR(offset, 8, 1e-3) << "at y " << y;
}

TEST_F(CeilingCamera, TheCompensationFollowsTheGroundLevelAndStopsHighUp) {
    // A followed object without a character controller, moved by hand under the lock.
    GameObject* gate = world->CreateObject("GatePoint");
    follow->SetObjectFollow(gate);
    Modules::allowUseHoverbike = false;
    Modules::statusGame = StatusGame::play;
    struct Case {
        float y;
        float offsetY;
    };
    const Case cases[] = {
        {4, 8 - 2},                       // 5 above the street's ground level (-1): lowered by 2
        {-1, 8},                          // on the ground level
        {13.9f, 8 - 14.9f / 2.5f},        // just under ground level + 15
        {14.5f, 8},                       // above it: no compensation
        {-10, 8 - (-10 + 20.7f) / 2.5f},  // below the street: the lower ground level (-20.7)
        {-5, 8},                          // and 15 above that lower level: none
    };
    for (const Case& c : cases) {
        gate->transform().SetPosition({0, c.y, 0});
        Step(2);
        EXPECT_NEAR(camera->transform().Position().y - c.y, c.offsetY, 1e-3) << "at y " << c.y;
    }
    // A flight, the fly scene or an open sky switch it off.
    gate->transform().SetPosition({0, 4, 0});
    for (bool* flag :
         {&Modules::useRocket, &Modules::useJumper, &Modules::useCable, &Modules::allowUseHoverbike}) {
        *flag = true;
        Step(2);
        EXPECT_NEAR(camera->transform().Position().y - 4, 8, 1e-3);
        *flag = false;
    }
    Modules::statusGame = StatusGame::flyScene;
    Step(2);
    EXPECT_NEAR(camera->transform().Position().y - 4, 8, 1e-3);
}

TEST_F(CeilingCamera, AnglesAreSmoothedTheShortWayRound) {
    // A flight turns the camera's pitch down to 0; read back it may be just under 360.
    follow->timeFollow = 0.5f;
    Modules::allowUseHoverbike = true;
    camera->transform().SetEulerAngles({-0.5f, 1, 0});
    ASSERT_GT(camera->transform().EulerAngles().x, 359);
    for (int i = 0; i < 100; ++i) {
        Step();
        float pitch = camera->transform().EulerAngles().x, yaw = camera->transform().EulerAngles().y;
        EXPECT_TRUE(pitch < 20.01f || pitch > 359) << "frame " << i << ": " << pitch;  // never round the back
        EXPECT_TRUE(yaw < 1.01f || yaw > 359.9f) << "frame " << i << ": " << yaw;
    }
    EXPECT_NEAR(camera->transform().EulerAngles().x, 20, 0.2);
}

TEST_F(CeilingCamera, AFixedViewStaysPutForItsTimeThenFollowsWithTheNewFollowTime) {
    Modules::allowUseHoverbike = true;
    StartRun();
    Step(10);
    follow->SetPointAngle({0, 19.5f, -5.5f}, {25, 0, 0}, 1.5f, 1);
    int held = StepUntil([&] { return camera->transform().Position().y != 19.5f; }, 200);
    EXPECT_NEAR(held * kFrame, 1.5, 0.03);
    EXPECT_EQ(follow->timeFollow, 1);
    // Following again, slowly: one frame later it has barely moved from the fixed view.
    EXPECT_GT(camera->transform().Position().y, 19);
    EXPECT_TRUE(follow->allowFollow);
}

}  // namespace
}  // namespace chase_test
