// Once running, animation allocates no memory per frame: clips looping and restarting, cross-fades, events,
// animator transitions on triggers and exit times, component properties. This program counts every
// allocation of the process (alloc_counter).
#include <gtest/gtest.h>

#include "anim_test_util.h"
#include "tools/alloc_counter/alloc_counter.h"

using namespace engine;
using namespace animtest;

namespace {

/// Counts calls without keeping anything.
class Counter : public Behaviour<Counter> {
public:
    int calls = 0;
    void Step() { ++calls; }
    void Named(const std::string& s) { calls += static_cast<int>(s.size() > 0); }
    static void RegisterMethods(MethodList<Counter>& m) {
        m.Add<&Counter::Step>("Step").Add<&Counter::Named>("Named");
    }
};

/// Plays the game's kind of sequence: jumps, side steps, returns to the run, dialogs opened and closed.
class Driver : public Behaviour<Driver> {
public:
    Animation* player = nullptr;
    Animator* dialog = nullptr;
    int frame = 0;
    void Update() override {
        ++frame;
        if (frame % 45 == 0) {
            player->GetState("jump")->SetTime(0);
            player->Play("jump");
        }
        if (frame % 45 == 30) player->CrossFade("run", 0.1f);
        if (frame % 120 == 0) dialog->SetTrigger("TriOpen");
        if (frame % 120 == 60) dialog->SetTrigger("TriClose");
    }
};

constexpr const char* kDialog = R"json({
  "clips": [
    {"clip": "Open", "curves": [{"path": "Panel", "property": "alpha", "interp": "hermite", "keys": [[0, 0], [0.3, 1]]},
                                {"path": "Panel", "property": "localScale", "keys": [[0, 0.5, 0.5, 1], [0.3, 1, 1, 1]]}],
     "events": [{"time": 0, "method": "Named", "arg": "opened"}]},
    {"clip": "Close", "curves": [{"path": "Panel", "property": "alpha", "keys": [[0, 1], [0.3, 0]]}],
     "events": [{"time": 0.3, "method": "Step"}]},
    {"clip": "Pulse", "wrap": "loop", "curves": [{"path": "Panel", "property": "anchoredPosition.x", "keys": [[0, 0], [0.5, 4], [1, 0]]}]}
  ],
  "controllers": [{
    "controller": "Dialog",
    "parameters": {"TriOpen": "trigger", "TriClose": "trigger"},
    "states": [
      {"name": "Hidden"},
      {"name": "Open", "clip": "Open", "transitions": [{"to": "Shown", "exitTime": 1, "duration": 0.1}]},
      {"name": "Shown", "clip": "Pulse", "unscaledTime": true},
      {"name": "Close", "clip": "Close", "transitions": [{"to": "Hidden", "exitTime": 1}]}
    ],
    "anyState": [{"to": "Open", "trigger": "TriOpen"}, {"to": "Close", "trigger": "TriClose", "duration": 0.05}]
  }]
})json";

