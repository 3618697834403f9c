// The character's movement, frame by frame, driven through swipes on the touch area: lane changes and the
// edge, the buffered command, jumps with their rise and apex waits, rolls and the fast drop, falls off an
// edge, the move back, the tutorial steps, the ceiling check, the ground height and leaving the world.
#include <cmath>

#include "game/track/barrier_information.h"
#include "game/track/bonus_road_down.h"
#include "tests/game/runner/hero_world.h"

namespace hero_test {
namespace {

using engine::Vector3;

// ------------------------------------------------------------------------------------------ lane changes

TEST_F(HeroWorld, ALaneChangeMovesAtTheLaneSpeedAndEndsExactlyOnTheLane) {
    StartRun();
    SwipeLeft();  // the command was taken in the swipe's second frame; the release frame moved on
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::moveNormalLeft);
    const float speed = controller->numSpeedAct * controller->speedMoveLeftRight;
    EXPECT_FLOAT_EQ(controller->speedMove, speed);
    EXPECT_EQ(controller->numberLaneNew, -1);
    EXPECT_EQ(controller->sightCheckMove, -1);
    EXPECT_FALSE(controller->doneMoveLeftRight);
    float x = HeroPosition().x;
    Step();
    EXPECT_NEAR(HeroPosition().x, x - speed * kFrame, 1e-4);
    EXPECT_EQ(HeroPosition().z, 0);
    StepUntil([&] { return controller->doneMoveLeftRight; });
    EXPECT_EQ(HeroPosition().x, -controller->moveLeftRight);
    EXPECT_EQ(controller->numberLaneOld, -1);
    EXPECT_FALSE(controller->mesStartMove);
    EXPECT_EQ(controller->oldPointBefore.x, -controller->moveLeftRight);
    // The side-step clip ran out on the way and the run clip came back.
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    EXPECT_TRUE(controller->aniHero->IsPlaying(controller->aniRunNormal));
}

// From an outer lane a fresh swipe aims one lane further out (the track's side barriers turn it back);
// without them, past |x| = 10 the run ends.
TEST_F(HeroWorld, PastTheOuterLaneTheCharacterLeavesTheWorldAndTheRunEnds) {
    StartRun();
    for (int lane : {1, 2}) {
        SwipeRight();
        StepUntil([&] { return controller->doneMoveLeftRight; });
        EXPECT_EQ(controller->numberLaneOld, lane);
        EXPECT_EQ(HeroPosition().x, lane * controller->moveLeftRight);
    }
    EXPECT_EQ(Modules::statusGame, StatusGame::play);  // x = 10 is still inside
    SwipeRight();
    int frames = StepUntil([&] { return Modules::statusGame == StatusGame::over; });
    EXPECT_LE(frames, 3);
    EXPECT_GT(HeroPosition().x, 10);
}

TEST_F(HeroWorld, AtTheEdgeTheMoveIsRefusedInTheTutorialOnTheBonusRoadAndInFlights) {
    struct Case {
        const char* name;
        bool* flag;  // null: the tutorial
    };
    const Case cases[] = {{"tutorial", nullptr},
                          {"bonus road", &Modules::useBonus},
                          {"trampoline", &Modules::useJumper},
                          {"jetpack", &Modules::useRocket},
                          {"hoverbike", &Modules::useCable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        StartRun();
        SwipeLeft();
        StepUntil([&] { return controller->doneMoveLeftRight; });
        ASSERT_EQ(controller->numberLaneOld, -1);
        if (c.flag)
            *c.flag = true;
        else {
            Modules::gameGuide = "YES";
            Modules::stepGuide = 5;
        }
        SwipeLeft();
        EXPECT_EQ(Command(), "");
        EXPECT_EQ(controller->addMoreMove, 0);
        // Towards the middle is fine.
        SwipeRight();
        EXPECT_EQ(Command(), "right");
    }
}

// ------------------------------------------------------------------------------------ buffered command

TEST_F(HeroWorld, ASwipeRefusedDuringALaneChangeRunsAsSoonAsItEnds) {
    StartRun();
    SwipeLeft();
    SwipeRight();
    EXPECT_EQ(controller->addMoreMove, 2);
    StepUntil([&] { return controller->numberLaneOld == -1; });
    // Taken up in the very frame the first lane change ended.
    EXPECT_EQ(Command(), "right");
    EXPECT_EQ(controller->numberLaneNew, 0);
    EXPECT_EQ(controller->addMoreMove, 0);
}

// During a move back every command is refused; the last one runs when the character returns to its run.
TEST_F(HeroWorld, OfSeveralRefusedSwipesOnlyTheLastIsHeld) {
    StartRun();
    SwipeRight();
    Step(10);
    controller->HandleBackHero(1);
    SwipeUp();
    SwipeLeft();
    SwipeDown();
    EXPECT_EQ(Command(), "");
    EXPECT_EQ(controller->addMoreMove, 4);
    StepUntil([&] { return controller->doneBackHero; });
    EXPECT_EQ(controller->addMoreMove, 4);  // kept while the look-aside clip plays
    StepUntil([&] { return controller->isDown; }, 200);
    EXPECT_EQ(Command(), "down");
    EXPECT_EQ(controller->addMoreMove, 0);
}

TEST_F(HeroWorld, ABufferedMoveIntoTheEdgeWaitsUntilAnAcceptedCommandClearsIt) {
    StartRun();
    SwipeLeft();
    SwipeLeft();  // refused, buffered
    EXPECT_EQ(controller->addMoreMove, 1);
    StepUntil([&] { return controller->doneMoveLeftRight; });
    // In lane -1 the buffered left move does nothing and stays.
    EXPECT_EQ(controller->numberLaneOld, -1);
    EXPECT_EQ(Command(), "");
    EXPECT_EQ(controller->addMoreMove, 1);
    Step(10);
    EXPECT_EQ(controller->addMoreMove, 1);
    SwipeUp();
    EXPECT_EQ(Command(), "up");
    EXPECT_EQ(controller->addMoreMove, 0);
}

// -------------------------------------------------------------------------------------------------- jumps

/// Frames the apex waits last: each adds the frame time until it reaches its length.
int HoverFrames(std::initializer_list<float> waits) {
    int frames = 0;
    for (float wait : waits)
        for (float count = 0; count < wait; count += kFrame) ++frames;
    return frames;
}

TEST_F(HeroWorld, AJumpRisesSlowingDownOverFiftyFramesToItsHeightWaitsThenFalls) {
    StartRun();
    Press({240, 400});
    const float y0 = HeroPosition().y;
    MoveTo({240, 500});
    ASSERT_EQ(Command(), "up");
    EXPECT_EQ(controller->statusHero, StatusHero::jump);
    EXPECT_NEAR(controller->maxHeightJump, y0 + controller->jumpNormalHeight, 1e-4);
    const float speed = controller->numSpeedAct * controller->speedJumpNormal;
    EXPECT_FLOAT_EQ(controller->speedJump, speed);
    // The rise began in the command's frame, with the divisor already at 1.01. (The body's own small
    // push out of the road adds a constant 0.01 units per second or less.)
    EXPECT_NEAR(HeroPosition().y - y0, speed / 1.01f * kFrame, 5e-4);
    // Frame by frame the step shrinks as 1 / (1 + 0.01 n) and levels at 1 / 1.5 after 50 frames.
    Release({240, 500});
    float previousStep = HeroPosition().y - y0 - speed / 1.01f * kFrame;
    int n = 2;
    float previousDivisor = 1.02f;
    while (controller->maxHeightJump - HeroPosition().y > speed / 1.5f * kFrame) {
        float before = HeroPosition().y;
        Step();
        ++n;
        float divisor = std::min(1.0f + 0.01f * static_cast<float>(n), 1.5f);
        float step = HeroPosition().y - before;
        if (n > 3) {
            ASSERT_NEAR(step - previousStep, speed * kFrame * (1 / divisor - 1 / previousDivisor), 2e-5)
                << "frame " << n;
        }
        if (n > 60) {
            ASSERT_NEAR(step, speed / 1.5f * kFrame, 5e-4);
        }
        ASSERT_NEAR(HeroPosition().x, 0, 1e-4);
        previousStep = step;
        previousDivisor = divisor;
    }
    EXPECT_GT(n, 50);
    // At the top: the hover of timeFallNormal, then the fall with the standard push.
    int top = StepUntil([&] { return HeroPosition().y == controller->maxHeightJump; }, 5);
    ASSERT_LE(top, 5);
    int hover = StepUntil([&] { return !controller->mesStartJump; });
    EXPECT_EQ(hover, HoverFrames({controller->timeFallNormal}));
    EXPECT_TRUE(controller->checkFalling);
    EXPECT_FALSE(controller->doneJumpHero);
    // The fall began in this frame's per-frame step, after the physics step.
    float push = 7 * Modules::speedGame * controller->numSpeedAct;
    EXPECT_NEAR(hero->GetComponent<engine::Rigidbody>()->velocity().y, -push, 1e-3);
    // It lands on the road and runs again.
    StepUntil([&] { return !controller->checkFalling; });
    EXPECT_TRUE(controller->doneJumpHero);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::runNormal);
    Step(25);
    EXPECT_NEAR(HeroPosition().y, y0, 0.02);
}

struct ApexCase {
    const char* name;
    bool power, jumper;
    float roof;                          // bottom of a roof over the character; 0: open sky
    float height;                        // above the take-off point (trampoline: absolute)
    std::initializer_list<float> hover;  // the waits at the top, seconds
};

TEST_F(HeroWorld, JumpHeightsAndWaitsAtTheTop) {
    const ApexCase cases[] = {
        {"normal", false, false, 0, 5, {0.2f}},
        {"super sneakers", true, false, 0, 7, {0.3f, 0.2f}},
        // Under a ceiling lower than 7 + 3.6 the super-sneaker jump is a normal one, with its own wait.
        {"super sneakers, low ceiling", true, false, 10.5f, 5, {0.3f, 0.2f}},
        {"super sneakers, high ceiling", true, false, 10.7f, 7, {0.3f, 0.2f}},
        {"trampoline", false, true, 0, 20, {2.0f, 0.2f}},
    };
    for (const ApexCase& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        if (c.roof > 0) AddBox("Roof", {0, c.roof + 0.5f, 0}, {40, 1, 40}, "MCG-Terrain");
        StartRun();
        Modules::usePower = c.power;
        const float y0 = HeroPosition().y;
        if (c.jumper) {
            Modules::useJumper = true;  // the trampoline's touch starts the jump itself
            controller->JumpHero();
        } else {
            SwipeUp();
        }
        EXPECT_NEAR(controller->maxHeightJump, c.jumper ? c.height : y0 + c.height, 2e-3);
        StepUntil([&] { return HeroPosition().y == controller->maxHeightJump; });
        int hover = StepUntil([&] { return !controller->mesStartJump; });
        EXPECT_EQ(hover, HoverFrames(c.hover));
        EXPECT_TRUE(controller->checkFalling);
        if (c.jumper) {
            EXPECT_EQ(heroCalls->Count("RemoveJumperItem"), 1);
        }
        StepUntil([&] { return !controller->checkFalling; });
        EXPECT_EQ(controller->statusHero, StatusHero::run);
        Step(25);
        EXPECT_NEAR(HeroPosition().y, y0, 0.02);
    }
}

TEST_F(HeroWorld, ASecondJumpIsBufferedAndTakenUpOnLanding) {
    StartRun();
    SwipeUp();
    SwipeUp();
    EXPECT_EQ(controller->addMoreMove, 3);
    StepUntil([&] { return controller->checkFalling; });
    StepUntil([&] { return !controller->checkFalling; });
    // Landing ran the buffered jump at once.
    EXPECT_EQ(Command(), "up");
    EXPECT_EQ(controller->statusHero, StatusHero::jump);
    EXPECT_EQ(controller->addMoreMove, 0);
}

TEST_F(HeroWorld, ALaneChangeDuringAJumpRunsTogetherWithIt) {
    StartRun();
    SwipeUp();
    Step(10);
    SwipeRight();
    EXPECT_TRUE(controller->mesStartMove);
    EXPECT_TRUE(controller->mesStartJump);
    float x = HeroPosition().x, y = HeroPosition().y;
    Step();
    EXPECT_GT(HeroPosition().x, x);
    EXPECT_GT(HeroPosition().y, y);
    // In the air there is no side-step clip: the jump clip goes on.
    EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::jumpNormal);
}

