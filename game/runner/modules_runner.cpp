// The character's operations of the game state: worn models put on at their bones, and the power-up timer
// bars under Modules.containMesItems (opened, closed and kept for reuse).
#include <algorithm>
#include <string_view>
#include <vector>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/core/worn_copies.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/magnet_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/track/high_items_controller.h"
#include "platform/anim/anim.h"

using engine::Vector3;

namespace {
// SetPanelShowItem's list of the slots taken, its room kept from call to call.
std::vector<int> g_usedSlots;

}  // namespace

// ------------------------------------------------------------------------------------------- worn models

GameObject* Modules::SetModelUseItem(GameObject* tran, const std::string& codeBody, GameObject* itemAdd,
                                     const std::string& nameItem, bool autoScale) {
    if (!tran || !itemAdd) return nullptr;
    const SetupItemBody* record = worn_copies::Placement(itemAdd, codeBody);
    if (!record) return nullptr;
    GameObject* bone = FindChildByName(tran, record->nameBoneAdd);
    if (!bone) return nullptr;
    GameObject* copy = worn_copies::TakeKept(itemAdd);
    if (copy) {
        // As a new copy would be: switched on outside the character at the template's scale, then put at the
        // bone unturned, its puller's clock as the template's.
        copy->transform().SetLocalScale(itemAdd->transform().LocalScale());
        copy->SetActive(true);
        copy->transform().SetPosition(bone->transform().Position());
        copy->transform().SetRotation(engine::Quaternion::Identity());
        if (auto* puller = copy->GetComponent<MagnetController>())
            if (const auto* original = itemAdd->GetComponent<MagnetController>())
                puller->oldTime = original->oldTime;
    } else {
        copy =
            tran->world().Instantiate(itemAdd, bone->transform().Position(), engine::Quaternion::Identity());
        worn_copies::Add(itemAdd, copy);
    }
    copy->name = nameItem;
    copy->transform().SetParent(&bone->transform(), true);
    copy->transform().SetLocalPosition(record->localPoint);
    copy->transform().SetLocalEulerAngles(record->localAngle);
    if (autoScale)
        copy->transform().SetLocalScale(engine::Scale(copy->transform().LocalScale(), record->localScale));
    return copy;
}

// ------------------------------------------------------------------------------------------- timer bars

void Modules::SetPanelShowItem(TypeItems codeItem, const std::string& icon) {
    GameObject* container = containMesItems.get();
    if (!container) return;
    // The same power-up already has a panel: restart its time.
    PanelShowUseItem* existing = nullptr;
    std::vector<int>& used = g_usedSlots;
    used.clear();
    for (engine::Transform* child : container->transform().Children()) {
        PanelShowUseItem* panel = PanelShowUseItem::On(child->gameObject());
        if (!panel || child->gameObject()->isTemplate()) continue;
        used.push_back(panel->numberSlot);
        if (panel->codeItemNow == codeItem && !existing) existing = panel;
    }
    if (existing) {
        ui_access::ResetTrigger(existing->gameObject(), "TriOpen");
        ui_access::ResetTrigger(existing->gameObject(), "TriClose");
        ui_access::SetTrigger(existing->gameObject(), "TriOpen");
        existing->ResetTime(GetTimeItemUse(codeItem));
        return;
    }
    bool reserveEven = totalHeadStart > 0 || totalScoreBooster > 0;
    int slot = reserveEven ? 1 : 0;
    if (!used.empty()) {
        for (slot = 0;; ++slot) {
            if (reserveEven && slot % 2 == 0) continue;
            if (std::find(used.begin(), used.end(), slot) == used.end()) break;
        }
    }
    GameObject* tpl = (slot % 2 == 1) ? panelShowEatItemsRight.get() : panelShowEatItemsLeft.get();
    if (!tpl) return;
    GameObject* copy = TakeKeptPanel(container, tpl);
    if (copy) {
        // As a new copy would be: the last child, unturned, at the template's scale, switched on.
        copy->transform().SetAsLastSibling();
        copy->transform().SetLocalRotation(engine::Quaternion::Identity());
        copy->transform().SetLocalScale(tpl->transform().LocalScale());
        copy->SetActive(true);
    } else {
        copy = container->world().Instantiate(tpl, Vector3{}, engine::Quaternion::Identity());
        copy->transform().SetParent(&container->transform(), false);
    }
    copy->transform().SetLocalPosition(
        {slot % 2 == 1 ? 250.0f : -490.0f, 60.0f * static_cast<float>(slot / 2), 0});
    PanelShowUseItem* panel = copy->AddComponent<PanelShowUseItem>();
    panel->numberSlot = slot;
    panel->codeItemNow = codeItem;
    panel->timeUseItem = GetTimeItemUse(codeItem);
    if (engine::Transform* t = copy->transform().Find("Icon")) ui_access::SetSprite(t->gameObject(), icon);
    if (engine::Transform* t = copy->transform().Find("RunTime"))
        ui_access::SetFillAmount(t->gameObject(), 1);
    if (engine::Transform* t = copy->transform().Find("Number"))
        ui_access::SetText(t->gameObject(),
                           codeItem == TypeItems::hoverboard ? std::to_string(totalSkis - 1) : "");
    ui_access::SetTrigger(copy, "TriOpen");
}

