// The follow camera on the main camera. In the menu its own animator drives it; once that animator reaches
// its run view (the state "CameraMenuRun") the controller takes over and follows the running character with
// a fixed offset, smoothing position and Euler angles with a follow time that the character's actions change
// on the fly (slow to follow a jump, fast in a flight, very slow after a crash). Under a ceiling (while the
// head-start lock is on) it lowers itself as the character rises. Other parts can hold it at a fixed view for
// a while, have it follow another object or shift its offset.
//
// Index: template values · follow state · operations · engine callbacks.
//
// The follow runs in LateUpdate, after the character's moves and the animation poses of the frame.
#pragma once

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class CameraController : public engine::Behaviour<CameraController> {
public:
    // -- template values (scene data; these are the declared defaults)
    float timeFollow = 0.25f;            ///< smoothing time of the follow, seconds
    float originTimeFollow = 0.25f;      ///< the template's timeFollow, recorded when the camera is made
    engine::Vector3 originDeltaPoint{};  ///< the normal follow offset
    engine::Vector3 originPoint{};       ///< home position, and the offset it starts following with
    engine::Vector3 originAngle{};       ///< home Euler angles (degrees), and the rotation offset
    float heightBasic = -1;              ///< ground level of the normal street
    float heightUnder = -20.7f;          ///< ground level used when the followed object is below heightBasic
    float numConver = 2.5f;              ///< divisor of the height compensation
    float heightMaxAllow = 15;           ///< above ground level + this, no compensation

    // -- follow state
    engine::Vector3 deltaPoint{};                       ///< current follow offset
    engine::Vector3 deltaAngle{};                       ///< current rotation offset, degrees
    bool mesStartFollow = false;                        ///< following has begun
    engine::Vector3 velocityPoint{}, velocityRotate{};  ///< smoothing state
    engine::Ref<engine::GameObject> objectFollow;  ///< what is followed (normally Modules::mainCharacter)
    bool allowFollow = true;                       ///< following is on

    // -- operations
    /// At the start of a run: home view, offsets cleared, then waits for the intro animation's run view.
    void CallStart();
    void ResetTimeFollow() { timeFollow = originTimeFollow; }
    /// Sets the follow time (the character's jumps and flights).
    void SetTimeFollow(float value) { timeFollow = value; }
    void ResetDeltaPoint() { deltaPoint = originDeltaPoint; }
    void UpdateDeltaPoint(engine::Vector3 addMore) { deltaPoint = deltaPoint + addMore; }
    void SetObjectFollow(engine::GameObject* newObject) { objectFollow = newObject; }
    /// Holds a fixed view for `timeStay` seconds, then follows again with `newTimeFollow`.
    void SetPointAngle(engine::Vector3 newPoint, engine::Vector3 newAngle, float timeStay,
                       float newTimeFollow);
    void ResetPointAngle();
    void StartAllowFollow() { allowFollow = true; }
    /// Polled every 0.1 s until the intro animation shows its run view; then following begins.
    void CheckDoneAnimation();

    // -- engine callbacks
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    static void RegisterMethods(engine::MethodList<CameraController>& m) {
        m.Add<&CameraController::CallStart>("CallStart")
            .Add<&CameraController::ResetTimeFollow>("ResetTimeFollow")
            .Add<&CameraController::SetTimeFollow>("SetTimeFollow")
            .Add<&CameraController::ResetDeltaPoint>("ResetDeltaPoint")
            .Add<&CameraController::UpdateDeltaPoint>("UpdateDeltaPoint")
            .Add<&CameraController::ResetPointAngle>("ResetPointAngle")
            .Add<&CameraController::StartAllowFollow>("StartAllowFollow")
            .Add<&CameraController::CheckDoneAnimation>("CheckDoneAnimation");
    }

    /// The name of the intro animation's state in which following takes over.
    static constexpr const char* kRunViewState = "CameraMenuRun";

private:
    /// The offset for this frame: deltaPoint, lowered under a ceiling as the followed object rises.
    engine::Vector3 FollowOffset(engine::Vector3 followed) const;
};
