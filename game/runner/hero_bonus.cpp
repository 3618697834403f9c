// The character's side of the bonus road and of the balloon flight.
//
// Bonus road: the pickup ends every power-up and jumps the character up (bonusEffect); at the top it waits,
// hidden once the backdrop covers the screen, while the track lays the bonus scene; when the track reports
// the road ready (Modules::startBonusRoad) it drops onto it and plays on with `useBonus`. A crash, a fall off
// the road or the box bonus leaves it: once the backdrop covers the screen again the character is put back
// above the middle lane of a new ordinary track scene and falls onto it.
//
// Balloon: the pickup (the balloon copy is already on the character) stops the run (flyScene), plays the
// rise clip, then flies straight up to `balloonHeight`; at the top the track changes its scene below, and
// after `timeFlying` seconds the character falls and lands on it.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/track/height_fog.h"
#include "game/track/high_items_controller.h"
#include "game/track/terrain_controller.h"
#include "platform/anim/anim.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::Vector3;

namespace {

constexpr const char* kBackdropShown = "BGEffectBonusRoadShow";

bool BackdropShown() {
    GameObject* panel = Modules::panelBGEffectBonus.get();
    auto* animator = panel ? panel->GetComponent<engine::Animator>() : nullptr;
    return animator && panel->activeInHierarchy() && animator->IsName(kBackdropShown, 0);
}

void Backdrop(const char* trigger) {
    GameObject* panel = Modules::panelBGEffectBonus.get();
    if (!panel) return;
    panel->SetActive(true);
    ui_access::SetTrigger(panel, trigger);
}

void SetChildrenActive(GameObject* object, bool active) {
    for (engine::Transform* child : object->transform().Children()) child->gameObject()->SetActive(active);
}

/// Which of the box bonus's four prizes, and how much: keys, hoverboards, head starts, score boosters.
constexpr int kBoxAmount[5] = {0, 15, 15, 10, 7};

}  // namespace

// ------------------------------------------------------------------------------------------- bonus road

void HeroPowerUps::RoadBonus(float pointXItems) {
    HeroController* hero = Hero();
    if (!hero) return;
    hero->SetLaneFollowItem(pointXItems);
    Modules::distanceEnemy = 2;
    Modules::useBonus = true;
    Modules::SetAllowHoverbike(false);
    Modules::statusGame = StatusGame::bonusEffect;
    Modules::runAffterDownBonus = false;
    bonusShown_ = false;
    SetAniAddBonus();
    hero->JumpHero();
}

void HeroPowerUps::SetAniAddBonus() {
    for (TypeItems kind : {TypeItems::hoverboard, TypeItems::sneaker, TypeItems::magnet, TypeItems::xpoint,
                           TypeItems::jetpack, TypeItems::hoverbike})
        RemoveProgress(kind);
    if (Modules::useSkis) RemoveSkisItem(false);
    if (Modules::usePower) RemovePowerItem();
    if (Modules::useMagnet) RemoveMagnetItem(false);
    if (Modules::useXPoint) RemoveXPointItem();
    if (Modules::useCable) RemoveCableItem(false);
    if (Modules::useRocket) RemoveRocketItem(false);
    if (Modules::useJumper) RemoveJumperItem(false);
    if (HeroController* hero = Hero()) hero->PlayAniRunBonus();
}

void HeroPowerUps::WaitBonusAtTop() {
    HeroController* hero = Hero();
    if (!hero) return;
    if (!Modules::startBonusRoad) {
        if (!hideMeshBonus && BackdropShown()) {
            hideMeshBonus = true;
            // The blob shadow is there only when the world is drawn.
            gameObject()->SendMessage("SetActiveShadow", false,
                                      engine::SendMessageOptions::DontRequireReceiver);
            SetChildrenActive(gameObject(), false);
            hero->numberLaneOld = hero->numberLaneNew = 0;
            transform().SetPosition({0, transform().Position().y, 0});
            hero->oldPointBefore = transform().Position();
            engine::SendMessage(Chaser(), "HideMesh");
            if (!bonusShown_) {
                bonusShown_ = true;
                if (GameObject* cam = Camera()) {
                    if (auto* track = cam->GetComponent<TerrainController>()) track->SetBonusScene();
                    if (auto* follow = cam->GetComponent<CameraController>())
                        follow->SetPointAngle({0, 19.5f, -5.5f}, {25, 0, 0}, Modules::timeShowChest, 1);
                    Modules::PlayAudioClipLoop(Modules::audioRoadBonus, cam);
                }
            }
            Backdrop("TriClose");
        }
        Vector3 p = transform().Position();
        transform().SetPosition({p.x, hero->jumpBonusHeight, 0});
        return;
    }
    // The track has laid the bonus road: drop onto it.
    Modules::statusGame = StatusGame::play;
    Modules::startBonusRoad = false;
    hero->doneMoveLeftRight = true;
    hero->mesStartMove = false;
    hero->mesStartBack = false;
    hero->doneBackHero = true;
    hideMeshBonus = false;
    gameObject()->SendMessage("SetActiveShadow", true, engine::SendMessageOptions::DontRequireReceiver);
    SetChildrenActive(gameObject(), true);
    hero->SetAniFalling();
    engine::SendMessage(Camera(), "ResetTimeFollow");
}

