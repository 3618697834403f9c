#include "game/runner/hero_controller.h"

#include <algorithm>
#include <cmath>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/panel_show_use_item.h"
#include "game/track/barrier_information.h"
#include "game/track/bonus_road_down.h"
#include "platform/anim/anim.h"
#include "platform/physics/physics.h"

using engine::Vector3;

namespace {

constexpr float kDefaultPush = 7;        // the standard downward push after an action
constexpr float kRollPush = 20;          // the roll's push: a fast drop when in the air
constexpr float kNearGround = 5.5f;      // a drop deeper than this below the check point is a fall
constexpr size_t kNearBarrierRoom = 64;  // barriers within 15 m, at most as a rule (more: the lists grow)

bool InPlay() {
    return Modules::statusGame == StatusGame::play;
}

/// The texts of the tutorial in the current language.
const std::string& GuideText(const AllLanguages::Texts& texts) {
    return AllLanguages::Pick(texts, Modules::indexLanguage);
}

}  // namespace

// ------------------------------------------------------------------------------------------- surroundings

engine::Rigidbody* HeroController::Body() const {
    return gameObject()->GetComponent<engine::Rigidbody>();
}

// Start of the ground and ceiling rays; without a check point the character's own position serves.
Vector3 HeroController::RayPoint() const {
    if (GameObject* p = pointCheckRay.get()) return p->transform().Position();
    return transform().Position();
}

bool HeroController::FlyingItemActive() const {
    return Modules::useRocket || Modules::useJumper || Modules::useCable;
}

bool HeroController::HasFlightTimerBar() const {
    GameObject* container = Modules::containMesItems.get();
    if (!container) return false;
    for (engine::Transform* child : container->transform().Children())
        if (auto* bar = PanelShowUseItem::On(child->gameObject()))
            if (bar->codeItemNow == TypeItems::jetpack || bar->codeItemNow == TypeItems::hoverbike)
                return true;
    return false;
}

void HeroController::ShowGuide(const std::string& text, const Vector3* arrowAngles) {
    GameObject* guide = Modules::panelGameGuide.get();
    if (!guide) return;
    if (engine::Transform* t = guide->transform().Find("TextGuide"))
        ui_access::SetText(t->gameObject(), text);
    if (engine::Transform* arrow = guide->transform().Find("ArrowGuide")) {
        if (arrowAngles)
            arrow->SetLocalEulerAngles(*arrowAngles);
        else
            arrow->gameObject()->SetActive(false);
    }
}

void HeroController::CameraResetTimeFollow() {
    engine::SendMessage(cameraFollow.get(), "ResetTimeFollow");
}

void HeroController::CameraSetTimeFollow(float value) {
    engine::SendMessage(cameraFollow.get(), "SetTimeFollow", value);
}

// Halving the centre height together with the scale keeps a collider whose bottom is at the
// parent's origin on the ground: 2 high centred at 1 becomes 1 high centred at 0.5. Both values
// come from those Awake stored, so rolling twice does not shrink it twice.
void HeroController::SetColliderRolled(bool rolled) {
    GameObject* c = myCollider.get();
    if (!c) return;
    engine::Transform& t = c->transform();
    Vector3 scale = t.LocalScale();
    scale.y = rolled ? originScaleY * 0.5f : originScaleY;
    t.SetLocalScale(scale);
    Vector3 p = t.LocalPosition();
    p.y = rolled ? originPointY * 0.5f : originPointY;
    t.SetLocalPosition(p);
}

// ----------------------------------------------------------------------------------------------- physics

void HeroController::SetRigibodyNormal() {
    engine::Rigidbody* body = Body();
    if (!body) return;
    // JumpHero turns gravity and interpolation off and may make the body kinematic, and BackHero
    // turns gravity off. This has to be undone before a push, since a kinematic body does not
    // respond to force.
    body->SetKinematic(false);
    body->SetUseGravity(true);
    body->SetInterpolation(true);
}

// Leftover speed would work against the moves that write the position themselves, so they clear it
// first. With sleep the body also rests until a push or the next Update wakes it.
void HeroController::RemoveForceHero(bool sleep) {
    engine::Rigidbody* body = Body();
    if (!body) return;
    body->SetVelocity({});
    body->SetAngularVelocity({});
    if (sleep) body->Sleep();
}

