// The chaser (the police guard) behind the running character: it copies the character's sideways and vertical
// path a few physics steps late, runs, jumps and falls where the character did, and stands at one of two
// depths: near (shown, right behind the character) or far (hidden, out of sight). The distance itself
// (`Modules::distanceEnemy`: 2 far, 1 near, 0 caught) is kept by the character's contacts; this component
// only follows it. At the end of a run it plays its stun clip, or its attack clip after a catch.
//
// Index: template values · copy state · depth change · life cycle · clips · engine callbacks.
//
// Each physics step records the character's position and state; once `timeDelayFollow` records are held the
// oldest becomes the target of the copy. Each frame blends x and y towards that target, moves the depth
// towards the near or far place and picks the clip of the copied state. Nothing runs while the time scale is
// 0 or in `menu`, `start` or `pause`: in the menu the main page drives the chaser through `CallAniMenu`.
#pragma once

#include <string>
#include <vector>

#include "game/runner/hero_types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Animation;
}  // namespace engine

class HeroController;

class EnemyController : public engine::Behaviour<EnemyController> {
public:
    // -- template values (scene data; these are the declared defaults)
    engine::Ref<engine::Animation>
        aniEnemy;  ///< the clip player; none: the first one on the object or below it
    /// Clip names in `aniEnemy`: run, jump, fall, stunned, attack (a catch), idle before the run.
    std::string aniRun, aniJump, aniFall, aniStan, aniAttack, aniIdleStart;
    float numEditSpeed = 0.75f;  ///< base clip speed
    int timeDelayFollow = 10;    ///< delay of the copy, in physics steps
    bool playAudio = true;       ///< plays the near and far sounds
    int speedMoveNearFar = 15;   ///< depth-change speed per unit of game speed, units per second
    float pointZNear = -3.5f;    ///< depth of the near place (behind the character at 0)
    float pointZFar = -30;       ///< depth of the far place (the smaller z)
    float pointX = 0;            ///< x at the start of a run

    // -- copy state
    StatusHero mesRunAniNow = StatusHero::run;  ///< the state being copied now
    StatusHero mesRunAniOld = StatusHero::run;  ///< the state whose clip was started last
    engine::Vector3 detalPoint{};               ///< character minus chaser position at the start of the run
    std::vector<engine::Vector3> stepHero;      ///< recorded character positions, oldest first
    std::vector<StatusHero> aniHero;            ///< recorded character states, same order
    engine::Vector3 pointNewEnemy{};            ///< where the chaser is heading in x and y
    bool overGame = false;                      ///< the end-of-run clip has been chosen
    engine::Ref<HeroController> myHero;         ///< the character

    // -- depth change
    int oldDistanceEnemy = 1;     ///< the last `distanceEnemy` acted on
    bool mesMoveNearFar = false;  ///< a depth change is running
    float speedMove = 1;          ///< speed of the running depth change, units per second
    float pointFinalMove = 0;     ///< target depth of the running depth change
    int sightCheckMove = 0;       ///< +1 moving near, -1 moving far

    // -- life cycle
    /// At the start of a run and after a revive (the run flow calls it with false).
    void ReStart(bool firstStart);
    /// Puts the chaser at the place for the current distance, at `pointX` or at its own x.
    void SetNearFarPoint(bool newPointX);
    /// Makes every direct child active; nothing while the bonus road is on.
    void ShowMesh();
    /// Makes every direct child inactive.
    void HideMesh();

    // -- clips
    /// Plays `clip` from its start at `numEditSpeed` x `speedMore` + `speedAdd` (capped at `maxSpeed` unless
    /// it is -1), looped or once, and copies `typeAni`; nothing (state unchanged) without a player or that
    /// clip.
    void CallAniNew(const std::string& clip, StatusHero typeAni, bool loopAni, float speedMore,
                    float speedAdd, float maxSpeed);
    /// Plays a clip for the menu scene at `speedAni`; returns its length / `speedAni` (0 without it).
    float CallAniMenu(const std::string& clip, float speedAni);

    // -- engine callbacks
    void Awake() override;
    void FixedUpdate() override;
    void Update() override;

    static void RegisterMethods(engine::MethodList<EnemyController>& m) {
        m.Add<&EnemyController::ReStart>("ReStart")
            .Add<&EnemyController::SetNearFarPoint>("SetNearFarPoint")
            .Add<&EnemyController::ShowMesh>("ShowMesh")
            .Add<&EnemyController::HideMesh>("HideMesh");
    }

private:
    bool Paused() const;
    /// The clip for a copied state: fall and jump once, run looped; other states change nothing.
    void PlayClipFor(StatusHero state);
    void PlayRun();
    void ChooseEndClip();
    void StartDepthChange();
    engine::Animation* Player();
    engine::GameObject* Character() const;
};
