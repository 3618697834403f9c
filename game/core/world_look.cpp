#include "game/core/world_look.h"

#include <vector>

#include "game/core/modules.h"
#include "game/runner/camera_controller.h"
#include "game/track/track_model.h"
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

/// The character and chaser templates get their bodies on the shared skeleton, under their "Model" child.
void LookOfCharacters(const engine::ModelLibrary& models) {
    auto build = [&](GameObject* tpl, const char* model) {
        if (!tpl) return;
        engine::Transform* body = tpl->transform().Find("Model");
        if (!body || body->gameObject()->GetComponentInChildren<engine::MeshRenderer>(true)) return;
        if (!models.BuildInto(*body->gameObject(), model)) engine::LogWarning("world look: no model ", model);
    };
    for (const auto& hero : Modules::listHeroUse) build(hero.get(), "hero_001");
    if (GameObject* main = Modules::containMainGame.get())
        for (const auto& o : main->world().objects())
            if (o->isTemplate() && o->name == "EnemyLeft") build(o.get(), "chaser");
}

void LookOfCameras(engine::World& world) {
    // The follow camera of the main page draws the world; the other pages' cameras only hold their place.
    for (const auto& o : world.objects())
        if (o->name == "MainCamera" && o->GetComponent<CameraController>() && !o->GetComponent<engine::Camera>()) {
            auto* camera = o->AddComponent<engine::Camera>();
            camera->fieldOfView = 60;
            camera->farClipPlane = 400;
        }
}

}  // namespace

void ApplyWorldLook(engine::World& world, const engine::ModelLibrary& models) {
    LookOfTrackObjects(world, models);
    LookOfCharacters(models);
    LookOfCameras(world);

    engine::RenderSettings& settings = engine::RenderSettings::Of(world);
    if (!settings.skybox) settings.skybox = engine::Materials::Sky();
    settings.fog = true;
    settings.fogStartDistance = 120;
    settings.fogEndDistance = 260;

    if (!world.Find("Sun")) {
        GameObject* sun = world.CreateObject("Sun");
        sun->transform().SetLocalEulerAngles({50, -30, 0});
        sun->AddComponent<engine::Light>();
    }
    if (!world.Find("CurvedWorld")) {
        GameObject* bend = world.CreateObject("CurvedWorld");
        auto* curved = bend->AddComponent<engine::CurvedWorld>();
        bool on = Modules::curvedWorld == 1;
        curved->horizontalBend = on ? 0.6f : 0;
        curved->verticalBend = on ? -1.2f : 0;
        curved->horizontalBias = 10;
        curved->verticalBias = 10;
    }
}