void HeroController::AddForceHero(float value) {
    RemoveForceHero(false);
    engine::Rigidbody* body = Body();
    if (!body) return;
    body->AddForce(Vector3{0, -1, 0} * (value * Modules::speedGame * numSpeedAct),
                   engine::ForceMode::VelocityChange);
    body->WakeUp();
}

// Only a slowdown is lifted; a factor of 1 or more is left as it is.
void HeroController::RemoveSpeedSlow() {
    if (Modules::speedAddMoreUse < 1) Modules::speedAddMoreUse = 1;
}

// ---------------------------------------------------------------------------------------------- commands

void HeroController::MoveLeft(bool checkMoreMove) {
    MoveSide(true, checkMoreMove);
}

void HeroController::MoveRight(bool checkMoreMove) {
    MoveSide(false, checkMoreMove);
}

void HeroController::MoveSide(bool moveLeft, bool checkMoreMove) {
    if (!InPlay()) return;
    // Too early: the command is stored as 1 left, 2 right, 3 jump or 4 roll. There is one slot, so
    // a later command overwrites an earlier one.
    if (!(doneBackHero && doneMoveLeftRight)) {
        if (checkMoreMove) addMoreMove = moveLeft ? 1 : 2;
        return;
    }
    // From an outer lane the move is refused only in the tutorial, on the bonus road or in flight.
    // Otherwise it starts towards lane -2 or 2, and SideContact turns it back when the character
    // touches something at the side.
    bool atEdge = moveLeft ? numberLaneOld < 0 : numberLaneOld > 0;
    if (atEdge && (Modules::gameGuide == "YES" || Modules::useBonus || FlyingItemActive())) return;

    // The tutorial advances only on the move it is waiting for. At step 0 a swipe to the right
    // still moves the character but leaves stepGuide at 0.
    if (Modules::gameGuide == "YES" && Modules::stepGuide == (moveLeft ? 0 : 1)) {
        Modules::stepGuide = moveLeft ? 1 : 2;
        const Vector3 arrow = moveLeft ? Vector3{0, 0, 180} : Vector3{0, 0, 270};
        ShowGuide(GuideText(moveLeft ? AllLanguages::playSwipeRight : AllLanguages::playSwipeUp), &arrow);
    }

    Modules::PlayAudioClipFree(Modules::audioSwipeMove, false);
    MoveHero(moveLeft);
    // A side clip would cut off the jump or fall clip, so it is left out in the air. Flying items
    // also have doneJumpHero false but do get the clip.
    if ((doneJumpHero || FlyingItemActive()) && !checkFalling) PlaySideClip(moveLeft);
}

void HeroController::MoveHero(bool moveLeft) {
    // A wall ride broke off a lane change, so numberLaneNew may still name the lane that was never
    // reached; the lane left behind is the true start.
    if (handleJumpSkisWall != 0) {
        numberLaneNew = numberLaneOld;
        // A move towards the wall being ridden is dropped.
        if ((moveLeft && handleJumpSkisWall == 1) || (!moveLeft && handleJumpSkisWall == 2)) return;
    }
    ResetDown(false, false);
    speedMove = numSpeedAct * speedMoveLeftRight;
    CameraResetTimeFollow();
    // The lane's centre is stored, not the present x, because BackHero returns here and
    // OnCollisionEnter compares obstacles with it.
    oldPointBefore = {moveLeftRight * static_cast<float>(numberLaneOld), transform().Position().y, 0};
    doneMoveLeftRight = false;
    numberLaneNew = numberLaneOld + (moveLeft ? -1 : 1);
    sightCheckMove = moveLeft ? -1 : 1;
    mesStartMove = true;
    stopMoveLeftRight = false;
    addMoreMove = 0;
}

void HeroController::MoveUp(bool checkMoreMove) {
    if (!InPlay()) return;
    // A running lane change does not block a jump: RunMoveHero writes only a new x and RunJumpHero
    // only a new height, so the two can overlap.
    if (!(doneBackHero && doneJumpHero && CheckAniAllowJump())) {
        if (checkMoreMove) addMoreMove = 3;
        return;
    }
    if (Modules::gameGuide == "YES" && Modules::stepGuide == 2) {
        Modules::stepGuide = 3;
        const Vector3 arrow{0, 0, 90};
        ShowGuide(GuideText(AllLanguages::playSwipeDown), &arrow);
    }
    Modules::PlayAudioClipFree(Modules::audioSwipeUp, false);
    JumpHero();
    PlayJumpClip();
    statusHero = StatusHero::jump;
}

