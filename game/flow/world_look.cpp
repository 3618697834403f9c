#include "game/flow/world_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/core/modules.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/shadow_fixed.h"
#include "game/track/terrain_information.h"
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

// ------------------------------------------------------------------------------------- colour-blind look

/// Builds a 32 x 32 mark: `ink` drawn where `inside(x, y)` holds (x, y from the top left), `paper` elsewhere.
template <class Inside>
engine::TexturePtr MarkTexture(engine::Color32 paper, engine::Color32 ink, Inside inside) {
    engine::Image image(32, 32, paper);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (inside(x, y)) image.Set(x, y, ink);
    return engine::Texture::FromImage(std::move(image), engine::TextureFilter::Linear,
                                      engine::TextureWrap::Repeat, true);
}

/// A filled arrowhead pointing up, with room on every side, in a 32 x 32 cell (y from the top).
bool Arrowhead(int x, int y) {
    return y >= 5 && y <= 26 && std::abs(2 * x - 31) <= (y - 5) * 13 / 10;
}

/// The three marks, made once: dark arrows up on white (jump over), white arrows down on black (roll under),
/// black and white bands (keep out of the lane). They differ in shape and in brightness, so they read the
/// same with any colour vision, and on a grey screen.
const engine::MaterialPtr& MarkMaterial(colour_blind::Mark mark) {
    static const engine::MaterialPtr materials[] = {
        engine::Materials::Unlit(engine::Color::White(),
                                 MarkTexture({245, 245, 245, 255}, {20, 20, 20, 255},
                                             [](int x, int y) { return Arrowhead(x, y); })),
        engine::Materials::Unlit(engine::Color::White(),
                                 MarkTexture({15, 15, 15, 255}, {250, 250, 250, 255},
                                             [](int x, int y) { return Arrowhead(x, 31 - y); })),
        engine::Materials::Unlit(engine::Color::White(),
                                 MarkTexture({20, 20, 20, 255}, {235, 235, 235, 255},
                                             [](int x, int y) { return ((x + y) / 8) % 2 == 0; })),
    };
    return materials[static_cast<int>(mark)];
}

/// A face of marks in front of a part of a barrier (the side that comes towards the character), in the
/// part's own unit box; none for thin posts, ramps, the walls beside the road and the bonus road's tiles.
void MarkBarrierPart(engine::World& world, GameObject& part, const TrackModel& model) {
    const auto* info = part.GetComponent<BarrierInformation>();
    if (!info || info->isWallLeft || info->isWallRight || model.shape == "wedge") return;
    const GameObject* root = info->parentBarrier.get();
    if (!root || !root->GetComponent<BarrierController>()) return;
    const engine::Vector3 at = part.transform().LocalPosition(), size = part.transform().LocalScale();
    if (size.x < 1 || size.y <= 0) return;
    const colour_blind::Mark mark = colour_blind::MarkFor(at.y - size.y / 2, at.y + size.y / 2);
    GameObject* marks = world.CreateObject(colour_blind::kMarks, &part.transform());
    marks->SetLayer(part.layer());
    marks->transform().SetLocalPosition({0, 0, -0.5f - 0.02f / size.z});
    auto* renderer = marks->AddComponent<engine::MeshRenderer>();
    static const engine::MeshPtr quad = engine::Primitives::Shared(engine::Primitives::Quad({1, 1}));
    renderer->mesh = quad;
    // One material per mark and width, so that the arrows keep their shape on wide and narrow faces.
    static std::map<std::pair<int, int>, engine::MaterialPtr> bySize;
    const int across = std::max(1, static_cast<int>(std::lround(size.x / size.y)));
    engine::MaterialPtr& material = bySize[{static_cast<int>(mark), across}];
    if (!material) {
        material = std::make_shared<engine::Material>(*MarkMaterial(mark));
        material->textureScale = {static_cast<float>(across), 1};
    }
    renderer->material = material;
    marks->SetActive(Modules::colorBlind == 1);
}

/// Bright lines between the lanes along a piece of track.
void MarkLanes(engine::World& world, GameObject& piece, float length) {
    GameObject* marks = world.CreateObject(colour_blind::kMarks, &piece.transform());
    static const engine::MaterialPtr white = engine::Materials::Unlit({0.97f, 0.97f, 0.97f});
    static const engine::MeshPtr strip = engine::Primitives::Shared(engine::Primitives::Plane({1, 1}));
    for (float x : {-2.5f, 2.5f}) {
        GameObject* line = world.CreateObject("LaneLine", &marks->transform());
        line->transform().SetLocalPosition({x, 0.1f, 0});
        line->transform().SetLocalScale({0.35f, 1, length});
        auto* renderer = line->AddComponent<engine::MeshRenderer>();
        renderer->mesh = strip;
        renderer->material = white;
    }
    marks->SetActive(Modules::colorBlind == 1);
}

/// The lamps of the traffic lights: a round light showing the colour its ChangeLightFence is at.
void LookOfTrafficLights(engine::World& world) {
    static const engine::MeshPtr lamp = engine::Primitives::Shared(engine::Primitives::Sphere(0.24f, 10, 8));
    std::vector<ChangeLightFence*> lights;
    for (const auto& o : world.objects())
        if (auto* light = o->GetComponent<ChangeLightFence>();
            light && !o->GetComponent<engine::MeshRenderer>())
            lights.push_back(light);
    for (ChangeLightFence* light : lights) {
        auto* renderer = light->gameObject()->AddComponent<engine::MeshRenderer>();
        renderer->mesh = lamp;
        renderer->material = light->Current();
    }
}

/// Marks every barrier part and piece that has none yet.
void LookForColorBlind(engine::World& world) {
    std::vector<std::pair<GameObject*, const TrackModel*>> parts;
    std::vector<std::pair<GameObject*, float>> pieces;
    for (const auto& o : world.objects()) {
        if (o->transform().Find(colour_blind::kMarks)) continue;
        if (const auto* tm = o->GetComponent<TrackModel>(); tm && o->GetComponent<BarrierInformation>())
            parts.emplace_back(o.get(), tm);
        if (const auto* info = o->GetComponent<TerrainInformation>())
            pieces.emplace_back(o.get(), info->lengthTerrain);
    }
    for (auto [o, tm] : parts) MarkBarrierPart(world, *o, *tm);
    for (auto [o, length] : pieces) MarkLanes(world, *o, length);
}

/// Shows or hides every mark when the setting changes.
class ColorBlindLook : public engine::Behaviour<ColorBlindLook> {
public:
    void Update() override {
        if (Modules::colorBlind == shown_) return;
        shown_ = Modules::colorBlind;
        for (const auto& o : world().objects())
            if (o->name == colour_blind::kMarks) o->SetActive(shown_ == 1);
    }

private:
    int shown_ = -1;
};

// ------------------------------------------------------------------------------------------------- others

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

namespace colour_blind {

Mark MarkFor(float bottom, float top) {
    if (bottom >= 1.0f) return Mark::rollUnder;
    if (top <= 2.5f) return Mark::jumpOver;
    return Mark::keepOut;
}

}  // namespace colour_blind

void ApplyWorldLook(engine::World& world, const engine::ModelLibrary& models) {
    LookOfTrackObjects(world, models);
    LookForColorBlind(world);
    LookOfTrafficLights(world);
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
        look->AddComponent<ColorBlindLook>();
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