bool Modules::IsKeptPanelOf(const GameObject* o, const GameObject* tpl) {
    constexpr std::string_view kClone = "(Clone)";
    // Closed bars wait switched off, their timer gone (it goes at the end of the frame it closed in).
    if (o->activeSelf() || o->isTemplate() || PanelShowUseItem::On(o)) return false;
    const std::string& name = o->name;
    return name.size() == tpl->name.size() + kClone.size() && name.starts_with(tpl->name) &&
           name.ends_with(kClone);
}

GameObject* Modules::TakeKeptPanel(GameObject* container, const GameObject* tpl) {
    for (engine::Transform* child : container->transform().Children())
        if (IsKeptPanelOf(child->gameObject(), tpl)) return child->gameObject();
    return nullptr;
}

void Modules::KeepClosedPanel(GameObject* bar) {
    if (!bar) return;
    // The bar waits switched off under its container for the next power-up of its column; its timer is
    // destroyed (a new one is added, and started, with the next use), as a destroyed bar's would be.
    if (auto* panel = PanelShowUseItem::On(bar)) {
        panel->CancelInvoke();
        if (auto* caller = bar->GetComponent<PanelCloseCall>()) caller->CancelInvoke();
        bar->world().Destroy(panel);
    }
    bar->SetActive(false);
}

void Modules::PrepareKeptCopies() {
    GameObject* hero = mainCharacter.get();
    HeroController* controller = hero ? hero->GetComponent<HeroController>() : nullptr;
    HeroPowerUps* powerUps = hero ? hero->GetComponent<HeroPowerUps>() : nullptr;
    const std::string codeBody = powerUps ? powerUps->codeBody : std::string();
    for (GameObject* tpl : {itemShoeLeft.get(), itemShoeRight.get(), itemMagnet.get(), itemRocket.get(),
                            itemCable.get(), controller ? controller->mySkis.get() : nullptr})
        worn_copies::PrepareKept(tpl, powerUps ? hero : nullptr, codeBody);
    // The coins' sparkles travel on the newest track piece: every piece gets room for them.
    if (GameObject* pool = poolOthers.get())
        if (auto* effects = pool->GetComponent<HighItemsController>()) effects->KeepRoomForSparkles();

    GameObject* container = containMesItems.get();
    if (!container) return;
    g_usedSlots.reserve(16);
    // Calls by name find their methods in tables made on first use.
    PanelShowUseItem::Table();
    PanelCloseCall::Table();
    for (GameObject* tpl : {panelShowEatItemsLeft.get(), panelShowEatItemsRight.get()}) {
        if (!tpl) continue;
        int kept = 0;
        for (engine::Transform* child : container->transform().Children())
            if (IsKeptPanelOf(child->gameObject(), tpl)) ++kept;
        for (; kept < kKeptBarsPerColumn; ++kept) {
            // Made as SetPanelShowItem makes a new bar (so its interface parts are enlisted now), then
            // closed; its animator finds its targets now rather than at the bar's first opening.
            GameObject* copy = container->world().Instantiate(tpl, Vector3{}, engine::Quaternion::Identity());
            copy->transform().SetParent(&container->transform(), false);
            if (auto* animator = copy->GetComponent<engine::Animator>()) animator->PrepareBindings();
            copy->SetActive(false);
            // Room in its list of components for a timer: a stand-in added and destroyed at once (of a kind
            // the bars' timer look-ups do not see).
            copy->world().Destroy(copy->AddComponent<PanelCloseCall>());
            // And its close call has room for its one delayed call.
            if (auto* caller = copy->GetComponent<PanelCloseCall>()) {
                caller->Invoke("DestroyPanel", 0);
                caller->CancelInvoke();
            }
        }
    }
}
