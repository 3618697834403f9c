// The clip player: play, wrap modes, speed, length, events, bones, cross-fades, component properties,
// copies, unscaled time and the frame order with and without the AnimationSystem.
#include "platform/anim/anim.h"

#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "platform/log/log.h"

using namespace engine;
using namespace animtest;

namespace {

class AnimationTest : public AnimWorld {
protected:
    GameObject* hero = world.CreateObject("hero");
    Animation* anim = hero->AddComponent<Animation>();
    Receiver* receiver = hero->AddComponent<Receiver>();

    float X() const { return hero->transform().LocalPosition().x; }
};

TEST(AnimationCurveTest, EvaluatesLinearStepAndHermite) {
    std::vector<Keyframe> keys = {{0, 0, 0, 0}, {1, 10, 0, 0}, {2, 0, 0, 0}};
    AnimationCurve linear(keys, Interpolation::Linear);
    AnimationCurve step(keys, Interpolation::Step);
    AnimationCurve flat(keys, Interpolation::Hermite);  // zero tangents: ease in and out
    AnimationCurve smooth(keys, Interpolation::Hermite);
    smooth.SetAutoTangents();
    AnimationCurve straight({{0, 0, 0, 10}, {1, 10, 10, 0}}, Interpolation::Hermite);
    struct Case {
        const AnimationCurve* curve;
        float t, want;
    } cases[] = {
        {&linear, -1, 0},  {&linear, 0.25f, 2.5f}, {&linear, 1.5f, 5}, {&linear, 9, 0},
        {&step, 0.99f, 0}, {&step, 1, 10},         {&step, 1.5f, 10},  {&flat, 0.25f, 1.5625f},
        {&flat, 0.5f, 5},  {&smooth, 1, 10},       {&smooth, 0.5f, 5}, {&straight, 0.3f, 3},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.want, 1e-4f) << "t=" << c.t;
    // Auto tangents: flat at the ends, the neighbours' slope inside (here 0 at the peak).
    EXPECT_FLOAT_EQ(smooth.keys()[1].outTangent, 0);
    AnimationCurve ramp({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 4, 0, 0}}, Interpolation::Hermite);
    ramp.SetAutoTangents();
    EXPECT_FLOAT_EQ(ramp.keys()[1].inTangent, 2);
}

