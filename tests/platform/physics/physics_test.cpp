// The physics contract the game relies on: landing and contact events, lifting by a moving ramp, triggers,
// events when colliders leave, queries with masks, colliders resized at run time, body controls.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// Counts the contact callbacks of its object and keeps the last of each.
class ContactLog : public Behaviour<ContactLog> {
public:
    // A solid contact raises enters and later exits, while a trigger contact raises triggers
    // alone, since this log does not override a callback for the end of a trigger. Tests compare
    // these counters with exact numbers, so a repeated event fails just as a lost one does.
    int enters = 0, exits = 0, triggers = 0;
    // Stored by value, so the tests can read the contact points and ids long after the callback
    // has returned. The pointers inside are not kept alive by this copy.
    Collision lastEnter, lastExit;
    // Not owned. It may be compared with a live collider, but must not be followed once that
    // collider's object has been destroyed.
    Collider* lastTrigger = nullptr;
    std::vector<std::string> names;  // "enter:<other>", "exit:<other or gone>", "trigger:<other>"

    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        lastEnter = c;
        // The other object may already be destroyed when an event is delivered, in which case
        // gameObject is null and the name is recorded as "gone".
        names.push_back("enter:" + (c.gameObject ? c.gameObject->name : std::string("gone")));
    }
    void OnCollisionExit(const Collision& c) override {
        ++exits;
        lastExit = c;
        names.push_back("exit:" + (c.gameObject ? c.gameObject->name : std::string("gone")));
    }
    void OnTriggerEnter(Collider& other) override {
        ++triggers;
        lastTrigger = &other;
        names.push_back("trigger:" + other.gameObject()->name);
    }
};

class PhysicsTest : public ::testing::Test {
protected:
    // Declared before w because members are initialised in order of declaration and w is read from
    // it. Objects, components and logs that a test holds as raw pointers belong to this world and
    // die with it.
    std::unique_ptr<World> owned = std::make_unique<World>();
    World* w = owned.get();

    /// A new world for the next case of a table.
    void Fresh() {
        // The old world is torn down before the next one is built, so the two never exist side by
        // side. Pointers taken from the previous case are dangling from here on, and w must be set
        // again for the same reason.
        owned.reset();
        owned = std::make_unique<World>();
        w = owned.get();
    }
    /// Runs `seconds` of frames of one fixed step each.
    void Step(float seconds) { w->Advance(seconds, 0.02f); }

    GameObject* Box(const std::string& name, Vector3 position, Vector3 size, Transform* parent = nullptr) {
        // The position is a world position even when a parent is given; tests that want a place
        // relative to the parent call SetLocalPosition afterwards. The size goes to the collider
        // and leaves the transform's scale alone, so a test can still scale the object on top of
        // it.
        GameObject* o = w->CreateObject(name, parent);
        o->transform().SetPosition(position);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
    Rigidbody* Dynamic(GameObject* o, bool freeze = true) {
        auto* b = o->AddComponent<Rigidbody>();
        // With rotation frozen a box cannot tip over, so its resting height stays half its size
        // above the floor and the tests can compare it with narrow tolerances.
        if (freeze) b->SetConstraints(RigidbodyConstraints::FreezeRotation());
        return b;
    }
    Rigidbody* Kinematic(GameObject* o) {
        auto* b = o->AddComponent<Rigidbody>();
        // A kinematic body is moved by the test through its transform; gravity and forces have no
        // effect on it, which BodyControls checks.
        b->SetKinematic(true);
        return b;
    }
    /// A dynamic unit box resting on a 20 x 1 x 20 floor whose top is at y = 0.
    struct Resting {
        // These point into the current world, so a Resting from one case must not be used after
        // Fresh().
        GameObject* floor;
        GameObject* box;
        ContactLog* floorLog;
        ContactLog* boxLog;
    };
    Resting MakeResting() {
        Resting r;
        r.floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});
        // The box's bottom starts at 0.52 - 0.5 = 0.02, just clear of the floor. It therefore
        // really lands during the half second below, and that landing is the one begin counted
        // there.
        r.box = Box("box", {0, 0.52f, 0}, {1, 1, 1});
        Dynamic(r.box);
        // The logs have to be in place before the first step, or the landing would go by
        // unrecorded.
        r.floorLog = r.floor->AddComponent<ContactLog>();
        r.boxLog = r.box->AddComponent<ContactLog>();
        Step(0.5f);
        // EXPECT is needed here rather than ASSERT: gtest's fatal assertions return without a
        // value, so they compile only in functions that return void.
        EXPECT_EQ(r.boxLog->enters, 1);
        return r;
    }
};

// ------------------------------------------------------------------------------------------- landing

TEST_F(PhysicsTest, DynamicBoxLandsOnKinematicOrPlainFloorWithOneBeginAndPointsBelowIt) {
    for (bool kinematicFloor : {true, false}) {
        SCOPED_TRACE(kinematicFloor ? "kinematic floor" : "plain floor");
        Fresh();
        GameObject* floor = Box("floor", {0, -0.5f, 0}, {10, 1, 10});
        if (kinematicFloor) Kinematic(floor);
        GameObject* box = Box("box", {0, 2.5f, 0}, {1, 1, 1});
        Rigidbody* body = Dynamic(box);
        auto* boxLog = box->AddComponent<ContactLog>();
        auto* floorLog = floor->AddComponent<ContactLog>();

        // The box falls 2 m, from y 2.5 to 0.5, which takes about 0.64 s. The rest of the two
        // seconds lets it settle before height and speed are checked.
        Step(2);
        EXPECT_NEAR(box->transform().Position().y, 0.5f, 0.02f) << "rests on the floor's top";
        EXPECT_NEAR(floor->transform().Position().y, -0.5f, 1e-6f) << "the floor feels nothing";
        EXPECT_NEAR(body->velocity().Magnitude(), 0, 0.05f);
        EXPECT_EQ(boxLog->enters, 1);
        EXPECT_EQ(floorLog->enters, 1);
        // A bounce that parted the two would show up here as an exit, even if the box had come to
        // rest by now.
        EXPECT_EQ(boxLog->exits + floorLog->exits, 0);

        const Collision& c = boxLog->lastEnter;
        EXPECT_EQ(c.gameObject, floor);
        EXPECT_EQ(c.collider, floor->GetComponent<BoxCollider>());
        // On the plain floor both sides of this comparison are null, as that floor has no
        // Rigidbody; on the kinematic floor they are the floor's body.
        EXPECT_EQ(c.rigidbody, floor->GetComponent<Rigidbody>());
        EXPECT_EQ(c.thisCollider, box->GetComponent<BoxCollider>());
        EXPECT_EQ(c.otherInstanceId, floor->GetInstanceID());
        ASSERT_GT(c.contactCount(), 0);
        ASSERT_NE(c.LastContact(), nullptr);
        // c refers to the log's copy of the collision, so this also requires LastContact to point
        // into the copy's own contacts and not into those of the collision it was copied from.
        EXPECT_EQ(c.LastContact(), &c.contacts.back());
        for (const ContactPoint& p : c.contacts) {
            EXPECT_NEAR(p.point.y, 0, 0.1f) << "at the floor's top (the first step may sink in a little)";
            // The box rests at y 0.5, so its contact points have to lie below about 0.1. This
            // catches points reported on the wrong side of the body.
            EXPECT_LT(p.point.y, box->transform().Position().y - 0.4f) << "below the body";
            EXPECT_LE(std::abs(p.point.x), 0.51f);
            EXPECT_NEAR(p.normal.y, 1, 1e-3f) << "pushes the box up";
        }
        // Falling 2 m: about 6.3 m/s at the impact; the floor comes up at the box.
        EXPECT_GT(c.relativeVelocity.y, 5.5f);
        EXPECT_LT(c.relativeVelocity.y, 7.0f);
        ASSERT_GT(floorLog->lastEnter.contactCount(), 0);
        EXPECT_NEAR(floorLog->lastEnter.contacts[0].normal.y, -1, 1e-3f) << "the floor's view is mirrored";
        // Each side is told about the other: the floor's event names the box and its body, where
        // the box's event named the floor.
        EXPECT_EQ(floorLog->lastEnter.gameObject, box);
        EXPECT_EQ(floorLog->lastEnter.rigidbody, body);

        Step(1);
        EXPECT_EQ(boxLog->enters, 1) << "resting is not a new begin";
        EXPECT_EQ(boxLog->exits, 0);
    }
}