void HeroPowerUps::SetDownBonusRoad(int typeAni) {
    HeroController* hero = Hero();
    if (!hero || Modules::statusGame == StatusGame::bonusEffect) return;
    hero->overBonusRoad = true;
    Modules::statusGame = StatusGame::bonusEffect;
    switch (typeAni) {
        case 1:
            hero->CallAniNew(hero->aniDieBack, TypeAniRun::dieBack, false, 1, 0, -1);
            break;
        case 2:
            hero->PlayAniIdleMenu();
            break;
        default:
            hero->SetAniFalling();
            break;
    }
    Backdrop("TriOpen");
    Invoke("CheckEffectBonusDone", 0.1f);
}

void HeroPowerUps::CheckEffectBonusDone() {
    HeroController* hero = Hero();
    if (!hero) return;
    if (!BackdropShown()) {
        Invoke("CheckEffectBonusDone", 0.1f);
        return;
    }
    hero->RemoveSpeedSlow();
    Modules::useBonus = false;
    Modules::SetAllowHoverbike(true);
    hero->numberLaneOld = hero->numberLaneNew = 0;
    transform().SetPosition({0, hero->jumpCableHeight, 0});
    hero->oldPointBefore = transform().Position();
    hero->doneMoveLeftRight = true;
    hero->mesStartMove = hero->mesStartJump = hero->mesStartBack = false;
    hero->doneBackHero = true;
    hero->doneJumpHero = false;
    hero->checkFalling = true;
    hero->SetAniFalling();
    hero->SetRigibodyNormal();
    hero->AddForceHero(7);
    if (Modules::distanceEnemy <= 1) {
        engine::SendMessage(Chaser(), "ShowMesh");
        hero->Invoke("UpdateFarEnemy", static_cast<float>(Modules::timeFarEnemy));
    }
    GameObject* cam = Camera();
    engine::SendMessage(cam, "ResetTimeFollow");
    if (auto* track = cam ? cam->GetComponent<TerrainController>() : nullptr) track->SetNewScene(-1);
    Modules::runAffterDownBonus = true;
    Modules::PlayAudioClipLoop(Modules::audioBackgrond, cam);
    Backdrop("TriClose");
    Modules::statusGame = StatusGame::play;
    hero->overBonusRoad = false;
}

void HeroPowerUps::BoxBonus() {
    Modules::PlayAudioClipFree(Modules::audioEatBonusBox, false);
    const int index = world().random().Range(1, 5);  // 1 to 4, each equally likely
    Modules::BonusMissionsChallenge(index, "", kBoxAmount[index], Vector3{});
    SetDownBonusRoad(2);
}

// ---------------------------------------------------------------------------------------------- balloon

void HeroPowerUps::Balloon(float pointXItems) {
    HeroController* hero = Hero();
    if (!hero) return;
    hero->SetLaneFollowItem(pointXItems);
    RemoveEffectItemFly();
    hero->ResetStatus();
    Modules::distanceEnemy = 2;
    Modules::statusGame = StatusGame::flyScene;
    SetAniAddBalloon();
    if (auto* follow = Camera() ? Camera()->GetComponent<CameraController>() : nullptr)
        follow->UpdateDeltaPoint({0, 3, 0});
    engine::SendMessage(Linked(Modules::poolOthers, this), "ResetAllItems");
}

void HeroPowerUps::SetAniAddBalloon() {
    HeroController* hero = Hero();
    if (!hero) return;
    RemoveProgress(TypeItems::jetpack);
    RemoveProgress(TypeItems::hoverbike);
    HideSkis();
    if (Modules::useCable) {
        Modules::useCable = false;
        Detach("Cable");
    }
    if (Modules::useRocket) {
        Modules::useRocket = false;
        Detach("Rocket");
    }
    Modules::useJumper = false;
    hero->SetAniAfterFall();
    hero->PlayAniBalloonUp();
    balloonPhase_ = 1;
}