void HeroController::MoveDown(bool checkMoreMove) {
    if (!InPlay()) return;
    // Unlike a jump, a roll does not wait for doneJumpHero, so it can be started in mid-air as a
    // fast way down.
    if (!(doneBackHero && !isDown && CheckAniAllowDown())) {
        if (checkMoreMove) addMoreMove = 4;
        return;
    }
    if (Modules::gameGuide == "YES" && Modules::stepGuide == 3) {
        Modules::stepGuide = 4;
        ShowGuide(GuideText(AllLanguages::playUseHoverboard), nullptr);
    }
    Modules::PlayAudioClipFree(Modules::audioSwipeDown, false);
    SetRigibodyNormal();
    AddForceHero(kRollPush);
    PlayDownClip();
    SetColliderRolled(true);
    // Ends a jump still rising; otherwise RunJumpHero would keep lifting the character against the
    // push just given.
    mesStartJump = false;
    isDown = true;
    doneJumpHero = true;
    addMoreMove = 0;
    // Rolling off a wall ride leaves the character between lanes, so it is sent back to the lane
    // it came from. The barriers are collected first because RunBackHero tests against that list.
    if (handleJumpSkisWall != 0) {
        GetCollWhenBack();
        if (doneBackHero) {
            BackHero(1);
            doneMoveLeftRight = true;
            stopMoveLeftRight = true;
        }
    }
}

