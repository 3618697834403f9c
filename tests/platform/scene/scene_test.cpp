// The runtime's contract: callback order, activation, templates and Instantiate, destroy, find, scenes.
#include "platform/scene/scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log/log.h"

using namespace engine;

namespace {

// Drives a World through hand-picked frames and compares what its components report with exact
// expected lists. Components push one string per callback into this shared log, and Take hands the
// log over and empties it, so each expectation covers just what happened since the Take before it.
// Frame lengths are chosen against a fixed step of 0.02 s, which makes the number of fixed updates
// in a frame known beforehand. The remaining tests check lookups, references, transforms, scenes
// and layers through return values.
std::vector<std::string> g_log;

/// Records every callback it receives as "<name>.<callback>".
class Recorder : public Behaviour<Recorder> {
public:
    // Usually set after AddComponent has returned, so on an active object Awake and OnEnable are
    // already logged as "r" by then. Tests that rename a recorder drop those two entries with a
    // bare Take.
    std::string id = "r";
    void Awake() override { g_log.push_back(id + ".Awake"); }
    void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
    void Start() override { g_log.push_back(id + ".Start"); }
    void FixedUpdate() override { g_log.push_back(id + ".FixedUpdate"); }
    void Update() override { g_log.push_back(id + ".Update"); }
    void LateUpdate() override { g_log.push_back(id + ".LateUpdate"); }
    void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
};

/// Holds references, to check how Instantiate remaps them.
class Linker : public Behaviour<Linker> {
public:
    // One field for each kind of reference: to an object, to a transform and to a component.
    Ref<GameObject> target;
    Ref<Transform> targetTransform;
    Ref<Recorder> recorder;
    // Remapping has to reach the elements of a container too, and judge each one by itself: the
    // test puts one target inside the template and one outside it.
    std::vector<Ref<GameObject>> list;
};

std::vector<std::string> Take() {
    return std::exchange(g_log, {});
}

class SceneTest : public ::testing::Test {
protected:
    // The fixture, and with it the World, is new for each test, but the log is a global that keeps
    // entries from the test before.
    void SetUp() override { g_log.clear(); }
    World world;
};

TEST_F(SceneTest, CallbackOrderOverAFrame) {
    GameObject* o = world.CreateObject("hero");
    o->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    // Start has to come ahead of the first FixedUpdate, not just ahead of the first Update, so the
    // first frame must contain a fixed step to show it.
    world.Step(0.02f);  // exactly one fixed step
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Start", "r.FixedUpdate", "r.Update", "r.LateUpdate"}));
    world.Step(0.01f);  // half a step: no fixed step this frame
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Update", "r.LateUpdate"}));
    world.Step(0.05f);  // 0.06 accumulated: three fixed steps
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.FixedUpdate", "r.FixedUpdate", "r.FixedUpdate", "r.Update",
                                                "r.LateUpdate"}));
    world.Destroy(o);
    EXPECT_TRUE(Take().empty()) << "destroying waits for the end of the frame";
    // Too short for a fixed step, so none is expected. The component still gets its Update and
    // LateUpdate in this frame, and its OnDisable and OnDestroy follow them.
    world.Step(0.005f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(SceneTest, LongFrameCatchesUpAtMostAThirdOfASecond) {
    GameObject* o = world.CreateObject("o");
    o->AddComponent<Recorder>();
    world.Step(5.0f);
    auto log = Take();
    // The frame is cut to 0.3333 s, and 0.3333 / 0.02 = 16.67, so 16 whole steps run. Without the
    // cut, 5 s would ask for 250.
    EXPECT_EQ(std::count(log.begin(), log.end(), "r.FixedUpdate"), 16);  // 1/3 s of 0.02 s steps
    // Scaled time advances by the cut length, unscaled time by the full 5 s.
    EXPECT_NEAR(world.time().time, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(world.time().unscaledTime, 5.0, 1e-6);
}

TEST_F(SceneTest, ActivationCascadesToChildrenAndStartRunsOnce) {
    GameObject* parent = world.CreateObject("parent");
    GameObject* child = world.CreateObject("child", &parent->transform());
    child->AddComponent<Recorder>()->id = "c";
    // Drops "r.Awake" and "r.OnEnable", logged before the id became "c".
    Take();
    // Lets Start run now, so that the list after reactivation can show it does not run again.
    world.Step(0.01f);
    Take();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnDisable"}));
    world.Step(0.01f);  // a fixed step falls due here, for nobody
    EXPECT_TRUE(Take().empty());
    parent->SetActive(true);
    // The frame before used up the 0.02 s that had gathered, so this one leaves half a step and no
    // FixedUpdate is expected.
    world.Step(0.01f);
    // No second Awake or Start.
    EXPECT_EQ(Take(), (std::vector<std::string>{"c.OnEnable", "c.Update", "c.LateUpdate"}));
}

TEST_F(SceneTest, ComponentAddedToInactiveObjectWakesWhenActivated) {
    GameObject* o = world.CreateObject("o");
    // Must precede AddComponent: on an active object Awake and OnEnable run inside that call.
    o->SetActive(false);
    o->AddComponent<Recorder>();
    EXPECT_TRUE(Take().empty());
    o->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
}

TEST_F(SceneTest, DisabledComponentGetsNoUpdatesButKeepsItsObjectActive) {
    GameObject* o = world.CreateObject("o");
    auto* r = o->AddComponent<Recorder>();
    // 1/60 s is about 0.0167 s, so this frame gets through Start and Update without a fixed step.
    world.Step(1 / 60.f);
    Take();
    r->SetEnabled(false);
    // The gathered time is now about 0.033 s, so a fixed step falls due as well. The log still
    // holds nothing but OnDisable, which shows that all three update callbacks skip a disabled
    // component.
    world.Step(1 / 60.f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnDisable"}));
    r->SetEnabled(true);
    // No Step lies between, so OnEnable runs inside SetEnabled itself.
    EXPECT_EQ(Take(), (std::vector<std::string>{"r.OnEnable"}));
}

TEST_F(SceneTest, InstantiateRemapsInsideReferencesAndKeepsOutsideOnes) {
    GameObject* outside = world.CreateObject("outside");
    GameObject* tpl = world.CreateTemplate("Coin");
    // A parent inside the template makes the new object part of it: the object is not active, its
    // components stay silent and Find does not return it.
    GameObject* part = world.CreateObject("part", &tpl->transform());
    part->AddComponent<Recorder>()->id = "tpl";
    auto* link = tpl->AddComponent<Linker>();
    link->target = part;
    link->targetTransform = &part->transform();
    link->recorder = part->GetComponent<Recorder>();
    // Index 0 points into the template and must change in the copy, index 1 points out of it and
    // must stay.
    link->list = {Ref<GameObject>(part), Ref<GameObject>(outside)};
    EXPECT_TRUE(Take().empty()) << "templates never wake";
    EXPECT_FALSE(part->activeInHierarchy());
    EXPECT_EQ(world.Find("part"), nullptr);

    GameObject* copy = world.Instantiate(tpl);
    EXPECT_EQ(copy->name, "Coin(Clone)");
    EXPECT_TRUE(copy->activeInHierarchy());
    auto* copyLink = copy->GetComponent<Linker>();
    // The expected pointers come from the copy's own tree, by name, so the checks below do not
    // depend on the references they test.
    Transform* copyPart = copy->transform().Find("part");
    ASSERT_NE(copyPart, nullptr);
    EXPECT_EQ(copyLink->target.get(), copyPart->gameObject());
    EXPECT_EQ(copyLink->targetTransform.get(), copyPart);
    EXPECT_EQ(copyLink->recorder.get(), copyPart->gameObject()->GetComponent<Recorder>());
    EXPECT_EQ(copyLink->list[0].get(), copyPart->gameObject());
    EXPECT_EQ(copyLink->list[1].get(), outside);
    EXPECT_EQ(link->target.get(), part) << "the template keeps its own references";
    // The entries carry the id "tpl", so the copy had its field values before it woke. Had Awake
    // run first, the log would say "r.Awake".
    EXPECT_EQ(Take(), (std::vector<std::string>{"tpl.Awake", "tpl.OnEnable"}));
}

TEST_F(SceneTest, DestroyIsDeferredToTheEndOfTheFrameAndClearsReferences) {
    class Killer : public Behaviour<Killer> {
    public:
        // Reads as null once the object is gone, which is what ends the work of Update in later
        // frames.
        Ref<GameObject> victim;
        bool sawVictimAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            world().Destroy(victim.get());
            // Asked in the same callback as the Destroy, when the reference must still resolve.
            sawVictimAfterDestroy = victim.get() != nullptr;
        }
    };
    GameObject* victim = world.CreateObject("victim");
    // The log watches the child while just the parent is destroyed, so an OnDestroy here proves
    // that destruction goes down the tree.
    world.CreateObject("child", &victim->transform())->AddComponent<Recorder>()->id = "child";
    auto* k = world.CreateObject("killer")->AddComponent<Killer>();
    k->victim = victim;
    Ref<GameObject> ref(victim);
    Take();
    world.Step(1 / 60.f);
    EXPECT_TRUE(k->sawVictimAfterDestroy);
    EXPECT_FALSE(ref);
    EXPECT_EQ(world.Find("child"), nullptr);
    auto log = Take();
    // Only the last entry is checked, as the frame's ordinary callbacks come before it in the log.
    EXPECT_EQ(log.back(), "child.OnDestroy");
}

TEST_F(SceneTest, FindByNameAndChildPaths) {
    GameObject* a = world.CreateObject("a");
    GameObject* b = world.CreateObject("b", &a->transform());
    GameObject* c = world.CreateObject("c", &b->transform());
    EXPECT_EQ(world.Find("c"), c);
    // Each part of the path goes one level down, so "b/c" reaches a grandchild that plain "c" does
    // not.
    EXPECT_EQ(a->transform().Find("b/c"), &c->transform());
    EXPECT_EQ(a->transform().Find("c"), nullptr) << "Find looks at direct children";
    EXPECT_EQ(a->transform().FindDeep("c"), &c->transform());
    // Switching off b is enough to make c inactive in the hierarchy. The lookups below then
    // differ: by name in the world it is hidden, by child path it is not.
    b->SetActive(false);
    EXPECT_EQ(world.Find("c"), nullptr) << "find by name sees active objects only";
    EXPECT_EQ(a->transform().Find("b/c"), &c->transform()) << "child lookup sees inactive children";
    EXPECT_EQ(world.FindIncludingInactive("c"), c);
}

TEST_F(SceneTest, TransformsFollowTheConventions) {
    GameObject* cam = world.CreateObject("cam");
    cam->transform().SetLocalEulerAngles({25, 0, 0});
    Vector3 f = cam->transform().Forward();
    // For 25 degrees the expected y is about -0.42. A rotation of the opposite sense would give
    // +0.42, so the sign is what this pins down.
    EXPECT_NEAR(f.y, -std::sin(25 * kDeg2Rad), 1e-5) << "positive x tilts forward down";
    GameObject* show = world.CreateObject("show");
    show->transform().SetLocalEulerAngles({0, 90, 0});
    // A quarter turn takes forward from (0, 0, 1) to (1, 0, 0).
    EXPECT_NEAR(show->transform().Forward().x, 1, 1e-5) << "positive y turns forward towards +x";
    GameObject* arrow = world.CreateObject("arrow");
    arrow->transform().SetLocalEulerAngles({0, 0, 90});
    EXPECT_NEAR(arrow->transform().Right().y, 1, 1e-5) << "positive z turns counter-clockwise";

    GameObject* parent = world.CreateObject("parent");
    parent->transform().SetLocalPosition({0, 0, 10});
    parent->transform().SetLocalScale({1, 2, 1});
    GameObject* child = world.CreateObject("child", &parent->transform());
    child->transform().SetLocalPosition({0, 0.5f, 0});
    // The parent's y scale of 2 applies to the child's offset: 0.5 * 2 = 1.
    EXPECT_NEAR(child->transform().Position().y, 1.0f, 1e-6);
    // The way back: (0, 1, 10) less the parent's position is (0, 1, 0), and dividing y by the
    // scale of 2 gives 0.5.
    EXPECT_NEAR(parent->transform().InverseTransformPoint({0, 1, 10}).y, 0.5f, 1e-6);
    // The child's world position has been read already, so moving the parent now also checks that
    // an earlier result is not handed out again.
    parent->transform().SetLocalPosition({0, 0, 5});
    EXPECT_NEAR(child->transform().Position().z, 5.0f, 1e-6);

    // Re-parenting keeps the world placement.
    child->transform().SetParent(nullptr);
    // With no parent left, the local values must take over what the parent contributed: y scale 1
    // becomes 2, and the world y of 1 stays.
    EXPECT_NEAR(child->transform().Position().y, 1.0f, 1e-6);
    EXPECT_NEAR(child->transform().LocalScale().y, 2.0f, 1e-6);
    // Euler angles read back as set.
    show->transform().SetLocalEulerAngles({-10, 180, 0});
    // Compared exactly, sign included. Angles worked out again from a rotation would match only to
    // rounding and could come back as another triple for the same rotation.
    EXPECT_EQ(show->transform().LocalEulerAngles(), (Vector3{-10, 180, 0}));
    // This one does go through the quaternion, hence the tolerance. An x of 30 is well away from
    // plus or minus 90 degrees, where y and z can no longer be told apart.
    Vector3 e = Quaternion::Euler(30, 200, 10).EulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3);
    EXPECT_NEAR(e.y, 200, 1e-3);
    EXPECT_NEAR(e.z, 10, 1e-3);
}

TEST_F(SceneTest, WorldPlacementAndStampFollowEveryChangeAboveWhetherReadOrNot) {
    // root > mid > leaf, and a second root to move the leaf's branch under.
    GameObject* root = world.CreateObject("root");
    GameObject* mid = world.CreateObject("mid", &root->transform());
    GameObject* leaf = world.CreateObject("leaf", &mid->transform());
    GameObject* other = world.CreateObject("other");
    mid->transform().SetLocalPosition({0, 1, 0});
    leaf->transform().SetLocalPosition({0, 0, 2});
    other->transform().SetLocalPosition({5, 0, 0});
    Transform& t = leaf->transform();
    EXPECT_EQ(t.Position(), (Vector3{0, 1, 2}));

    struct Change {
        const char* what;
        std::function<void()> change;
        bool readMidFirst;  // the middle one's world matrix made again before the change (or left to remake)
        Vector3 expected;
        Vector3 forward;     // the leaf's world forward
        bool turnsOrScales;  // a rotation, scale or parent changed above the leaf (its frame stamp moves)
    };
    const Change changes[] = {
        {"root moved, nothing read since",
         [&] {
             root->transform().SetLocalPosition({0, 0, 10});
         },
         false,
         {0, 1, 12},
         {0, 0, 1},
         false},
        {"root moved twice, nothing read between",
         [&] {
             root->transform().SetLocalPosition({0, 0, 20});
             root->transform().SetLocalPosition({0, 0, 30});
         },
         false,
         {0, 1, 32},
         {0, 0, 1},
         false},
        {"root turned after the middle was read",
         [&] {
             root->transform().SetLocalEulerAngles({0, 90, 0});
         },
         true,
         {2, 1, 30},
         {1, 0, 0},
         true},
        {"the middle scaled",
         [&] {
             mid->transform().SetLocalScale({1, 1, 2});
         },
         false,
         {4, 1, 30},
         {1, 0, 0},
         true},
        {"the branch moved under another root",
         [&] { mid->transform().SetParent(&other->transform(), false); },
         false,
         {5, 1, 4},
         {0, 0, 1},
         true},
        {"the new root moved and then turned, nothing read between",
         [&] {
             other->transform().SetLocalPosition({6, 0, 0});
             other->transform().SetLocalEulerAngles({0, 90, 0});
         },
         false,
         {10, 1, 0},
         {1, 0, 0},
         true},
        {"the new root moved after the middle was read",
         [&] {
             other->transform().SetLocalPosition({7, 0, 0});
         },
         true,
         {11, 1, 0},
         {1, 0, 0},
         false},
    };
    for (const Change& c : changes) {
        if (c.readMidFirst) (void)mid->transform().Position();
        const uint64_t before = t.changeStamp(), frameBefore = t.frameStamp();
        c.change();
        EXPECT_NE(t.changeStamp(), before) << c.what;
        EXPECT_EQ(t.frameStamp() != frameBefore, c.turnsOrScales) << c.what;
        const Vector3 at = t.Position();
        EXPECT_NEAR(at.x, c.expected.x, 1e-5) << c.what;
        EXPECT_NEAR(at.y, c.expected.y, 1e-5) << c.what;
        EXPECT_NEAR(at.z, c.expected.z, 1e-5) << c.what;
        const Vector3 forward = t.Forward();
        EXPECT_NEAR(forward.x, c.forward.x, 1e-5) << c.what;
        EXPECT_NEAR(forward.y, c.forward.y, 1e-5) << c.what;
        EXPECT_NEAR(forward.z, c.forward.z, 1e-5) << c.what;
    }
    // A change elsewhere leaves the stamp as it is.
    const uint64_t stamp = t.changeStamp();
    root->transform().SetLocalPosition({1, 2, 3});
    EXPECT_EQ(t.changeStamp(), stamp);
}

TEST_F(SceneTest, ScenesAreBuiltByNameAndKeptObjectsSurvive) {
    int built = 0;
    // The builder receives the world to fill and runs when the scene is loaded, not when it is
    // registered.
    world.RegisterScene("MainGame", [&](World& w) {
        ++built;
        w.CreateObject("PageMainGame");
    });
    GameObject* keep = world.CreateObject("Sounds");
    world.DontDestroyOnLoad(keep);
    world.CreateObject("StartScene");
    // No Step follows, so by the time LoadScene returns the old objects must be gone and the new
    // ones in place.
    EXPECT_TRUE(world.LoadScene("MainGame"));
    EXPECT_EQ(built, 1);
    EXPECT_NE(world.Find("Sounds"), nullptr);
    EXPECT_EQ(world.Find("StartScene"), nullptr);
    EXPECT_NE(world.Find("PageMainGame"), nullptr);
    EXPECT_EQ(world.ActiveSceneName(), "MainGame");
    // An unregistered name is reported by the result.
    EXPECT_FALSE(world.LoadScene("Nowhere"));
}

/// Records its callbacks as "<id>.<callback>" like Recorder; its Update runs a one-shot script first.
class Scripted : public Behaviour<Scripted> {
public:
    // Taking the id here, before the component is enabled, lets even the first OnEnable carry the
    // right name, which Recorder cannot do.
    explicit Scripted(std::string name) : id(std::move(name)) {}
    std::string id;
    std::function<void()> onUpdate;
    void OnEnable() override { g_log.push_back(id + ".OnEnable"); }
    void Start() override { g_log.push_back(id + ".Start"); }
    void FixedUpdate() override { g_log.push_back(id + ".Fixed"); }
    void Update() override {
        g_log.push_back(id + ".Update");
        // The member is emptied before the call, so a script runs in one frame only. It is held in
        // a local while it runs, so it may set a new one.
        if (auto script = std::exchange(onUpdate, nullptr)) script();
    }
    void LateUpdate() override { g_log.push_back(id + ".Late"); }
    void OnDisable() override { g_log.push_back(id + ".OnDisable"); }
    void OnDestroy() override { g_log.push_back(id + ".OnDestroy"); }
};

/// Only a LateUpdate: its empty FixedUpdate and Update are called once and then left out.
class LateOnly : public Behaviour<LateOnly> {
public:
    std::string id;
    void LateUpdate() override { g_log.push_back(id + ".Late"); }
};

using Log = std::vector<std::string>;

// The object gets the same name as its component's id.
Scripted* AddScripted(World& world, const std::string& id) {
    return world.CreateObject(id)->AddComponent<Scripted>(id);
}

TEST_F(SceneTest, CallbacksRunInCreationOrderWhenStartedLaterOrSwitchedOffAndOn) {
    GameObject* first = world.CreateObject("a");
    first->SetActive(false);
    first->AddComponent<Scripted>("a");
    AddScripted(world, "b");
    world.CreateObject("l")->AddComponent<LateOnly>()->id = "l";
    Scripted* c = AddScripted(world, "c");
    Take();
    world.Step(0.02f);  // one fixed step per frame
    EXPECT_EQ(Take(), (Log{"b.Start", "c.Start", "b.Fixed", "c.Fixed", "b.Update", "c.Update", "b.Late",
                           "l.Late", "c.Late"}));
    // The first component starts after the others but takes its place in front of them.
    first->SetActive(true);
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Log{"a.OnEnable", "a.Start", "a.Fixed", "b.Fixed", "c.Fixed", "a.Update", "b.Update",
                           "c.Update", "a.Late", "b.Late", "l.Late", "c.Late"}));
    first->SetActive(false);
    c->SetEnabled(false);
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Log{"a.OnDisable", "c.OnDisable", "b.Fixed", "b.Update", "b.Late", "l.Late"}));
    c->SetEnabled(true);
    first->SetActive(true);
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Log{"c.OnEnable", "a.OnEnable", "a.Fixed", "b.Fixed", "c.Fixed", "a.Update",
                           "b.Update", "c.Update", "a.Late", "b.Late", "l.Late", "c.Late"}));
}

