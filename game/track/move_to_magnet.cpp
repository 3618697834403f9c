#include "game/track/move_to_magnet.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/track/high_items_controller.h"
#include "game/track/item_information.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::Vector3;

bool MoveToMagnet::IsPulled(const GameObject* coin) {
    if (!coin) return false;
    auto* m = coin->GetComponent<MoveToMagnet>();
    return m && m->pulling_;
}

MoveToMagnet* MoveToMagnet::Prepare(GameObject* coin) {
    if (!coin) return nullptr;
    if (auto* m = coin->GetComponent<MoveToMagnet>()) return m;
    auto* m = coin->AddComponent<MoveToMagnet>();
    m->SetEnabled(false);
    return m;
}

void MoveToMagnet::StartPull(GameObject* target, float speed, float radius) {
    myMagnet = target;
    speedMove = speed;
    radiusEnd = radius;
    if (pulling_) return;
    engine::Transform& t = transform();
    oldParent = t.Parent();
    oldRotation_ = t.LocalRotation();
    t.SetParent(nullptr, true);
    if (auto* collider = gameObject()->GetComponent<engine::Collider>()) collider->SetEnabled(false);
    pulling_ = true;
    SetEnabled(true);
}

void MoveToMagnet::FixedUpdate() {
    if (!pulling_) return;
    GameObject* target = myMagnet.get();
    if (!target || Modules::statusGame == StatusGame::over) {
        DestroyMe();
        return;
    }
    engine::Transform& t = transform();
    Vector3 to = target->transform().Position() - t.Position();
    float d = to.Magnitude();
    if (d > radiusEnd) {
        t.SetRotation(engine::Quaternion::LookRotation(to));
        // Never past the target: a step longer than the distance left would swing the coin back and forth.
        t.Translate(t.Forward() * std::min(speedMove, d));
        return;
    }
    // Arrived: counted once, then back in the pool.
    if (GameObject* pool = Modules::poolOthers.get())
        if (auto* effects = pool->GetComponent<HighItemsController>())
            effects->PlayEffectEatCoins(t.Position());
    Modules::coinPlayer += 1;
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, Modules::coinPlayer).ptr;
    ui_access::SetText(Modules::textCoinPlay.get(), std::string(digits, end));
    DestroyMe();
}

void MoveToMagnet::Release() {
    pulling_ = false;
    engine::Transform& t = transform();
    t.SetParent(oldParent.get(), true);
    t.SetLocalRotation(oldRotation_);
    if (auto* collider = gameObject()->GetComponent<engine::Collider>()) collider->SetEnabled(true);
    if (auto* item = gameObject()->GetComponent<ItemInformation>()) item->ResetItem();
    myMagnet = nullptr;
    SetEnabled(false);
}

void MoveToMagnet::DestroyMe() {
    GameObject* coin = gameObject();
    if (coin->activeSelf()) coin->SetActive(false);  // OnDisable puts the coin back
    if (pulling_) Release();
}

void MoveToMagnet::OnDisable() {
    // Only when the coin itself is switched off; not when this component is switched off after a pull, nor
    // while the world is being torn down (the object then still reads as active).
    if (pulling_ && !gameObject()->activeInHierarchy()) Release();
}
