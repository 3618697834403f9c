// The screen panel's fades: opened when made it fades away and goes; told CallClose it covers the screen
// and stays, in real time (the loading screen closes so, with the game's time stopped or not).
#include <gtest/gtest.h>

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "game/ui/small_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace {

struct PanelWorld : ::testing::Test {
    engine::World world;
    engine::AnimationSystem animation{world};

    engine::ui::Image* MakePanel(bool startOpen) {
        engine::ui::Canvas* canvas = engine::ui::CreateCanvas(world, "Canvas");
        engine::ui::RectTransform* rt =
            engine::ui::CreateUiObject(world, "EffectPanel", &canvas->transform());
        auto* image = rt->gameObject()->AddComponent<engine::ui::Image>();
        image->color.a = startOpen ? 1 : 0;
        rt->gameObject()->AddComponent<engine::Animator>()->SetController(RunEffectPanel::Controller());
        rt->gameObject()->AddComponent<RunEffectPanel>()->startOpen = startOpen;
        return image;
    }
    void Run(float seconds) {
        for (float t = 0; t < seconds; t += 1.0f / 60) world.Step(1.0f / 60);
    }
};

TEST_F(PanelWorld, CallCloseCoversTheScreenAndStays) {
    engine::Ref<engine::ui::Image> image = MakePanel(false);
    world.SetTimeScale(0);  // the fade runs on real time
    Run(2);
    ASSERT_TRUE(image);
    EXPECT_FLOAT_EQ(image->color.a, 0) << "a panel made closed waits";
    engine::SendMessage(image->gameObject(), "CallClose");
    Run(0.5f);
    EXPECT_GT(image->color.a, 0.3f);
    EXPECT_LT(image->color.a, 0.7f);
    Run(2);
    ASSERT_TRUE(image) << "a closed panel is kept";
    EXPECT_FLOAT_EQ(image->color.a, 1);
}

TEST_F(PanelWorld, OpensAwayAndIsDestroyed) {
    engine::Ref<engine::ui::Image> image = MakePanel(true);
    Run(0.7f);
    ASSERT_TRUE(image);
    EXPECT_FLOAT_EQ(image->color.a, 0);
    Run(0.6f);
    EXPECT_FALSE(image) << "gone after timeRun";
}

TEST_F(PanelWorld, ARightToLeftLanguageMirrorsTheRowsAndAChangeOfLanguageTurnsThemBack) {
    engine::ui::Canvas* canvas = engine::ui::CreateCanvas(world, "Canvas");
    engine::ui::RectTransform* box = engine::ui::CreateUiObject(world, "Box", &canvas->transform());
    engine::ui::RectTransform* caption = engine::ui::CreateUiObject("TextLanguage", box);
    caption->SetAnchoredPosition({-95, 245});
    engine::ui::RectTransform* corner = engine::ui::CreateUiObject("ButtonClose", box);
    corner->SetAnchorMin({1, 1});
    corner->SetAnchorMax({1, 1});
    corner->SetPivot({1, 0.5f});
    corner->SetAnchoredPosition({-10, -20});
    auto* name = engine::ui::CreateUiObject("Name", box)->gameObject()->AddComponent<engine::ui::Text>();
    name->alignment = engine::ui::TextAnchor::MiddleLeft;
    name->alignByDirection = false;  // a name in its own script, aligned with its row
    auto* label = caption->gameObject()->AddComponent<engine::ui::Text>();
    label->alignment = engine::ui::TextAnchor::MiddleLeft;  // follows its own direction already
    Modules::indexLanguage = AllLanguages::IndexOfShort("SA");
    box->gameObject()->AddComponent<MirrorRightToLeft>();
    world.Step(1.0f / 60);
    EXPECT_EQ(caption->anchoredPosition(), engine::Vector2(95, 245));
    EXPECT_EQ(corner->anchorMin(), engine::Vector2(0, 1));
    EXPECT_EQ(corner->pivot(), engine::Vector2(0, 0.5f));
    EXPECT_EQ(corner->anchoredPosition(), engine::Vector2(10, -20));
    EXPECT_EQ(name->alignment, engine::ui::TextAnchor::MiddleRight);
    EXPECT_EQ(label->alignment, engine::ui::TextAnchor::MiddleLeft);
    Modules::indexLanguage = AllLanguages::IndexOfShort("EN");
    world.Step(1.0f / 60);
    world.Step(1.0f / 60);
    EXPECT_EQ(caption->anchoredPosition(), engine::Vector2(-95, 245)) << "English: as laid out";
    EXPECT_EQ(corner->anchorMax(), engine::Vector2(1, 1));
    EXPECT_EQ(name->alignment, engine::ui::TextAnchor::MiddleLeft);
    Modules::indexLanguage = 0;
}

}  // namespace
