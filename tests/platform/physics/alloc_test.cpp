// Once running, the physics allocates no memory per step while pooled colliders are switched off and on
// again, moved, left resting and moved again, picked up from inside their trigger events, and queried, with
// a fast body falling onto them. This program counts every allocation of the process, Bullet's too (it calls
// malloc itself): the C allocation functions are replaced by counting ones over glibc's own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/physics/physics.h"
#include "tools/alloc_counter/alloc_counter.h"

using namespace engine;

namespace {

/// The runner's side: counts its landings, bumps and pickups; a coin touched is put back into its pool.
class Runner : public Behaviour<Runner> {
public:
    int enters = 0, exits = 0, pickups = 0;
    void OnCollisionEnter(const Collision&) override { ++enters; }
    void OnCollisionExit(const Collision&) override { ++exits; }
    void OnTriggerEnter(Collider& other) override {
        ++pickups;
        other.gameObject()->SetActive(false);
    }
};

/// A pooled track piece: a road, two side walls, a barrier that sometimes stands in the runner's lane, and
/// a coin. It comes towards the runner, waits now and then, and is laid again ahead once behind.
class Piece : public Behaviour<Piece> {
public:
    GameObject* coin = nullptr;
    GameObject* barrier = nullptr;
    int serial = 0, laps = 0, wait = 0;
    void FixedUpdate() override {
        Transform& t = transform();
        if (wait > 0) {
            --wait;  // resting boxes: Bullet's broadphase would move them between its trees
            return;
        }
        t.Translate({0, 0, -0.3f});
        if (t.Position().z < -30) {
            ++laps;
            gameObject()->SetActive(false);  // off and on again, as the pool re-lays a piece
            t.SetPosition({0, 0, t.Position().z + kPieces * kLength});
            gameObject()->SetActive(true);
            coin->SetActive(true);
            barrier->GetComponent<BoxCollider>()->SetEnabled((laps + serial) % 3 == 0);
            if ((laps + serial) % 4 == 0) wait = 10;
        }
    }
    static constexpr int kPieces = 12;
    static constexpr float kLength = 10;
};

TEST(PhysicsAllocations, NonePerStepWhilePooledCollidersComeAndGo) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    World world;
    GameObject* hero = world.CreateObject("hero");
    hero->transform().SetPosition({0, 0.55f, 0});
    hero->AddComponent<BoxCollider>()->SetSize({1, 1, 1});
    auto* body = hero->AddComponent<Rigidbody>();
    body->SetConstraints({true, false, true, true, true, true});
    auto* runner = hero->AddComponent<Runner>();
    // A kinematic sensor following the runner (as a magnet's reach does).
    GameObject* reach = world.CreateObject("reach");
    reach->AddComponent<SphereCollider>()->SetRadius(3);
    reach->GetComponent<SphereCollider>()->SetTrigger(true);
    reach->AddComponent<Rigidbody>()->SetKinematic(true);

