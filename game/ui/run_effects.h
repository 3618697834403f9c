// The effects of a run that the game state links: the speed lines of a flight, the burst of a revive, the
// burst of a hoverboard crash, the sparks of the board along a wall and the floating "+N" number; and the
// enabled / disabled look of a button.
#pragma once

#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class ParticleSystem;
namespace ui {
class Button;
class Graphic;
class Text;
}  // namespace ui
}  // namespace engine

class PageMainGame;

/// An effect played and stopped by name: every particle system of its tree. One that follows the character
/// stands where the character of the run is when it is played. At the lowest effect level its bursts of
/// light (`flashes`) stay dark and only the rest plays (the smoke of a board crash).
class RunEffect : public engine::Behaviour<RunEffect> {
public:
    bool atCharacter = false;         ///< moved to the character of the run when played
    engine::Vector3 offset{0, 1, 0};  ///< from the character's position, when atCharacter
    std::vector<engine::Ref<engine::ParticleSystem>> flashes;  ///< systems of its tree that flash

    void Play();
    void Stop();

    static void RegisterMethods(engine::MethodList<RunEffect>& m) {
        m.Add<&RunEffect::Play>("Play").Add<&RunEffect::Stop>("Stop");
    }
};

/// Sparks of the hoverboard riding along a wall: restarts the emitter of that side (none at the lowest
/// effect level: they flicker).
class PlaySparksSkis : public engine::Behaviour<PlaySparksSkis> {
public:
    engine::Ref<engine::ParticleSystem> parLeft, parRight;

    void PlayParticle(bool leftSide);

    static void RegisterMethods(engine::MethodList<PlaySparksSkis>& m) {
        m.Add<&PlaySparksSkis::PlayParticle>("PlayParticle");
    }
};

/// The floating number: pops in, rises and fades out over its life, in scaled time.
class FloatUpFade : public engine::Behaviour<FloatUpFade> {
public:
    float seconds = 0.3f;  ///< the life of the copy
    float startY = -16;    ///< canvas units from the parent's centre where it appears
    float rise = 30;       ///< canvas units risen over its life
    engine::Ref<engine::ui::Text> text;

    void Update() override;

private:
    float age_ = 0;
};

/// The enabled and disabled look of a button: interactable or not, and the colours of its background, text
/// and icon.
class ButtonStatus : public engine::Behaviour<ButtonStatus> {
public:
    engine::Ref<engine::ui::Graphic> myBackground;
    engine::Ref<engine::ui::Graphic> myText;  ///< optional
    engine::Ref<engine::ui::Graphic> myIcon;  ///< optional
    engine::Color enableColorBackground = engine::Color::White();
    engine::Color disableColorBackground{0.6f, 0.6f, 0.6f, 0.6f};
    engine::Color enableColorText = engine::Color::Black();
    engine::Color disableColorText{0.3f, 0.3f, 0.3f, 0.6f};

    void Enable();
    void Disable();

    static void RegisterMethods(engine::MethodList<ButtonStatus>& m) {
        m.Add<&ButtonStatus::Enable>("Enable").Add<&ButtonStatus::Disable>("Disable");
    }

private:
    void Show(bool enabled);
};

namespace run_effects {

/// Builds the run's effects and links them into the game state (parSpeedFly under the page's camera,
/// parReborn, parSkisCollider, the "+N" template panelEffectAddPoint), puts sparks on the hoverboard
/// template, gives the pause button its enabled look and fits the timer bars' columns to the canvas.
void Build(engine::World& world, PageMainGame& page);

}  // namespace run_effects
