// What the character's solid contacts mean: the side a contact came from, and the landing, stumble, wall
// ride, hoverboard save or crash it becomes; the chaser's distance; the revive offer after a crash; leaving
// the world and the stop after a won live race.
//
// The side is worked out from the last contact point in the body collider's own space: low on the body is
// from below, off the centre line to the left or right is a side, on the centre line is head-on. The
// obstacle's record (BarrierInformation) then refines it. Parts of the game around the character (the revive
// dialog, the race, the bonus road, the board's sparks, the chaser) are reached by name and skipped when
// nothing answers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_information.h"
#include "platform/physics/physics.h"

using engine::Vector3;

namespace {

/// Half the width of the band around the body's centre line in which a contact is head-on.
constexpr float kCentreBand = 0.05f;
/// An obstacle this close in x to the lane point the character came from stands in that lane.
constexpr float kSameLane = 1.5f;
/// A contact point this far below an obstacle's top is too low to step onto it.
constexpr float kStepHeight = 1.5f;

void SetActiveIf(const Ref<GameObject>& link, bool active) {
    if (GameObject* o = link.get()) o->SetActive(active);
}

/// Tells every timer bar of the hoverboard to close and end the board.
void CloseHoverboardBars() {
    GameObject* container = Modules::containMesItems.get();
    if (!container) return;
    for (engine::Transform* child : container->transform().Children())
        if (auto* bar = PanelShowUseItem::On(child->gameObject()))
            if (bar->codeItemNow == TypeItems::hoverboard) bar->RemovePanel(true);
}

bool IsMarker(TypeItems t) {
    return t == TypeItems::nextGate || t == TypeItems::startTunner || t == TypeItems::endTunner;
}

}  // namespace

// -------------------------------------------------------------------------------------------- contacts

void HeroController::OnCollisionEnter(const engine::Collision& collision) {
    const int id = collision.otherInstanceId;
    const StatusGame status = Modules::statusGame;
    if (status != StatusGame::play && status != StatusGame::flyScene) {
        // Before the run starts (and once it is over) this only records the ground stood on.
        checkEnterExitCol = id;
        return;
    }
    doneJumpHero = true;
    if (status != StatusGame::flyScene && handleJumpSkisWall == 0) mesAniRunNow = TypeAniRun::none;

    typeCollider = TypeCollider::front;
    const BarrierInformation* info =
        collision.gameObject ? collision.gameObject->GetComponent<BarrierInformation>() : nullptr;
    const bool neverFall = info && info->typeBarrier == TypeBarrier::neverFall;
    const engine::ContactPoint* last = collision.LastContact();
    GameObject* body = myCollider.get();
    if (last && body && collision.transform) {
        const Vector3 p = last->point;
        const Vector3 l = body->transform().InverseTransformPoint(p);
        const engine::Transform& other = *collision.transform;
        const bool inOldLane = std::fabs(other.Position().x - oldPointBefore.x) < kSameLane;
        if (l.y < (isDown ? -0.1f : -0.4f)) {
            typeCollider = TypeCollider::bottom;
            // Low on the body against an obstacle whose top is more than a step higher is a head-on hit.
            if (info && !neverFall && other.LocalScale().y * 0.5f + other.Position().y - kStepHeight > p.y)
                typeCollider = TypeCollider::front;
        } else if (l.x < -kCentreBand || l.x > kCentreBand) {
            // A side, unless the obstacle stands in the lane the character came from.
            typeCollider =
                inOldLane ? TypeCollider::front : (l.x < 0 ? TypeCollider::left : TypeCollider::right);
        } else if (other.Position().z < transform().Position().z || (neverFall && inOldLane)) {
            // Something behind, or a ramp in its own lane, touched on the centre line is ground.
            typeCollider = TypeCollider::bottom;
        }
    }
    if (info) {
        if (info->typeBarrier == TypeBarrier::slowSpeed) {
            typeCollider = TypeCollider::slower;
        } else if (info->typeBarrier == TypeBarrier::alwaysFall || typeCollider == TypeCollider::front ||
                   typeCollider == TypeCollider::bottom) {
            if (info->typeBarrier == TypeBarrier::alwaysFall) typeCollider = TypeCollider::front;
            if (info->isWallLeft)
                typeCollider = TypeCollider::left;
            else if (info->isWallRight)
                typeCollider = TypeCollider::right;
            else if (typeCollider == TypeCollider::bottom)
                checkEnterExitCol = id;
        }
    } else if (typeCollider == TypeCollider::bottom) {
        checkEnterExitCol = id;
    }
    if (FlyingItemActive()) return;

    switch (typeCollider) {
        case TypeCollider::bottom:
            // In the balloon scene the landing is the balloon's own.
            if (status == StatusGame::flyScene)
                gameObject()->SendMessage("LandingBalloon");
            else
                Landing();
            break;
        case TypeCollider::front:
            if (Modules::useSkis) {
                RebornSkis();
            } else if (info) {
                Modules::PlayAudioClipFree(Modules::audioColliderDie, false);
                ColliderWithBarrier(info->typeFalling);
            }
            break;
        case TypeCollider::slower:
            ColliderObjectSlowSpeed();
            break;
        case TypeCollider::left:
        case TypeCollider::right:
            SideContact(typeCollider == TypeCollider::left, info);
            break;
        case TypeCollider::top:
            break;
    }
}

