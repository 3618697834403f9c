// The animator: triggers and conditions drive transitions, the current state's name, exit times,
// cross-fades, events, unscaled states at time scale 0, the enabled flag.
#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "platform/log/log.h"

using namespace engine;
using namespace animtest;

namespace {

// Runs animators on controllers parsed from one JSON text and checks state names, written values
// and received events after a known number of frames. The text is loaded once into a shared
// AnimationLibrary; Make builds an object whose Receiver and FakeGraphic record what the animator
// does to it, and Run or Frame moves the world on in steps of 1/60 s. The curves give no path, so
// they act on the animator's own object. A state entered by a transition already advances in that
// same frame, and the expected times include it.
constexpr const char* kData = R"json({
  "clips": [
    {"clip": "DialogOpen", "curves": [{"property": "alpha", "keys": [[0, 0], [0.5, 1]]}],
     "events": [{"time": 0, "method": "Ping"}]},
    {"clip": "DialogClose", "curves": [{"property": "alpha", "keys": [[0, 1], [0.5, 0]]}],
     "events": [{"time": 0.5, "method": "Off"}]},
    {"clip": "RunLoop", "wrap": "loop", "length": 1, "curves": [{"property": "localPosition.x", "keys": [[0, 0]]}]},
    {"clip": "JumpUp", "curves": [{"property": "localPosition.x", "keys": [[0, 10], [0.5, 10]]}]},
    {"clip": "Tick", "wrap": "loop", "length": 1,
     "curves": [{"property": "localScale", "interp": "hermite", "keys": [[0, 1, 1, 1], [0.5, 2, 2, 2], [1, 1, 1, 1]]}],
     "events": [{"time": 1, "method": "UpdateValueCount"}]},
    {"clip": "CameraPlay", "curves": [{"property": "localPosition.z", "keys": [[0, 0], [1, -5]]}],
     "events": [{"time": 0, "method": "Say", "arg": "StartMainGame"}]}
  ],
  "controllers": [
    {"controller": "Dialog", "parameters": {"TriOpen": "trigger", "TriClose": "trigger"}, "entry": "Hidden",
     "states": [
       {"name": "Hidden"},
       {"name": "Open", "clip": "DialogOpen", "transitions": [{"to": "Shown", "exitTime": 1}]},
       {"name": "Shown"},
       {"name": "Close", "clip": "DialogClose"}
     ],
     "anyState": [{"to": "Open", "trigger": "TriOpen"}, {"to": "Close", "trigger": "TriClose"}]},
    {"controller": "Runner", "parameters": {"Grounded": true, "Speed": 1.0, "Lives": "int", "Jump": "trigger"},
     "states": [
       {"name": "Run", "clip": "RunLoop", "speedParameter": "Speed",
        "transitions": [{"to": "Jump", "trigger": "Jump", "when": [["Grounded"]], "duration": 0.2},
                        {"to": "Fall", "when": [["Grounded", false]]}]},
       {"name": "Jump", "clip": "JumpUp", "transitions": [{"to": "Run", "exitTime": 1}]},
       {"name": "Fall", "transitions": [{"to": "Dead", "when": [["Lives", "<", 1]]},
                                        {"to": "Run", "when": [["Grounded", true]]}]},
       {"name": "Dead"}
     ]},
    {"controller": "CountDown", "states": [{"name": "Count", "clip": "Tick", "unscaledTime": true}]},
    {"controller": "CountDownScaled", "states": [{"name": "Count", "clip": "Tick"}]},
    {"controller": "CountDownAllUnscaled", "unscaledTime": true, "states": [{"name": "Count", "clip": "Tick"}]},
    {"controller": "Camera", "parameters": {"TriPlay": "trigger", "TriReset": "trigger"}, "entry": "CameraMenu",
     "states": [
       {"name": "CameraMenu", "transitions": [{"to": "CameraMenuPlay", "trigger": "TriPlay"}]},
       {"name": "CameraMenuPlay", "clip": "CameraPlay", "transitions": [{"to": "CameraMenuRun", "exitTime": 1}]},
       {"name": "CameraMenuRun"}
     ],
     "anyState": [{"to": "CameraMenu", "trigger": "TriReset"}]}
  ]
})json";

/// The pause count-down's number: counts down once per call and resumes the game at 0.
class CountDown : public Behaviour<CountDown> {
public:
    int timeBegin = 3;
    std::vector<int> shown;
    void UpdateValueCount() {
        --timeBegin;
        shown.push_back(timeBegin);
        if (timeBegin == 0) {
            world().SetTimeScale(1);
            gameObject()->SetActive(false);
        }
    }
    static void RegisterMethods(MethodList<CountDown>& m) {
        m.Add<&CountDown::UpdateValueCount>("UpdateValueCount");
    }
};