TEST_F(SceneTest, ChangesDuringAPassTakeEffectWhenEachComponentsTurnComes) {
    struct Case {
        const char* what;
        std::function<void(World&, Scripted& x, Scripted& z)> setUp;  // before the frame
        std::function<void(World&, Scripted& x, Scripted& z)> inY;    // in y's Update
        Log frame;                                                    // the frame after the set-up
        Log next;                                                     // the frame after that
    };
    auto none = [](World&, Scripted&, Scripted&) {};
    const std::vector<Case> cases = {
        {"a later component enabled runs at once, an earlier one from the next pass",
         [](World&, Scripted& x, Scripted& z) {
             x.SetEnabled(false);
             z.SetEnabled(false);
         },
         [](World&, Scripted& x, Scripted& z) {
             x.SetEnabled(true);
             z.SetEnabled(true);
         },
         {"x.OnDisable", "z.OnDisable", "y.Fixed", "y.Update", "x.OnEnable", "z.OnEnable", "z.Update",
          "x.Late", "y.Late", "z.Late"},
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.Update", "x.Late", "y.Late", "z.Late"}},
        {"a later object switched on runs at once, an earlier one from the next pass",
         [](World&, Scripted& x, Scripted& z) {
             x.gameObject()->SetActive(false);
             z.gameObject()->SetActive(false);
         },
         [](World&, Scripted& x, Scripted& z) {
             z.gameObject()->SetActive(true);
             x.gameObject()->SetActive(true);
         },
         {"x.OnDisable", "z.OnDisable", "y.Fixed", "y.Update", "z.OnEnable", "x.OnEnable", "z.Update",
          "x.Late", "y.Late", "z.Late"},
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.Update", "x.Late", "y.Late", "z.Late"}},
        {"a later component switched on and off again before its turn is not called",
         [](World&, Scripted&, Scripted& z) { z.SetEnabled(false); },
         [](World&, Scripted&, Scripted& z) {
             z.SetEnabled(true);
             z.SetEnabled(false);
         },
         {"z.OnDisable", "x.Fixed", "y.Fixed", "x.Update", "y.Update", "z.OnEnable", "z.OnDisable", "x.Late",
          "y.Late"},
         {"x.Fixed", "y.Fixed", "x.Update", "y.Update", "x.Late", "y.Late"}},
        {"a later object switched off and on again keeps its turn",
         none,
         [](World&, Scripted&, Scripted& z) {
             z.gameObject()->SetActive(false);
             z.gameObject()->SetActive(true);
         },
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.OnDisable", "z.OnEnable", "z.Update",
          "x.Late", "y.Late", "z.Late"},
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.Update", "x.Late", "y.Late", "z.Late"}},
        {"a later object switched off misses the rest of the frame",
         none,
         [](World&, Scripted&, Scripted& z) { z.gameObject()->SetActive(false); },
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.OnDisable", "x.Late", "y.Late"},
         {"x.Fixed", "y.Fixed", "x.Update", "y.Update", "x.Late", "y.Late"}},
        {"destroyed components run to the end of the frame",
         none,
         [](World& w, Scripted& x, Scripted& z) {
             w.Destroy(&x);
             w.Destroy(z.gameObject());
         },
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "z.Update", "x.Late", "y.Late", "z.Late",
          "x.OnDisable", "x.OnDestroy", "z.OnDisable", "z.OnDestroy"},
         {"y.Fixed", "y.Update", "y.Late"}},
        {"a component added during a pass starts next frame, after the others",
         none,
         [](World&, Scripted& x, Scripted&) { x.gameObject()->AddComponent<Scripted>("w"); },
         {"x.Fixed", "y.Fixed", "z.Fixed", "x.Update", "y.Update", "w.OnEnable", "z.Update", "x.Late",
          "y.Late", "z.Late"},
         {"w.Start", "x.Fixed", "y.Fixed", "z.Fixed", "w.Fixed", "x.Update", "y.Update", "z.Update",
          "w.Update", "x.Late", "y.Late", "z.Late", "w.Late"}},
    };
    for (const Case& k : cases) {
        World w;
        Scripted* x = AddScripted(w, "x");
        Scripted* y = AddScripted(w, "y");
        Scripted* z = AddScripted(w, "z");
        w.Step(0.02f);
        Take();
        k.setUp(w, *x, *z);
        y->onUpdate = [&] { k.inY(w, *x, *z); };
        w.Step(0.02f);
        EXPECT_EQ(Take(), k.frame) << k.what;
        w.Step(0.02f);
        EXPECT_EQ(Take(), k.next) << k.what;
    }
}

TEST_F(SceneTest, ComponentsSwitchedOnDuringAPassRunInTheirPlaces) {
    std::vector<Scripted*> s;
    for (const char* id : {"a", "b", "c", "d", "e"}) s.push_back(AddScripted(world, id));
    world.Step(0.02f);
    s[1]->gameObject()->SetActive(false);
    s[3]->SetEnabled(false);
    world.Step(0.02f);
    Take();
    s[0]->onUpdate = [&] {
        s[3]->SetEnabled(true);
        s[1]->gameObject()->SetActive(true);
    };
    s[2]->onUpdate = [&] { s[4]->gameObject()->SetActive(false); };
    world.Step(0.02f);
    EXPECT_EQ(Take(),
              (Log{"a.Fixed", "c.Fixed", "e.Fixed", "a.Update", "d.OnEnable", "b.OnEnable", "b.Update",
                   "c.Update", "e.OnDisable", "d.Update", "a.Late", "b.Late", "c.Late", "d.Late"}));
    s[4]->gameObject()->SetActive(true);
    world.Step(0.02f);
    EXPECT_EQ(Take(), (Log{"e.OnEnable", "a.Fixed", "b.Fixed", "c.Fixed", "d.Fixed", "e.Fixed", "a.Update",
                           "b.Update", "c.Update", "d.Update", "e.Update", "a.Late", "b.Late", "c.Late",
                           "d.Late", "e.Late"}));
}

/// A base class of components and two concrete kinds, as the colliders are built.
class Shape : public Component {};
template <class T>
class ShapeBehaviour : public Shape {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
};
class Box final : public ShapeBehaviour<Box> {};
class Ball final : public ShapeBehaviour<Ball> {};

TEST_F(SceneTest, ComponentsAreFoundByTheirTypeOrABaseOfIt) {
    GameObject* first = world.CreateObject("first");
    auto* recorder = first->AddComponent<Recorder>();
    auto* box = first->AddComponent<Box>();
    auto* ball = first->AddComponent<Ball>();
    GameObject* second = world.CreateObject("second");
    auto* ball2 = second->AddComponent<Ball>();
    auto* linker = second->AddComponent<Linker>();
    // Misses are asked for in both rounds as well, so an answer of "not there" must be as
    // repeatable as a hit.
    for (int round = 0; round < 2; ++round) {  // the second time from what the first one learnt
        EXPECT_EQ(first->GetComponent<Recorder>(), recorder);
        // Both box and ball are shapes, and the one added first is returned.
        EXPECT_EQ(first->GetComponent<Shape>(), box);
        EXPECT_EQ(first->GetComponent<Ball>(), ball);
        EXPECT_EQ(first->GetComponent<Linker>(), nullptr);
        // Every component matches this base, so the answer is simply the first one added.
        EXPECT_EQ(first->GetComponent<Component>(), recorder);
        EXPECT_EQ(second->GetComponent<Shape>(), ball2);
        EXPECT_EQ(second->GetComponent<Box>(), nullptr);
        EXPECT_EQ(second->GetComponent<Linker>(), linker);
        std::vector<Shape*> shapes;
        // The result is appended to, not replaced: after the second call the vector holds box and
        // ball from this object and ball2 from the other.
        first->GetComponents(shapes);
        second->GetComponents(shapes);
        EXPECT_EQ(shapes, (std::vector<Shape*>{box, ball, ball2}));
    }
    world.Destroy(box);
    // Completes the destruction without running a frame.
    world.FlushDestroyed();
    // The same question had the answer box before, so an answer kept from the loop above would be
    // wrong here.
    EXPECT_EQ(first->GetComponent<Shape>(), ball);
    GameObject* copy = world.Instantiate(first);
    Shape* copied = copy->GetComponent<Shape>();
    EXPECT_NE(copied, ball);
    EXPECT_EQ(copied, copy->GetComponent<Ball>());
    // Needed beside the two checks above, since both would also pass if the copy had no shape at
    // all and each lookup returned null.
    EXPECT_NE(copied, nullptr);
}

/// Calls itself again from each delayed call, with the delay it is given; stops after `cap` calls so that a
/// runtime that runs it again and again within one frame ends the frame.
class Rearmer : public Behaviour<Rearmer> {
public:
    float delay = 0;
    int calls = 0;
    int cap = 1000;
    bool fromUpdate = false;
    void Again() {
        ++calls;
        if (calls < cap) Invoke("Again", delay);
    }
    void Tick() { ++calls; }
    void Update() override {
        if (fromUpdate) Invoke("Tick", 0);
    }
    static void RegisterMethods(MethodList<Rearmer>& m) {
        m.Add<&Rearmer::Again>("Again").Add<&Rearmer::Tick>("Tick");
    }
};

TEST_F(SceneTest, DelayedCallsOfNoDelayRunAtMostOncePerFrame) {
    // A call that schedules itself again without delay (or with a negative one), and a repeating call whose
    // period is far below a frame: each runs once a frame, never in a loop within the frame.
    for (float delay : {0.0f, -1.0f}) {
        SCOPED_TRACE(delay);
        Rearmer* r = world.CreateObject("again")->AddComponent<Rearmer>();
        r->delay = delay;
        r->Invoke("Again", delay);
        for (int frame = 1; frame <= 3; ++frame) {
            world.Step(0.02f);
            EXPECT_EQ(r->calls, frame);
        }
        world.Destroy(r->gameObject());
    }
    Rearmer* repeating = world.CreateObject("repeating")->AddComponent<Rearmer>();
    repeating->InvokeRepeating("Tick", 0, 1e-6f);
    for (int frame = 1; frame <= 3; ++frame) {
        world.Step(0.02f);
        EXPECT_EQ(repeating->calls, frame);
    }
    // A call of no delay made in Update, before the frame's delayed calls, still runs in that frame.
    repeating->CancelInvoke();
    repeating->calls = 0;
    repeating->fromUpdate = true;
    world.Step(0.02f);
    EXPECT_EQ(repeating->calls, 1);
}

TEST_F(SceneTest, LayersByName) {
    EXPECT_EQ(world.LayerFromName("Default"), 0);
    int barrier = world.LayerFromName("MCG-Barrier");
    EXPECT_GE(barrier, 8);
    // Asking again must yield the same number, as objects made earlier may already carry it.
    EXPECT_EQ(world.LayerFromName("MCG-Barrier"), barrier);
    EXPECT_EQ(world.LayerName(barrier), "MCG-Barrier");
    // -1 cannot be mistaken for a layer, since 0 is a real one.
    EXPECT_EQ(world.FindLayer("missing"), -1);
}

}  // namespace

