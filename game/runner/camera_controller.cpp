#include "game/runner/camera_controller.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "platform/anim/anim.h"

using engine::Vector3;

namespace {

constexpr float kPollSeconds = 0.1f;  // how often the intro animation is looked at

/// Whether the followed character is hidden at the top of the bonus road (its power-ups keep the flag).
bool HiddenForBonusRoad(const GameObject* followed) {
    const HeroPowerUps* powerUps = followed ? followed->GetComponent<HeroPowerUps>() : nullptr;
    return powerUps && powerUps->hideMeshBonus;
}

/// `from` moved by whole turns to lie within half a turn of `to`, so that angles read back in [0, 360) are
/// smoothed the short way round (359 towards 1 goes up by 2, not down by 358).
float NearestTurn(float from, float to) {
    float d = std::fmod(from - to, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return to + d;
}

}  // namespace

void CameraController::Awake() {
    allowFollow = true;
    originTimeFollow = timeFollow;
}

void CameraController::OnEnable() {
    CancelInvoke();
    Invoke("CheckDoneAnimation", kPollSeconds);
}

void CameraController::OnDisable() {
    CancelInvoke();
}

void CameraController::CallStart() {
    CancelInvoke();
    deltaPoint = {};
    deltaAngle = {};
    allowFollow = true;
    // Back to the menu: the intro animation drives the camera until it reaches the run view again, and the
    // smoothing starts from rest then.
    mesStartFollow = false;
    velocityPoint = {};
    velocityRotate = {};
    ResetPointAngle();
    timeFollow = originTimeFollow;
    Invoke("CheckDoneAnimation", kPollSeconds);
}

void CameraController::CheckDoneAnimation() {
    engine::Animator* animator = gameObject()->GetComponent<engine::Animator>();
    // A camera without an intro animation follows at once.
    if (animator && animator->controller() && animator->GetCurrentStateName(0) != kRunViewState) {
        Invoke("CheckDoneAnimation", kPollSeconds);
        return;
    }
    objectFollow = Modules::mainCharacter;
    if (animator) animator->SetEnabled(false);
    mesStartFollow = true;
    originDeltaPoint = originPoint;
    deltaPoint = originPoint;
    deltaAngle = originAngle;
}

void CameraController::SetPointAngle(Vector3 newPoint, Vector3 newAngle, float timeStay,
                                     float newTimeFollow) {
    allowFollow = false;
    timeFollow = newTimeFollow;
    transform().SetPosition(newPoint);
    transform().SetEulerAngles(newAngle);
    CancelInvoke("StartAllowFollow");
    Invoke("StartAllowFollow", timeStay);
}

void CameraController::ResetPointAngle() {
    transform().SetPosition(originPoint);
    transform().SetEulerAngles(originAngle);
}

Vector3 CameraController::FollowOffset(Vector3 followed) const {
    Vector3 offset = deltaPoint;
    bool compensate = !Modules::useJumper && !Modules::useRocket && !Modules::useCable &&
                      Modules::statusGame != StatusGame::flyScene &&
                      !HiddenForBonusRoad(objectFollow.get()) && !Modules::allowUseHoverbike;
    if (!compensate) return offset;
    float ground = followed.y < heightBasic ? heightUnder : heightBasic;
    if (followed.y < ground + heightMaxAllow && numConver != 0)
        offset.y = deltaPoint.y - (followed.y - ground) / numConver;
    return offset;
}

void CameraController::LateUpdate() {
    if (!mesStartFollow || !allowFollow) return;
    GameObject* target = objectFollow.get();
    if (!target) return;
    float dt = time().deltaTime;
    if (dt <= 0) return;

    Vector3 followed = target->transform().Position();
    Vector3 goal = followed + FollowOffset(followed);
    transform().SetPosition(
        engine::Mathf::SmoothDamp(transform().Position(), goal, velocityPoint, timeFollow, dt));

    Vector3 angleGoal = target->transform().EulerAngles() + deltaAngle;
    Vector3 angle = transform().EulerAngles();
    angle = {NearestTurn(angle.x, angleGoal.x), NearestTurn(angle.y, angleGoal.y),
             NearestTurn(angle.z, angleGoal.z)};
    transform().SetEulerAngles(engine::Mathf::SmoothDamp(angle, angleGoal, velocityRotate, timeFollow, dt));
}