// Adds to AnimWorld a controller library shared by all tests and a way to make an object ready to
// be animated.
class AnimatorTest : public AnimWorld {
protected:
    // The static is filled on the first call, so a parse error is reported in whichever test comes
    // first. Its controllers are shared: a test that wants to alter one has to copy it.
    static AnimationLibrary& Library() {
        static AnimationLibrary library = [] {
            AnimationLibrary l;
            auto r = l.LoadText(kData, "animator_test");
            // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
            // lambda returns a library.
            EXPECT_TRUE(r.ok) << r.error;
            return l;
        }();
        return library;
    }
    // The world owns the object and its components; the returned pointer is only borrowed.
    // SetController enters the entry state at once, so the state's name can be read before any
    // frame has run.
    Animator* Make(const char* objectName, const char* controller) {
        GameObject* o = world.CreateObject(objectName);
        o->AddComponent<Receiver>();
        o->AddComponent<FakeGraphic>();
        auto* a = o->AddComponent<Animator>();
        EXPECT_TRUE(a->SetController(Library().FindController(controller)));
        return a;
    }
    void Frame() { Run(1.0f / 60); }
};

TEST_F(AnimatorTest, TriggersDriveTransitionsAndTheCurrentStateName) {
    Animator* dialog = Make("dialog", "Dialog");
    GameObject* o = dialog->gameObject();
    auto* receiver = o->GetComponent<Receiver>();
    auto* graphic = o->GetComponent<FakeGraphic>();
    EXPECT_EQ(dialog->GetCurrentStateName(), "Hidden");
    EXPECT_EQ(dialog->GetCurrentStateName(1), "");  // one layer only
    Run(0.2f);
    EXPECT_TRUE(dialog->IsName("Hidden"));

    ASSERT_TRUE(dialog->SetTrigger("TriOpen"));
    Frame();
    EXPECT_TRUE(dialog->IsName("Open"));
    // The transition and the event at time 0 both happen within the single frame after SetTrigger.
    EXPECT_EQ(receiver->CountOf("Ping"), 1);  // the open clip's event at 0
    Run(0.3f);
    // 19 frames have run in this state: 18 from Run(0.3f) and the one that took the transition.
    // That one adds (1/60) / 0.5 = 1/30 to the normalized time.
    EXPECT_NEAR(dialog->GetCurrentStateNormalizedTime(), 0.3f / 0.5f + 1.0f / 30, 0.01f);
    EXPECT_FLOAT_EQ(dialog->GetCurrentStateLength(), 0.5f);
    // Now 37 frames, about 0.62 s, have passed in a 0.5 s clip. Exit time 1 means one clip length,
    // not one second.
    Run(0.3f);  // the clip has ended: its exit-time transition is taken
    EXPECT_TRUE(dialog->IsName("Shown"));
    EXPECT_FLOAT_EQ(graphic->alpha, 1);  // the last pose holds
    EXPECT_EQ(receiver->CountOf("Ping"), 1);

    // Two triggers in one frame: the first transition found uses its trigger; the other stays set and is
    // taken on the next frame.
    dialog->SetTrigger("TriOpen");
    // Both transitions are in the any-state list, with "Open" before "Close". Open therefore lasts
    // just one frame here, as an any-state transition doesn't wait for the clip to end.
    dialog->SetTrigger("TriClose");
    Frame();
    EXPECT_TRUE(dialog->IsName("Open"));
    Frame();
    EXPECT_TRUE(dialog->IsName("Close"));
    Run(0.6f);
    EXPECT_EQ(receiver->CountOf("Off"), 1);  // the close clip's end event deactivates the dialog
    EXPECT_FALSE(o->activeSelf());
    // The clip's final pose is written even though its event switches the object off in the same
    // frame.
    EXPECT_FLOAT_EQ(graphic->alpha, 0);

    // Made active again: it starts over in its entry state; a trigger reset before a frame is not taken.
    o->SetActive(true);
    // No frame has run since SetActive: the restart happens on activation itself.
    EXPECT_TRUE(dialog->IsName("Hidden"));
    dialog->SetTrigger("TriOpen");
    dialog->ResetTrigger("TriOpen");
    Run(0.2f);
    EXPECT_TRUE(dialog->IsName("Hidden"));
}

