#include "game/track/world_look_effects.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/track/height_fog.h"
#include "game/track/traffic_light.h"
#include "platform/device/device.h"

using engine::GameObject;
using engine::Vector2;

namespace {

/// One drift of a bend parameter: a step drawn when idle, else a move that stops at either limit.
void Drift(engine::World& world, float& parameter, bool& running, float& step, Vector2 range, float lo,
           float hi) {
    if (!running) {
        step = world.random().Range(range.x, range.y) * Modules::speedGame;
        running = true;
        return;
    }
    parameter += step;
    if (parameter > hi) {
        parameter = hi;
        running = false;
    } else if (parameter < lo) {
        parameter = lo;
        running = false;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------- CurvedController

void CurvedController::Start() {
    if (Modules::curvedWorld == 0) {
        gameObject()->SetActive(false);
        return;
    }
    if (!myCurved) myCurved = gameObject()->GetComponent<engine::CurvedWorld>();
}

void CurvedController::FixedUpdate() {
    if (!myCurved || Modules::statusGame != StatusGame::play) return;
    engine::World& w = world();
    Drift(w, myCurved->horizontalBend, mesRunXBend, valueXBend, speedXBend, minXBend, maxXBend);
    Drift(w, myCurved->verticalBend, mesRunYBend, valueYBend, speedYBend, minYBend, maxYBend);
    Drift(w, myCurved->horizontalBias, mesRunXBias, valueXBias, speedXBias, minXBias, maxXBias);
    Drift(w, myCurved->verticalBias, mesRunYBias, valueYBias, speedYBias, minYBias, maxYBias);
}

// ----------------------------------------------------------------------------------------- ChangeHeightFog

void ChangeHeightFog::ResetValue() {
    engine::RenderSettings& settings = engine::RenderSettings::Of(world());
    settings.fogStartDistance = fogOrigin.x;
    settings.fogEndDistance = fogOrigin.y;
    if (matBGFakeCity) matBGFakeCity->color = colorOrigin;
}

void ResetHeightFog(engine::World& world) {
    if (auto* fog = world.FindObjectOfType<ChangeHeightFog>()) fog->ResetValue();
}

void ChangeHeightFog::FixedUpdate() {
    GameObject* hero = Modules::mainCharacter.get();
    const bool flying = hero && Modules::statusGame == StatusGame::flyScene;
    if (!flying) {
        // The flight is over (landing, or the menu's reset): the ground's fog and city come back.
        if (flying_) ResetValue();
        flying_ = false;
        return;
    }
    flying_ = true;
    const float ratio = maxHeight > 0 ? hero->transform().Position().y / maxHeight : 0;
    engine::RenderSettings& settings = engine::RenderSettings::Of(world());
    settings.fogStartDistance = std::max(fogOrigin.x * (1 - ratio), fogMinValue.x);
    settings.fogEndDistance = std::max(fogOrigin.y * (1 - ratio), fogMinValue.y);
    if (matBGFakeCity)
        matBGFakeCity->color = {colorOrigin.r, colorOrigin.g, colorOrigin.b, std::max(1 - ratio, 0.0f)};
}

// ---------------------------------------------------------------------------------------- ChangeLightFence

void ChangeLightFence::Show(const engine::MaterialPtr& material) {
    if (!myMesh) myMesh = gameObject()->GetComponent<engine::MeshRenderer>();
    if (myMesh && material) myMesh->material = material;
}

void MakeTrafficLamp(engine::GameObject& lamp, bool yellow, engine::Vector2 timeChange) {
    // One material per colour for every lamp of the track.
    static const engine::MaterialPtr red = engine::Materials::Unlit({1, 0.12f, 0.08f});
    static const engine::MaterialPtr green = engine::Materials::Unlit({0.15f, 1, 0.35f});
    static const engine::MaterialPtr amber = engine::Materials::Unlit({1, 0.8f, 0.1f});
    auto* change = lamp.AddComponent<ChangeLightFence>();
    change->timeChange = timeChange;
    change->lightRed = red;
    change->lightGreen = green;
    if (yellow) change->lightYellow = amber;
}

engine::Random& ChangeLightFence::LookRandom() {
    // The lights draw their times from a source of their own: the look never moves the draws of the
    // track, so a run is the same whether its world is drawn or not.
    static engine::Random random(0x7157);
    return random;
}

void ChangeLightFence::Start() {
    lightRedNow = true;
    lightYellowNow = false;
    Show(lightRed);
    Invoke("ChangeLight", LookRandom().Range(timeChange.x, timeChange.y));
}

void ChangeLightFence::ChangeLight() {
    if (lightRedNow) {
        lightRedNow = false;
        Show(lightGreen);
    } else if (!lightYellowNow && lightYellow) {
        lightYellowNow = true;
        Show(lightYellow);
    } else {
        lightYellowNow = false;
        lightRedNow = true;
        Show(lightRed);
    }
    Invoke("ChangeLight", LookRandom().Range(timeChange.x, timeChange.y));
}

// ------------------------------------------------------------------------------------------------ Rotation

void RotateSkyBox::Update() {
    if (Modules::reducedEffect > 1) return;
    const engine::MaterialPtr& sky = myMatSky ? myMatSky : engine::RenderSettings::Of(world()).skybox;
    if (sky) sky->SetFloat("_Rotation", static_cast<float>(time().time) * speed);
}

void RotateQuads::FixedUpdate() {
    transform().Rotate({0, 0, speedRotate * time().fixedDeltaTime});
}

void RotateZModels::StopRotate() {
    startStatus = false;
    transform().SetLocalEulerAngles(originAngle);
}

void RotateZModels::FixedUpdate() {
    if (startStatus) transform().Rotate({0, 0, speedRotate * time().fixedDeltaTime});
}

float RotateParticleSpeed::AngleFor(float numChange, float width, float height) {
    const float aspect = height > 0 ? width / height : 0.6f;
    // At 480 × 800 the aspect of 0.6 times 5/3 is 1, the two numChange terms cancel and −120
    // remains. A 720 × 1600 screen with numChange 15 gives −120 − 15 + 11.25 = −123.75.
    return std::clamp(-120 - numChange + numChange * aspect * 5.0f / 3.0f, -135.0f, -110.0f);
}

void RotateParticleSpeed::Update() {
    float width = 480, height = 800;
    if (Modules::device) {
        width = static_cast<float>(Modules::device->ScreenWidth());
        height = static_cast<float>(Modules::device->ScreenHeight());
    }
    transform().SetLocalEulerAngles({0, AngleFor(numChange, width, height), 0});
}

// ----------------------------------------------------------------------------------------------- Effects

void DestroyParticle::Awake() {
    if (!listSound.empty())
        sound = listSound[static_cast<size_t>(world().random().Range(0, static_cast<int>(listSound.size())))];
    const bool coin = Modules::audio && sound && Modules::audio->ClipName(sound) == "EatCoin";
    Modules::PlayAudioClipFree(sound, coin);
    if (timeMore < 0) return;
    float seconds = timeMore;
    if (auto* particles = gameObject()->GetComponent<engine::ParticleSystem>())
        seconds += particles->TotalDuration();
    world().Destroy(gameObject(), seconds);
}

void PlayAudioOnShow::OnEnable() {
    Modules::PlayAudioClipFree(Modules::audioBonusText, false);
}