    std::vector<Piece*> pieces;
    for (int i = 0; i < Piece::kPieces; ++i) {
        GameObject* p = world.CreateObject("piece");
        p->transform().SetPosition({0, 0, static_cast<float>(i) * Piece::kLength});
        auto box = [&](const char* name, Vector3 at, Vector3 size) {
            GameObject* o = world.CreateObject(name, &p->transform());
            o->transform().SetLocalPosition(at);
            o->AddComponent<BoxCollider>()->SetSize(size);
            return o;
        };
        box("road", {0, -0.5f, 0}, {8, 1, Piece::kLength});
        box("wallL", {-4, 1, 0}, {0.5f, 2, Piece::kLength});
        box("wallR", {4, 1, 0}, {0.5f, 2, Piece::kLength});
        auto* piece = p->AddComponent<Piece>();
        piece->serial = i;
        piece->barrier = box("barrier", {2.5f, 0.5f, 0}, {2, 1, 0.5f});
        piece->coin = world.CreateObject("coin", &p->transform());
        piece->coin->transform().SetLocalPosition({0, 0.6f, 2});
        piece->coin->AddComponent<SphereCollider>()->SetRadius(0.4f);
        piece->coin->GetComponent<SphereCollider>()->SetTrigger(true);
        pieces.push_back(piece);
    }
    // A small box dropped again and again from high up: fast enough for Bullet's predictive contacts.
    GameObject* drop = world.CreateObject("drop");
    drop->transform().SetPosition({-2, 30, 0});
    drop->AddComponent<BoxCollider>()->SetSize({0.3f, 0.3f, 0.3f});
    auto* dropBody = drop->AddComponent<Rigidbody>();
    dropBody->SetConstraints({true, false, true, true, true, true});
    std::vector<Collider*> near;
    near.reserve(64);
    uint32_t everything = ~0u;
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            reach->transform().SetPosition(hero->transform().Position());
            if (i % 150 == 0) {
                drop->transform().SetPosition({-2, 30, 0});
                dropBody->SetVelocity({0, -40, 0});
            }
            world.Advance(1.0f / 60, 1.0f / 60);
            RaycastHit hit;
            Physics::Raycast(world, hero->transform().Position(), {0, -1, 0}, hit, 5, everything);
            Physics::Raycast(world, hero->transform().Position(), {0, 0, 1}, hit, 1e9f, everything);
            Physics::OverlapSphere(world, hero->transform().Position(), 6, everything, near);
        }
    };
    frames(60 * 20);  // every piece is laid again a few times; pools and caches reach their sizes
    int pickups = runner->pickups, laps = pieces[0]->laps;
    uint64_t start = alloc_counter::Count();
    frames(60 * 20);
    long allocations = static_cast<long>(alloc_counter::Count() - start);
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(runner->pickups, pickups + 20) << "coins were picked up meanwhile";
    EXPECT_GE(pieces[0]->laps, laps + 2) << "pieces were laid again meanwhile";
    EXPECT_NEAR(hero->transform().Position().y, 0.5f, 0.05f) << "the runner stays on the moving road";
}

/// The roll: the runner's capsule shrinks to half its height (its centre lowered with it) and grows back,
/// again and again, while it rests on a road. Each new size is a new shape for Bullet and the body leaves
/// Bullet's world and comes back; once both sizes were seen that costs nothing, and the contact with the road
/// begins once and never ends.
TEST(PhysicsAllocations, NoneWhenABodysCapsuleGoesBackAndForthBetweenTwoSizes) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    World world;
    GameObject* road = world.CreateObject("road");
    road->transform().SetPosition({0, -0.5f, 0});
    road->AddComponent<BoxCollider>()->SetSize({8, 1, 40});
    GameObject* hero = world.CreateObject("hero");
    hero->transform().SetPosition({0, 0, 0});
    auto* capsule = hero->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.8f);
    capsule->SetCenter({0, 0.9f, 0});
    auto* body = hero->AddComponent<Rigidbody>();
    body->SetConstraints({true, false, true, true, true, true});
    auto* runner = hero->AddComponent<Runner>();
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (i % 20 == 0) {
                bool rolled = (i / 20) % 2 == 0;
                capsule->SetHeight(rolled ? 0.9f : 1.8f);
                capsule->SetCenter({0, rolled ? 0.45f : 0.9f, 0});
            }
            world.Advance(1.0f / 60, 1.0f / 60);
        }
    };
    frames(60 * 2);
    ASSERT_EQ(runner->enters, 1) << "the runner stands on the road";
    uint64_t start = alloc_counter::Count();
    frames(60 * 4);
    long allocations = static_cast<long>(alloc_counter::Count() - start);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(runner->enters, 1);
    EXPECT_EQ(runner->exits, 0);
    EXPECT_NEAR(hero->transform().Position().y, 0, 0.05f) << "the feet stay on the road";
}

}  // namespace
