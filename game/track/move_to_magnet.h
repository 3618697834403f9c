// A coin in flight to a magnet: detached from its row, without its collider, it turns to its target and
// moves a fixed distance each physics step; on arrival it is counted and goes back to its pool, otherwise
// (the target is gone, the run is over, the coin is switched off) it goes back uncounted.
//
// The component stays on the coin between pulls, switched off: a coin is being pulled exactly while its
// MoveToMagnet is pulling (IsPulled), not merely while it carries one.
#pragma once

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class MoveToMagnet : public engine::Behaviour<MoveToMagnet> {
public:
    engine::Ref<engine::GameObject> myMagnet;  ///< the target the coin flies to
    float speedMove = 0.1f;                    ///< world units per physics step
    float radiusEnd = 0.1f;                    ///< distance to the target at which the coin counts
    engine::Ref<engine::Transform> oldParent;  ///< the coin's parent before the pull

    /// True while `coin` is being pulled by a magnet.
    static bool IsPulled(const engine::GameObject* coin);
    /// Puts a switched-off MoveToMagnet on `coin` if it has none, so that pulling it later allocates nothing.
    static MoveToMagnet* Prepare(engine::GameObject* coin);

    /// Starts the pull towards `target`: remembers the coin's parent, detaches the coin (world position
    /// kept) and switches its collider off.
    void StartPull(engine::GameObject* target, float speed, float radius);
    bool IsPulling() const { return pulling_; }
    /// The flight, each physics step.
    void FixedUpdate() override;
    /// Ends the pull without counting: the coin goes back under its old parent with its collider, its item
    /// is reset and it is switched off (back in its pool).
    void DestroyMe();
    /// A coin switched off while being pulled goes back the same way.
    void OnDisable() override;

    static void RegisterMethods(engine::MethodList<MoveToMagnet>& m) {
        m.Add<&MoveToMagnet::DestroyMe>("DestroyMe");
    }

private:
    void Release();
    bool pulling_ = false;
    engine::Quaternion oldRotation_{};  // local rotation before the pull, put back with the old parent
};