TEST_F(AnimatorTest, ConditionsExitTimesAndCrossFades) {
    // "Runner" names no entry state, so it starts in the first one listed, "Run".
    Animator* hero = Make("hero", "Runner");
    Transform& t = hero->gameObject()->transform();
    Frame();
    hero->SetFloat("Speed", 2);
    Run(0.25f);
    // One frame at speed 1, then 0.25 s at speed 2: 1/60 + 0.5, about 0.517 s.
    EXPECT_NEAR(hero->GetCurrentStateTime(), 1.0f / 60 + 0.5f, 0.005f);  // the speed parameter doubles it

    hero->SetTrigger("Jump");
    Frame();
    EXPECT_TRUE(hero->IsInTransition());
    EXPECT_EQ(hero->GetCurrentStateName(), "Run");  // the state being left, until the fade is done
    EXPECT_EQ(hero->GetNextStateName(), "Jump");
    Run(0.1f);
    // Seven frames into the 0.2 s fade the weight is (7/60) / 0.2 = 0.583. Run holds x at 0 and
    // Jump at 10, which gives about 5.83.
    EXPECT_NEAR(t.LocalPosition().x, 10 * (7.0f / 60) / 0.2f, 0.2f);  // half-way blend of 0 and 10
    Run(0.15f);
    EXPECT_FALSE(hero->IsInTransition());
    EXPECT_TRUE(hero->IsName("Jump"));
    EXPECT_FLOAT_EQ(t.LocalPosition().x, 10);
    // 40 frames, 0.667 s, have passed since the trigger. Jump's 0.5 s must count from the start of
    // the fade: counted from its end, only 0.467 s would have passed and the state would still be
    // Jump.
    Run(0.4f);  // the jump clip ends: back to the run
    EXPECT_TRUE(hero->IsName("Run"));
    EXPECT_FLOAT_EQ(t.LocalPosition().x, 0);

    // The trigger needs Grounded too; without it the fall is taken and the trigger waits.
    hero->SetBool("Grounded", false);
    hero->SetTrigger("Jump");
    Frame();
    EXPECT_TRUE(hero->IsName("Fall"));
    Frame();
    // Fall lists the way to Dead first. "Lives" was declared only by its type, so it starts at 0.
    EXPECT_TRUE(hero->IsName("Dead"));  // Lives is 0 (< 1)
    hero->SetInteger("Lives", 2);
    hero->SetBool("Grounded", true);
    // Dead has no transitions, so only Play leads out of it. Play changes the state at once,
    // without a frame.
    ASSERT_TRUE(hero->Play("Fall"));
    EXPECT_TRUE(hero->IsName("Fall"));
    Frame();
    // With Lives at 2 the first transition of Fall fails and the second, on Grounded, is taken.
    // Only one transition is taken per frame, so the Jump trigger has to wait for the next one.
    EXPECT_TRUE(hero->IsName("Run"));
    Frame();
    EXPECT_TRUE(hero->IsInTransition());  // the waiting trigger is taken now
    EXPECT_EQ(hero->GetNextStateName(), "Jump");
    EXPECT_EQ(hero->GetInteger("Lives"), 2);
    EXPECT_TRUE(hero->GetBool("Grounded"));
}

TEST_F(AnimatorTest, UnscaledStatesRunAtTimeScaleZeroWhileScaledOnesFreeze) {
    struct Case {
        const char* controller;
        AnimationUpdateMode mode;
        bool runs;
    } cases[] = {
        {"CountDown", AnimationUpdateMode::Normal, true},              // the state is unscaled
        {"CountDownAllUnscaled", AnimationUpdateMode::Normal, true},   // the whole controller is
        {"CountDownScaled", AnimationUpdateMode::UnscaledTime, true},  // the animator is
        {"CountDownScaled", AnimationUpdateMode::Normal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.controller << " mode " << int(c.mode));
        world.SetTimeScale(0);  // the pause
        Frame();                // see AnimWorld: the clock takes up the new time scale
        GameObject* o = world.CreateObject("count");
        auto* count = o->AddComponent<CountDown>();
        auto* a = o->AddComponent<Animator>();
        a->updateMode = c.mode;
        ASSERT_TRUE(a->SetController(Library().FindController(c.controller)));
        Run(3.5f);
        if (c.runs) {
            EXPECT_EQ(count->shown, (std::vector<int>{2, 1, 0}));  // 3, 2, 1 shown, then the game resumes
            EXPECT_EQ(world.time().timeScale, 1);
            EXPECT_FALSE(o->activeSelf());
        } else {
            EXPECT_TRUE(count->shown.empty());
            EXPECT_EQ(a->GetCurrentStateTime(), 0);
            EXPECT_EQ(o->transform().LocalScale(), Vector3::One());
        }
        world.Destroy(o);
        world.SetTimeScale(1);
        Frame();
    }
}