void HeroController::SideContact(bool left, const BarrierInformation* info) {
    if (!doneBackHero) {
        // A second bump while the move back of the first still runs.
        if (Modules::useSkis)
            RebornSkis();
        else
            ColliderWithBarrier(TypeFalling::backScene);
        return;
    }
    if (handleJumpSkisWall != 0) return;
    if (info && info->supportSkis && Modules::useSkis) {
        // Riding along the wall on the hoverboard.
        JumpHero();
        handleJumpSkisWall = left ? 1 : 2;
        PlayAniWall(left);
        engine::SendMessage(skisNow.get(), "PlayParticle", left);
        doneMoveLeftRight = true;
        stopMoveLeftRight = true;
        return;
    }
    ColliderObjectSlowSpeed();
    GetCollWhenBack();
    if (doneBackHero) {  // the stumble may have been the catch, which began its own move back
        BackHero(1);
        doneMoveLeftRight = true;
        stopMoveLeftRight = true;
    }
}

// --------------------------------------------------------------------------------------- chaser distance

void HeroController::ColliderObjectSlowSpeed() {
    if (Modules::statusGame != StatusGame::play || Modules::gameGuide == "YES") return;
    Modules::distanceEnemy -= 1;
    if (Modules::distanceEnemy <= 0) {
        if (Modules::useSkis) {
            // The board is lost instead.
            CloseHoverboardBars();
            Modules::distanceEnemy = 2;
            statusHero = StatusHero::run;
        } else {
            ColliderWithBarrier(TypeFalling::policeCatch);
        }
    } else if (!FlyingItemActive()) {
        // The track slows (halts with the default) until the move back or lane change ends.
        Modules::speedAddMoreUse = Modules::speedSlowCollider;
        Invoke("UpdateFarEnemy", static_cast<float>(Modules::timeFarEnemy));
        if (Modules::startViewOnline) {
            CancelInvoke("CatchStandingHero");
            Invoke("CatchStandingHero", static_cast<float>(Modules::timeFarEnemy));
        }
    }
    Modules::PlayAudioClipFree(Modules::audioCollider, false);
}

void HeroController::UpdateFarEnemy() {
    Modules::distanceEnemy = std::min(Modules::distanceEnemy + 1, 2);
}

void HeroController::CatchStandingHero() {
    const bool stillHeld = Modules::speedAddMoreUse < 1 && !FlyingItemActive();
    if (!Modules::startViewOnline || Modules::statusGame != StatusGame::play || !stillHeld) return;
    ColliderWithBarrier(TypeFalling::policeCatch);
}

// -------------------------------------------------------------------------------------- hoverboard save

void HeroController::RebornSkis() {
    if (GameObject* effect = Linked(Modules::parSkisCollider, this)) {
        effect->SetActive(true);
        effect->SendMessage("Play");
    }
    Modules::PlayAudioClipFree(Modules::audioParColSkis, false);
    ClearAroundHero(Modules::rangeReborn * Modules::speedGame);
    CloseHoverboardBars();
    Modules::distanceEnemy = 2;
    statusHero = StatusHero::run;
}

namespace {
// ClearAroundHero's list, its room given at start-up and kept between calls.
std::vector<engine::Collider*> g_aroundHero = [] {
    std::vector<engine::Collider*> list;
    list.reserve(512);
    return list;
}();
}  // namespace

