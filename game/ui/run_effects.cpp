#include "game/ui/run_effects.h"

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/ui/page_main_game.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

using engine::Color;
using engine::ParticleSystem;
using engine::Vector3;

// ----------------------------------------------------------------------------------------------- components

void RunEffect::Play() {
    if (atCharacter)
        if (GameObject* hero = Modules::mainCharacter.get())
            transform().SetPosition(hero->transform().Position() + offset);
    std::vector<ParticleSystem*> systems;
    gameObject()->GetComponentsInChildren(systems, true);
    const bool dark = Modules::reducedEffect >= 2;
    for (ParticleSystem* p : systems)
        if (!dark ||
            std::none_of(flashes.begin(), flashes.end(), [p](const auto& f) { return f.get() == p; }))
            p->Play();
}

void RunEffect::Stop() {
    std::vector<ParticleSystem*> systems;
    gameObject()->GetComponentsInChildren(systems, true);
    for (ParticleSystem* p : systems) p->Stop();
}

void PlaySparksSkis::PlayParticle(bool leftSide) {
    ParticleSystem* p = (leftSide ? parLeft : parRight).get();
    if (!p || Modules::reducedEffect >= 2) return;
    p->Stop(true);
    p->Play();
}

void FloatUpFade::Update() {
    age_ += time().deltaTime;
    const float t = seconds > 0 ? std::clamp(age_ / seconds, 0.0f, 1.0f) : 1.0f;
    if (auto* rt = gameObject()->GetComponent<engine::ui::RectTransform>())
        rt->SetAnchoredPosition({0, startY + rise * t});
    // It pops in large and settles to its size over the first half of its life.
    const float pop = 1 + 0.4f * std::max(0.0f, 1 - 2 * t);
    transform().SetLocalScale({pop, pop, 1});
    if (engine::ui::Text* label = text.get()) label->color.a = t < 0.5f ? 1.0f : 2.0f * (1.0f - t);
}

void ButtonStatus::Enable() {
    Show(true);
}

void ButtonStatus::Disable() {
    Show(false);
}

void ButtonStatus::Show(bool enabled) {
    if (auto* button = gameObject()->GetComponent<engine::ui::Button>()) button->SetInteractable(enabled);
    if (auto* g = myBackground.get()) g->color = enabled ? enableColorBackground : disableColorBackground;
    for (engine::ui::Graphic* g : {myText.get(), myIcon.get()})
        if (g) g->color = enabled ? enableColorText : disableColorText;
}

// ------------------------------------------------------------------------------------------------- building

