// A small world for the chaser and the follow camera: a road under all lanes, the real running character
// from content/characters, a chaser built on the shared skeleton with its clips from content/clips, and a
// camera with the follow controller. One fixed step per frame, so "steps" and "frames" are the same here.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/core/modules.h"
#include "game/localization/all_languages.h"
#include "game/runner/camera_controller.h"
#include "game/runner/character_factory.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/hero_controller.h"
#include "platform/anim/anim.h"
#include "platform/physics/physics.h"
#include "platform/scene/scene.h"

namespace chase_test {

constexpr float kFrame = 0.02f;  // one fixed step per frame

inline std::filesystem::path ContentRoot() {
    return localization::FindContentRoot();
}

inline nlohmann::json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

/// The shared skeleton's bones as child objects of `parent`, at their rest positions. Returns the root bone.
inline engine::Transform* BuildSkeleton(engine::World& world, engine::Transform& parent) {
    nlohmann::json skeleton = ReadJson(ContentRoot() / "characters" / "skeleton.json");
    engine::Transform* root = nullptr;
    for (const auto& bone : skeleton["bones"]) {
        std::string parentName = bone["parent"].get<std::string>();
        engine::Transform* up = parentName.empty() ? &parent : parent.FindDeep(parentName);
        if (!up) return nullptr;
        GameObject* o = world.CreateObject(bone["name"].get<std::string>(), up);
        const auto& at = bone["position"];
        o->transform().SetLocalPosition({at[0].get<float>(), at[1].get<float>(), at[2].get<float>()});
        if (!root) root = &o->transform();
    }
    return root;
}

/// Counts the calls by name that reach its object.
class CallProbe : public engine::Behaviour<CallProbe> {
public:
    int startMainGame = 0;
    void StartMainGame() { ++startMainGame; }
    static void RegisterMethods(engine::MethodList<CallProbe>& m) {
        m.Add<&CallProbe::StartMainGame>("StartMainGame");
    }
};

/// Counts fixed steps.
class StepCounter : public engine::Behaviour<StepCounter> {
public:
    int steps = 0;
    void FixedUpdate() override { ++steps; }
};

class ChaseWorld : public ::testing::Test {
protected:
    std::unique_ptr<engine::World> world;
    std::unique_ptr<engine::AnimationSystem> animation;
    engine::AnimationLibrary heroClips;  // the character template's own clip file
    engine::AnimationLibrary clips;      // content/clips
    GameObject* road = nullptr;
    GameObject* hero = nullptr;
    HeroController* controller = nullptr;
    GameObject* enemy = nullptr;
    EnemyController* chaser = nullptr;
    GameObject* camera = nullptr;
    CameraController* follow = nullptr;
    StepCounter* counter = nullptr;

    void SetUp() override {
        Modules::ResetToInitialValues();
        Modules::gameGuide = "NO";
        AllLanguages::EnsureLoaded();
        world = std::make_unique<engine::World>();
        animation = std::make_unique<engine::AnimationSystem>(*world);
        engine::AnimationLoadResult loaded = clips.LoadDirectory((ContentRoot() / "clips").string());
        ASSERT_TRUE(loaded) << loaded.error;

        road = AddBox("Road", {0, -0.5f, 40}, {40, 1, 120}, "MCG-Terrain");
        CharacterLoadResult made =
            LoadCharacterTemplate(*world, ContentRoot() / "characters" / "hero_001.json", heroClips);
        ASSERT_TRUE(made) << made.error;
        {
            // The chase rules are checked at the character component's declared speeds.
            HeroController& tuned = *made.hero->GetComponent<HeroController>();
            const HeroController declared;
            tuned.speedMoveLeftRight = declared.speedMoveLeftRight;
            tuned.speedMoveBack = declared.speedMoveBack;
            tuned.speedJumpNormal = declared.speedJumpNormal;
        }
        hero = world->Instantiate(made.hero);
        hero->transform().SetPosition({0, 0.02f, 0});
        controller = hero->GetComponent<HeroController>();
        Modules::mainCharacter = hero;

        enemy = world->Instantiate(ChaserTemplate());
        enemy->transform().SetPosition({-6, 0, -8});  // its menu place
        chaser = enemy->GetComponent<EnemyController>();
        counter = world->CreateObject("Steps")->AddComponent<StepCounter>();
        world->Step(kFrame);
    }
    void TearDown() override {
        animation.reset();
        world.reset();
        Modules::ResetToInitialValues();
    }

    GameObject* AddBox(const std::string& name, engine::Vector3 center, engine::Vector3 size,
                       const std::string& layer) {
        GameObject* o = world->CreateObject(name);
        o->SetLayer(world->LayerFromName(layer));
        o->transform().SetPosition(center);
        o->AddComponent<engine::BoxCollider>()->SetSize(size);
        return o;
    }

    /// The chaser template as the main page's scene data has it: skeleton, clip player and controller.
    GameObject* ChaserTemplate() {
        GameObject* t = world->CreateTemplate("Enemy");
        GameObject* model = world->CreateObject("Model", &t->transform());
        EXPECT_NE(BuildSkeleton(*world, model->transform()), nullptr);
        auto* player = t->AddComponent<engine::Animation>();
        player->playAutomatically = false;
        auto* c = t->AddComponent<EnemyController>();
        c->aniEnemy = player;
        c->aniRun = "EnemyRun";
        c->aniJump = "EnemyJump";
        c->aniFall = "EnemyFall";
        c->aniStan = "EnemyStun";
        c->aniAttack = "EnemyAttack";
        c->aniIdleStart = "EnemyIdle";
        for (const std::string* name :
             {&c->aniRun, &c->aniJump, &c->aniFall, &c->aniStan, &c->aniAttack, &c->aniIdleStart})
            EXPECT_NE(player->AddClip(clips.FindClip(*name)), nullptr) << *name;
        return t;
    }

    /// The follow camera with the main page's intro animation (or without one).
    void MakeCamera(bool withIntro) {
        GameObject* t = world->CreateTemplate("MainCamera");
        if (withIntro) {
            auto* animator = t->AddComponent<engine::Animator>();
            EXPECT_TRUE(animator->SetController(clips.FindController("CameraMenu")));
        }
        t->AddComponent<CallProbe>();
        auto* c = t->AddComponent<CameraController>();
        c->originPoint = {0, 8, -13};
        c->originAngle = {20, 0, 0};
        camera = world->Instantiate(t);
        follow = camera->GetComponent<CameraController>();
    }

    /// What the run flow does when the start scene ends: `play`, the character's run, the chaser's.
    void StartRun() {
        Modules::statusGame = StatusGame::play;
        controller->SetupShowMenu(0);
        controller->ReStart();
        chaser->ReStart(false);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Step(kFrame);
    }
    template <class F>
    int StepUntil(F done, int maxFrames = 3000) {
        for (int i = 1; i <= maxFrames; ++i) {
            Step();
            if (done()) return i;
        }
        return maxFrames + 1;
    }

    engine::Vector3 HeroPosition() const { return hero->transform().Position(); }
    engine::Vector3 EnemyPosition() const { return enemy->transform().Position(); }
    bool EnemyShown() const {
        for (engine::Transform* child : enemy->transform().Children())
            if (!child->gameObject()->activeSelf()) return false;
        return true;
    }
    bool HeroAtRest() const {
        return controller->doneMoveLeftRight && controller->doneJumpHero && controller->doneBackHero &&
               !controller->checkFalling;
    }
};

}  // namespace chase_test
