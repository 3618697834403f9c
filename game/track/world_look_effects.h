// Small components that give the running world its look: the wandering bend of the horizon, the fog of the
// balloon flight, traffic lights, the turning sky and props, the speed lines' angle, blob shadows under the
// characters and fire-and-forget effects. None of them changes the game state.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/math/math.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"

/// Lets the four bend parameters of the curved world on the same object drift between their limits, faster
/// as the game speeds up. Switches its object off when the curved-world setting is 0.
class CurvedController : public engine::Behaviour<CurvedController> {
public:
    engine::CurvedWorld* myCurved = nullptr;
    float maxXBend = 1.2f, minXBend = -1.2f;   ///< horizontal bend limits (x / 1000 units)
    float maxYBend = -0.6f, minYBend = -1.8f;  ///< vertical bend limits (x / 1000 units)
    float maxXBias = 20, minXBias = 0;         ///< world units before the sideways bend starts
    float maxYBias = 20, minYBias = 0;         ///< world units before the vertical bend starts
    engine::Vector2 speedXBend{-0.01f, 0.01f}, speedYBend{-0.01f, 0.01f};  ///< step ranges per physics step
    engine::Vector2 speedXBias{-0.01f, 0.01f}, speedYBias{-0.01f, 0.01f};
    bool mesRunXBend = false, mesRunYBend = false, mesRunXBias = false, mesRunYBias = false;
    float valueXBend = 0, valueYBend = 0, valueXBias = 0, valueYBias = 0;

    void Start() override;
    void FixedUpdate() override;
};

/// Closes the fog in and fades the distant city as the character rises in the balloon flight; puts both
/// back when the flight ends.
class ChangeHeightFog : public engine::Behaviour<ChangeHeightFog> {
public:
    float maxHeight = 50;                ///< height at which the fog is closest
    engine::Vector2 fogOrigin{70, 130};  ///< fog start and end distances on the ground
    engine::Vector2 fogMinValue{0, 30};  ///< their lower limits
    engine::MaterialPtr matBGFakeCity;   ///< the distant-city backdrop
    engine::Color colorOrigin = engine::Color::White();

    /// Fog start and end back to `fogOrigin`, the backdrop to `colorOrigin`.
    void ResetValue();
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<ChangeHeightFog>& m) {
        m.Add<&ChangeHeightFog::ResetValue>("ResetValue");
    }

private:
    bool flying_ = false;
};

/// A traffic light: red, then green, then yellow (when it has one) and red again, each after a random time.
class ChangeLightFence : public engine::Behaviour<ChangeLightFence> {
public:
    engine::MaterialPtr lightRed, lightGreen, lightYellow;  ///< yellow optional
    engine::Vector2 timeChange{5, 10};                      ///< seconds between changes, drawn uniformly
    bool lightRedNow = true;
    bool lightYellowNow = false;
    engine::MeshRenderer* myMesh = nullptr;  ///< the lamp; none: the renderer on this object

    void Start() override;
    /// One change of colour; schedules the next.
    void ChangeLight();
    /// The material of the colour it shows now.
    const engine::MaterialPtr& Current() const {
        return lightRedNow ? lightRed : lightYellowNow ? lightYellow : lightGreen;
    }
    /// The source of the lights' random times, apart from the world's.
    static engine::Random& LookRandom();

    static void RegisterMethods(engine::MethodList<ChangeLightFence>& m) {
        m.Add<&ChangeLightFence::ChangeLight>("ChangeLight");
    }

private:
    void Show(const engine::MaterialPtr& material);
};

/// Turns the sky: "_Rotation" = seconds since start × `speed` degrees, unless effects are reduced to 2.
class RotateSkyBox : public engine::Behaviour<RotateSkyBox> {
public:
    engine::MaterialPtr myMatSky;  ///< none: the world's sky
    float speed = 1;               ///< degrees per second
    void Update() override;
};

/// Turns its object about its local z axis every physics step.
class RotateQuads : public engine::Behaviour<RotateQuads> {
public:
    float speedRotate = 100;  ///< degrees per second
    void FixedUpdate() override;
};

/// As RotateQuads, only while started; stopping puts back `originAngle`.
class RotateZModels : public engine::Behaviour<RotateZModels> {
public:
    float speedRotate = 100;  ///< degrees per second
    bool startStatus = false;
    engine::Vector3 originAngle{};  ///< Euler angles put back on stop

    void StartRotate() { startStatus = true; }
    void StopRotate();
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<RotateZModels>& m) {
        m.Add<&RotateZModels::StartRotate>("StartRotate");
        m.Add<&RotateZModels::StopRotate>("StopRotate");
    }
};

/// Turns the speed lines about y to suit the screen's shape (−120 degrees on a 480 × 800 screen).
class RotateParticleSpeed : public engine::Behaviour<RotateParticleSpeed> {
public:
    float numChange = 15;
    /// The angle for a screen of `width` × `height` pixels, −135 to −110.
    static float AngleFor(float numChange, float width, float height);
    void Update() override;
};

/// A one-shot effect: plays its sound when created and destroys its object once its particles are done.
class DestroyParticle : public engine::Behaviour<DestroyParticle> {
public:
    engine::AudioClipId sound;
    std::vector<engine::AudioClipId> listSound;  ///< when not empty, one of them is drawn as `sound`
    float timeMore = 0;                          ///< seconds after the particles; below 0: kept
    void Awake() override;
};

/// Plays the bonus-text sound each time its object is shown.
class PlayAudioOnShow : public engine::Behaviour<PlayAudioOnShow> {
public:
    void OnEnable() override;
};
