// The blob shadow under a character: on the ground below within 50, hidden without ground or in the bonus
// road's effect.
#include <gtest/gtest.h>

#include "game/core/modules.h"
#include "game/track/shadow_fixed.h"
#include "platform/physics/physics.h"

namespace {

TEST(ShadowFixed, LiesOnTheGroundBelowAndIsHiddenWithoutGroundWithinFifty) {
    Modules::ResetToInitialValues();
    engine::World world;
    engine::GameObject* page = world.CreateObject("ContainMainGame");
    Modules::containMainGame = page;
    engine::GameObject* shadowTemplate = world.CreateTemplate("FakeShadow");
    engine::GameObject* ground = world.CreateObject("Ground");
    ground->transform().SetPosition({0, -0.5f, 0});  // top at y = 0
    ground->AddComponent<engine::BoxCollider>()->SetSize({20, 1, 20});

    engine::GameObject* hero = world.CreateObject("Hero");
    auto* shadow = hero->AddComponent<ShadowFixed>();
    shadow->fakeShadow = shadowTemplate;
    hero->transform().SetPosition({0, 3, 0});
    world.Step(1.0f / 60);
    engine::GameObject* copy = shadow->shadowShow.get();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(copy->transform().Parent(), &page->transform());
    EXPECT_NEAR(copy->transform().Position().y, 0.1f, 1e-3);

    struct Case {
        float y;
        StatusGame status;
        bool shown;
    } cases[] = {{10, StatusGame::play, true},
                 {48, StatusGame::play, true},   // the ray starts 1 above: 49 to the ground
                 {60, StatusGame::play, false},  // nothing within 50
                 {3, StatusGame::bonusEffect, false},
                 {3, StatusGame::play, true}};
    for (const Case& c : cases) {
        Modules::statusGame = c.status;
        hero->transform().SetPosition({2, c.y, 1});
        world.Step(1.0f / 60);
        ASSERT_EQ(shadow->shadowShow.get(), copy) << "the one copy is reused";
        EXPECT_EQ(copy->activeSelf(), c.shown) << c.y;
        if (c.shown) {
            EXPECT_NEAR(copy->transform().Position().x, 2, 1e-3);
        }
    }
    shadow->RemoveShadow();
    EXPECT_EQ(shadow->shadowShow.get(), nullptr);
    Modules::ResetToInitialValues();
}

}  // namespace
