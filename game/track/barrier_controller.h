// A barrier standing on a track piece: its draw when the piece is laid, its drive towards the hero, its
// retirement behind the hero and its horn.
#pragma once

#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

class BarrierController : public engine::Behaviour<BarrierController> {
public:
    float lengthBarrier = 0;  ///< length along z, world units
    int percentShow = 100;    ///< chance in percent that the barrier stands when its piece is laid
    float speedMove =
        0;  ///< z change per physics step per unit of game speed; negative drives it at the hero
    engine::Ref<engine::GameObject> objectOther;  ///< alternate shown when the barrier does not stand
    float farMoreHide = 0;  ///< extra distance behind the hero before it is retired, world units
    engine::Ref<engine::GameObject> listLights;  ///< lights switched on with the horn
    engine::AudioClipId audioHorn;
    int percentPlay = 100;    ///< chance in percent that the horn sounds
    float distancePlay = 70;  ///< z at which the horn test is made
    bool statusPlay = false;  ///< the horn test has been made since the last lay
    bool startNow = false;    ///< the barrier stands and runs

    /// The barrier's draw: it stands, gives way to its alternate, or is switched off.
    void CallStart();
    /// Stops driving and retiring (the revival clears it).
    void ResetBarrier() { startNow = false; }
    /// Motion, retirement and horn.
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<BarrierController>& m) {
        m.Add<&BarrierController::CallStart>("CallStart")
            .Add<&BarrierController::ResetBarrier>("ResetBarrier");
    }
};
