#include "game/runner/magnet_controller.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/track/item_information.h"
#include "game/track/move_to_magnet.h"
#include "platform/physics/physics.h"

using engine::GameObject;

namespace {
constexpr float kSearchInterval = 0.1f;  // seconds of game time between searches
constexpr float kTimeTolerance = 1e-4f;  // fixed steps add up to 0.1 s only within rounding
constexpr size_t kFoundRoom = 128;       // colliders a search usually finds at most (more: the list grows)
}  // namespace

bool MagnetController::KindSearchesNow() const {
    switch (typeMagnet) {
        case TypeMagnet::magnet:
            return true;
        case TypeMagnet::sneaker:
            return !Modules::useMagnet;
        case TypeMagnet::hoverboard:
            return !Modules::useMagnet && !Modules::usePower;
    }
    return false;
}

void MagnetController::Awake() {
    found_.reserve(kFoundRoom);
}

void MagnetController::FixedUpdate() {
    float now = static_cast<float>(time().time);
    if (now - oldTime < kSearchInterval - kTimeTolerance) return;
    oldTime = now;
    if (!KindSearchesNow()) return;
    // After a crash every coin sent flying would vanish uncounted at once: nothing is pulled then.
    if (Modules::statusGame == StatusGame::over) return;

    GameObject* self = gameObject();
    GameObject* hero = Modules::mainCharacter.get();
    bool toSelf = typeMagnet == TypeMagnet::magnet;
    if (!toSelf && !hero) return;
    engine::Physics::OverlapSphere(world(), transform().Position(), radiusMagnet,
                                   engine::LayerMask::kEverything, found_, engine::QueryTriggers::Collide);
    engine::Vector3 heroAt = hero ? hero->transform().Position() : engine::Vector3{};
    for (engine::Collider* collider : found_) {
        GameObject* coin = collider->gameObject();
        auto* item = coin->GetComponent<ItemInformation>();
        if (!item || item->typeItem != TypeItems::coin || MoveToMagnet::IsPulled(coin)) continue;
        engine::Transform* visible = coin->transform().GetChild(0);
        if (!visible || !visible->gameObject()->activeSelf()) continue;
        if (toSelf) {
            SetupCoins(coin, self);
            continue;
        }
        // Sneakers and hoverboard: only a coin under and behind the character in its lane.
        engine::Vector3 at = coin->transform().Position();
        if (std::fabs(heroAt.x - at.x) <= 0.5f && heroAt.y > at.y && at.z < heroAt.z) SetupCoins(coin, hero);
    }
}

void MagnetController::SetupCoins(GameObject* coinSet, GameObject* objectFollow) {
    if (!coinSet || !objectFollow) return;
    if (MoveToMagnet* pull = MoveToMagnet::Prepare(coinSet))
        pull->StartPull(objectFollow, speedMove, radiusEnd);
}
