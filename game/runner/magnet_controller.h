// The coin puller on a model the character wears while a power-up runs: a few times a second it looks for
// coins around itself and sends each one flying (MoveToMagnet). The coin magnet pulls every coin in reach
// to itself; the super sneakers and the hoverboard pull only coins under and behind the character in its
// lane, to the character, and only while no stronger puller is on.
#pragma once

#include <vector>

#include "platform/scene/scene.h"

namespace engine {
class Collider;
}

/// Kinds of puller.
enum class TypeMagnet { magnet = 0, sneaker = 1, hoverboard = 2 };

class MagnetController : public engine::Behaviour<MagnetController> {
public:
    float radiusMagnet = 10;  ///< search radius around this object, world units
    float speedMove = 0.1f;   ///< given to each pulled coin: world units per physics step
    float radiusEnd = 0.1f;   ///< given to each pulled coin: distance at which it counts
    TypeMagnet typeMagnet = TypeMagnet::magnet;
    float oldTime = 0;  ///< game time of the last search, seconds

    /// Gives the search's list its room before play.
    void Awake() override;
    /// The search, at most once per 0.1 s of game time.
    void FixedUpdate() override;
    /// Sends `coinSet` flying to `objectFollow` with this puller's speed and arrival distance.
    void SetupCoins(engine::GameObject* coinSet, engine::GameObject* objectFollow);

private:
    bool KindSearchesNow() const;
    std::vector<engine::Collider*> found_;  // scratch of the sphere query, room kept
};