TEST_F(HeroWorld, InAFlightJumpsAndRollsAreRefusedButLaneChangesAreNot) {
    StartRun();
    Modules::useRocket = true;
    SwipeUp();
    EXPECT_EQ(Command(), "");
    EXPECT_EQ(controller->addMoreMove, 3);
    SwipeDown();
    EXPECT_EQ(Command(), "");
    EXPECT_EQ(controller->addMoreMove, 4);
    SwipeLeft();
    EXPECT_EQ(Command(), "left");
}

// ---------------------------------------------------------------------------------------------- rolls

TEST_F(HeroWorld, ARollHalvesTheBodyForTheLengthOfItsClip) {
    StartRun();
    engine::Transform& body = controller->myCollider->transform();
    SwipeDown();
    ASSERT_EQ(Command(), "down");
    EXPECT_FLOAT_EQ(body.LocalScale().y, controller->originScaleY * 0.5f);
    EXPECT_FLOAT_EQ(body.LocalPosition().y, controller->originPointY * 0.5f);
    EXPECT_EQ(body.LocalScale().x, controller->originScaleX);
    EXPECT_TRUE(controller->mesAniRunNow == TypeAniRun::downNormal ||
                controller->mesAniRunNow == TypeAniRun::none);
    // Roll clips are 2.4 s long, played at the base clip speed 3.
    int frames = StepUntil([&] { return !controller->isDown; });
    EXPECT_NEAR((frames + 2) * kFrame, 2.4f / controller->numSpeedAni, 2 * kFrame);
    EXPECT_FLOAT_EQ(body.LocalScale().y, controller->originScaleY);
    EXPECT_FLOAT_EQ(body.LocalPosition().y, controller->originPointY);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    EXPECT_TRUE(controller->aniHero->IsPlaying(controller->aniRunNormal));
}