TEST_F(AnimatorTest, ThePlayAnimationCallsItsMethodAndEndsInTheRunStateWhereTheAnimatorIsDisabled) {
    Animator* camera = Make("camera", "Camera");
    auto* receiver = camera->gameObject()->GetComponent<Receiver>();
    Transform& t = camera->gameObject()->transform();
    Run(0.5f);
    camera->SetTrigger("TriPlay");
    Frame();
    // Has to be fatal: the next line reads calls.back(), which is undefined on an empty list.
    ASSERT_EQ(receiver->CountOf("Say"), 1);
    EXPECT_EQ(std::get<std::string>(receiver->calls.back().arg), "StartMainGame");
    Run(1.1f);
    ASSERT_TRUE(camera->IsName("CameraMenuRun"));
    // CameraMenuRun has no clip and writes nothing, so the last pose of the 1 s clip stays.
    EXPECT_FLOAT_EQ(t.LocalPosition().z, -5);
    camera->SetEnabled(false);  // the follow camera takes over
    t.SetLocalPosition({0, 3, 1});
    // "TriReset" would lead to CameraMenu from any state, so the unchanged name below shows that
    // no transitions are tried while disabled.
    camera->SetTrigger("TriReset");
    Run(0.5f);
    EXPECT_TRUE(camera->IsName("CameraMenuRun"));  // a disabled animator stands still
    EXPECT_EQ(t.LocalPosition(), (Vector3{0, 3, 1}));
    camera->SetEnabled(true);  // enabled again: from the entry state
    EXPECT_TRUE(camera->IsName("CameraMenu"));

    // With this flag, switching off and on keeps the current state instead of returning to the
    // entry state.
    camera->keepStateOnDisable = true;
    camera->Play("CameraMenuRun");
    camera->SetEnabled(false);
    camera->SetEnabled(true);
    EXPECT_TRUE(camera->IsName("CameraMenuRun"));
    // Still the one call from the first run: Play went straight to CameraMenuRun and never entered
    // the state whose clip has the event.
    EXPECT_EQ(receiver->CountOf("Say"), 1);
}

TEST_F(AnimatorTest, UnknownNamesAndBadControllersAreReportedAndChangeNothing) {
    Animator* dialog = Make("dialog", "Dialog");
    LogCapture log;
    EXPECT_FALSE(dialog->SetTrigger("TriOpne"));
    EXPECT_FALSE(dialog->SetTrigger("TriOpne"));
    EXPECT_EQ(log.Count("no parameter 'TriOpne'"), 1);  // reported once
    EXPECT_FALSE(dialog->SetBool("TriOpen", true));     // a trigger is not a bool
    EXPECT_EQ(log.Count("wrong type of parameter 'TriOpen'"), 1);
    EXPECT_FALSE(dialog->Play("Nowhere"));
    EXPECT_TRUE(dialog->IsName("Hidden"));

    auto bad = std::make_shared<AnimatorController>(*Library().FindController("Dialog"));
    bad->anyStateTransitions[0].destination = 17;
    EXPECT_FALSE(dialog->SetController(bad));
    EXPECT_EQ(log.Count("any-state transition 0: no destination state"), 1);
    EXPECT_EQ(dialog->controller(), Library().FindController("Dialog"));

    Animator* empty = world.CreateObject("bare")->AddComponent<Animator>();
    EXPECT_EQ(empty->GetCurrentStateName(), "");
    EXPECT_FALSE(empty->SetTrigger("TriOpen"));
    Run(0.1f);  // nothing to run, nothing breaks
}

TEST_F(AnimatorTest, ACopyRunsItsOwnStateMachine) {
    GameObject* tmpl = world.CreateTemplate("panel");
    tmpl->AddComponent<FakeGraphic>();
    tmpl->AddComponent<Receiver>();
    tmpl->AddComponent<Animator>()->SetController(Library().FindController("Dialog"));
    GameObject* a = world.Instantiate(tmpl);
    GameObject* b = world.Instantiate(tmpl);
    // Set on one copy only. Both copies share the controller, but the current state and the
    // triggers belong to each animator.
    a->GetComponent<Animator>()->SetTrigger("TriOpen");
    Run(0.25f);
    EXPECT_TRUE(a->GetComponent<Animator>()->IsName("Open"));
    EXPECT_TRUE(b->GetComponent<Animator>()->IsName("Hidden"));
    // 15 frames, 0.25 s, are half of the 0.5 s opening clip, whose alpha runs from 0 to 1.
    EXPECT_NEAR(a->GetComponent<FakeGraphic>()->alpha, 0.5f, 0.05f);
    EXPECT_FLOAT_EQ(b->GetComponent<FakeGraphic>()->alpha, 1);  // an empty state writes nothing
    // The template's own graphic keeps its default too: animating a copy doesn't reach back to it.
    EXPECT_FLOAT_EQ(tmpl->GetComponent<FakeGraphic>()->alpha, 1);
}

}  // namespace