void HeroPowerUps::FlyBalloon() {
    HeroController* hero = Hero();
    if (!hero) return;
    hero->checkFalling = false;
    engine::SendMessage(Camera(), "ResetTimeFollow");
    speedFlying = hero->numSpeedAct * hero->speedBalloonFly;
    if (auto* body = gameObject()->GetComponent<engine::Rigidbody>()) {
        body->SetKinematic(true);
        body->SetUseGravity(false);
        body->SetInterpolation(false);
    }
    hero->mesFlyBalloon = true;
    balloonPhase_ = 2;
    isFlying = false;
    runTimeFlying = 0;
}

void HeroPowerUps::RunFlyBalloon(float dt) {
    HeroController* hero = Hero();
    if (!hero || !hero->mesFlyBalloon) return;
    Vector3 p = transform().Position();
    const Vector3 top{p.x, hero->balloonHeight, 0};
    transform().SetPosition(engine::Mathf::MoveTowards(p, top, speedFlying * dt));
    if (transform().Position().y < hero->balloonHeight) {
        if (GameObject* cam = Camera()) {
            Vector3 e = cam->transform().EulerAngles();
            e.x = std::max(0.0f, e.x - 70 * dt);
            cam->transform().SetEulerAngles(e);
        }
        return;
    }
    if (!isFlying) {
        isFlying = true;
        if (auto* track = Camera() ? Camera()->GetComponent<TerrainController>() : nullptr)
            track->SetNewScene(-1);
    }
    runTimeFlying += dt;
    if (runTimeFlying >= hero->timeFlying) SetFallBalloon();
}

void HeroPowerUps::SetFallBalloon() {
    HeroController* hero = Hero();
    if (!hero) return;
    hero->RemoveSpeedSlow();
    isFlying = false;
    hero->checkFalling = true;
    hero->mesFlyBalloon = false;
    balloonPhase_ = 3;
    hero->SetRigibodyNormal();
    if (auto* follow = Camera() ? Camera()->GetComponent<CameraController>() : nullptr)
        follow->ResetDeltaPoint();
}

void HeroPowerUps::LandingBalloon() {
    HeroController* hero = Hero();
    if (!hero || Modules::statusGame != StatusGame::flyScene) return;
    // Only the fall after the flight lands (the driver clip is playing then).
    if (balloonPhase_ != 3 || !hero->checkFalling) return;
    balloonPhase_ = 4;
    hero->HandleOnTerrain();
    hero->PlayAniBalloonDown();
    // The balloon stays behind on what the character landed on.
    if (GameObject* balloon = myHotAirBalloon.get()) {
        engine::RaycastHit hit;
        GameObject* ground = nullptr;
        if (engine::Physics::Raycast(world(), transform().Position() + Vector3{0, 1, 0}, {0, -1, 0}, hit))
            ground = hit.gameObject;
        balloon->transform().SetParent(ground ? &ground->transform() : nullptr, true);
    }
    Invoke("DestroyBalloon", 3);
    ResetHeightFog(world());
}

void HeroPowerUps::DestroyBalloon() {
    if (GameObject* balloon = myHotAirBalloon.get()) world().Destroy(balloon);
    myHotAirBalloon = nullptr;
}

// ---------------------------------------------------------------------------------------------- per frame

void HeroPowerUps::Update() {
    HeroController* hero = Hero();
    if (!hero || hero->onlyShowMenu > 0) return;
    const StatusGame status = Modules::statusGame;
    if (status == StatusGame::bonusEffect && !hero->overBonusRoad && Modules::useBonus) {
        // The bonus road's jump has reached its top.
        if (transform().Position().y >= hero->jumpBonusHeight - 0.01f || hideMeshBonus) WaitBonusAtTop();
        return;
    }
    if (status != StatusGame::flyScene) return;
    engine::Animation* player = hero->aniHero.get();
    const bool stopped = !player || !player->isPlaying();
    switch (balloonPhase_) {
        case 1:  // the rise clip, then the take-off
            if (hero->mesAniRunNow != TypeAniRun::balloonUp || stopped) {
                hero->PlayAniBalloonDriver();
                FlyBalloon();
            }
            break;
        case 2:
            RunFlyBalloon(time().deltaTime);
            break;
        case 3: {
            // A fall from the balloon's height is fast enough to sink into the ground within one physics
            // step, and that contact is not seen as from below: resting on ground counts as the landing too.
            auto* body = gameObject()->GetComponent<engine::Rigidbody>();
            if (body && !body->isKinematic() && std::fabs(body->velocity().y) < 0.05f &&
                transform().Position().y < hero->balloonHeight - 1 && hero->CheckNearGround(1.5f))
                LandingBalloon();
            break;
        }
        case 4:  // the landing clip, then the run
            if (hero->mesAniRunNow != TypeAniRun::balloonDown || stopped) {
                balloonPhase_ = 0;
                hero->SetReturnRunBasic(true);
                Modules::statusGame = StatusGame::play;
            }
            break;
        default:
            break;
    }
}
