// The blob shadow under a character: a flat dark disc put on the ground straight below it.
#pragma once

#include <cstdint>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

/// A blob shadow under a character: a copy of `fakeShadow` put where a ray straight down meets the ground.
class ShadowFixed : public engine::Behaviour<ShadowFixed> {
public:
    static constexpr float kRayLength = 50;

    engine::Ref<engine::GameObject> fakeShadow;    ///< the shadow template
    engine::Ref<engine::GameObject> pointRaycast;  ///< ray origin; none: this object raised by `rayOffset`
    float rayOffset = 1;                           ///< height above the object's origin when no point is set
    uint32_t colliderAllow = ~(1u << 2);           ///< layers that take a shadow (all but "Ignore Raycast")
    engine::Ref<engine::GameObject> shadowShow;    ///< the shadow copy
    bool hit = false;                              ///< whether the last ray met the ground
    engine::Vector3 hitPoint{};                    ///< where

    /// Destroys the shadow copy.
    void RemoveShadow();
    void SetActiveShadow(bool active);
    void Update() override;
    void OnDisable() override { SetActiveShadow(false); }
    void OnDestroy() override { RemoveShadow(); }

    static void RegisterMethods(engine::MethodList<ShadowFixed>& m) {
        m.Add<&ShadowFixed::RemoveShadow>("RemoveShadow")
            .Add<&ShadowFixed::SetActiveShadow>("SetActiveShadow");
    }
};
