#include "game/progression/page_open_mystery_box.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/progression/economy.h"
#include "game/progression/page_common.h"
#include "game/runner/run_stats.h"
#include "game/services/ads_controller.h"
#include "platform/ui/ui.h"

using engine::GameObject;
namespace pp = progression_pages;

// ------------------------------------------------------------------------------------------- the box page

void PageOpenMysteryBox::ShowCounters() {
    pp::ShowCoinsAndKeys(page.get());
    pp::SetChildText(page.get(), "Boxes/Text", std::to_string(Modules::totalMysteryBox));
}

void PageOpenMysteryBox::CallStart() {
    openDone = false;
    allowTap = true;
    ShowCounters();
    if (GameObject* box = pp::Child(page.get(), "Box")) box->SetActive(true);
    if (GameObject* prize = pp::Child(page.get(), "Prize")) prize->SetActive(false);
    for (const char* text : {"TextTitleItem", "TextNoteItem"})
        if (GameObject* o = pp::Child(page.get(), text)) o->SetActive(false);
    pp::SetChildText(page.get(), "TextStatus", pp::Text("otherTapOpen"));
}

void PageOpenMysteryBox::TapScene() {
    if (!allowTap) return;
    if (!openDone) {
        allowTap = false;
        Modules::PlayAudioClipFree(Modules::audioOpenBox, false);
        if (GameObject* box = pp::Child(page.get(), "Box")) box->SetActive(false);
        Invoke("CreateItemBonus", timeCreateItem);
        Invoke("AllowClickTap", 1);
        return;
    }
    pp::ButtonSound();
    if (Modules::totalMysteryBox > 0) {
        CallStart();
        return;
    }
    GameObject* next = Modules::nextPageOpenBox == "ShopItems" ? Modules::containShopItem.get()
                                                               : Modules::containAchievement.get();
    if (next) {
        next->SetActive(true);
        engine::SendMessage(next, "CallStart", {}, engine::SendMessageOptions::DontRequireReceiver);
        for (engine::Transform* child : next->transform().Children())
            engine::SendMessage(child->gameObject(), "CallStart", {},
                                engine::SendMessageOptions::DontRequireReceiver);
    }
    if (GameObject* c = container.get()) c->SetActive(false);
}

void PageOpenMysteryBox::CreateItemBonus() {
    engine::Random& random = world().random();
    const int kind = economy::PrizeKind(random.Range(0, 100));
    const int n = economy::PrizeAmount(valueItem[static_cast<size_t>(kind)], random.Range(0.0f, 1.0f));
    const int granted = economy::GrantPrize(kind, n);
    lastKind = kind;
    lastAmount = granted;
    if (GameObject* prize = pp::Child(page.get(), "Prize")) {
        prize->SetActive(true);
        ui_access::SetSprite(prize, iconItem[static_cast<size_t>(kind)]);
    }
    ShowCounters();
    const std::string name = pp::ItemText("otherNameItemBonus", kind);
    const std::string amount = std::to_string(granted) + (kind >= 2 ? "x" : "");
    for (const char* text : {"TextTitleItem", "TextNoteItem"})
        if (GameObject* o = pp::Child(page.get(), text)) o->SetActive(true);
    pp::SetChildText(page.get(), "TextTitleItem", amount + " " + name);
    pp::SetChildText(page.get(), "TextNoteItem", pp::ItemText("otherInfoItemBonus", kind), false);
    Modules::totalMysteryBox = std::max(0, Modules::totalMysteryBox - 1);
    pp::SetChildText(page.get(), "TextStatus", pp::Text("otherTapContinue"));
    openDone = true;
}

// ------------------------------------------------------------------------------------------ free rewards

void Modules::RewardKeysSkis() {
    engine::World* w = engine::World::Current();
    auto draw = [&](engine::Vector2 range) {
        const int lo = engine::Mathf::RoundToInt(range.x), hi = engine::Mathf::RoundToInt(range.y);
        return hi > lo && w ? w->random().Range(lo, hi) : lo;
    };
    RunStats& stats = RunStats::Get();
    if (itemBonusViewAds == "Skis") {
        const int before = totalSkis;
        totalSkis = std::min(totalSkis + draw(numberSkisBonus), maxHoverboard);
        SaveSkis();
        ++stats.rewardedVideos;
        stats.rewardedHoverboards += totalSkis - before;
    } else if (itemBonusViewAds == "Key") {
        const int keys = draw(numberKeyBonus);
        totalKey += keys;
        SaveKey();
        ++stats.rewardedVideos;
        stats.rewardedKeys += keys;
    }
}

void CooldownReward::ShowMessageBox() {
    GameObject* box = messageBox.get();
    if (box) box->SetActive(true);
    ui_access::SetTrigger(box, "TriOpen");
    pp::SetChildText(box, "TextTitle", pp::Text(forKeys ? "menuGetKeys" : "menuGetHoverboard"));
    pp::SetChildText(box, "TextInfo", pp::Text(forKeys ? "menuNoteKeys" : "menuNoteHoverboard"), false);
    pp::SetChildText(box, "TextStatus", pp::Text(fill >= 1 ? "menuClickView" : "menuPleaseWait"));
    UpdateTime();
    CancelInvoke("UpdateTime");
    InvokeRepeating("UpdateTime", 1, 1);
}

void CooldownReward::UpdateTime() {
    GameObject* box = messageBox.get();
    const economy::RequestAge age = economy::AgeOfRequest(Prefix());
    if (age.clockWentBack) {
        int& stock = forKeys ? Modules::totalKey : Modules::totalSkis;
        stock = 0;
        forKeys ? Modules::SaveKey() : Modules::SaveSkis();
        economy::StoreRequestNow(Prefix());
        ButtonCloseClick();
        return;
    }
    fill = static_cast<float>(age.seconds) / static_cast<float>(std::max(1, secondsCooldown));
    allowClick = fill >= 1;
    fill = std::min(fill, 1.0f);
    pp::SetChildText(box, "TextStatus", pp::Text(allowClick ? "menuClickView" : "menuPleaseWait"));
    ui_access::SetFillAmount(pp::Child(box, "Progress"), fill);
}

void CooldownReward::ButtonViewAdsClick() {
    pp::ButtonSound();
    if (!allowClick) return;
    allowClick = false;
    economy::StoreRequestNow(Prefix());
    Modules::itemBonusViewAds = forKeys ? "Key" : "Skis";
    UpdateTime();
    Ref<CooldownReward> self(this);
    if (VideoAdsController* ads = VideoAdsController::Instance)
        ads->ShowVideoRewarded([self](bool finished) {
            if (CooldownReward* c = self.get()) c->CallReward(finished);
        });
}

void CooldownReward::CallReward(bool finished) {
    if (finished) Modules::RewardKeysSkis();
}

void CooldownReward::ButtonCloseClick() {
    pp::ButtonSound();
    CancelInvoke("UpdateTime");
    if (GameObject* box = messageBox.get()) box->SetActive(false);
}