TEST_F(PhysicsTest, LeavingTheFloorEndsTheContactOnceAndLandingAgainBeginsOnce) {
    Resting r = MakeResting();
    Rigidbody* body = r.box->GetComponent<Rigidbody>();
    // Starting at 6 m/s, the box has risen by about 1.2 - 0.2 = 1 m after 0.2 s, so it is near y
    // 1.5 and well clear of the floor when the exits are counted.
    body->AddForce({0, 6, 0}, ForceMode::VelocityChange);
    Step(0.2f);
    EXPECT_GT(r.box->transform().Position().y, 1.0f);
    EXPECT_EQ(r.boxLog->exits, 1);
    EXPECT_EQ(r.floorLog->exits, 1);
    EXPECT_EQ(r.boxLog->lastExit.gameObject, r.floor);
    // An exit carries no contact points, so LastContact gives null. Handlers of an exit must check
    // it before use.
    EXPECT_TRUE(r.boxLog->lastExit.contacts.empty());
    EXPECT_EQ(r.boxLog->lastExit.LastContact(), nullptr);
    // The whole flight takes about 2 * 6 / 9.81 = 1.2 s, so the box is back on the floor by the
    // end. A second exit in that time would mean it was counted twice or that the landing
    // flickered.
    Step(2);
    EXPECT_EQ(r.boxLog->enters, 2);
    EXPECT_EQ(r.boxLog->exits, 1);
    EXPECT_EQ(r.floorLog->enters, 2);
}

TEST_F(PhysicsTest, FloorMovedAwayByItsTransformWakesASleepingBodyAndEndsTheContact) {
    Resting r = MakeResting();
    Rigidbody* body = r.box->GetComponent<Rigidbody>();
    // Put to sleep by hand so the test does not depend on how long a resting body takes to doze
    // off. The check after the next few steps proves it stays asleep, so the later wake can be put
    // down to the floor's move.
    body->Sleep();
    Step(0.1f);
    EXPECT_TRUE(body->IsSleeping());
    r.floor->transform().SetPosition({30, -0.5f, 0});  // as the track moves its pieces
    // The floor now spans x from 20 to 40, far from the box. Half a second of free fall is about
    // 1.2 m, so a box that woke promptly is well under -0.3, while one left asleep would still
    // hang at 0.5.
    Step(0.5f);
    EXPECT_FALSE(body->IsSleeping());
    EXPECT_LT(r.box->transform().Position().y, -0.3f) << "nothing holds it up any more";
    EXPECT_EQ(r.boxLog->exits, 1);
    EXPECT_EQ(r.floorLog->exits, 1);
}

TEST_F(PhysicsTest, StackedBodiesSettleAndWakeTogetherWhilePlainCollidersComeAndGo) {
    // Two bodies in one island on a floor, with pooled plain colliders and a body's trigger switched off and
    // on around them (each changes which objects the per-step passes visit).
    GameObject* floor = Box("floor", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* lower = Box("lower", {0, 0.52f, 0}, {1, 1, 1});
    GameObject* upper = Box("upper", {0, 1.54f, 0}, {1, 1, 1});
    Rigidbody* a = Dynamic(lower);
    Rigidbody* b = Dynamic(upper);
    GameObject* sensor = Box("sensor", {0, 1.54f, 0}, {0.5f, 0.5f, 0.5f}, &upper->transform());
    sensor->GetComponent<BoxCollider>()->SetTrigger(true);
    std::vector<GameObject*> pooled;
    for (int i = 0; i < 6; ++i)
        pooled.push_back(Box("pooled" + std::to_string(i), {8, 0.5f, -8.0f + 3 * i}, {1, 1, 1}));
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < pooled.size(); ++i) pooled[i]->SetActive((i + round) % 2 == 0);
        sensor->SetActive(round % 2 == 1);
        Step(0.3f);
    }
    EXPECT_NEAR(lower->transform().Position().y, 0.5f, 0.05f);
    EXPECT_NEAR(upper->transform().Position().y, 1.5f, 0.05f);
    a->Sleep();
    b->Sleep();
    Step(0.1f);
    EXPECT_TRUE(a->IsSleeping());
    // The floor taken away wakes the lower body; the upper one, in its island, falls with it.
    floor->transform().SetPosition({40, -0.5f, 0});
    Step(0.5f);
    EXPECT_FALSE(a->IsSleeping());
    EXPECT_FALSE(b->IsSleeping());
    EXPECT_LT(lower->transform().Position().y, -0.3f);
    EXPECT_LT(upper->transform().Position().y, 0.7f);
}

// --------------------------------------------------------------------------------------------- ramps

TEST_F(PhysicsTest, MovingWedgeLiftsARestingBodyOntoItsPlatform) {
    for (bool kinematicPiece : {true, false}) {
        SCOPED_TRACE(kinematicPiece ? "kinematic piece" : "plain colliders");
        Fresh();
        Box("ground", {0, -0.5f, 0}, {10, 1, 200});
        GameObject* hero = Box("hero", {0, 0.5f, 0}, {1, 1, 1});
        Rigidbody* body = hero->AddComponent<Rigidbody>();
        // The runner keeps its depth; only the track moves.
        body->SetConstraints({false, false, true, true, true, true});
        auto* log = hero->AddComponent<ContactLog>();
        Step(0.2f);

        // A piece coming from ahead: a 4 long ramp up to 1, then a platform of height 1.
        GameObject* piece = w->CreateObject("piece");
        piece->transform().SetPosition({0, 0, 3});
        GameObject* wedge = w->CreateObject("wedge", &piece->transform());
        // The wedge is 4 long and centred on local z 2, so its foot lies at the piece's origin and
        // its high end at local z 4. The platform, 20 long around local z 14, begins right there,
        // with its top level with the ramp's.
        wedge->transform().SetLocalPosition({0, 0.5f, 2});
        wedge->AddComponent<ConvexCollider>()->SetPoints(ConvexCollider::WedgePoints({4, 1, 4}));
        GameObject* platform = Box("platform", {0, 0.5f, 14}, {4, 1, 20}, &piece->transform());
        // Box() placed the platform in world space, but the piece stands at z 3. Setting the local
        // position moves the platform back flush behind the wedge; without this line the two would
        // be 3 m out of line.
        platform->transform().SetLocalPosition({0, 0.5f, 14});
        // The body goes on the parent, so the wedge and the platform both belong to it and move as
        // one kinematic body. In the other case the same colliders have no body at all.
        if (kinematicPiece) Kinematic(piece);

        // 150 moves of 0.12 take the piece 18 m, from z 3 to -15. The platform then spans z from
        // -11 to 9, so the hero at z 0 stands well inside it, past the ramp.
        for (int i = 0; i < 150; ++i) {  // 6 m/s for 3 s
            piece->transform().Translate({0, 0, -0.12f});
            Step(0.02f);
        }
        // The platform's top is at 1 and the hero's half height is 0.5. Held up by the ground
        // alone, the hero would still be at 0.5.
        EXPECT_NEAR(hero->transform().Position().y, 1.5f, 0.05f) << "stands on the platform";
        EXPECT_NEAR(hero->transform().Position().z, 0, 1e-4f);
        bool onPlatform = false;
        for (const std::string& n : log->names) onPlatform |= n == "enter:platform";
        EXPECT_TRUE(onPlatform);
        RaycastHit hit;
        // The ray starts above the hero, so it meets the hero before the platform. This shows that
        // queries also know the lifted position.
        ASSERT_TRUE(Physics::Raycast(*w, {0, 5, 0}, {0, -1, 0}, hit));
        EXPECT_EQ(hit.gameObject, hero);
    }
}