// The slot is not cleared here: MoveHero, JumpHero and MoveDown empty it when they begin, and a
// command that is still too early stores itself again. A stored side move that would leave the
// outer lanes is dropped, unlike a direct swipe.
void HeroController::AutoControlLast() {
    if (!InPlay()) return;
    switch (addMoreMove) {
        case 1:
            if (numberLaneOld != -1) MoveLeft(true);
            break;
        case 2:
            if (numberLaneOld != 1) MoveRight(true);
            break;
        case 3:
            MoveUp(true);
            break;
        case 4:
            MoveDown(true);
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------------------------------------- life cycle

void HeroController::Awake() {
    // Must be read while the collider is upright, since SetColliderRolled writes these values back
    // after each roll.
    if (GameObject* c = myCollider.get()) {
        originScaleY = c->transform().LocalScale().y;
        originScaleX = c->transform().LocalScale().x;
        originPointY = c->transform().LocalPosition().y;
    }
    if (!aniHero) aniHero = gameObject()->GetComponent<engine::Animation>();
    // Room is taken up front so that collecting barriers during a run does not normally allocate.
    nearBarriers_.reserve(kNearBarrierRoom);
    listCollCheck.reserve(kNearBarrierRoom);
}

void HeroController::SetupShowMenu(int indexValue) {
    // Above 0 the character is for display only: Update and ReStart return at once, and its body
    // and collider are removed.
    onlyShowMenu = indexValue;
    if (indexValue <= 0) return;
    if (engine::Rigidbody* body = Body()) world().Destroy(body);
    if (GameObject* c = myCollider.get()) world().Destroy(c);
    // Above 1 the shadow goes too; the shadow component belongs to the world look and removes itself.
}

// The resting state is every done flag true and every start flag false. OnCollisionExit relies on
// it to tell a step off an edge from a motion in progress.
void HeroController::ResetStatus() {
    doneMoveLeftRight = true;
    mesStartMove = false;
    mesStartJump = false;
    doneJumpHero = true;
    mesStartBack = false;
    doneBackHero = true;
}

void HeroController::ReStart() {
    if (onlyShowMenu > 0) return;
    CameraResetTimeFollow();
    ResetStatus();
    ResetDown(false, false);
    numberLaneOld = numberLaneNew = 0;
    handleJumpSkisWall = 0;
    addMoreMove = 0;
    Vector3 p = transform().Position();
    transform().SetPosition({0, p.y, 0});
    oldPointBefore = transform().Position();
    checkFalling = false;
    overBonusRoad = false;
    AddForceHero(kDefaultPush);
    typeAniRun = TypeAniRun::runNormal;
    statusHero = StatusHero::run;
    CallAniNew(aniRunNormal, TypeAniRun::runNormal, true, 1, Modules::moreSpeedAni, Modules::maxSpeedAni);
    // Has to come before the two calls below, or it would cancel them too. It drops whatever an
    // earlier run left waiting, such as the revive offer or the repeating ceiling check.
    CancelInvoke();
    Invoke("UpdateFarEnemy", static_cast<float>(Modules::timeFarEnemy));
    InvokeRepeating("CheckCeintBlock", 0.5f, 0.5f);
}

// Runs twice a second. Nothing overhead allows the hoverbike and a hit on a layer other than 0
// forbids it; a hit on layer 0 keeps the last answer.
void HeroController::CheckCeintBlock() {
    if (!InPlay() || Modules::gameGuide == "YES" || Modules::useBonus) return;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(world(), RayPoint(), Vector3::Up(), hit)) {
        Modules::SetAllowHoverbike(true);
        return;
    }
    if (hit.layer != 0) Modules::SetAllowHoverbike(false);
}

// ---------------------------------------------------------------------------------------------- services

bool HeroController::CheckNearGround(float heightCheck) {
    Vector3 from = RayPoint();
    engine::RaycastHit hit;
    // Finding nothing below counts as near, so callers start no fall clip there.
    if (!engine::Physics::Raycast(world(), from, {0, -1, 0}, hit)) return true;
    // The bonus road's sinking tile is ground until its drop begins.
    if (auto* tile = hit.gameObject ? hit.gameObject->GetComponent<BonusRoadDown>() : nullptr)
        return !tile->startRunTrap;
    // With a limit of 5.5, ground 5 below the check point is near, while ground 6 below is a fall.
    return std::fabs(hit.point.y - from.y) <= heightCheck;
}

float HeroController::GetGroundNear() {
    // The ray goes down the middle lane whatever lane the character is in.
    Vector3 from{0, RayPoint().y, 0};
    const int terrain = world().FindLayer("MCG-Terrain");
    // Looks through at most six surfaces for plain terrain or a barrier that is never destroyed,
    // passing over ordinary barriers. The result is 0 when none is found.
    for (int i = 0; i < 6; ++i) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(world(), from, {0, -1, 0}, hit)) return 0;
        auto* barrier = hit.gameObject ? hit.gameObject->GetComponent<BarrierInformation>() : nullptr;
        if ((terrain >= 0 && hit.layer == terrain && !barrier) || (barrier && barrier->neverDestroy))
            return hit.point.y;
        // Starting 0.1 lower keeps the next ray from hitting the same surface: after a barrier top
        // at 3 it goes on from 2.9.
        from = hit.point - Vector3{0, 0.1f, 0};
    }
    return 0;
}

// A snapshot for one move back, taken before it starts. The list holds Refs because barriers can
// be cleared away before RunBackHero looks at them.
void HeroController::GetCollWhenBack() {
    listCollCheck.clear();
    uint32_t mask = engine::LayerMask::GetMask(world(), {"MCG-Barrier"});
    engine::Physics::OverlapSphere(world(), transform().Position(), 15, mask, nearBarriers_);
    for (engine::Collider* c : nearBarriers_) listCollCheck.emplace_back(c);
}

void HeroController::SetLaneFollowItem(float pointItems) {
    int r = engine::Mathf::RoundToInt(pointItems);
    // Rounded positions -1, 0 and 1 all mean the middle lane: 1.4 rounds to 1 and gives lane 0,
    // 1.6 rounds to 2 and gives lane 1.
    int lane = r < -1 ? -1 : (r > 1 ? 1 : 0);
    numberLaneOld = numberLaneNew = lane;
    Vector3 p = transform().Position();
    transform().SetPosition({moveLeftRight * static_cast<float>(lane), p.y, 0});
    oldPointBefore = transform().Position();
}

// ------------------------------------------------------------------------------------------- lane change