namespace {

/// Answers one call by name.
class Pinged : public Behaviour<Pinged> {
public:
    int pings = 0;
    void Ping() { ++pings; }
    static void RegisterMethods(MethodList<Pinged>& m) { m.Add<&Pinged::Ping>("Ping"); }
};

TEST_F(SceneTest, ACallByNameThatNoComponentAnswersIsLoggedOncePerMethodAndObjectPathAndSeenByTheHook) {
    GameObject* parent = world.CreateObject("Page");
    GameObject* child = world.CreateObject("Button", &parent->transform());
    auto* pinged = child->AddComponent<Pinged>();
    std::vector<std::string> seen;
    world.SetCallHook([&](const NamedCall& call) {
        seen.push_back(call.target->Path() + " " + std::string(call.method) +
                       (call.answered ? " yes" : " no"));
    });
    LogCapture log;
    EXPECT_TRUE(child->SendMessage("Ping"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(child->SendMessage("Pong"));
    EXPECT_FALSE(parent->SendMessage("Pong"));
    EXPECT_FALSE(child->SendMessage("Maybe", {}, SendMessageOptions::DontRequireReceiver));
    pinged->Invoke("Missing", 1);
    pinged->Invoke("Missing", 1);
    EXPECT_FALSE(pinged->IsInvoking());

    EXPECT_EQ(pinged->pings, 1);
    EXPECT_EQ(log.Count("no component of 'Page/Button' answers the call 'Pong'"), 1);
    EXPECT_EQ(log.Count("no component of 'Page' answers the call 'Pong'"), 1);
    EXPECT_EQ(log.Count("'Missing'"), 1);
    EXPECT_EQ(log.Count("Maybe"), 0) << "a call that needs no receiver is not a fault";
    EXPECT_EQ(log.Count("Ping"), 0);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Page/Button Ping yes", "Page/Button Pong no", "Page/Button Pong no",
                                        "Page/Button Pong no", "Page Pong no", "Page/Button Maybe no",
                                        "Page/Button Missing no", "Page/Button Missing no"}));
}

}  // namespace