// A steep ramp at the track's speeds: each step the slope comes up under the body by a good part of a metre,
// and the body must be on it again at the end of that step, not sinking in further and further until what
// stands behind the ramp meets it from the front.
TEST_F(PhysicsTest, ARampMovedAtSpeedLiftsABodyWithinEachStepOntoWhatStandsBehindIt) {
    struct Case {
        float speed;  // m/s the piece comes at the body
        bool kinematicPiece;
    };
    const Case cases[] = {{6, false}, {31.2f, false}, {60, false}, {31.2f, true}, {60, true}};
    const float rampLength = 12, rampHeight = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.speed << " m/s, " << (c.kinematicPiece ? "kinematic" : "plain"));
        Fresh();
        Box("ground", {0, -0.5f, 0}, {10, 1, 400});
        // A runner's capsule from y 0 to 2 that keeps its depth and never turns.
        GameObject* hero = w->CreateObject("hero");
        hero->transform().SetPosition({0, 1, 0});
        hero->AddComponent<CapsuleCollider>();
        Rigidbody* body = hero->AddComponent<Rigidbody>();
        body->SetConstraints({false, false, true, true, true, true});
        auto* log = hero->AddComponent<ContactLog>();
        Step(0.2f);

        // The ramp's foot 2 ahead, then a block as high as the ramp's top.
        GameObject* piece = w->CreateObject("piece");
        piece->transform().SetPosition({0, 0, 2});
        GameObject* wedge = w->CreateObject("wedge", &piece->transform());
        wedge->transform().SetLocalPosition({0, rampHeight / 2, rampLength / 2});
        wedge->AddComponent<ConvexCollider>()->SetPoints(
            ConvexCollider::WedgePoints({4.2f, rampHeight, rampLength}));
        GameObject* block = Box("block", {}, {4.2f, rampHeight, 30}, &piece->transform());
        block->transform().SetLocalPosition({0, rampHeight / 2, rampLength + 15});
        if (c.kinematicPiece) Kinematic(piece);
        ContactLog* blockLog = block->AddComponent<ContactLog>();

        const float perStep = c.speed * 0.02f;
        float deepest = 0;  // how far the capsule's bottom went under the slope at its depth
        for (int i = 0; i * perStep < rampLength + 20; ++i) {
            piece->transform().Translate({0, 0, -perStep});
            Step(0.02f);
            float foot = piece->transform().Position().z;
            float slope = std::clamp(-foot / rampLength, 0.0f, 1.0f) * rampHeight;
            deepest = std::max(deepest, slope - (hero->transform().Position().y - 1));
        }
        EXPECT_LT(deepest, 0.05f) << "on the slope at the end of every step";
        EXPECT_NEAR(hero->transform().Position().y, rampHeight + 1, 0.05f) << "on the block's top";
        EXPECT_NEAR(hero->transform().Position().z, 0, 1e-4f);
        ASSERT_EQ(blockLog->enters, 1);
        ASSERT_GT(blockLog->lastEnter.contactCount(), 0);
        for (const ContactPoint& p : blockLog->lastEnter.contacts)
            EXPECT_GT(p.point.y, rampHeight - 0.2f) << "met at its top edge, not low on its front";
        EXPECT_EQ(log->exits, 2) << "the ground and the ramp, each left once";
    }
}

// ------------------------------------------------------------------------------------------ triggers

TEST_F(PhysicsTest, TriggerReportsOneBeginToBothSidesAndNeverPushes) {
    Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    // The item fills y from 1.5 to 2.5 and the box's bottom starts at 3.5, so the box begins
    // outside the trigger, passes right through it and ends up on the floor below.
    GameObject* item = Box("item", {0, 2, 0}, {3, 1, 3});
    item->GetComponent<BoxCollider>()->SetTrigger(true);
    auto* itemLog = item->AddComponent<ContactLog>();
    GameObject* box = Box("box", {0, 4, 0}, {1, 1, 1});
    Dynamic(box);
    auto* boxLog = box->AddComponent<ContactLog>();
    Step(2);
    EXPECT_NEAR(box->transform().Position().y, 0.5f, 0.02f) << "fell through the trigger";
    EXPECT_EQ(boxLog->triggers, 1);
    EXPECT_EQ(itemLog->triggers, 1);
    EXPECT_EQ(boxLog->lastTrigger, item->GetComponent<BoxCollider>());
    EXPECT_EQ(itemLog->lastTrigger, box->GetComponent<BoxCollider>());
    // Comparing the whole list checks the order as well as the counts: the trigger comes first,
    // then the landing, and nothing else in between.
    EXPECT_EQ(boxLog->names, (std::vector<std::string>{"trigger:item", "enter:floor"}));
    EXPECT_EQ(itemLog->enters + itemLog->exits, 0) << "no solid contact with a trigger";
    // The one pair left is the box on the floor. Since the log does not record the end of a
    // trigger, the number of live contacts is how the test sees that the pair is gone.
    EXPECT_EQ(PhysicsWorld::Find(*w)->ContactCount(), 1) << "the trigger pair ended";
}