TEST_F(HeroWorld, ARollInTheAirCutsTheRiseAndDropsFast) {
    StartRun();
    SwipeUp();
    Step(20);
    const float height = HeroPosition().y;
    ASSERT_GT(height, 0.5f);
    Press({240, 400});
    MoveTo({240, 300});
    ASSERT_TRUE(controller->isDown);
    EXPECT_FALSE(controller->mesStartJump);
    EXPECT_TRUE(controller->doneJumpHero);
    // The command came with the frame's input, before its physics step: one step of gravity is in.
    float push = 20 * Modules::speedGame * controller->numSpeedAct;
    EXPECT_NEAR(hero->GetComponent<engine::Rigidbody>()->velocity().y, -push - 9.81f * kFrame, 1e-3);
    // Down on the road within the fall time of that push.
    int frames = StepUntil([&] { return HeroPosition().y < 0.05f; }, 50);
    EXPECT_LE(frames * kFrame, height / push + 2 * kFrame);
}

TEST_F(HeroWorld, AJumpDuringARollEndsTheRoll) {
    StartRun();
    SwipeDown();
    ASSERT_TRUE(controller->isDown);
    SwipeUp();
    EXPECT_EQ(Command(), "up");
    EXPECT_FALSE(controller->isDown);
    EXPECT_FLOAT_EQ(controller->myCollider->transform().LocalScale().y, controller->originScaleY);
}