void HeroController::ClearAroundHero(float range) {
    std::vector<engine::Collider*>& found = g_aroundHero;
    engine::Physics::OverlapSphere(world(), transform().Position(), range, engine::LayerMask::kEverything,
                                   found);
    for (engine::Collider* collider : found) {
        GameObject* object = collider->gameObject();
        if (auto* info = object->GetComponent<BarrierInformation>()) {
            GameObject* parent = info->parentBarrier.get();
            if (parent && !info->neverDestroy) {
                if (auto* barrier = parent->GetComponent<BarrierController>()) barrier->ResetBarrier();
                parent->SetActive(false);
            }
        }
        if (auto* item = object->GetComponent<ItemInformation>()) {
            if (!IsMarker(item->typeItem)) {
                item->ResetItem();
                object->SetActive(false);
            }
        }
    }
    found.clear();
}

// ------------------------------------------------------------------------------------------------ crash

void HeroController::ColliderWithBarrier(TypeFalling typeDie) {
    // A run that is stopped, or has crashed already (a move back that runs on into a barrier), crashes no
    // more.
    if (Modules::statusGame == StatusGame::stop || Modules::statusGame == StatusGame::over) return;
    if (Modules::useBonus) {
        gameObject()->SendMessage("SetDownBonusRoad", 1);
        return;
    }
    doneJumpHero = true;
    mesStartJump = false;
    SetBackObjectFollow();
    if (doneBackHero) {
        BackHero(1);
        doneMoveLeftRight = true;
        stopMoveLeftRight = true;
    }
    CancelInvoke();

    float offerAfter = 1;  // seconds
    switch (typeDie) {
        case TypeFalling::front:
        case TypeFalling::back:
            statusHero = StatusHero::fallA;
            break;
        case TypeFalling::backScene:
            statusHero = StatusHero::fallB;
            offerAfter = 2;
            break;
        case TypeFalling::policeCatch:
            statusHero = StatusHero::fallC;
            offerAfter = 3;
            break;
    }
    PlayAniDie(typeDie);
    if (typeDie == TypeFalling::backScene) CameraSetTimeFollow(0.01f);
    if (typeDie == TypeFalling::policeCatch) {
        Modules::distanceEnemy = 0;
        engine::SendMessage(Linked(Modules::createEnemyLeft, this), "SetNearFarPoint", false);
    }
    SetActiveIf(Modules::panelChallenge, false);
    Modules::statusGame = StatusGame::over;
    Invoke("ShowBoxSaveMe", offerAfter);
}

void HeroController::ShowBoxSaveMe() {
    if (Modules::statusGame == StatusGame::stop) return;
    if (Modules::startViewOnline) {
        engine::SendMessage(Linked(Modules::networkManager, this), "CancelRoom");
        return;
    }
    if (Modules::statusGame != StatusGame::over) return;
    GameObject* box = Modules::mesSaveMeBox.get();
    if (!box) return;
    box->SetActive(true);
    ui_access::SetTrigger(box, "TriOpen");
    box->SendMessage("StartShowMessage");
}

void HeroController::ShowPanelCrack() {
    GameObject* panel = Modules::panelCrackGlass.get();
    if (!panel || panel->activeSelf()) return;
    panel->SetActive(true);
    Modules::PlayAudioClipFree(Modules::audioBrokenGlass, false);
    CameraResetTimeFollow();
}

void HeroController::SetBackObjectFollow() {
    CameraResetTimeFollow();
    if (GameObject* cam = cameraFollow.get())
        if (auto* camera = cam->GetComponent<CameraController>())
            camera->objectFollow = Modules::mainCharacter;
    if (GameObject* gate = itemCamera.get()) world().Destroy(gate);
    itemCamera = nullptr;
}

// ---------------------------------------------------------------------------------------- end of a run

void HeroController::LeaveWorld() {
    Modules::startViewOnline = false;
    engine::SendMessage(Linked(Modules::networkManager, this), "ResetRoom");
    Modules::statusGame = StatusGame::over;
    Modules::HandleGameOver();
}

void HeroController::SetStopGame() {
    SetRigibodyNormal();
    PlayAniIdleMenu();
    statusHero = StatusHero::fallB;
    Modules::statusGame = StatusGame::stop;
    CancelInvoke();
}