void HeroController::RunMoveHero(float dt) {
    if (Modules::statusGame == StatusGame::flyScene || Modules::statusGame == StatusGame::bonusEffect)
        mesStartMove = false;
    if (stopMoveLeftRight || !mesStartMove) return;
    Vector3 p = transform().Position();
    float targetX = moveLeftRight * static_cast<float>(numberLaneNew);
    Vector3 next = engine::Mathf::MoveTowards(p, {targetX, p.y, 0}, speedMove * dt);
    transform().SetPosition(next);
    // The sign of the direction makes one test serve both ways. Moving right to x 3, the product
    // at 2.8 is 0.2 and the move goes on; at 3 or beyond it is 0 or less and the move is done.
    if ((targetX - next.x) * static_cast<float>(sightCheckMove) <= 0) SetDoneMoveLeftRight();
}

void HeroController::SetDoneMoveLeftRight() {
    handleJumpSkisWall = 0;
    RemoveSpeedSlow();
    doneMoveLeftRight = true;
    mesStartMove = false;
    Vector3 p = transform().Position();
    transform().SetPosition({moveLeftRight * static_cast<float>(numberLaneNew), p.y, 0});
    // The new lane must be stored before AutoControlLast, which checks the edge by numberLaneOld
    // and starts the next move from it.
    numberLaneOld = numberLaneNew;
    oldPointBefore = transform().Position();
    // The side step may have left a roof, so the ground below is checked and a deep drop becomes a
    // fall.
    SetFallingAfterAction(true, true);
    AutoControlLast();
}

// -------------------------------------------------------------------------------------------------- jump

void HeroController::JumpHero() {
    RemoveForceHero(true);
    ResetDown(false, false);
    checkFalling = false;
    Vector3 p = transform().Position();
    if (doneMoveLeftRight && doneJumpHero && doneBackHero)
        oldPointBefore = {moveLeftRight * static_cast<float>(numberLaneOld), p.y, 0};

    engine::Rigidbody* body = Body();
    if (body) body->SetKinematic(false);
    countTimeFallNormal = 0;
    timeLerpJump = 1;
    speedJump = numSpeedAct * speedJumpNormal;
    // Normal and power jumps rise from the present height, so a jump of 3 from a roof at 4 peaks
    // at 7. The bonus road and the flying items aim at a fixed world height instead.
    maxHeightJump = p.y + jumpNormalHeight;

    // A kinematic body is not moved by gravity or contacts, so the climb to the fixed height
    // cannot be knocked off course.
    auto kinematic = [&] {
        if (body) body->SetKinematic(true);
    };
    // The first match wins, so a flying item takes precedence over the power jump.
    if (Modules::statusGame == StatusGame::bonusEffect && !overBonusRoad) {
        speedJump = numSpeedAct * speedJumpBonus;
        maxHeightJump = jumpBonusHeight;
        timeLerpJump = 0.02f;
        kinematic();
        Modules::startBonusRoad = false;
        if (GameObject* panel = Modules::panelBGEffectBonus.get()) {
            panel->SetActive(true);
            ui_access::SetTrigger(panel, "TriOpen");
        }
    } else if (Modules::useJumper) {
        speedJump = numSpeedAct * speedJumpJumper;
        maxHeightJump = jumpJumperHeight;
        timeLerpJump = 0.03f;
        kinematic();
        countTimeFallJumper = 0;
        Modules::PlayAudioClipFree(Modules::audioTrapoline, false);
    } else if (Modules::useRocket) {
        speedJump = numSpeedAct * speedJumpRocket;
        maxHeightJump = jumpRocketHeight;
        timeLerpJump = 0.02f;
        kinematic();
        Modules::PlayAudioClipFree(Modules::audioRocket, false);
    } else if (Modules::useCable) {
        speedJump = numSpeedAct * speedJumpCable;
        maxHeightJump = jumpCableHeight;
        timeLerpJump = 0.02f;
        kinematic();
        Modules::PlayAudioClipFree(Modules::audioCable, false);
    } else if (Modules::usePower) {
        // Super sneakers jump high only with room above: under a low ceiling the jump stays a normal one.
        engine::RaycastHit hit;
        // The ceiling must clear the top of the jump by more than 3.6: from height 0 with a power
        // height of 10, a ceiling at 13 is too low and one at 14 is enough.
        bool room = !engine::Physics::Raycast(world(), RayPoint(), Vector3::Up(), hit) ||
                    hit.point.y > p.y + jumpPowerHeight + 3.6f;
        if (room) {
            speedJump = numSpeedAct * speedJumpPower;
            maxHeightJump = p.y + jumpPowerHeight;
            timeLerpJump = 1;
        }
        // Reset for a low jump too, because SetFallJumpHero waits on this counter whenever
        // usePower is set, whichever jump was made.
        countTimeFallPower = 0;
    }

    doneJumpHero = false;
    // RunJumpHero writes the height itself, and gravity would pull against it on the way up.
    if (body) {
        body->SetUseGravity(false);
        body->SetInterpolation(false);
    }
    addMoreMove = 0;
    mesStartJump = true;
    timeBeginJump = 1;
    // In flight the follow time grows with height: a factor of 0.02 at height 10 gives 0.2.
    // RunJumpHero renews it as the character climbs.
    CameraSetTimeFollow(FlyingItemActive() ? timeLerpJump * p.y : timeLerpJump);
}