TEST_F(AnimationTest, WrapModesAndSpeed) {
    struct Case {
        WrapMode wrap;
        float speed, after;
        float x;
        bool playing;
        float time;
    } cases[] = {
        {WrapMode::Once, 1, 0.5f, 5, true, 0.5f},
        {WrapMode::Once, 1, 1.5f, 10, false, 0},  // holds the last pose, stops, rewinds
        {WrapMode::Loop, 1, 1.25f, 2.5f, true, 1.25f},
        {WrapMode::ClampForever, 1, 1.5f, 10, true, 1.5f},
        {WrapMode::Once, 2, 0.3f, 6, true, 0.6f},
        {WrapMode::Once, 2, 0.6f, 10, false, 0},
        {WrapMode::Loop, -1, 0.25f, 7.5f, true, -0.25f},  // backwards from 0 wraps to the end
    };
    auto clip = LinearClip("slide", "", "localPosition.x", {{0, 0}, {1, 10}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wrap " << int(c.wrap) << " speed " << c.speed << " after " << c.after);
        AnimationState* s = anim->AddClip(clip);
        ASSERT_NE(s, nullptr);
        anim->Stop();
        s->wrapMode = c.wrap;
        s->speed = c.speed;
        EXPECT_FLOAT_EQ(s->length(), 1);
        ASSERT_TRUE(anim->Play("slide"));
        Run(c.after, 0.05f);
        EXPECT_NEAR(X(), c.x, 1e-3f);
        EXPECT_EQ(anim->IsPlaying("slide"), c.playing);
        EXPECT_EQ(anim->isPlaying(), c.playing);
        EXPECT_NEAR(s->time(), c.time, 1e-4f);
    }
}

TEST_F(AnimationTest, PlayStopsTheOthersAndGoesOnWhenAlreadyPlaying) {
    anim->AddClip(LinearClip("a", "", "localPosition.x", {{0, 0}, {2, 20}}));
    anim->AddClip(LinearClip("b", "", "localPosition.y", {{0, 0}, {2, 20}}));
    anim->Play("a");
    Run(0.5f);
    anim->Play("a");  // no restart
    Run(0.5f);
    EXPECT_NEAR(anim->GetState("a")->time(), 1, 1e-4f);
    anim->Play("b");
    EXPECT_FALSE(anim->IsPlaying("a"));
    EXPECT_EQ(anim->GetState("a")->time(), 0);  // stopped clips are rewound
    Run(0.5f);
    EXPECT_NEAR(hero->transform().LocalPosition().y, 5, 1e-3f);
    EXPECT_NEAR(X(), 10, 1e-3f);      // "a" no longer writes
    anim->GetState("b")->SetTime(0);  // the way to restart a playing clip
    Run(0.25f);
    EXPECT_NEAR(hero->transform().LocalPosition().y, 2.5f, 1e-3f);
    EXPECT_NEAR(anim->GetState("b")->normalizedTime(), 0.125f, 1e-4f);
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
    LogCapture log;
    EXPECT_FALSE(anim->Play("missing"));
    EXPECT_EQ(log.Count("no clip 'missing'"), 1);
}

TEST_F(AnimationTest, EventsFireOnceAtTheirTimeAlsoAcrossLoops) {
    auto clip = LinearClip("run", "", "localPosition.x", {{0, 0}, {1, 1}}, WrapMode::Loop);
    clip->AddEvent(0.5f, "Ping");
    clip->AddEvent(0, "Start2");
    clip->AddEvent(1, "Count", 7);
    anim->AddClip(clip);
    anim->Play("run");
    Run(0.49f);
    EXPECT_EQ(receiver->CountOf("Start2"), 1);  // at the very start
    EXPECT_EQ(receiver->CountOf("Ping"), 0);
    Run(0.05f);
    ASSERT_EQ(receiver->CountOf("Ping"), 1);
    EXPECT_NEAR(receiver->calls.back().unscaledTime, 0.5, 1.0 / 60 + 1e-6);
    Run(2.0f);  // up to 2.54 s: Ping at 1.5 and 2.5; loop ends at 1 and 2 fire both Count(7) and Start2
    EXPECT_EQ(receiver->CountOf("Ping"), 3);
    EXPECT_EQ(receiver->CountOf("Count"), 2);
    EXPECT_EQ(receiver->CountOf("Start2"), 3);
    for (const Receiver::Call& c : receiver->calls)
        if (c.method == "Count") {
            EXPECT_EQ(std::get<int>(c.arg), 7);
        }
}

TEST_F(AnimationTest, OneLongFrameFiresEveryLoopsEventsAndAClipPlayedOnceFiresItsEndOnce) {
    auto loop = LinearClip("loop", "", "localPosition.x", {{0, 0}, {1, 1}}, WrapMode::Loop);
    loop->AddEvent(0.5f, "Ping");
    auto once = LinearClip("once", "", "localPosition.x", {{0, 0}, {1, 1}});
    once->AddEvent(1, "Count", 3);
    once->AddEvent(0, "Start2");
    anim->AddClip(loop);
    anim->AddClip(once);
    anim->Play("loop");
    Time frame;
    frame.deltaTime = 3.2f;
    anim->AnimTick(frame);  // one frame passing three loops
    EXPECT_EQ(receiver->CountOf("Ping"), 3);
    anim->Play("once");
    frame.deltaTime = 0.6f;
    anim->AnimTick(frame);
    anim->AnimTick(frame);  // ends here
    anim->AnimTick(frame);  // stopped: nothing more
    EXPECT_EQ(receiver->CountOf("Start2"), 1);
    EXPECT_EQ(receiver->CountOf("Count"), 1);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_FLOAT_EQ(X(), 1);
    // A zero-length clip played once still fires its event at 0 as it ends.
    auto blink = std::make_shared<AnimationClip>("blink");
    blink->AddEvent(0, "Ping");
    anim->AddClip(blink);
    anim->Play("blink");
    frame.deltaTime = 1.0f / 60;
    anim->AnimTick(frame);
    EXPECT_EQ(receiver->CountOf("Ping"), 4);
    EXPECT_FALSE(anim->IsPlaying("blink"));
}

TEST_F(AnimationTest, EventsStopWhenTheyDeactivateTheirObjectAndAMissingReceiverIsReportedOnce) {
    auto clip = LinearClip("hide", "", "localPosition.x", {{0, 0}, {1, 1}}, WrapMode::Loop);
    clip->AddEvent(0.5f, "Nobody");
    clip->AddEvent(0.6f, "Off");
    clip->AddEvent(0.6f, "Ping");  // same frame, after the object went inactive: not fired
    anim->AddClip(clip);
    anim->Play("hide");
    LogCapture log;
    Run(1.6f);
    EXPECT_EQ(receiver->CountOf("Off"), 1);
    EXPECT_EQ(receiver->CountOf("Ping"), 0);
    EXPECT_FALSE(hero->activeSelf());
    EXPECT_EQ(log.Count("has the event method 'Nobody'"), 1);
    hero->SetActive(true);  // carries on where it was
    Run(1.0f);
    EXPECT_EQ(receiver->CountOf("Off"), 2);
    EXPECT_EQ(log.Count("has the event method 'Nobody'"), 1);
}

TEST_F(AnimationTest, SamplesNamedBonesByPathAndByName) {
    GameObject* body = world.CreateObject("Body", &hero->transform());
    GameObject* arm = world.CreateObject("Arm", &body->transform());
    GameObject* hand = world.CreateObject("Hand", &arm->transform());
    auto clip = std::make_shared<AnimationClip>("wave");
    clip->AddCurve("Body/Arm", "localEulerAngles.z", AnimationCurve({{0, 0}, {1, 90}}));
    clip->AddCurve("Hand", "localScale.x", AnimationCurve({{0, 1}, {1, 3}}));  // found deep by name
    clip->AddCurve("Body", "localPosition.y", AnimationCurve({{0, 0}, {1, 2}}));
    clip->AddCurve("Tail", "localPosition.x", AnimationCurve({{0, 5}, {1, 5}}));  // no such bone: skipped
    clip->AddCurve("Body/Hand", "localPosition.x", AnimationCurve({{0, 5}, {1, 5}}));  // wrong path: skipped
    arm->transform().SetLocalPosition({1, 2, 3});
    arm->transform().SetLocalEulerAngles({10, 20, 0});
    anim->AddClip(clip);
    anim->Play("wave");
    Run(0.5f);
    EXPECT_NEAR(arm->transform().LocalEulerAngles().z, 45, 0.05f);
    EXPECT_NEAR(arm->transform().LocalEulerAngles().x, 10, 1e-3f);  // channels not animated keep their value
    EXPECT_NEAR(arm->transform().LocalEulerAngles().y, 20, 1e-3f);
    EXPECT_EQ(arm->transform().LocalPosition(), (Vector3{1, 2, 3}));
    EXPECT_NEAR(hand->transform().LocalScale().x, 2, 0.05f);
    EXPECT_FLOAT_EQ(hand->transform().LocalScale().y, 1);
    EXPECT_NEAR(body->transform().LocalPosition().y, 1, 0.02f);
    EXPECT_EQ(hero->transform().LocalPosition(), Vector3{});
    // A bone added later is found when the clip starts again.
    GameObject* tail = world.CreateObject("Tail", &body->transform());
    anim->Stop();
    anim->Play("wave");
    Run(0.1f);
    EXPECT_FLOAT_EQ(tail->transform().LocalPosition().x, 5);
}

TEST_F(AnimationTest, ABoneDestroyedWhileClipsAreBoundNeverLeadsAClipToAnotherBone) {
    GameObject* board = world.CreateObject("Board", &hero->transform());
    anim->AddClip(LinearClip("ride", "Board", "localPosition.x", {{0, 5}, {1, 5}}, WrapMode::Loop));
    anim->AddClip(LinearClip("cap", "Cap", "localPosition.y", {{0, 2}, {1, 2}}, WrapMode::Loop));
    anim->Play("ride");
    Run(0.1f);
    world.Destroy(board);  // the board model is taken off...
    Run(1.0f / 60);
    GameObject* cap = world.CreateObject("Cap", &hero->transform());  // ...and another part put on
    anim->CrossFade("cap", 1.0f);                                     // "ride" still plays while it fades out
    Run(0.3f);
    EXPECT_FLOAT_EQ(cap->transform().LocalPosition().y, 2);
    EXPECT_FLOAT_EQ(cap->transform().LocalPosition().x, 0);  // nothing of "ride" lands on the cap
}

TEST_F(AnimationTest, CrossFadeBlendsThenStopsTheOldClip) {
    anim->AddClip(LinearClip("left", "", "localPosition.x", {{0, 0}, {1, 0}}, WrapMode::Loop));
    anim->AddClip(LinearClip("right", "", "localPosition.x", {{0, 10}, {1, 10}}, WrapMode::Loop));
    anim->Play("left");
    Run(0.1f);
    ASSERT_TRUE(anim->CrossFade("right", 1.0f));
    Run(0.5f);
    EXPECT_NEAR(X(), 5, 0.2f);
    EXPECT_TRUE(anim->IsPlaying("left"));
    EXPECT_NEAR(anim->GetState("right")->weight(), 0.5f, 0.02f);
    Run(0.6f);
    EXPECT_FLOAT_EQ(X(), 10);
    EXPECT_FALSE(anim->IsPlaying("left"));
    EXPECT_FLOAT_EQ(anim->GetState("right")->weight(), 1);
}

TEST_F(AnimationTest, AnimatesComponentPropertiesThroughSetAnimatedFloat) {
    GameObject* label = world.CreateObject("Label", &hero->transform());
    auto* graphic = label->AddComponent<FakeGraphic>();
    auto* own = hero->AddComponent<FakeGraphic>();
    auto clip = std::make_shared<AnimationClip>("fade");
    clip->AddCurve("Label", "alpha", AnimationCurve({{0, 0}, {1, 1}}));
    clip->AddCurve("Label", "anchoredPosition.x", AnimationCurve({{0, -100}, {1, 0}}));
    clip->AddCurve("", "alpha", AnimationCurve({{0, 1}, {1, 0}}));
    clip->AddCurve("Label", "colour", AnimationCurve({{0, 1}, {1, 0}}));  // nobody takes it
    anim->AddClip(clip);
    anim->Play("fade");
    LogCapture log;
    Run(0.25f);
    EXPECT_NEAR(graphic->alpha, 0.25f, 0.02f);
    EXPECT_NEAR(graphic->anchoredX, -75, 2);
    EXPECT_NEAR(own->alpha, 0.75f, 0.02f);
    Run(1.0f);
    EXPECT_FLOAT_EQ(graphic->alpha, 1);
    EXPECT_FLOAT_EQ(own->alpha, 0);
    EXPECT_EQ(log.Count("takes the property 'colour'"), 1);
    int writes = graphic->writes;
    Run(0.5f);  // stopped: writes nothing more
    EXPECT_EQ(graphic->writes, writes);
}

TEST_F(AnimationTest, ACopyAnimatesItsOwnBones) {
    GameObject* tmpl = world.CreateTemplate("guard");
    GameObject* leg = world.CreateObject("Leg", &tmpl->transform());
    auto* player = tmpl->AddComponent<Animation>();
    player->AddClip(LinearClip("walk", "Leg", "localPosition.z", {{0, 0}, {1, 4}}, WrapMode::Loop));
    player->defaultClip = "walk";
    GameObject* copy = world.Instantiate(tmpl);
    Run(0.5f);
    auto* copyPlayer = copy->GetComponent<Animation>();
    ASSERT_NE(copyPlayer, nullptr);
    EXPECT_TRUE(copyPlayer->IsPlaying("walk"));  // played automatically when enabled
    EXPECT_FALSE(player->isPlaying());
    EXPECT_NEAR(copy->transform().Find("Leg")->LocalPosition().z, 2, 0.1f);
    EXPECT_EQ(leg->transform().LocalPosition().z, 0);
    EXPECT_EQ(system->ComponentCount(), 2u);  // hero's and the copy's: a template's is never enabled
}

TEST_F(AnimationTest, UnscaledModeRunsWhileTheTimeScaleIsZero) {
    GameObject* other = world.CreateObject("ui");
    auto* unscaled = other->AddComponent<Animation>();
    unscaled->updateMode = AnimationUpdateMode::UnscaledTime;
    unscaled->AddClip(LinearClip("pop", "", "localScale.x", {{0, 0}, {1, 1}}));
    anim->AddClip(LinearClip("slide", "", "localPosition.x", {{0, 0}, {1, 10}}));
    anim->Play("slide");
    world.SetTimeScale(0);
    Run(1.0f / 60);  // see AnimWorld: the clock takes up the new time scale
    anim->GetState("slide")->SetTime(0);
    unscaled->Play("pop");
    Run(0.5f);
    EXPECT_NEAR(other->transform().LocalScale().x, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(X(), 0);
    EXPECT_EQ(anim->GetState("slide")->time(), 0);
    world.SetTimeScale(1);
    Run(0.5f);
    EXPECT_NEAR(X(), 5, 0.2f);
}

TEST_F(AnimationTest, SampleWritesThePoseWithoutAdvancing) {
    auto clip = LinearClip("slide", "", "localPosition.x", {{0, 0}, {1, 10}});
    clip->AddEvent(0.5f, "Ping");
    anim->AddClip(clip);
    anim->Play("slide");
    anim->GetState("slide")->SetNormalizedTime(0.5f);
    anim->Sample();
    EXPECT_FLOAT_EQ(X(), 5);
    EXPECT_EQ(receiver->CountOf("Ping"), 0);
    EXPECT_FLOAT_EQ(anim->GetState("slide")->time(), 0.5f);
    Run(1.0f / 60);
    EXPECT_EQ(receiver->CountOf("Ping"), 1);  // an event exactly at a time set by hand fires next
}

// Without a system each component steps in its own Update; a system made later takes them over.
TEST(AnimationFrameOrder, WithoutASystemComponentsStepInUpdateAndASystemTakesOver) {
    World world;
    GameObject* o = world.CreateObject("o");
    auto* anim = o->AddComponent<Animation>();
    anim->AddClip(LinearClip("slide", "", "localPosition.x", {{0, 0}, {1, 10}}, WrapMode::Loop));
    world.Step(1.0f / 60);  // see AnimWorld
    anim->Play("slide");
    world.Advance(0.5f);
    EXPECT_NEAR(o->transform().LocalPosition().x, 5, 0.2f);
    {
        AnimationSystem system(world);
        EXPECT_EQ(AnimationSystem::Of(world), &system);
        EXPECT_EQ(system.ComponentCount(), 1u);
        world.Advance(0.25f);  // stepped once a frame, not twice
        EXPECT_NEAR(anim->GetState("slide")->time(), 0.75f, 1e-3f);
    }
    EXPECT_EQ(AnimationSystem::Of(world), nullptr);
    world.Advance(0.25f);
    EXPECT_NEAR(anim->GetState("slide")->time(), 1.0f, 1e-3f);
}

// With the system, the pose is written after every Update, so it wins over a script moving the same object,
// and LateUpdate sees it.
TEST(AnimationFrameOrder, ThePoseIsWrittenAfterUpdateAndBeforeLateUpdate) {
    struct Mover : Behaviour<Mover> {
        float seenInLate = -1;
        void Update() override { transform().SetLocalPosition({-1, 0, 0}); }
        void LateUpdate() override { seenInLate = transform().LocalPosition().x; }
    };
    World world;
    AnimationSystem system(world);
    GameObject* o = world.CreateObject("o");
    auto* anim = o->AddComponent<Animation>();  // made before the mover: Update order alone would lose
    auto* mover = o->AddComponent<Mover>();
    anim->AddClip(LinearClip("hold", "", "localPosition.x", {{0, 7}, {1, 7}}, WrapMode::Loop));
    anim->Play("hold");
    world.Step(1.0f / 60);
    EXPECT_FLOAT_EQ(mover->seenInLate, 7);
}

}  // namespace
