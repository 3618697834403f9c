// What a contact with one collider of a barrier means to the hero.
#pragma once

#include "game/core/types.h"
#include "platform/scene/scene.h"

class BarrierInformation : public engine::Behaviour<BarrierInformation> {
public:
    bool supportSkis = false;  ///< a side contact on a hoverboard rides along the wall
    TypeBarrier typeBarrier = TypeBarrier::normal;
    TypeFalling typeFalling = TypeFalling::back;  ///< the crash a contact that ends the run plays
    bool isWallLeft = false;    ///< a head-on or top contact counts as one on the hero's left
    bool isWallRight = false;   ///< ... or on the right
    bool neverDestroy = false;  ///< never cleared by a revival; ground for the hero's ground test
    engine::Ref<engine::GameObject> parentBarrier;  ///< switched off when the barrier is cleared away

    /// The parent defaults to this object once the description is first active.
    void Awake() override;
};