void HeroController::RunJumpHero(float dt) {
    if (Modules::statusGame == StatusGame::flyScene) {
        mesStartJump = false;
        return;
    }
    if (!mesStartJump) return;
    // The divisor grows by 0.01 a frame from 1 to 1.5, so after 50 frames the climb has slowed to
    // two thirds: a speed of 30 drops to 20.
    timeBeginJump = std::min(timeBeginJump + 0.01f, 1.5f);
    Vector3 p = transform().Position();
    Vector3 next = engine::Mathf::MoveTowards(p, {p.x, maxHeightJump, 0}, (speedJump / timeBeginJump) * dt);
    transform().SetPosition(next);
    // mesStartJump stays set at the top, so this runs again each frame until SetFallJumpHero has
    // finished waiting and starts the fall.
    if (maxHeightJump - next.y <= 0) {
        SetFallJumpHero();
        return;
    }
    bool flightRise = (Modules::useJumper && next.y < jumpJumperHeight) ||
                      (Modules::useRocket && next.y < jumpRocketHeight) ||
                      (Modules::useCable && next.y < jumpCableHeight);
    if (flightRise) {
        CameraSetTimeFollow(timeLerpJump * next.y);
        if (GameObject* cam = cameraFollow.get()) {
            Vector3 e = cam->transform().EulerAngles();
            // The camera levels out at 70 degrees a second and stops at 0, so a pitch of 35 takes
            // half a second.
            e.x = std::max(0.0f, e.x - 70 * dt);
            cam->transform().SetEulerAngles(e);
        }
    }
}

void HeroController::SetFallJumpHero() {
    float dt = time().deltaTime;
    // A wall ride ends at the top of the jump that SideContact began, with a move back at half
    // speed. mesStartJump is still set, so the fall follows through the steps below on a later
    // frame.
    if (handleJumpSkisWall != 0) {
        handleJumpSkisWall = 0;
        GetCollWhenBack();
        if (doneBackHero) {
            BackHero(0.5f);
            doneMoveLeftRight = true;
            stopMoveLeftRight = true;
        }
        return;
    }
    RemoveSpeedSlow();
    // A jetpack or hoverbike flight lasts as long as its timer bar.
    if (HasFlightTimerBar()) return;
    // The bonus road's jump waits at its top: the character's bonus-road steps decide when it falls.
    if (Modules::statusGame == StatusGame::bonusEffect && !overBonusRoad) return;
    if (Modules::useJumper) {
        if (countTimeFallJumper < timeFallJumper) {
            countTimeFallJumper += dt;
            return;
        }
    } else if (Modules::usePower) {
        if (countTimeFallPower < timeFallPower) {
            countTimeFallPower += dt;
            return;
        }
    }
    // This wait comes on top of the item's own: 0.5 seconds for the jumper and 0.1 here hold the
    // character up for 0.6.
    if (countTimeFallNormal < timeFallNormal) {
        countTimeFallNormal += dt;
        return;
    }

    // Landing reacts only when this is set. doneJumpHero stays false for now, so a new jump has to
    // wait for a contact or a roll.
    checkFalling = true;
    mesStartJump = false;
    SetRigibodyNormal();
    oldPointBefore = {moveLeftRight * static_cast<float>(numberLaneOld), transform().Position().y, 0};
    AddForceHero(kDefaultPush);
    const char* endItem = Modules::useJumper   ? "RemoveJumperItem"
                          : Modules::useRocket ? "RemoveRocketItem"
                          : Modules::useCable  ? "RemoveCableItem"
                                               : nullptr;
    if (endItem) {
        gameObject()->SendMessage(endItem, true);
        CameraResetTimeFollow();
    }
}

