#include "game/track/terrain_information.h"

#include "game/core/modules.h"
#include "game/track/barrier_controller.h"
#include "game/track/item_information.h"
#include "platform/log/log.h"

namespace {
void AppendChildren(engine::GameObject* parent, std::vector<engine::Ref<engine::GameObject>>& out) {
    if (!parent) return;
    for (engine::Transform* child : parent->transform().Children()) out.emplace_back(child->gameObject());
}
}  // namespace

void TerrainInformation::GetStart() {
    listDisplays.clear();
    listInsteads.clear();
    AppendChildren(containDisplays.get(), listDisplays);
    AppendChildren(containInsteads.get(), listInsteads);
    if (GameObject* rows = coinDisplays.get())
        for (engine::Transform* row : rows->transform().Children())
            AppendChildren(row->gameObject(), listDisplays);
    if (GameObject* rows = coinInsteads.get())
        for (engine::Transform* row : rows->transform().Children())
            AppendChildren(row->gameObject(), listInsteads);
    for (const auto& ref : listObjectChilds) {
        GameObject* o = ref.get();
        if (!o) continue;
        if (o->GetComponent<BarrierController>() || o->GetComponent<ItemInformation>())
            listDisplays.emplace_back(o);
        else
            AppendChildren(o, listDisplays);
    }
    listOriginPointDisplays.clear();
    listOriginPointInsteads.clear();
    barrierOf_.clear();
    itemOf_.clear();
    for (const auto& ref : listDisplays) {
        GameObject* o = ref.get();
        listOriginPointDisplays.push_back(o->transform().LocalPosition());
        barrierOf_.emplace_back(o->GetComponent<BarrierController>());
        itemOf_.emplace_back(o->GetComponent<ItemInformation>());
        if (!barrierOf_.back() && !itemOf_.back())
            engine::LogWarning("track piece ", codeTerrain, ": shown object '", o->name,
                               "' has no barrier or item");
    }
    for (const auto& ref : listInsteads) listOriginPointInsteads.push_back(ref->transform().LocalPosition());
}

void TerrainInformation::ShowObject(size_t i) {
    GameObject* o = listDisplays[i].get();
    if (!o) return;
    o->SetActive(true);
    o->transform().SetLocalPosition(listOriginPointDisplays[i]);
    if (BarrierController* b = barrierOf_[i].get())
        b->CallStart();
    else if (ItemInformation* item = itemOf_[i].get())
        item->CallStart();
}

void TerrainInformation::Restart(bool handleSafe) {
    if (GameObject* twoSide = objectTwoSide.get()) twoSide->SetActive(Modules::reducedEffect != 2);
    if (handleSafe) {
        runReset = 0;
        typeReset = 0;
        startReset = true;
        return;
    }
    // Stops a spread restart that is still under way, so Update does not repeat work on objects
    // already put back here.
    startReset = false;
    for (size_t i = 0; i < listInsteads.size(); ++i) {
        GameObject* o = listInsteads[i].get();
        if (!o) continue;
        o->transform().SetLocalPosition(listOriginPointInsteads[i]);
        o->SetActive(false);
    }
    for (size_t i = 0; i < listDisplays.size(); ++i) ShowObject(i);
}

void TerrainInformation::Update() {
    // One step handles one object, or one change of phase. With 3 alternates, 12 shown objects and
    // 10 steps, the first frame does 3 alternates, the switch and 6 shown objects; the second does
    // the other 6 and then finds the end.
    for (int step = 0; startReset && step < handelPerTime; ++step) {
        if (typeReset == 0) {
            if (runReset < static_cast<int>(listInsteads.size())) {
                size_t i = static_cast<size_t>(runReset);
                if (GameObject* o = listInsteads[i].get()) {
                    o->SetActive(false);
                    o->transform().SetLocalPosition(listOriginPointInsteads[i]);
                }
                ++runReset;
            } else {
                typeReset = 1;
                runReset = 0;
            }
        } else {
            if (runReset >= static_cast<int>(listDisplays.size())) {
                runReset = 0;
                typeReset = 0;
                startReset = false;
                return;
            }
            ShowObject(static_cast<size_t>(runReset));
            ++runReset;
        }
    }
}
