// What the pickups do to the running character: the touch of an item, the effect of every item kind
// (coins and stock counters, the timed power-ups with their models on the body and their timer bars, the
// flights, the multiplier, mission items and challenge letters, gates and tunnel marks), the hoverboard on a
// double tap, every ending, and the clean-up before a revive (hero_powerups.cpp); the bonus road and the
// balloon flight, which put the whole game into a scene state of their own (hero_bonus.cpp).
//
// Index: tuning and state · items · hoverboard · endings · flight effect · HUD · bonus road · balloon ·
// engine callbacks.
//
// The component sits on the character beside its HeroController and works through it (lanes, jumps, clips,
// rigid body). Its operations are reachable by name, so the timer bars, the run flow, the contacts and the
// in-run buttons call them without knowing this type.
#pragma once

#include <string>

#include "game/core/types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Collider;
}

class HeroController;

class HeroPowerUps : public engine::Behaviour<HeroPowerUps> {
public:
    // -- tuning and state
    std::string codeBody = "N01";  ///< the character's body: picks the model placements (SetupItemBody)
    std::string valueChallenge;    ///< the challenge letter just touched
    int indexChallenge = -1;       ///< its place in the word
    engine::Ref<engine::GameObject> meshShowSkis;      ///< the spare board on the back (optional)
    engine::Ref<engine::GameObject> boneControllSkis;  ///< the bone the board goes on (optional)
    // bonus road and balloon
    bool hideMeshBonus = false;  ///< hidden at the top while the track lays the bonus scene
    engine::Ref<engine::GameObject> myHotAirBalloon;  ///< the balloon copy carried by the character
    float speedFlying = 0;                            ///< units per second of the balloon's rise
    float runTimeFlying = 0;                          ///< seconds spent at the top so far
    bool isFlying = false;                            ///< the balloon has reached its height
    float cameraBonusTime = 0.02f;                    ///< camera follow factor while rising to the bonus road

    // -- items
    /// Applies an item. `pointXItems`: the item's x (flights put the character into its lane); `useBuy`: the
    /// item comes from an in-run button.
    void RunFunctionItem(TypeItems codeItem, float pointXItems, bool useBuy);
    /// An in-run button's item by its kind's number, at the character's own x (head start: hoverbike).
    void UseItemBuy(int codeItem);

    // -- hoverboard
    /// The double tap: rides a board when one is in stock and nothing excludes it.
    void UseSkis();

    // -- endings (each clears its flag)
    void RemoveSkisItem(bool setAni);
    void RemovePowerItem();
    void RemoveMagnetItem(bool setAni);
    void RemoveRocketItem(bool setAni);
    void RemoveJumperItem(bool setAni);
    void RemoveCableItem(bool setAni);
    void RemoveXPointItem();
    /// Closes (and ends) every timer bar of that kind.
    static void RemoveProgress(TypeItems codeItem);
    /// Before a revive: the worn models go and the multiplier's doubling is taken back.
    void ResetItemUse();

    // -- flight effect
    void CreateEffectItemFly(float speedMore);
    void RemoveEffectItemFly();

    // -- HUD (delayed)
    void UpdateXPoint();
    void AudoHideChallenge();
    void RemoveGuide();

    // -- bonus road (hero_bonus.cpp)
    void SetAniAddBonus();
    /// Leaves the bonus road: 0 fell off, 1 crashed, 2 took the box bonus.
    void SetDownBonusRoad(int typeAni);
    void CheckEffectBonusDone();

    // -- balloon (hero_bonus.cpp)
    void SetAniAddBalloon();
    void FlyBalloon();
    void RunFlyBalloon(float dt);
    void SetFallBalloon();
    /// A contact from below during the balloon scene.
    void LandingBalloon();
    void DestroyBalloon();

    // -- engine callbacks
    void OnTriggerEnter(engine::Collider& other) override;
    void Update() override;
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<HeroPowerUps>& m) {
        m.Add<&HeroPowerUps::UseItemBuy>("UseItemBuy")
            .Add<&HeroPowerUps::UseSkis>("UseSkis")
            .Add<&HeroPowerUps::RemoveSkisItem>("RemoveSkisItem")
            .Add<&HeroPowerUps::RemovePowerItem>("RemovePowerItem")
            .Add<&HeroPowerUps::RemoveMagnetItem>("RemoveMagnetItem")
            .Add<&HeroPowerUps::RemoveRocketItem>("RemoveRocketItem")
            .Add<&HeroPowerUps::RemoveJumperItem>("RemoveJumperItem")
            .Add<&HeroPowerUps::RemoveCableItem>("RemoveCableItem")
            .Add<&HeroPowerUps::RemoveXPointItem>("RemoveXPointItem")
            .Add<&HeroPowerUps::ResetItemUse>("ResetItemUse")
            .Add<&HeroPowerUps::CreateEffectItemFly>("CreateEffectItemFly")
            .Add<&HeroPowerUps::RemoveEffectItemFly>("RemoveEffectItemFly")
            .Add<&HeroPowerUps::UpdateXPoint>("UpdateXPoint")
            .Add<&HeroPowerUps::AudoHideChallenge>("AudoHideChallenge")
            .Add<&HeroPowerUps::RemoveGuide>("RemoveGuide")
            .Add<&HeroPowerUps::SetDownBonusRoad>("SetDownBonusRoad")
            .Add<&HeroPowerUps::CheckEffectBonusDone>("CheckEffectBonusDone")
            .Add<&HeroPowerUps::LandingBalloon>("LandingBalloon")
            .Add<&HeroPowerUps::DestroyBalloon>("DestroyBalloon");
    }

private:
    HeroController* Hero() const;
    engine::GameObject* Attach(engine::GameObject* itemTemplate, const std::string& name);
    void Detach(const std::string& name);
    /// Hides the board under the feet while a flight runs (kept as `skisHide`).
    void HideSkis();
    /// The run set after the magnet goes on or off.
    void MagnetRunSet(bool on);
    void TouchCoin(engine::GameObject& item);
    void MissionItem();
    void ChallengeLetter();
    void BoxBonus();
    void RoadBonus(float pointXItems);
    void Balloon(float pointXItems);
    /// While the bonus road's jump waits at its top.
    void WaitBonusAtTop();
    /// The chaser's copy made by the main page (null when none).
    engine::GameObject* Chaser() const;
    engine::GameObject* Camera() const;

    bool bonusShown_ = false;  // the bonus scene was asked for during this wait at the top
    int balloonPhase_ = 0;     // 0 none, 1 rise clip, 2 flight up and at the top, 3 fall, 4 landing clip
};