// ------------------------------------------------------------------------------------------ falls, rolls

bool HeroController::SetFallingAfterAction(bool addFore, bool checkDown) {
    if (Modules::statusGame == StatusGame::flyScene || Modules::statusGame == StatusGame::bonusEffect)
        return false;
    if (FlyingItemActive() || !doneJumpHero) return false;
    SetRigibodyNormal();
    if (addFore) AddForceHero(kDefaultPush);
    if (checkDown && !isDown && !CheckNearGround(kNearGround)) {
        checkFalling = true;
        SetAniFalling();
        return true;
    }
    return false;
}

bool HeroController::ResetDown(bool addFore, bool checkDown) {
    if (!isDown) return false;
    handleJumpSkisWall = 0;
    RemoveSpeedSlow();
    // Cleared before the ground check, which skips the fall while a roll is still marked. The
    // result is true only if the end of the roll became a fall.
    isDown = false;
    SetColliderRolled(false);
    return SetFallingAfterAction(addFore, checkDown);
}

void HeroController::HandleOnTerrain() {
    oldPointBefore = {moveLeftRight * static_cast<float>(numberLaneOld), transform().Position().y, 0};
    doneJumpHero = true;
    mesStartJump = false;
    checkFalling = false;
    CameraResetTimeFollow();
    statusHero = StatusHero::run;
}

void HeroController::Landing() {
    // Only a fall ends in a landing. Running from one piece of ground to the next also makes
    // contacts, and they must not restart the run clip.
    if (!checkFalling || FlyingItemActive() || Modules::statusGame == StatusGame::flyScene) return;
    HandleOnTerrain();
    // During a roll the run clip waits until the roll clip has stopped and ReturnRunBasic takes
    // over.
    if (!isDown) SetReturnRunBasic(false);
    AutoControlLast();
}

// --------------------------------------------------------------------------------------- end of an action

void HeroController::ReturnRunBasic() {
    // Polled each frame, as the end of a clip is noticed only by the animation no longer playing.
    // After a crash only fallB leads to the cracked glass, and ShowPanelCrack ignores repeated
    // calls.
    bool clipStopped = aniHero && !aniHero->isPlaying();
    if (Modules::statusGame == StatusGame::over) {
        if (statusHero == StatusHero::fallB && clipStopped) ShowPanelCrack();
        return;
    }
    if (InPlay() && !CheckAniRunBasic() && clipStopped) SetReturnRunBasic(true);
}

void HeroController::SetReturnRunBasic(bool autoReturn) {
    // The roll is ended first; if that turned into a fall, the fall clip keeps playing and nothing
    // below may replace it.
    if (ResetDown(true, true)) return;
    if (overBonusRoad) return;
    if (autoReturn && !CheckAniAllowReturnRun()) return;
    // While the board is being called, the run clip starts only if the run type is already one of
    // the board's.
    if (mesAniRunNow == TypeAniRun::callSkis) {
        if (typeAniRun == TypeAniRun::runSkisMagnet || typeAniRun == TypeAniRun::runSkis) PlayRunClip();
        RemoveSpeedSlow();
        statusHero = StatusHero::run;
        return;
    }
    PlayRunClip();
    if (typeAniRun == TypeAniRun::runSkis || typeAniRun == TypeAniRun::runSkisMagnet)
        if (GameObject* board = skisHide.get()) board->SetActive(true);
    statusHero = StatusHero::run;
    AutoControlLast();
}

// -------------------------------------------------------------------------------------------- move back

void HeroController::BackHero(float timeMore) {
    RemoveForceHero(true);
    numberLaneNew = numberLaneOld;
    // timeMore scales the speed, not the time: 0.5 makes the way back take twice as long.
    speedBack = numSpeedAct * speedMoveBack * timeMore;
    sightCheckBack = oldPointBefore.x < transform().Position().x ? -1 : 1;
    doneBackHero = false;
    if (engine::Rigidbody* body = Body()) {
        body->SetKinematic(false);
        // Without gravity the character slides back level, as RunBackHero changes only x.
        body->SetUseGravity(false);
        body->SetInterpolation(true);
    }
    // Stops the lane change, which would otherwise pull x the other way in the same frame.
    mesStartMove = false;
    mesStartBack = true;
}