// --------------------------------------------------------------------------------------------- falls

// The road ends and the track carries it away under the character; below lies ground at some depth
// (or none). Only a drop deeper than 5.5 below the check point is a fall; no ground at all counts as near.
TEST_F(HeroWorld, WalkingOffTheGroundFallsOnlyOverADropDeeperThanFiveAndAHalf) {
    struct Case {
        const char* name;
        bool floor;
        float depth;  // of the ground below the check point
        bool falls;
    };
    const Case cases[] = {
        {"shallow", true, 5.4f, false},
        {"deep", true, 5.6f, true},
        {"bottomless", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        const float checkY = controller->pointCheckRay->transform().LocalPosition().y;
        if (c.floor) AddBox("Floor", {0, checkY - c.depth - 0.5f, 160}, {40, 1, 120}, "MCG-Terrain");
        StartRun();
        // The road (z -20 to 100) comes to its end at the character.
        track->transform().SetPosition({0, 0, -98});
        track->AddComponent<TrackMover>()->speed = 5;
        bool sawFall = false, sawFallStatus = false;
        int frames = StepUntil([&] {
            sawFall |= controller->checkFalling;
            sawFallStatus |= controller->statusHero == StatusHero::fall;
            return HeroPosition().y < -c.depth + checkY + 0.1f || Modules::statusGame != StatusGame::play;
        });
        ASSERT_LT(frames, 2000);
        EXPECT_EQ(sawFall, c.falls);
        EXPECT_EQ(sawFallStatus, c.falls);
        if (c.floor) {
            StepUntil([&] { return !controller->checkFalling; }, 200);
            Step(10);
            EXPECT_EQ(controller->statusHero, StatusHero::run);
            EXPECT_EQ(Modules::statusGame, StatusGame::play);
        } else {
            // Without ground the character drops until it leaves the world.
            StepUntil([&] { return Modules::statusGame == StatusGame::over; });
            EXPECT_LT(HeroPosition().y, -50);
        }
    }
}

// ----------------------------------------------------------------------------------------- move back

TEST_F(HeroWorld, AMoveBackReturnsToTheLaneAndLooksAside) {
    StartRun();
    SwipeRight();
    Step(20);
    const float x = HeroPosition().x;
    ASSERT_GT(x, 0.5f);
    controller->HandleBackHero(1);  // what a side bump does
    EXPECT_TRUE(controller->mesStartBack);
    EXPECT_FALSE(controller->mesStartMove);
    EXPECT_TRUE(controller->stopMoveLeftRight);
    EXPECT_EQ(controller->sightCheckBack, -1);
    EXPECT_EQ(controller->numberLaneNew, 0);
    Step();
    EXPECT_NEAR(HeroPosition().x, x - controller->numSpeedAct * controller->speedMoveBack * kFrame, 1e-4);
    // A lane change is refused while the move back runs, and buffered.
    SwipeLeft();
    EXPECT_EQ(controller->addMoreMove, 1);
    StepUntil([&] { return controller->doneBackHero; });
    EXPECT_EQ(HeroPosition().x, 0);
    EXPECT_TRUE(controller->mesAniRunNow == TypeAniRun::seeSideLeft ||
                controller->mesAniRunNow == TypeAniRun::seeSideRight);
    // Once the look-aside clip ends, the run clip returns and the buffered move runs.
    StepUntil([&] { return controller->mesStartMove; }, 200);
    EXPECT_EQ(Command(), "left");
}

TEST_F(HeroWorld, AMoveBackIntoABarrierCrashesOrCostsTheHoverboard) {
    for (bool skis : {false, true}) {
        SCOPED_TRACE(skis ? "hoverboard" : "no hoverboard");
        Build({480, 800});
        StartRun();
        Modules::useSkis = skis;
        if (skis) AddHoverboardBar();
        SwipeRight();
        StepUntil([&] { return HeroPosition().x > 2; });
        // A barrier now stands between the character and the lane it came from. (A trigger, so that the
        // body's own push does not keep the character out, and no contact of its own is made.)
        AddBox("Wall", {1, 1, 0}, {0.4f, 4, 2}, "MCG-Barrier", true);
        engine::Physics::SyncTransforms(*world);
        controller->GetCollWhenBack();
        ASSERT_EQ(controller->listCollCheck.size(), 1u);
        controller->HandleBackHero(1);
        StepUntil(
            [&] {
                return Modules::statusGame != StatusGame::play || controller->doneBackHero ||
                       Modules::distanceEnemy == 2;
            },
            200);
        if (skis) {
            // The board took the crash: the chaser falls back, the board's bar closes, the run goes on.
            EXPECT_EQ(Modules::statusGame, StatusGame::play);
            EXPECT_EQ(Modules::distanceEnemy, 2);
            Step(20);
            EXPECT_EQ(heroCalls->Count("RemoveSkisItem"), 1);
            StepUntil([&] { return controller->doneBackHero; }, 200);
            EXPECT_EQ(HeroPosition().x, 0);
        } else {
            EXPECT_EQ(Modules::statusGame, StatusGame::over);
            EXPECT_EQ(controller->statusHero, StatusHero::fallB);
            EXPECT_EQ(controller->mesAniRunNow, TypeAniRun::dieBackScene);
            EXPECT_FALSE(controller->mesStartBack);
            EXPECT_FALSE(controller->doneBackHero);
        }
    }
}

// -------------------------------------------------------------------------------------------- tutorial

TEST_F(HeroWorld, TheTutorialStepsFollowTheCommandsInTheirOrder) {
    Modules::gameGuide = "YES";
    GameObject* guide = world->CreateObject("PanelGameGuide");
    auto* text = engine::ui::CreateUiObject(*world, "TextGuide", &guide->transform())
                     ->gameObject()
                     ->AddComponent<engine::ui::Text>();
    GameObject* arrow = world->CreateObject("ArrowGuide", &guide->transform());
    Modules::panelGameGuide = guide;
    StartRun();
    auto text_is = [&](const AllLanguages::Texts& key) { return text->text() == AllLanguages::Pick(key, 0); };

    SwipeUp();  // out of order: the jump runs, the step stays
    EXPECT_EQ(Modules::stepGuide, 0);
    StepUntil([&] { return controller->doneJumpHero && !controller->checkFalling; });
    SwipeLeft();
    EXPECT_EQ(Modules::stepGuide, 1);
    EXPECT_TRUE(text_is(AllLanguages::playSwipeRight));
    EXPECT_EQ(arrow->transform().LocalEulerAngles().z, 180);
    StepUntil([&] { return controller->doneMoveLeftRight; });
    SwipeRight();
    EXPECT_EQ(Modules::stepGuide, 2);
    EXPECT_TRUE(text_is(AllLanguages::playSwipeUp));
    EXPECT_EQ(arrow->transform().LocalEulerAngles().z, 270);
    StepUntil([&] { return controller->doneMoveLeftRight; });
    SwipeUp();
    EXPECT_EQ(Modules::stepGuide, 3);
    EXPECT_TRUE(text_is(AllLanguages::playSwipeDown));
    EXPECT_EQ(arrow->transform().LocalEulerAngles().z, 90);
    SwipeDown();
    EXPECT_EQ(Modules::stepGuide, 4);
    EXPECT_TRUE(text_is(AllLanguages::playUseHoverboard));
    EXPECT_FALSE(arrow->activeSelf());
}

// ----------------------------------------------------------------------------------------- the queries

TEST_F(HeroWorld, TheCeilingCheckLocksTheHeadStartUnderARoofEveryHalfSecond) {
    struct Case {
        const char* name;
        const char* roofLayer;  // null: open sky
        bool allowedBefore;
        bool allowedAfter;
    };
    const Case cases[] = {
        {"open sky", nullptr, false, true},
        {"terrain roof", "MCG-Terrain", true, false},
        {"scenery roof", "Default", true, true},
        {"scenery roof, locked", "Default", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        if (c.roofLayer) AddBox("Roof", {0, 8.5f, 0}, {40, 1, 40}, c.roofLayer);
        StartRun();  // 0.5 s of the run
        Modules::allowUseHoverbike = c.allowedBefore;
        Step(25);
        EXPECT_EQ(Modules::allowUseHoverbike, c.allowedAfter);
    }
    // In the tutorial the check leaves the lock alone.
    Build({480, 800});
    StartRun();
    Modules::gameGuide = "YES";
    Modules::allowUseHoverbike = false;
    Step(50);
    EXPECT_FALSE(Modules::allowUseHoverbike);
}

TEST_F(HeroWorld, TheGroundNearIsTheFirstTerrainBelowSkippingBarriersAndScenery) {
    enum class Record { none, barrier, neverDestroy };
    struct Case {
        const char* name;
        const char* standOnLayer;  // what the character stands on (top at 1); null: the road (top at -1)
        Record record;
        float ground;
    };
    const Case cases[] = {
        {"road", nullptr, Record::none, -1},
        {"terrain block", "MCG-Terrain", Record::none, 1},
        {"barrier on the road", "MCG-Barrier", Record::barrier, -1},
        {"barrier on the terrain layer", "MCG-Terrain", Record::barrier, -1},
        {"barrier that is never cleared", "MCG-Barrier", Record::neverDestroy, 1},
        {"scenery on the road", "Default", Record::none, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        if (c.standOnLayer) {
            GameObject* block = AddBox("Block", {0, 0.5f, 0}, {4, 1, 10}, c.standOnLayer);
            if (c.record != Record::none)
                block->AddComponent<BarrierInformation>()->neverDestroy = c.record == Record::neverDestroy;
            hero->transform().SetPosition({0, 1.02f, 0});
        }
        // The road one unit lower, so that it is told apart from "nothing found" (0).
        world->Find("Road")->transform().SetPosition({0, -1.5f, 40});
        StartRun();
        EXPECT_NEAR(controller->GetGroundNear(), c.ground, 1e-3);
    }
    // Nothing under the character at all.
    Build({480, 800});
    world->Destroy(world->Find("Road"));
    Step();
    EXPECT_EQ(controller->GetGroundNear(), 0);
}

TEST_F(HeroWorld, NearGroundIsAtMostTheGivenDepthBelowTheCheckPointOrNoneAtAll) {
    enum class Below { ground, none, bonusTile, droppingBonusTile };
    struct Case {
        const char* name;
        Below below;
        float depth;  // below the check point
        bool near;
    };
    const Case cases[] = {
        {"ground at 5.4", Below::ground, 5.4f, true},
        {"ground at 5.5", Below::ground, 5.5f, true},
        {"ground at 5.6", Below::ground, 5.6f, false},
        {"nothing", Below::none, 0, true},
        {"bonus-road tile far below", Below::bonusTile, 20, true},
        {"bonus-road tile dropping away", Below::droppingBonusTile, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({480, 800});
        world->Destroy(world->Find("Road"));
        Step();
        const float checkY = controller->pointCheckRay->transform().Position().y;
        if (c.below != Below::none) {
            GameObject* floor = AddBox("Floor", {0, checkY - c.depth - 0.5f, 0}, {40, 1, 40}, "MCG-Terrain");
            if (c.below != Below::ground) {
                auto* tile = floor->AddComponent<BonusRoadDown>();
                tile->SetEnabled(false);  // holds still
                tile->startRunTrap = c.below == Below::droppingBonusTile;
            }
        }
        engine::Physics::SyncTransforms(*world);
        EXPECT_EQ(controller->CheckNearGround(5.5f), c.near);
    }
}

TEST_F(HeroWorld, AFallBelowTheWorldEndsTheRunAtOnce) {
    StartRun();
    world->Destroy(world->Find("Road"));
    int frames = StepUntil([&] { return Modules::statusGame == StatusGame::over; });
    EXPECT_LT(frames, 2000);
    EXPECT_LT(HeroPosition().y, -50);
    EXPECT_GT(HeroPosition().y, -52);
    EXPECT_FALSE(Modules::startViewOnline);
}

TEST_F(HeroWorld, ARestartPutsTheCharacterBackInTheMiddleLaneAndClearsTheBuffer) {
    StartRun();
    SwipeLeft();
    SwipeRight();
    EXPECT_EQ(controller->addMoreMove, 2);
    controller->ReStart();
    EXPECT_EQ(HeroPosition().x, 0);
    EXPECT_EQ(controller->numberLaneOld, 0);
    EXPECT_EQ(controller->numberLaneNew, 0);
    EXPECT_EQ(controller->addMoreMove, 0);
    EXPECT_TRUE(controller->doneMoveLeftRight);
    EXPECT_FALSE(controller->mesStartMove);
    EXPECT_EQ(controller->statusHero, StatusHero::run);
    // The chaser falls back after timeFarEnemy seconds.
    Modules::distanceEnemy = 1;
    Step(static_cast<int>(Modules::timeFarEnemy / kFrame) + 1);
    EXPECT_EQ(Modules::distanceEnemy, 2);
}

}  // namespace
}  // namespace hero_test
