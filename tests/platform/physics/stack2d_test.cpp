// 2D settling: panels pushed down in their column come to rest on each other or on a floor.
#include "platform/physics/stack2d.h"

#include <gtest/gtest.h>

#include <vector>

using namespace engine;

namespace {

constexpr float kStep = 0.02f;
const Vector2 kPush{1, -7000};  // what the timer bars get when they appear or move down a row

void Settle(Stack2D& s, float seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kStep + 0.5f); ++i) s.Step(kStep);
}

TEST(Stack2D, PushedPanelsSettleOnTheFloorAndOnEachOtherInTheirColumn) {
    Stack2D s;
    s.Add({{0, -10}, {2000, 20}, Stack2D::Kind::Static});  // floor, top at 0
    std::vector<Stack2D::BodyId> right;
    for (float y : {240.0f, 100.0f, 170.0f}) right.push_back(s.Add({{250, y}, {100, 50}}));
    Stack2D::BodyId left = s.Add({{-490, 300}, {100, 50}});
    for (Stack2D::BodyId id : right) s.AddForce(id, kPush);
    s.AddForce(left, kPush);
    Settle(s, 3);
    // Bottom up in the order they were stacked, whatever order they were made in.
    EXPECT_NEAR(s.Position(right[1]).y, 25, 1e-3f);
    EXPECT_NEAR(s.Position(right[2]).y, 75, 1e-3f);
    EXPECT_NEAR(s.Position(right[0]).y, 125, 1e-3f);
    EXPECT_NEAR(s.Position(left).y, 25, 1e-3f) << "the other column does not hold it up";
    for (Stack2D::BodyId id : {right[0], right[1], right[2], left}) {
        EXPECT_EQ(s.Velocity(id).y, 0);
        EXPECT_TRUE(s.IsGrounded(id));
        EXPECT_NEAR(s.Position(id).x, id == left ? -490 : 250, 0.1f) << "the sideways push is tiny";
    }

    // The bottom one goes; the rest are pushed again and close the gap.
    s.Remove(right[1]);
    EXPECT_FALSE(s.IsValid(right[1]));
    s.AddForce(right[2], kPush);
    s.AddForce(right[0], kPush);
    Settle(s, 3);
    EXPECT_NEAR(s.Position(right[2]).y, 25, 1e-3f);
    EXPECT_NEAR(s.Position(right[0]).y, 75, 1e-3f);
}

TEST(Stack2D, ForcesActOverAStepImpulsesAtOnce) {
    Stack2D s({{0, 0}});
    Stack2D::BodyId a = s.Add({{0, 0}, {1, 1}, Stack2D::Kind::Dynamic, 2});
    Stack2D::BodyId b = s.Add({{10, 0}, {1, 1}, Stack2D::Kind::Dynamic, 2});
    Stack2D::BodyId wall = s.Add({{20, 0}, {1, 1}, Stack2D::Kind::Static});
    s.AddForce(a, {100, 0});
    s.AddForce(b, {100, 0}, ForceMode2D::Impulse);
    s.AddForce(wall, {100, 0}, ForceMode2D::Impulse);
    s.Step(kStep);
    EXPECT_NEAR(s.Velocity(a).x, 100 / 2.0f * kStep, 1e-5f);
    EXPECT_NEAR(s.Velocity(b).x, 50, 1e-4f);
    EXPECT_EQ(s.Velocity(wall).x, 0) << "static boxes take no push";
    EXPECT_NEAR(s.Position(b).x, 11, 1e-4f);
    s.Step(kStep);
    EXPECT_NEAR(s.Velocity(a).x, 1, 1e-5f) << "the force is used up";
    Settle(s, 1);
    EXPECT_NEAR(s.Position(b).x, 19, 1e-4f) << "stopped against the wall";
    EXPECT_EQ(s.Velocity(b).x, 0);
}

TEST(Stack2D, ABoxPlacedIntoTheFloorIsPushedOutOnTop) {
    Stack2D s;
    s.Add({{0, -10}, {100, 20}, Stack2D::Kind::Static});
    Stack2D::BodyId id = s.Add({{0, 5}, {10, 20}});
    s.Step(kStep);
    EXPECT_NEAR(s.Position(id).y, 10, 1e-3f);
    EXPECT_TRUE(s.IsGrounded(id));
}

// ---------------------------------------------------------------------------------------------- components

TEST(Physics2DComponents, BarsUnderAScaledCanvasSettleThroughTheirTransforms) {
    World world;
    GameObject* canvas = world.CreateObject("canvas");
    canvas->transform().SetLocalScale({0.5f, 0.5f, 1});
    GameObject* floor = world.CreateObject("floor", &canvas->transform());
    floor->transform().SetLocalPosition({0, -20, 0});
    floor->AddComponent<BoxCollider2D>()->SetSize({2000, 40});  // local top at 0
    auto bar = [&](const char* name, Vector3 local) {
        GameObject* o = world.CreateObject(name, &canvas->transform());
        o->transform().SetLocalPosition(local);
        o->AddComponent<BoxCollider2D>()->SetSize({100, 50});
        return o->AddComponent<Rigidbody2D>();
    };
    Rigidbody2D* low = bar("low", {250, 0, 3});
    Rigidbody2D* high = bar("high", {250, 60, 3});
    ASSERT_NE(Physics2DWorld::Find(world), nullptr);
    low->AddForce(kPush);
    high->AddForce(kPush);
    world.Advance(2, kStep);
    // In canvas units: 25 and 75; in the world half of that.
    EXPECT_NEAR(low->transform().LocalPosition().y, 25, 1e-2f);
    EXPECT_NEAR(high->transform().LocalPosition().y, 75, 1e-2f);
    EXPECT_EQ(high->transform().LocalPosition().z, 3) << "z is left alone";
    EXPECT_TRUE(high->IsGrounded());
    EXPECT_EQ(high->velocity().y, 0);

    // The lower bar goes; the upper one is pushed down a row.
    world.Destroy(low->gameObject());
    world.Advance(kStep, kStep);
    high->AddForce(kPush);
    world.Advance(2, kStep);
    EXPECT_NEAR(high->transform().LocalPosition().y, 25, 1e-2f);

    // Moved by the game, it is taken from where it was put.
    high->transform().SetLocalPosition({250, 300, 3});
    high->SetVelocity({0, -100});
    world.Advance(4, kStep);
    EXPECT_NEAR(high->transform().LocalPosition().y, 25, 1e-2f);

    world.Destroy(high->gameObject());
    world.Destroy(floor);
    world.FlushDestroyed();
    EXPECT_EQ(Physics2DWorld::Find(world), nullptr);
}

}  // namespace