void HeroController::HandleBackHero(float timeMore) {
    if (!doneBackHero) return;
    BackHero(timeMore);
    doneMoveLeftRight = true;
    stopMoveLeftRight = true;
}

void HeroController::RunBackHero(float dt) {
    if (Modules::statusGame == StatusGame::flyScene) {
        mesStartBack = false;
        return;
    }
    if (!mesStartBack) return;
    Vector3 here = transform().Position();
    // The crash test is whether the character's own position lies inside a collected barrier's
    // bounds. With the hoverboard RebornSkis clears the surroundings and the move goes on; without
    // it the run crashes.
    for (const Ref<engine::Collider>& ref : listCollCheck) {
        engine::Collider* c = ref.get();
        // A barrier cleared away meanwhile is no longer there.
        if (!c || !c->inSimulation() || !c->bounds().Contains(here)) continue;
        if (Modules::useSkis) {
            RebornSkis();
        } else {
            ColliderWithBarrier(TypeFalling::backScene);
            // doneBackHero is still false here, so ColliderWithBarrier does not begin another move
            // back, and this one stops where it is.
            mesStartBack = false;
            return;
        }
        break;
    }
    if (!mesStartBack) return;
    Vector3 next = engine::Mathf::MoveTowards(here, {oldPointBefore.x, here.y, 0}, speedBack * dt);
    transform().SetPosition(next);
    if ((oldPointBefore.x - next.x) * static_cast<float>(sightCheckBack) <= 0) SetDoneBackHero();
}

void HeroController::SetDoneBackHero() {
    RemoveSpeedSlow();
    doneBackHero = true;
    mesStartBack = false;
    handleJumpSkisWall = 0;
    // The flags above are cleared in every case, but in these states the flight or scene governs
    // the body, so position, gravity and push stay untouched.
    if (Modules::statusGame == StatusGame::flyScene || Modules::statusGame == StatusGame::bonusEffect ||
        FlyingItemActive())
        return;
    Vector3 p = transform().Position();
    transform().SetPosition({oldPointBefore.x, p.y, 0});
    SetRigibodyNormal();
    if (InPlay() && typeAniRun == TypeAniRun::runNormal) PlayAniSeeSide();
    AddForceHero(kDefaultPush);
}

// ---------------------------------------------------------------------------------------------- per frame

void HeroController::Update() {
    if (onlyShowMenu > 0 || Modules::statusGame == StatusGame::stop) return;
    float dt = time().deltaTime;
    ReturnRunBasic();
    RunMoveHero(dt);
    RunJumpHero(dt);
    RunBackHero(dt);
    // JumpHero and BackHero put the body to sleep to stop it; it must be awake again for physics
    // to act on it.
    if (engine::Rigidbody* body = Body())
        if (body->IsSleeping()) body->WakeUp();
    if (!InPlay()) return;
    Vector3 p = transform().Position();
    if (Modules::useBonus && p.y < -5) gameObject()->SendMessage("SetDownBonusRoad", 0);
    // Too deep or more than 10 to the side ends the run; on the bonus road the check above already
    // reacts below -5.
    if (p.y < -50 || p.x > 10 || p.x < -10) LeaveWorld();
}

// ---------------------------------------------------------------------------------------- leaving ground

void HeroController::OnCollisionExit(const engine::Collision& collision) {
    // Only the ground last recorded counts. Running from piece A to piece B records B on entry, so
    // leaving A afterwards is ignored.
    if (!InPlay() || collision.otherInstanceId != checkEnterExitCol) return;
    // A jump runs until its apex even when a contact on the way has set doneJumpHero again: leaving the
    // ground then is the jump itself, not a step off an edge.
    if (!(doneMoveLeftRight && doneJumpHero && doneBackHero) || mesStartJump) return;
    SetRigibodyNormal();
    AddForceHero(kDefaultPush);
    // A low step needs just the push down. A drop deeper than 5.5 also sets checkFalling, so that
    // Landing can end the fall.
    if (!isDown && !CheckNearGround(kNearGround)) {
        checkFalling = true;
        SetAniFalling();
        CameraResetTimeFollow();
    }
}
