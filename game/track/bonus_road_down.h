// A sinking tile of the bonus road: touched by the hero it sinks, rebounds, waits and drops away.
#pragma once

#include "platform/math/math.h"
#include "platform/scene/scene.h"

class BonusRoadDown : public engine::Behaviour<BonusRoadDown> {
public:
    engine::Ref<engine::GameObject> parentTran;       ///< the road tile that moves
    engine::Vector2 timeFall{0.1f, 0.5f};             ///< seconds, range of the pause before the drop
    float timeDownStart = 0.2f, speedDownStart = 16;  ///< first sink: seconds, units per second
    float timeDownEnd = 0.4f, speedDownEnd = 8;       ///< rebound
    float timeDownTrap = 2, speedDownTrap = 70;       ///< drop
    int percentPlay = 100;                            ///< chance in percent that a contact starts the tile
    bool statusRun = false;
    float runStart = 0, runEnd = 0, runTrap = 0;
    bool startRunStart = false, startRunEnd = false, startRunTrap = false;

    /// True while the drop runs: the tile is no ground then.
    bool GetStatusTrap() const { return startRunTrap; }
    /// Starts the drop (a delayed call by name).
    void StartTrap();

    void OnEnable() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    /// A contact began with an object on `otherLayer` (the contact callback's work, also for tests).
    void HandleContact(int otherLayer);
    void Update() override;

    static void RegisterMethods(engine::MethodList<BonusRoadDown>& m) {
        m.Add<&BonusRoadDown::StartTrap>("StartTrap");
    }
};