TEST_F(PhysicsTest, WhichPairsReport) {
    // Plain kinds have a collider and no body, Kin kinds add a kinematic body and Dyn a dynamic
    // one. Taken together, the table says that a solid contact needs a dynamic body, while a
    // trigger contact needs a body of either sort on at least one side.
    enum Kind { Plain, PlainTrigger, Kin, KinTrigger, Dyn };
    struct Case {
        Kind mover, target;
        // Expected on the mover and on the target alike; a pair reports to both sides or to
        // neither.
        int enters, triggers;
    } cases[] = {
        {Kin, PlainTrigger, 0, 1},  // a kinematic flyer takes an item lying on the track
        {PlainTrigger, Kin, 0, 1},  // ... or an item the track carries into a flyer hovering at its height
        {KinTrigger, Plain, 0, 1},  // a kinematic trigger meets a plain collider
        {Plain, Dyn, 1, 0},         // the track carries an obstacle into a body at rest
        {PlainTrigger, Dyn, 0, 1},
        {Kin, Plain, 0, 0},           // kinematic against static: nothing
        {Kin, Kin, 0, 0},             // two kinematic bodies: nothing
        {Plain, PlainTrigger, 0, 0},  // two plain colliders: nothing
        {Plain, Plain, 0, 0},
        {Dyn, Plain, 1, 0},
        {Dyn, KinTrigger, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mover " << c.mover << " target " << c.target);
        Fresh();
        auto make = [&](const char* name, Vector3 at, Kind k) {
            GameObject* o = Box(name, at, {1, 1, 1});
            if (k == PlainTrigger || k == KinTrigger) o->GetComponent<BoxCollider>()->SetTrigger(true);
            if (k == Kin || k == KinTrigger) Kinematic(o);
            // There is no floor in this test, so without gravity the body hovers in its place
            // until something reaches it.
            if (k == Dyn) o->AddComponent<Rigidbody>()->SetUseGravity(false);
            return o->AddComponent<ContactLog>();
        };
        ContactLog* mover = make("mover", {0, 0, -3}, c.mover);
        ContactLog* target = make("target", {0, 0, 0}, c.target);
        Step(2.5f);  // long enough for a body at rest to fall asleep
        // Makes sure the body really sleeps before the mover arrives, so these rows also prove
        // that a sleeping body does not miss a contact.
        if (c.target == Dyn) {
            EXPECT_TRUE(target->gameObject()->GetComponent<Rigidbody>()->IsSleeping());
        }
        // The unit boxes start 3 m apart, with 2 m between their faces. At 0.1 m per step they
        // meet after about 20 steps, and the remaining ones carry the mover deep into the target
        // if nothing stops it.
        for (int i = 0; i < 30; ++i) {
            Rigidbody* b = mover->gameObject()->GetComponent<Rigidbody>();
            // A dynamic mover is driven by its velocity, so that the physics moves it and can stop
            // it. The speed is set again before each step because a collision takes it away; 5 m/s
            // for 0.02 s matches the 0.1 m given to the others.
            if (b && !b->isKinematic())
                b->SetVelocity({0, 0, 5});
            else
                mover->transform().Translate({0, 0, 0.1f});
            Step(0.02f);
        }
        EXPECT_EQ(mover->enters, c.enters);
        EXPECT_EQ(target->enters, c.enters);
        EXPECT_EQ(mover->triggers, c.triggers);
        EXPECT_EQ(target->triggers, c.triggers);
    }
}

TEST_F(PhysicsTest, AnItemSwitchedOffInItsTriggerCallbackIsTakenAgainWhenReused) {
    // The runner takes items by switching them off in the callback; the pool lays them again later.
    class Taker : public Behaviour<Taker> {
    public:
        int taken = 0;
        void OnTriggerEnter(Collider& other) override {
            ++taken;
            // This changes the world while events are still being handed out: the item's own
            // callback for the same pair has not run yet, and must not run once the item is off.
            other.gameObject()->SetActive(false);
        }
    };
    GameObject* hero = Box("hero", {0, 0, 0}, {1, 1, 1});
    hero->AddComponent<Rigidbody>()->SetUseGravity(false);
    auto* taker = hero->AddComponent<Taker>();
    GameObject* item = Box("coin", {0, 0, 3}, {0.5f, 0.5f, 0.5f});
    item->GetComponent<BoxCollider>()->SetTrigger(true);
    auto* itemLog = item->AddComponent<ContactLog>();
    for (int round = 1; round <= 2; ++round) {
        // Moved back while still switched off, so that it enters at z 3. Switched on first, it
        // would reappear where it was taken, inside the hero's reach.
        item->transform().SetPosition({0, 0, 3});
        item->SetActive(true);
        // The two touch when their centres are 0.5 + 0.25 = 0.75 apart, after about 23 moves.
        // Forty leave room to spare, and the item stops moving once it has been taken.
        for (int i = 0; i < 40; ++i) {
            if (item->activeSelf()) item->transform().Translate({0, 0, -0.1f});
            Step(0.02f);
        }
        EXPECT_EQ(taker->taken, round);
        EXPECT_FALSE(item->activeSelf());
        EXPECT_EQ(itemLog->triggers, 0) << "switched off before its own turn came";
    }
    EXPECT_NEAR(hero->transform().Position().z, 0, 1e-5f) << "a trigger never pushes";
    // Both rounds ended with the item switched off, so no trigger pair may linger for a collider
    // that is out of the simulation.
    EXPECT_EQ(PhysicsWorld::Find(*w)->ContactCount(), 0);
}

// ----------------------------------------------------------------------------------- leaving the world

TEST_F(PhysicsTest, ContactsEndExactlyOnceWhenAColliderLeaves) {
    struct Case {
        const char* what;
        std::function<void(World&, Resting&)> act;
        // An object that has been deactivated hears nothing itself, which is why its own count is
        // 0. If just its collider or body goes, the object is still active and both sides get
        // their exit.
        int boxExits, floorExits;
        // Set when the floor's object is destroyed, and its log with it; r.floor and r.floorLog
        // must then not be followed.
        bool floorGone;
    };
    // In the last row both colliders stay in place. Without its body the box is a plain collider
    // against a plain floor, a pair that reports nothing, so the contact has to end on both sides.
    const Case cases[] = {
        {"floor deactivated", [](World&, Resting& r) { r.floor->SetActive(false); }, 1, 0, false},
        {"floor destroyed", [](World& wd, Resting& r) { wd.Destroy(r.floor); }, 1, 0, true},
        {"floor collider disabled",
         [](World&, Resting& r) { r.floor->GetComponent<BoxCollider>()->SetEnabled(false); }, 1, 1, false},
        {"box deactivated", [](World&, Resting& r) { r.box->SetActive(false); }, 0, 1, false},
        {"box collider destroyed",
         [](World& wd, Resting& r) { wd.Destroy(r.box->GetComponent<BoxCollider>()); }, 1, 1, false},
        {"box body disabled", [](World&, Resting& r) { r.box->GetComponent<Rigidbody>()->SetEnabled(false); },
         1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        Resting r = MakeResting();
        // Read before the action, because the floor may not exist afterwards.
        int floorId = r.floor->GetInstanceID();
        c.act(*w, r);
        Step(0.5f);
        EXPECT_EQ(r.boxLog->exits, c.boxExits);
        // The floor's log is freed along with the floor, so reading it in that case would touch
        // dead memory.
        if (!c.floorGone) {
            EXPECT_EQ(r.floorLog->exits, c.floorExits);
        }
        if (c.boxExits) {
            // The id still tells a handler which object it has lost, even when the pointer checked
            // next is null because that object was destroyed.
            EXPECT_EQ(r.boxLog->lastExit.otherInstanceId, floorId);
            EXPECT_EQ(r.boxLog->lastExit.gameObject, c.floorGone ? nullptr : r.floor);
        }
        EXPECT_EQ(r.boxLog->enters, 1) << "nothing begins again";
    }
}

TEST_F(PhysicsTest, AFloorSwitchedOffAndOnAgainEndsOnceAndBeginsOnce) {
    // As the pool re-lays a piece: its colliders go out and come back in at once, or a few steps later,
    // in the same place or elsewhere.
    struct Case {
        const char* what;
        int stepsOff;
        bool elsewhere;
    };
    for (const Case& c : {Case{"at once", 0, false}, Case{"a step later", 1, false},
                          Case{"later, moved away and back", 10, true}}) {
        SCOPED_TRACE(c.what);
        Fresh();
        Resting r = MakeResting();
        r.floor->SetActive(false);
        if (c.elsewhere) r.floor->transform().SetPosition({100, -0.5f, 0});
        for (int i = 0; i < c.stepsOff; ++i) Step(0.02f);
        if (c.elsewhere) r.floor->transform().SetPosition({0, -0.5f, 0});
        r.floor->SetActive(true);
        Step(0.5f);
        EXPECT_EQ(r.boxLog->exits, 1);
        EXPECT_EQ(r.boxLog->enters, 2);
        EXPECT_EQ(r.floorLog->enters, 2) << "the floor's own side begins again too";
        EXPECT_NEAR(r.box->transform().Position().y, 0.5f, 0.05f) << "it holds the box up again";
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(*w, {3, 5, 0}, {0, -1, 0}, hit));
        EXPECT_EQ(hit.gameObject, r.floor);
        r.floor->SetActive(false);
        EXPECT_FALSE(Physics::Raycast(*w, {3, 5, 0}, {0, -1, 0}, hit))
            << "a collider switched off is not hit";
        std::vector<Collider*> found;
        EXPECT_EQ(Physics::OverlapSphere(*w, {100000, -100000, 100000}, 1e4f, ~0u, found), 0)
            << "nothing is found where switched-off colliders wait";
    }
}

TEST_F(PhysicsTest, EventsOfAChildColliderReachItsObjectAndItsBodysObject) {
    Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    // The hero carries the body and no collider of its own; its one collider sits on the child,
    // 0.5 above it. A collider belongs to the body found on its parent here, so parent and child
    // move and collide as one.
    GameObject* hero = w->CreateObject("hero");
    hero->transform().SetPosition({0, 1, 0});
    GameObject* part = Box("body", {0, 1.5f, 0}, {1, 1, 1}, &hero->transform());
    Rigidbody* body = Dynamic(hero);
    auto* heroLog = hero->AddComponent<ContactLog>();
    auto* partLog = part->AddComponent<ContactLog>();
    EXPECT_EQ(part->GetComponent<BoxCollider>()->attachedRigidbody(), body);
    Step(1.5f);
    // The child's box comes to rest with its centre at 0.5. As it sits 0.5 above the root, the
    // root itself ends at 0.
    EXPECT_NEAR(hero->transform().Position().y, 0, 0.02f) << "the root sits under its collider";
    EXPECT_NEAR(part->transform().Position().y, 0.5f, 0.02f);
    EXPECT_EQ(heroLog->enters, 1);
    EXPECT_EQ(partLog->enters, 1);
    // The root's event names the child's collider, so a handler on the root can tell which part
    // was touched.
    EXPECT_EQ(heroLog->lastEnter.thisCollider, part->GetComponent<BoxCollider>());
}

// -------------------------------------------------------------------------------------------- queries

class QueryTest : public PhysicsTest {
protected:
    // Filled by SetUp for the world that exists at that moment. Tests of this fixture must not
    // call Fresh(): it would leave these pointers dangling and would not build the scene again.
    GameObject *ground, *barrier, *item, *ball, *pill, *ramp, *hidden, *turned;
    uint32_t terrain = 0, barriers = 0;

    void SetUp() override {
        // LayerFromName gives an index, as SetLayer takes it, while GetMask gives bits for the
        // queries. The two must not be swapped.
        int terrainLayer = w->LayerFromName("MCG-Terrain");
        int barrierLayer = w->LayerFromName("MCG-Barrier");
        terrain = LayerMask::GetMask(*w, {"MCG-Terrain"});
        barriers = LayerMask::GetMask(*w, {"MCG-Barrier"});
        // Over the origin stand the ground with its top at 0, the barrier from 1.5 to 2.5 and the
        // item from 4.5 to 5.5. The other shapes are set well apart, so a ray aimed at one does
        // not meet another by accident.
        ground = Box("ground", {0, -0.5f, 0}, {40, 1, 40});
        ground->SetLayer(terrainLayer);
        barrier = Box("barrier", {0, 2, 0}, {2, 1, 2});  // top at 2.5
        barrier->SetLayer(barrierLayer);
        item = Box("item", {0, 5, 0}, {1, 1, 1});
        item->GetComponent<BoxCollider>()->SetTrigger(true);
        ball = w->CreateObject("ball");
        ball->transform().SetPosition({10, 1, 0});
        ball->AddComponent<SphereCollider>()->SetRadius(1);
        pill = w->CreateObject("pill");
        pill->transform().SetPosition({-10, 2, 0});
        pill->AddComponent<CapsuleCollider>();  // radius 0.5, height 2, along y: from 1 to 3
        ramp = w->CreateObject("ramp");
        // The wedge is 1 high and 4 long around this point, so its slope climbs from y 0 at z 8 to
        // y 1 at z 12.
        ramp->transform().SetPosition({0, 0.5f, 10});
        ramp->AddComponent<ConvexCollider>()->SetPoints(ConvexCollider::WedgePoints({2, 1, 4}));
        hidden = Box("hidden", {5, 1, 5}, {1, 1, 1});
        hidden->SetLayer(2);  // "Ignore Raycast"
        turned = Box("turned", {0, 1, -10}, {2, 2, 2});
        turned->transform().SetEulerAngles({0, 45, 0});
        Physics::SyncTransforms(*w);  // the turn came after the collider
    }
};

TEST_F(QueryTest, RaysFindTheNearestColliderTheyShould) {
    struct Case {
        const char* what;
        Vector3 origin, dir;
        float maxDistance;
        uint32_t mask;
        QueryTriggers triggers;
        const char* expect;  // null: no hit
        Vector3 point, normal;
    };
    const float inf = Physics::kInfinity;
    // The default mask leaves out layer 2, where "hidden" lives; the full mask includes it. Two
    // rows cast the same ray to show the difference.
    const uint32_t all = LayerMask::kDefaultRaycastLayers, every = LayerMask::kEverything;
    // Layer 0 holds the objects that were given no layer, so this mask sees the ramp and the
    // ground but not the barrier.
    const uint32_t plain = terrain | LayerMask::Bit(0);
    const auto solid = QueryTriggers::Ignore, withTriggers = QueryTriggers::Collide;
    // clang-format off
    const Case cases[] = {
        {"down onto the barrier",          {0, 10, 0},     {0, -1, 0}, inf,  all,     solid,        "barrier", {0, 2.5f, 0},          {0, 1, 0}},
        {"the trigger when asked",         {0, 10, 0},     {0, -1, 0}, inf,  all,     withTriggers, "item",    {0, 5.5f, 0},          {0, 1, 0}},
        {"terrain mask skips the barrier", {0, 10, 0},     {0, -1, 0}, inf,  terrain, solid,        "ground",  {0, 0, 0},             {0, 1, 0}},
        {"too short",                      {0, 10, 0},     {0, -1, 0}, 7.4f, all,     solid,        nullptr,   {},                    {}},
        {"just long enough",               {0, 10, 0},     {0, -2, 0}, 7.5f, all,     solid,        "barrier", {0, 2.5f, 0},          {0, 1, 0}},
        {"from inside the barrier",        {0, 2.4f, 0},   {0, -1, 0}, inf,  all,     solid,        "ground",  {0, 0, 0},             {0, 1, 0}},
        {"up from below, unlimited",       {3, -30, 3},    {0, 1, 0},  inf,  all,     solid,        "ground",  {3, -1, 3},            {0, -1, 0}},
        {"sideways into the ball",         {20, 1, 0},     {-1, 0, 0}, inf,  all,     solid,        "ball",    {11, 1, 0},            {1, 0, 0}},
        {"the capsule's cap",              {-10, 10, 0},   {0, -1, 0}, inf,  all,     solid,        "pill",    {-10, 3, 0},           {0, 1, 0}},
        {"the capsule's side",             {-20, 2, 0},    {1, 0, 0},  inf,  all,     solid,        "pill",    {-10.5f, 2, 0},        {-1, 0, 0}},
        {"the ramp's slope",               {0, 0.25f, 0},  {0, 0, 1},  inf,  plain,   solid,        "ramp",    {0, 0.25f, 9},         {0, 0.970143f, -0.242536f}},
        {"a face of the turned box",       {0.5f, 1, -20}, {0, 0, 1},  inf,  all,     solid,        "turned",  {0.5f, 1, -10.914214f}, {0.707107f, 0, -0.707107f}},
        {"\"Ignore Raycast\" is skipped",  {5, 10, 5},     {0, -1, 0}, inf,  all,     solid,        "ground",  {5, 0, 5},             {0, 1, 0}},
        {"...unless the mask names it",    {5, 10, 5},     {0, -1, 0}, inf,  every,   solid,        "hidden",  {5, 1.5f, 5},          {0, 1, 0}},
        {"into the sky",                   {0, 10, 0},     {0, 1, 0},  inf,  all,     withTriggers, nullptr,   {},                    {}},
        {"no direction",                   {0, 10, 0},     {0, 0, 0},  inf,  all,     solid,        nullptr,   {},                    {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        // The direction need not have unit length, and the limit is still measured in metres. The
        // row with {0, -2, 0} and 7.5 reaches the barrier's top from y 10, whereas 7.4 falls
        // short.
        bool found = Physics::Raycast(*w, c.origin, c.dir, hit, c.maxDistance, c.mask, c.triggers);
        // Fatal, since the fields of hit and the expected name are read below and mean nothing if
        // the outcome is not the expected one.
        ASSERT_EQ(found, c.expect != nullptr);
        if (!found) continue;
        EXPECT_EQ(hit.gameObject->name, c.expect);
        EXPECT_EQ(hit.collider, hit.gameObject->GetComponent<Collider>());
        EXPECT_EQ(hit.transform, &hit.gameObject->transform());
        EXPECT_EQ(hit.layer, hit.gameObject->layer());
        // For the turned box the corner points at the ray, sqrt(2) = 1.414 from the centre. At x
        // 0.5 the face has receded by 0.5, which gives z = -10 - 0.914 = -10.914.
        EXPECT_NEAR(Distance(hit.point, c.point), 0, 1e-4f);
        // The ramp's slope rises 1 over 4, so its normal is (0, 4, -1) / sqrt(17) = (0, 0.970,
        // -0.243), leaning back towards the ray.
        EXPECT_NEAR(Distance(hit.normal, c.normal), 0, 1e-4f);
        EXPECT_NEAR(hit.distance, Distance(c.origin, c.point), 1e-4f);
    }
}

TEST_F(QueryTest, RepeatedRaysFromJustBelowEachHitWalkDownThroughTheStack) {
    // The ground test of the runner: cast, and if the hit is not what it wants, cast again 0.1 below it.
    std::vector<std::string> seen;
    Vector3 from{0, 10, 0};
    RaycastHit hit;
    // The limit of six rounds ends the loop even if a cast were to find the same collider again
    // and again.
    for (int i = 0; i < 6 && Physics::Raycast(*w, from, {0, -1, 0}, hit, Physics::kInfinity,
                                              LayerMask::kDefaultRaycastLayers, QueryTriggers::Collide);
         ++i) {
        seen.push_back(hit.gameObject->name);
        // This puts the next start inside the collider just hit. A ray does not hit the collider
        // it starts in, so it goes on to the one below; from y -0.1, inside the ground, nothing is
        // left and the loop stops.
        from = hit.point - Vector3{0, 0.1f, 0};
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"item", "barrier", "ground"}));
}

TEST_F(QueryTest, SphereOverlapsFindEveryColliderWithinTheRadiusAndRespectMasks) {
    std::vector<Collider*> out;
    // Captures out by reference, so a call lists the result of the latest query.
    auto names = [&] {
        std::vector<std::string> n;
        for (Collider* c : out) n.push_back(c->gameObject()->name);
        return n;
    };
    // Around the barrier, radius 3.1: ground (top 0, 2 below), barrier, item (3 above centre, its bottom 4.5:
    // 2.5 away) -- but not the ball (9 away).
    EXPECT_EQ(Physics::OverlapSphere(*w, {0, 2, 0}, 3.1f, LayerMask::kEverything, out), 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"ground", "barrier", "item"}))
        << "in the order they entered";
    // The list is filled afresh by each query, not appended to: after three finds before, the
    // barrier alone is expected now.
    Physics::OverlapSphere(*w, {0, 2, 0}, 3.1f, barriers, out);
    EXPECT_EQ(names(), (std::vector<std::string>{"barrier"}));
    Physics::OverlapSphere(*w, {0, 2, 0}, 3.1f, LayerMask::kEverything, out, QueryTriggers::Ignore);
    EXPECT_EQ(names(), (std::vector<std::string>{"ground", "barrier"}));

    // Exact shapes, not boxes around them: near the corner of the turned box (its box reaches x = 1.41).
    Physics::OverlapSphere(*w, {1.2f, 1, -8.8f}, 0.3f, LayerMask::kEverything, out);
    // Seen from above, the turned box covers |x| + |z| up to 1.414 around its centre. The sphere's
    // centre is at 1.2 + 1.2 = 2.4, about 0.7 from the face, so a radius of 0.3 does not reach it.
    EXPECT_EQ(names(), (std::vector<std::string>{})) << "inside its bounds but off the box";
    // Here the sum is 0.7 + 0.7 = 1.4, which puts the sphere's centre itself just inside the box.
    Physics::OverlapSphere(*w, {0.7f, 1, -9.3f}, 0.3f, LayerMask::kEverything, out);
    EXPECT_EQ(names(), (std::vector<std::string>{"turned"}));
    // Just touching the ball, just missing the capsule's cap, inside the ramp.
    EXPECT_EQ(Physics::OverlapSphere(*w, {11.5f, 1, 0}, 0.5f, LayerMask::kEverything, out), 1);
    EXPECT_EQ(Physics::OverlapSphere(*w, {-10, 3.61f, 0}, 0.1f, LayerMask::kEverything, out), 0);
    // At z 11.9 the slope is 0.975 high, so the centre at 0.8 is inside the solid. The small
    // radius touches no face, which shows that a sphere wholly within a shape counts as
    // overlapping.
    Physics::OverlapSphere(*w, {0, 0.8f, 11.9f}, 0.05f, LayerMask::kEverything, out);
    EXPECT_EQ(names(), (std::vector<std::string>{"ramp"}));
    // Above the ramp's slope (it rises from 0 at z 8 to 1 at z 12): 0.3 above the slope at z 10 misses.
    EXPECT_EQ(
        Physics::OverlapSphere(*w, {0, 0.5f + 0.3f / 0.970143f, 10}, 0.25f, LayerMask::kEverything, out), 0);

    // Colliders out of the simulation are not found.
    barrier->GetComponent<BoxCollider>()->SetEnabled(false);
    // Two ways out of the simulation are checked together: the barrier lost its collider alone,
    // the item its whole object.
    item->SetActive(false);
    Physics::OverlapSphere(*w, {0, 2, 0}, 3.1f, LayerMask::kEverything, out);
    EXPECT_EQ(names(), (std::vector<std::string>{"ground"}));
}

