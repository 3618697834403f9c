#include "game/track/track_draw.h"

#include "game/core/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/item_information.h"
#include "platform/scene/scene.h"

namespace track_draw {

void RunAlternate(engine::GameObject* other) {
    if (!other) return;
    other->SetActive(true);
    if (auto* barrier = other->GetComponent<BarrierController>()) {
        barrier->CallStart();
        return;
    }
    if (auto* item = other->GetComponent<ItemInformation>()) {
        item->CallStart();
        return;
    }
    const auto& children = other->transform().Children();
    // Indexing with a fresh size on each pass keeps the loop free of iterators that a child's
    // CallStart could invalidate.
    for (size_t i = 0; i < children.size(); ++i) {
        engine::GameObject* child = children[i]->gameObject();
        child->SetActive(true);
        if (auto* item = child->GetComponent<ItemInformation>()) item->CallStart();
    }
}

bool RunShown(engine::GameObject* shown) {
    if (!shown) return false;
    if (auto* barrier = shown->GetComponent<BarrierController>()) {
        barrier->CallStart();
        return true;
    }
    if (auto* item = shown->GetComponent<ItemInformation>()) {
        item->CallStart();
        return true;
    }
    return false;
}

bool LeftOutWhenLaid(float frontZ) {
    if (Modules::gameGuide == "YES") return true;
    switch (Modules::statusGame) {
        case StatusGame::play:
            return false;
        case StatusGame::bonusEffect:
            if (Modules::useBonus) return false;
            [[fallthrough]];
        case StatusGame::menu:
        case StatusGame::start:
        case StatusGame::flyScene:
            return frontZ <= Modules::rangeTakeOff;
        default:
            return true;
    }
}

int Draw100(engine::GameObject& any) {
    return any.world().random().Range(0, 100);
}

}  // namespace track_draw
