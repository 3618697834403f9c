#include "game/flow/world_look.h"

#include <vector>

#include "game/core/modules.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/track/shadow_fixed.h"
#include "game/track/track_model.h"
#include "game/track/world_look_effects.h"
#include "platform/log/log.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace {

using engine::GameObject;

/// Builds the models of the track's objects: each one fills its unit box.
void LookOfTrackObjects(engine::World& world, const engine::ModelLibrary& models) {
    std::vector<GameObject*> todo;
    for (const auto& o : world.objects())
        if (o->GetComponent<TrackModel>() && !o->transform().Find("Look")) todo.push_back(o.get());
    for (GameObject* o : todo) {
        const TrackModel* tm = o->GetComponent<TrackModel>();
        engine::Color color = engine::ui::ParseColorValue(tm->color).value_or(engine::Color::White());
        models.BuildFitted(*o, tm->model, o->transform().LocalScale(), color, tm->shape == "wedge");
    }
}

/// A soft dark disc lying flat: the blob shadow under the characters.
GameObject* ShadowTemplate(engine::World& world) {
    if (GameObject* existing = world.FindIncludingInactive("FakeShadow", true)) return existing;
    GameObject* tpl = world.CreateTemplate("FakeShadow");
    world.DontDestroyOnLoad(tpl);
    auto* renderer = tpl->AddComponent<engine::MeshRenderer>();
    renderer->mesh = engine::Primitives::Shared(engine::Primitives::Plane({1.6f, 1.6f}));
    renderer->material = engine::Materials::BlobShadow();
    return tpl;
}

/// The character and chaser templates get their bodies on the shared skeleton, under their "Model" child,
/// and a blob shadow on the ground below them.
void LookOfCharacters(engine::World& world, const engine::ModelLibrary& models) {
    GameObject* shadow = ShadowTemplate(world);
    auto build = [&](GameObject* tpl, const char* model) {
        if (!tpl) return;
        if (!tpl->GetComponent<ShadowFixed>()) {
            auto* fixed = tpl->AddComponent<ShadowFixed>();
            fixed->fakeShadow = shadow;
            // The ground and the tops of the barriers take the shadow; the characters do not.
            uint32_t ground = 0;
            for (const char* layer : {"MCG-Terrain", "MCG-Barrier"})
                if (int index = world.FindLayer(layer); index >= 0) ground |= 1u << index;
            if (ground) fixed->colliderAllow = ground;
        }
        engine::Transform* body = tpl->transform().Find("Model");
        if (!body || body->gameObject()->GetComponentInChildren<engine::MeshRenderer>(true)) return;
        if (!models.BuildInto(*body->gameObject(), model)) engine::LogWarning("world look: no model ", model);
    };
    for (const auto& hero : Modules::listHeroUse)
        if (auto* controller = hero ? hero->GetComponent<HeroController>() : nullptr)
            build(hero.get(), ("hero_" + controller->idHero).c_str());
    if (GameObject* main = Modules::containMainGame.get())
        for (const auto& o : main->world().objects())
            if (o->isTemplate() && o->name == "EnemyLeft") build(o.get(), "chaser");
}

/// The worn models (boards, jetpack, magnet, ...): each template's child named after a model gets it.
void LookOfWornItems(engine::World& world, const engine::ModelLibrary& models) {
    std::vector<GameObject*> todo;
    for (const auto& o : world.objects())
        if (o->isTemplate() && o->GetComponent<ItemAddHero>())
            for (engine::Transform* child : o->transform().Children())
                if (!child->gameObject()->GetComponentInChildren<engine::MeshRenderer>(true))
                    todo.push_back(child->gameObject());
    for (GameObject* part : todo)
        if (models.Has(part->name) && !models.BuildInto(*part, part->name))
            engine::LogWarning("world look: no model ", part->name);
}

void LookOfCameras(engine::World& world) {
    // The follow camera of the main page draws the world; the other pages' cameras only hold their place.
    for (const auto& o : world.objects())
        if (o->name == "MainCamera" && o->GetComponent<CameraController>() &&
            !o->GetComponent<engine::Camera>()) {
            auto* camera = o->AddComponent<engine::Camera>();
            camera->fieldOfView = 60;
            camera->farClipPlane = 400;
        }
}

}  // namespace

void ApplyWorldLook(engine::World& world, const engine::ModelLibrary& models) {
    LookOfTrackObjects(world, models);
    LookOfCharacters(world, models);
    LookOfWornItems(world, models);
    LookOfCameras(world);

    engine::RenderSettings& settings = engine::RenderSettings::Of(world);
    if (!settings.skybox) settings.skybox = engine::Materials::Sky();
    settings.fog = true;

    if (!world.Find("Sun")) {
        GameObject* sun = world.CreateObject("Sun");
        sun->transform().SetLocalEulerAngles({50, -30, 0});
        sun->AddComponent<engine::Light>();
    }
    if (!world.Find("WorldLook")) {
        // The sky turns; the fog of the ground closes in while the balloon rises.
        GameObject* look = world.CreateObject("WorldLook");
        look->AddComponent<RotateSkyBox>()->speed = 1;
        auto* fog = look->AddComponent<ChangeHeightFog>();
        fog->fogOrigin = {120, 260};  // the track shows 250 ahead
        fog->fogMinValue = {0, 30};
        if (GameObject* city = Modules::panelFakeCity.get())
            if (auto* renderer = city->GetComponentInChildren<engine::MeshRenderer>(true))
                fog->matBGFakeCity = renderer->material;
        fog->ResetValue();
    }
    if (GameObject* speedLines = Modules::parSpeedFly.get())
        if (!speedLines->GetComponent<RotateParticleSpeed>()) speedLines->AddComponent<RotateParticleSpeed>();
    if (!world.Find("CurvedWorld")) {
        // The horizon bends away and wanders between these limits while the run goes on; the setting off
        // switches the bend off.
        GameObject* bend = world.CreateObject("CurvedWorld");
        bend->SetActive(false);
        auto* curved = bend->AddComponent<engine::CurvedWorld>();
        curved->horizontalBend = 0.6f;
        curved->verticalBend = -1.2f;
        curved->horizontalBias = 10;
        curved->verticalBias = 10;
        auto* controller = bend->AddComponent<CurvedController>();
        controller->myCurved = curved;
        controller->minXBend = -1.0f, controller->maxXBend = 1.0f;
        controller->minYBend = -1.8f, controller->maxYBend = -0.6f;
        controller->minXBias = 0, controller->maxXBias = 20;
        controller->minYBias = 0, controller->maxYBias = 20;
        bend->SetActive(Modules::curvedWorld != 0);
    }
}