TEST(AnimationAllocations, NonePerFrameOnceRunning) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    AnimationLibrary library;
    auto loaded = library.LoadText(kDialog, "dialog");
    ASSERT_TRUE(loaded.ok) << loaded.error;

    auto run = std::make_shared<AnimationClip>("run");
    auto jump = std::make_shared<AnimationClip>("jump");
    run->SetWrapMode(WrapMode::Loop);
    const char* bones[] = {"Hips",  "Spine", "Head", "ArmL", "ArmR",
                           "HandL", "HandR", "LegL", "LegR", "FootL"};
    for (const char* bone : bones) {
        for (const char* prop : {"localEulerAngles.x", "localEulerAngles.z", "localPosition.y"}) {
            AnimationCurve c({{0, 0, 0, 0}, {0.33f, 20, 0, 0}, {0.66f, -20, 0, 0}, {1, 0, 0, 0}},
                             Interpolation::Hermite);
            c.SetAutoTangents();
            run->AddCurve(bone, prop, c);
            jump->AddCurve(bone, prop, AnimationCurve({{0, 0, 0, 0}, {0.5f, 40, 0, 0}}));
        }
    }
    run->AddEvent(0.25f, "Step");
    run->AddEvent(0.75f, "Step");
    // A call by name hands its method a copy of a text argument (the scene's method thunks), which for a text
    // longer than the string's inline buffer allocates; animation itself passes the argument by reference.
    jump->AddEvent(0.5f, "Named", std::string("landing"));

    World world;
    AnimationSystem system(world);
    std::vector<Counter*> counters;
    for (int i = 0; i < 20; ++i) {
        GameObject* hero = world.CreateObject("hero");
        Transform* parent = &hero->transform();
        for (const char* bone : bones) parent = &world.CreateObject(bone, parent)->transform();
        auto* player = hero->AddComponent<Animation>();
        player->AddClip(run);
        player->AddClip(jump);
        player->Play("run");
        counters.push_back(hero->AddComponent<Counter>());
        GameObject* ui = world.CreateObject("dialog");
        world.CreateObject("Panel", &ui->transform())->AddComponent<FakeGraphic>();
        ui->AddComponent<Counter>();
        auto* dialog = ui->AddComponent<Animator>();
        ASSERT_TRUE(dialog->SetController(library.FindController("Dialog")));
        auto* driver = hero->AddComponent<Driver>();
        driver->player = player;
        driver->dialog = dialog;
        driver->frame = i * 7;
    }
    world.Advance(5.0f);  // every path has run at least once
    int before = counters[0]->calls;
    const uint64_t start = alloc_counter::Count();
    world.Advance(10.0f);
    world.SetTimeScale(0);
    world.Advance(1.0f);
    world.SetTimeScale(1);
    world.Advance(1.0f);
    const uint64_t allocations = alloc_counter::Count() - start;
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(counters[0]->calls, before + 20);  // events did fire meanwhile
}

// A pooled copy made before play that has played one clip plays its other clips (on the same bones) and its
// animator's other states for the first time without allocating: each state has room for its slots, and the
// copy for its events, from when it was copied.
TEST(AnimationAllocations, FirstPlayOfAnotherClipOfACopyAllocatesNothing) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    AnimationLibrary library;
    auto loaded = library.LoadText(kDialog, "dialog");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    auto spin = std::make_shared<AnimationClip>("spin");
    auto bob = std::make_shared<AnimationClip>("bob");
    spin->SetWrapMode(WrapMode::Loop);
    for (const char* bone : {"Mesh", "Mesh/Glow"}) {
        spin->AddCurve(bone, "localEulerAngles.y", AnimationCurve({{0, 0, 0, 0}, {1, 360, 0, 0}}));
        bob->AddCurve(bone, "localEulerAngles.y", AnimationCurve({{0, 0, 0, 0}, {0.5f, 90, 0, 0}}));
        bob->AddCurve(bone, "localPosition.y", AnimationCurve({{0, 0, 0, 0}, {0.5f, 1, 0, 0}}));
    }
    bob->AddEvent(0.25f, "Step");  // the copy's first event: its list of pending events has room
    World world;
    AnimationSystem system(world);
    GameObject* tpl = world.CreateTemplate("coin");
    GameObject* mesh = world.CreateObject("Mesh", &tpl->transform());
    world.CreateObject("Glow", &mesh->transform());
    world.CreateObject("Panel", &tpl->transform())->AddComponent<FakeGraphic>();
    tpl->AddComponent<Counter>();
    auto* player = tpl->AddComponent<Animation>();
    player->AddClip(spin);
    player->AddClip(bob);
    ASSERT_TRUE(tpl->AddComponent<Animator>()->SetController(library.FindController("Dialog")));
    std::vector<GameObject*> copies;
    for (int i = 0; i < 8; ++i) copies.push_back(world.Instantiate(tpl));
    for (GameObject* c : copies) {
        c->GetComponent<Animation>()->Play("spin");
        c->GetComponent<Animator>()->SetTrigger("TriOpen");
    }
    world.Advance(1.0f);  // spin and the animator's Open and Shown states have run once
    const uint64_t start = alloc_counter::Count();
    for (GameObject* c : copies) {
        c->GetComponent<Animation>()->Play("bob");
        c->GetComponent<Animator>()->SetTrigger("TriClose");
    }
    world.Advance(0.5f);
    EXPECT_EQ(alloc_counter::Count() - start, 0u);
    EXPECT_NEAR(copies[0]->transform().Find("Mesh")->LocalPosition().y, 1.0f, 1e-4f);
    EXPECT_GE(copies[0]->GetComponent<Counter>()->calls, 2) << "bob's event and the Close state's";
}

}  // namespace
