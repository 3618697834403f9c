// The live race's result screen on the whole game: after a win and after a loss the backdrop shows a copy
// of the player's character (the one before gone) and the result text above it, until OKAY closes it all.
#include <gtest/gtest.h>

#include <string>

#include "game/multiplayer/network_magnager.h"
#include "platform/render/render.h"
#include "tests/game/flow/flow_world.h"

namespace {

using engine::GameObject;

class RaceResult : public flow_test::FlowWorld {
protected:
    RunEffectViewEnemy* View() const {
        GameObject* panel = Modules::panelViewEnemy.get();
        return panel ? panel->GetComponent<RunEffectViewEnemy>() : nullptr;
    }

    /// The result models under the backdrop that are still shown.
    int ShownModels() const {
        int n = 0;
        for (engine::Transform* child : Modules::parentResultOnline->transform().Children())
            if (child->gameObject()->name == "ModelResult" && child->gameObject()->activeSelf()) ++n;
        return n;
    }

    std::string ResultText() const {
        GameObject* text = Child(Modules::panelTextEffectWinLose, "Text0");
        auto* label = text ? text->GetComponent<engine::ui::Text>() : nullptr;
        return label ? label->text() : std::string();
    }

    /// The place of `object`'s branch among the children of `canvas` (draw order: later is above).
    static int DrawPlace(GameObject* object, engine::Transform& canvas) {
        for (engine::Transform* t = &object->transform(); t; t = t->Parent())
            if (t->Parent() == &canvas) return t->GetSiblingIndex();
        return -1;
    }
};

TEST_F(RaceResult, AWinAndALossShowTheCharacterAndTheTextAboveTheBackdropUntilOkay) {
    Play();
    RunEffectViewEnemy* view = View();
    ASSERT_NE(view, nullptr);
    GameObject* backdrop = Modules::parentResultOnline.get();
    ASSERT_NE(backdrop, nullptr);
    engine::Ref<GameObject> before;
    for (const auto& [win, text] : {std::pair{true, "YOU WIN"}, std::pair{false, "YOU LOSE"}}) {
        SCOPED_TRACE(text);
        Modules::startViewOnline = true;
        view->gameObject()->SetActive(true);
        view->ResetView();
        view->StartView(win);
        // The result screen comes when the panel's result has shown: the race is over on this device.
        ASSERT_LE(StepUntil([&] { return !Modules::startViewOnline; }, 300), 300);
        EXPECT_TRUE(Shown(Modules::resultOnlineBox));
        EXPECT_TRUE(backdrop->activeInHierarchy());

        engine::Transform* at = backdrop->transform().Find("ModelResult");
        ASSERT_NE(at, nullptr);
        GameObject* model = at->gameObject();
        EXPECT_TRUE(model->activeInHierarchy());
        EXPECT_NE(model->GetComponent<HeroController>(), nullptr);
        EXPECT_EQ(model->GetComponent<HeroController>()->idHero, Modules::codeHeroUse);
        EXPECT_EQ(at->LocalPosition(), engine::Vector3(0, 0, 0));
        EXPECT_EQ(at->LocalScale(), engine::Vector3(1, 1, 1));
        EXPECT_EQ(ShownModels(), 1);
        Step();
        EXPECT_FALSE(before) << "the model of the result before is gone";
        before = model;

        // The result text stays above the backdrop on the result screen, past the run's banners' time.
        Step(240);
        EXPECT_TRUE(Shown(Modules::panelTextEffectWinLose));
        EXPECT_EQ(ResultText(), text);
        engine::Transform* canvas = backdrop->transform().Parent();
        ASSERT_NE(canvas, nullptr);
        EXPECT_GT(DrawPlace(Modules::panelTextEffectWinLose.get(), *canvas), DrawPlace(backdrop, *canvas));
        // The camera of the picture sees the model's layer and nothing of the world's.
        engine::Transform* cameraAt = backdrop->transform().Find("CameraResult");
        ASSERT_NE(cameraAt, nullptr);
        auto* camera = cameraAt->gameObject()->GetComponent<engine::Camera>();
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->cullingMask, engine::Camera::LayerBit(model->layer()));
        EXPECT_NE(model->layer(), Modules::mainCharacter->layer());
    }

    Tap(Child(Modules::resultOnlineBox, "ButtonOkay"));
    Step();
    EXPECT_FALSE(Shown(Modules::resultOnlineBox));
    EXPECT_FALSE(backdrop->activeSelf());
    EXPECT_FALSE(before) << "OKAY removes the result model";
    EXPECT_FALSE(Shown(Modules::panelTextEffectWinLose));
}

}  // namespace