namespace {

/// A particle system that plays only when told, once per cycle.
ParticleSystem* Emitter(engine::World& world, const std::string& name, engine::Transform* parent,
                        std::string_view look, engine::BlendMode blend = engine::BlendMode::Additive) {
    GameObject* o = world.CreateObject(name, parent);
    auto* p = o->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->loop = false;
    p->rateOverTime = 0;
    p->material = engine::Materials::Particle(look, blend);
    return p;
}

/// A named effect object with a RunEffect, inactive until first played.
GameObject* EffectRoot(engine::World& world, const std::string& name, engine::Transform* parent,
                       bool atCharacter) {
    GameObject* o = world.CreateObject(name, parent);
    o->AddComponent<RunEffect>()->atCharacter = atCharacter;
    return o;
}

/// Speed lines: streaks that rush past the camera from ahead, on both sides of the view, while emitting.
/// The holder is turned by RotateParticleSpeed (when drawn) about y by the screen's shape, about -120
/// degrees; the emitters undo the turn of a 480 x 800 screen so that they rush along the view there.
GameObject* SpeedLines(engine::World& world, engine::Transform* camera) {
    constexpr float kHolderTurn = -120;
    GameObject* holder = EffectRoot(world, "ParSpeedFly", camera, false);
    holder->transform().SetLocalEulerAngles({0, kHolderTurn, 0});
    const engine::Quaternion undo = engine::Quaternion::Euler({0, -kHolderTurn, 0});
    for (float side : {-1.0f, 1.0f}) {
        ParticleSystem* p =
            Emitter(world, side < 0 ? "LinesLeft" : "LinesRight", &holder->transform(), "streak");
        // In the camera's axes: from 40 ahead, each box a band beside the middle of the view.
        p->transform().SetLocalPosition(undo * Vector3{side * 7.5f, 0.5f, 40});
        p->transform().SetLocalRotation(undo * engine::Quaternion::Euler({0, 180, 0}));
        p->shape = engine::ParticleShape::Box;
        p->boxSize = {9, 13, 4};
        p->loop = true;
        p->rateOverTime = 70;
        p->startLifetime = {0.45f, 0.6f};
        p->startSpeed = {70, 95};
        p->startSize = {0.08f, 0.14f};
        p->startColor = {1, 1, 1, 0.8f};
        p->startColor2 = Color{0.75f, 0.9f, 1, 0.6f};
        p->endColor = {1, 1, 1, 0.6f};
        p->fadeIn = 0.25f;
        p->fadeOut = 0.35f;
        p->worldSpace = false;
        p->renderMode = engine::ParticleRenderMode::Stretched;
        p->velocityScale = 0.05f;
        p->maxParticles = 96;
    }
    return holder;
}

/// The revive: a ring that spreads over the ground and golden sparkles that rise around the character.
GameObject* RebornBurst(engine::World& world, engine::Transform* parent) {
    GameObject* root = EffectRoot(world, "ParReborn", parent, true);
    root->GetComponent<RunEffect>()->offset = {0, 0.1f, 0};
    ParticleSystem* ring = Emitter(world, "Ring", &root->transform(), "ring");
    ring->bursts = {{0, 1}};
    ring->shape = engine::ParticleShape::Point;
    ring->startSpeed = 0;
    ring->startLifetime = 0.7f;
    ring->startSize = 1.5f;
    ring->endSize = 7;
    ring->startColor = {0.5f, 0.95f, 1, 0.9f};
    ring->endColor = {0.3f, 0.6f, 1, 1};
    ring->fadeOut = 0.6f;
    ring->renderMode = engine::ParticleRenderMode::Horizontal;
    ParticleSystem* sparkles = Emitter(world, "Sparkles", &root->transform(), "spark");
    sparkles->transform().SetLocalPosition({0, 0.8f, 0});
    sparkles->bursts = {{0, 36}, {0.15f, 24}};
    sparkles->shape = engine::ParticleShape::Hemisphere;
    sparkles->radius = 1.2f;
    sparkles->startSpeed = {2, 5};
    sparkles->startLifetime = {0.6f, 1.1f};
    sparkles->startSize = {0.25f, 0.5f};
    sparkles->startRotation = {0, 90};
    sparkles->angularVelocity = {-180, 180};
    sparkles->startColor = {1, 0.9f, 0.35f, 1};
    sparkles->startColor2 = Color{0.55f, 1, 1, 1};
    sparkles->gravityModifier = -0.15f;
    sparkles->drag = 1.5f;
    sparkles->endSize = 0.3f;
    root->GetComponent<RunEffect>()->flashes = {ring, sparkles};
    return root;
}

/// The hoverboard crash: the board bursts into orange sparks and a puff of grey smoke.
GameObject* BoardCrashBurst(engine::World& world, engine::Transform* parent) {
    GameObject* root = EffectRoot(world, "ParSkisCollider", parent, true);
    root->GetComponent<RunEffect>()->offset = {0, 0.4f, 0};
    ParticleSystem* sparks = Emitter(world, "Sparks", &root->transform(), "spark");
    sparks->bursts = {{0, 40}};
    sparks->shape = engine::ParticleShape::Sphere;
    sparks->radius = 0.4f;
    sparks->startSpeed = {5, 10};
    sparks->startLifetime = {0.35f, 0.7f};
    sparks->startSize = {0.2f, 0.4f};
    sparks->startColor = {1, 0.75f, 0.2f, 1};
    sparks->startColor2 = Color{1, 0.4f, 0.1f, 1};
    sparks->endColor = {1, 0.3f, 0.1f, 1};
    sparks->gravityModifier = 1;
    sparks->drag = 1;
    sparks->endSize = 0.2f;
    ParticleSystem* smoke = Emitter(world, "Smoke", &root->transform(), "smoke", engine::BlendMode::Alpha);
    smoke->bursts = {{0, 8}};
    smoke->shape = engine::ParticleShape::Sphere;
    smoke->radius = 0.5f;
    smoke->startSpeed = {0.5f, 1.5f};
    smoke->startLifetime = {0.7f, 1};
    smoke->startSize = {1, 1.6f};
    smoke->endSize = 2.5f;
    smoke->startRotation = {0, 360};
    smoke->startColor = {0.55f, 0.55f, 0.6f, 0.6f};
    smoke->gravityModifier = -0.05f;
    root->GetComponent<RunEffect>()->flashes = {sparks};
    return root;
}

/// Sparks at the left and right edge of a board riding along a wall.
void BoardSparks(engine::World& world, GameObject* board) {
    if (!board || board->GetComponent<PlaySparksSkis>()) return;
    auto* sparks = board->AddComponent<PlaySparksSkis>();
    for (bool left : {true, false}) {
        ParticleSystem* p = Emitter(world, left ? "SparksLeft" : "SparksRight", &board->transform(), "spark");
        p->transform().SetLocalPosition({left ? -0.6f : 0.6f, 0.05f, 0});
        p->bursts = {{0, 18}, {0.12f, 12}};
        p->duration = 0.3f;
        p->shape = engine::ParticleShape::Hemisphere;
        p->radius = 0.15f;
        p->startSpeed = {2.5f, 5};
        p->startLifetime = {0.2f, 0.45f};
        p->startSize = {0.12f, 0.25f};
        p->startColor = {1, 0.95f, 0.6f, 1};
        p->endColor = {1, 0.5f, 0.1f, 1};
        p->gravityModifier = 1.2f;
        (left ? sparks->parLeft : sparks->parRight) = p;
    }
}

/// The floating "+N": a bold yellow number that pops in, rises and fades over its life.
GameObject* AddPointTemplate(engine::World& world) {
    GameObject* tpl = world.CreateTemplate("PanelEffectAddPoint");
    tpl->AddComponent<engine::ui::RectTransform>()->SetSizeDelta({120, 48});
    engine::ui::RectTransform* rt = engine::ui::CreateUiObject(world, "TextXPoint", &tpl->transform());
    rt->SetSizeDelta({120, 48});
    auto* text = rt->gameObject()->AddComponent<engine::ui::Text>();
    text->raycastTarget = false;
    text->fontSize = 34;
    text->fontStyle = engine::ui::FontStyle::Bold;
    text->alignment = engine::ui::TextAnchor::MiddleCenter;
    text->horizontalOverflow = engine::ui::HorizontalWrapMode::Overflow;
    text->color = {1, 0.92f, 0.2f, 1};
    auto* rise = tpl->AddComponent<FloatUpFade>();
    rise->text = text;
    return tpl;
}

/// The pause button's look: bright while a run may pause, greyed out in a live race.
void PauseButtonLook(GameObject* button) {
    if (!button || button->GetComponent<ButtonStatus>()) return;
    auto* status = button->AddComponent<ButtonStatus>();
    if (auto* b = button->GetComponent<engine::ui::Button>()) {
        status->myBackground = b->targetGraphic.get();
        status->enableColorBackground = b->targetGraphic ? b->targetGraphic->color : Color::White();
    }
    if (engine::Transform* caption = button->transform().Find("Text"))
        if (auto* text = caption->gameObject()->GetComponent<engine::ui::Text>()) {
            status->myText = text;
            status->enableColorText = text->color;
        }
}

}  // namespace

namespace run_effects {

void Build(engine::World& world, PageMainGame& page) {
    GameObject* camera = page.cameraMain ? page.cameraMain.get() : page.gameObject();
    engine::Transform* holder = Modules::containMainGame ? &Modules::containMainGame->transform() : nullptr;
    Modules::parSpeedFly = SpeedLines(world, &camera->transform());
    Modules::parReborn = RebornBurst(world, holder);
    Modules::parSkisCollider = BoardCrashBurst(world, holder);
    Modules::panelEffectAddPoint = AddPointTemplate(world);
    for (const Ref<GameObject>& board : Modules::listSkisUse) BoardSparks(world, board.get());
    PauseButtonLook(page.buttonPause.get());
    // The timer bars' left edges are placed at x = 250 (right column) and -490 (left), rows 60 apart: units
    // of a canvas about twice as wide as this one, so their holder is drawn at 0.48, which keeps both columns
    // of 220-wide bars on the 480-wide canvas.
    if (GameObject* bars = Modules::containMesItems.get()) bars->transform().SetLocalScale({0.48f, 0.48f, 1});
}

}  // namespace run_effects