TEST_F(QueryTest, QueriesSeeMovedCollidersAfterAStepOrASync) {
    // Setting a transform does not tell the physics at once. Until the next step or sync, queries
    // answer from the old place, and callers that move something and then cast in the same frame
    // have to allow for it.
    barrier->transform().SetPosition({0, 2, 30});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(*w, {0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject, barrier) << "still where the last sync put it";
    Physics::SyncTransforms(*w);
    ASSERT_TRUE(Physics::Raycast(*w, {0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject, ground);
    barrier->transform().SetPosition({0, 2, 0});
    // No sync is asked for here; the step takes over the changed transforms by itself.
    Step(0.02f);
    ASSERT_TRUE(Physics::Raycast(*w, {0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject, barrier);
    // With this on, a query brings the transforms up to date first, so the move below is seen
    // without a step or a sync.
    PhysicsWorld::Get(*w).autoSyncTransforms = true;
    barrier->transform().SetPosition({0, 2, 30});
    ASSERT_TRUE(Physics::Raycast(*w, {0, 10, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject, ground);
}

TEST_F(QueryTest, RaysSeeACarriedColliderTurnedRecentredAndResizedBetweenSteps) {
    // The turned box (half size 1, 45 degrees about y: it reaches 1.41 along x) rides on a moving parent,
    // then changes one thing at a time; a ray straight down at `x` tells whether it is there.
    GameObject* carrier = w->CreateObject("carrier");
    turned->transform().SetParent(&carrier->transform());
    auto* box = turned->GetComponent<BoxCollider>();
    struct Change {
        const char* what;
        std::function<void()> change;
        float x;
        bool hit;
    };
    const Change changes[] = {
        {"carried along",
         [&] {
             carrier->transform().SetPosition({0, 0, -10});
         },
         1.2f, true},
        {"carried again",
         [&] {
             carrier->transform().SetPosition({0, 0, -20});
         },
         1.2f, true},
        {"turned straight",
         [&] {
             turned->transform().SetEulerAngles({0, 0, 0});
         },
         1.2f, false},
        {"carried while straight",
         [&] {
             carrier->transform().SetPosition({0, 0, -10});
         },
         0.9f, true},
        {"centred to the side",
         [&] {
             box->SetCenter({2, 0, 0});
         },
         2.9f, true},
        {"made wider",
         [&] {
             box->SetSize({6, 2, 2});
         },
         4.9f, true},
        {"carried once more",
         [&] {
             carrier->transform().SetPosition({0, 0, -30});
         },
         4.9f, true},
        {"not that far yet", [] {}, 9.5f, false},
        {"the carrier widened",
         [&] {
             carrier->transform().SetLocalScale({2, 1, 1});
         },
         9.5f, true},
        {"carried widened",
         [&] {
             carrier->transform().SetPosition({0, 0, -10});
         },
         9.5f, true},
    };
    for (const Change& c : changes) {
        c.change();
        Step(0.02f);
        Vector3 at = turned->transform().Position();
        RaycastHit hit;
        bool found = Physics::Raycast(*w, {c.x, 10, at.z}, {0, -1, 0}, hit);
        EXPECT_EQ(found && hit.gameObject == turned, c.hit) << c.what;
    }
}

// ---------------------------------------------------------------------------------- run-time changes

TEST_F(PhysicsTest, BodyColliderResizedAtRunTimeLikeARollAndAFlight) {
    Box("floor", {0, -0.5f, 0}, {10, 1, 10});
    GameObject* hero = w->CreateObject("hero");
    GameObject* part = Box("myCollider", {0, 0.5f, 0}, {1, 1, 1}, &hero->transform());
    // The collider's size stays 1 and the scale doubles it. Resizing by scale, as here, and by
    // SetSize, as at the end, are separate ways in and both must reach the physics.
    part->transform().SetLocalScale({1, 2, 1});  // 2 tall, from 0 to 2
    part->transform().SetLocalPosition({0, 1, 0});
    Dynamic(hero);
    auto* log = hero->AddComponent<ContactLog>();
    Step(0.5f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(*w, {0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 2, 0.02f);
    EXPECT_EQ(log->enters, 1);

    // The roll: half the height, the centre half as high; the feet stay on the floor.
    part->transform().SetLocalScale({1, 1, 1});
    // Scale and position change together, with no step between them. The new centre of 0.5 less
    // the new half height of 0.5 leaves the feet at 0; with the scale alone they would hang at 0.5
    // and the contact would break.
    part->transform().SetLocalPosition({0, 0.5f, 0});
    Step(0.1f);
    ASSERT_TRUE(Physics::Raycast(*w, {0, 5, 0}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1, 0.02f);
    EXPECT_NEAR(part->GetComponent<Collider>()->bounds().size().y, 1, 1e-5f);
    EXPECT_NEAR(hero->transform().Position().y, 0, 0.02f);
    Step(0.5f);
    EXPECT_EQ(log->enters, 1) << "the contact went on";
    EXPECT_EQ(log->exits, 0);

    // The flight: twice as wide; rays and bounds see it.
    part->transform().SetLocalScale({2, 1, 1});
    // A changed scale reaches the queries with a step. The ray that follows at x 0.8 hits only if
    // the box has widened from a half width of 0.5 to 1.
    Step(0.02f);
    EXPECT_TRUE(Physics::Raycast(*w, {0.8f, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject, part);
    EXPECT_NEAR(part->GetComponent<Collider>()->bounds().size().x, 2, 1e-5f);

    // Size set on the collider itself takes effect at once.
    part->GetComponent<BoxCollider>()->SetSize({1, 1, 3});
    // No step lies between the new size and this ray, unlike the changes of scale above. Half of 3
    // puts the near face at z -1.5.
    ASSERT_TRUE(Physics::Raycast(*w, {0, 0.5f, -5}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.point.z, -1.5f, 0.02f);
}

TEST_F(PhysicsTest, BoundsFollowTheTransformAndContainPoints) {
    GameObject* o = Box("b", {1, 2, 3}, {2, 2, 4});
    o->transform().SetEulerAngles({0, 90, 0});
    // The centre is an offset in the object's own space. The turn is about y, so an offset along y
    // is not affected by it and the centre moves from (1, 2, 3) to (1, 3, 3).
    o->GetComponent<BoxCollider>()->SetCenter({0, 1, 0});
    Bounds b = o->GetComponent<Collider>()->bounds();
    EXPECT_NEAR(Distance(b.center, {1, 3, 3}), 0, 1e-5f);
    EXPECT_NEAR(Distance(b.extents, {2, 1, 1}), 0, 1e-5f) << "the long side turned to x";
    // The bounds run from (-1, 2, 2) to (3, 4, 4), so this point lies 0.1 inside on all three
    // axes. The next checks show that the border itself counts as inside and that 0.1 beyond it
    // does not.
    EXPECT_TRUE(b.Contains({2.9f, 3.9f, 2.1f}));
    EXPECT_TRUE(b.Contains(b.max()));
    EXPECT_FALSE(b.Contains({1, 3, 4.1f}));
    o->GetComponent<Collider>()->SetEnabled(false);
    // Moved after the collider was disabled and without a step, so the bounds must come from the
    // transform as it is now and not from a stored state of the simulation.
    o->transform().SetPosition({0, 0, 0});
    EXPECT_NEAR(Distance(o->GetComponent<Collider>()->bounds().center, {0, 1, 0}), 0, 1e-5f)
        << "a disabled collider still has bounds";
    GameObject* c = w->CreateObject("c");
    c->transform().SetLocalScale({2, 3, 2});
    c->AddComponent<CapsuleCollider>()->SetDirection(2);  // radius 1 across, 6 long along z (scale 3 is y)
    // Radius 0.5 scaled by the larger cross axis (3): 1.5; length 2 scaled by 2 along z: 4.
    EXPECT_NEAR(Distance(c->GetComponent<Collider>()->bounds().extents, {1.5f, 1.5f, 2}), 0, 1e-5f);
}

// ------------------------------------------------------------------------------------------- bodies

TEST_F(PhysicsTest, BodyControls) {
    GameObject* heavy = Box("heavy", {0, 10, 0}, {1, 1, 1});
    GameObject* light = Box("light", {5, 10, 0}, {1, 1, 1});
    Rigidbody* h = Dynamic(heavy);
    Rigidbody* l = Dynamic(light);
    // A hundredfold difference in mass, so any mode that takes mass into account by mistake gives
    // plainly different speeds.
    h->SetMass(50);
    l->SetMass(0.5f);
    h->SetUseGravity(false);
    l->SetUseGravity(false);

    // A velocity change is the same whatever the mass; an impulse is not.
    h->AddForce({0, -7, 0}, ForceMode::VelocityChange);
    l->AddForce({0, -7, 0}, ForceMode::VelocityChange);
    // Read without a step in between: a velocity change takes effect at once, and so does the
    // impulse below.
    EXPECT_NEAR(h->velocity().y, -7, 1e-5f);
    EXPECT_NEAR(l->velocity().y, -7, 1e-5f);
    h->SetVelocity({});
    h->AddForce({0, 10, 0}, ForceMode::Impulse);
    // An impulse is divided by the mass: 10 / 50 = 0.2.
    EXPECT_NEAR(h->velocity().y, 0.2f, 1e-5f);
    // Without gravity the velocity holds; 0.5 s at -7 m/s.
    l->SetVelocity({0, -7, 0});
    Step(0.5f);
    EXPECT_NEAR(light->transform().Position().y, 10 - 3.5f, 0.01f);
    EXPECT_NEAR(l->velocity().y, -7, 1e-4f);
    // A force acts over one step: 100 N on 50 kg for 0.02 s.
    h->SetVelocity({});
    // With no mode given this is a continuous force, which shows in the velocity after a step: 100
    // / 50 * 0.02 = 0.04.
    h->AddForce({100, 0, 0});
    Step(0.02f);
    EXPECT_NEAR(h->velocity().x, 0.04f, 1e-4f);

    // Sleep stops it where it is, also with gravity; a wake lets it fall.
    l->SetUseGravity(true);
    l->Sleep();
    EXPECT_TRUE(l->IsSleeping());
    // Sleeping also clears the velocity, so the -7 m/s from before must not come back when the
    // body wakes.
    EXPECT_EQ(l->velocity(), Vector3{});
    float y = light->transform().Position().y;
    Step(0.5f);
    EXPECT_FLOAT_EQ(light->transform().Position().y, y);
    l->WakeUp();
    Step(0.5f);
    EXPECT_LT(light->transform().Position().y, y - 1);

    // Kinematic bodies do not fall and forces do nothing to them; back to dynamic they do.
    h->SetKinematic(true);
    h->SetUseGravity(true);
    // Must be dropped, not saved up: if it were applied once the body is dynamic again, 100 m/s
    // upwards would carry it off instead of letting it fall as checked below.
    h->AddForce({0, 100, 0}, ForceMode::VelocityChange);
    float hy = heavy->transform().Position().y;
    Step(0.5f);
    EXPECT_FLOAT_EQ(heavy->transform().Position().y, hy);
    EXPECT_EQ(h->velocity(), Vector3{});
    h->SetKinematic(false);
    Step(0.5f);
    EXPECT_LT(heavy->transform().Position().y, hy - 1);

    // Frozen axes stay put.
    l->SetConstraints({true, false, true, true, true, true});
    // Unfrozen, 3 m/s would move the body 0.6 m along x and z in the 0.2 s that follow. The exact
    // comparisons allow no drift at all.
    l->SetVelocity({3, 0, 3});
    light->transform().SetPosition({5, 20, 0});
    Step(0.2f);
    EXPECT_FLOAT_EQ(light->transform().Position().x, 5);
    EXPECT_FLOAT_EQ(light->transform().Position().z, 0);
    EXPECT_LT(light->transform().Position().y, 20);
}

TEST_F(PhysicsTest, TransformMovesTeleportADynamicBodyAndKeepItsVelocity) {
    GameObject* o = Box("b", {0, 10, 0}, {1, 1, 1});
    Rigidbody* b = Dynamic(o);
    b->SetUseGravity(false);
    b->SetVelocity({0, 0, 1});
    Step(0.1f);
    // z goes back to 0 as well, although the body had moved 0.1 along it. The new position
    // replaces the simulated one instead of being added to it.
    o->transform().SetPosition({5, 0, 0});  // as a lane change does
    Step(0.02f);
    EXPECT_NEAR(o->transform().Position().x, 5, 1e-5f);
    EXPECT_NEAR(o->transform().Position().z, 0.02f, 1e-4f);
    // The jump must not be read as motion: 5 m within one step of 0.02 s would be 250 m/s. The old
    // velocity simply carries on, which gives the 0.02 m along z above.
    EXPECT_NEAR(b->velocity().z, 1, 1e-5f);
}

// ------------------------------------------------------------------------------------------ life cycle

TEST_F(PhysicsTest, TemplatesStayOutAndCopiesSimulateOnTheirOwn) {
    GameObject* tpl = w->CreateTemplate("Crate");
    tpl->AddComponent<BoxCollider>();
    tpl->AddComponent<Rigidbody>();
    // Find gives null as long as there is no physics for this world, so it can be used to ask
    // without bringing one into being.
    EXPECT_EQ(PhysicsWorld::Find(*w), nullptr) << "nothing of a template takes part";
    GameObject* a = w->Instantiate(tpl, {0, 5, 0}, {});
    GameObject* b = w->Instantiate(tpl, {3, 5, 0}, {});
    ASSERT_NE(PhysicsWorld::Find(*w), nullptr);
    EXPECT_EQ(PhysicsWorld::Find(*w)->ColliderCount(), 2);
    EXPECT_EQ(PhysicsWorld::Find(*w)->BodyCount(), 2);
    // Changed on one copy after both were made; the other still has to fall, so the copies do not
    // share their body's settings.
    b->GetComponent<Rigidbody>()->SetUseGravity(false);
    Step(0.5f);
    EXPECT_LT(a->transform().Position().y, 4.5f);
    EXPECT_FLOAT_EQ(b->transform().Position().y, 5);
    w->Destroy(a);
    w->Destroy(b);
    // Completes the destruction here, without running a frame, so the physics can be checked right
    // away.
    w->FlushDestroyed();
    EXPECT_EQ(PhysicsWorld::Find(*w), nullptr) << "the physics goes with its last collider";
    // The template has outlived its copies and the physics they used, and a new copy must start a
    // fresh simulation.
    GameObject* c = w->Instantiate(tpl);
    Step(0.1f);
    EXPECT_LT(c->transform().Position().y, 0) << "and comes back with the next";
}

TEST_F(PhysicsTest, AColliderThatTurnsIntoATriggerEndsItsContact) {
    Resting r = MakeResting();
    r.floor->GetComponent<BoxCollider>()->SetTrigger(true);
    // In 0.3 s of free fall the box drops about 0.44 m, from 0.5 to near 0.06. It is still inside
    // the floor's volume then, so the trigger pair is live and has been reported once.
    Step(0.3f);
    EXPECT_EQ(r.boxLog->exits, 1);
    EXPECT_EQ(r.boxLog->triggers, 1) << "and begins again as a trigger";
    EXPECT_LT(r.box->transform().Position().y, 0.4f) << "which holds nothing up";
}

}  // namespace
