// The run flow's operations of the game state: the revive, the first-time bonus, the end of a run, the
// full-screen advert pacing and the reward banners.
#include <cmath>
#include <vector>

#include "game/core/gradient.h"
#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/hero_controller.h"
#include "game/runner/run_stats.h"
#include "game/services/ads_controller.h"
#include "game/track/barrier_controller.h"
#include "game/track/barrier_information.h"
#include "game/track/item_information.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace {
// The reborn's list of what is around the character, its room given at start-up and kept between calls.
std::vector<engine::Collider*> g_aroundReborn = [] {
    std::vector<engine::Collider*> list;
    list.reserve(512);
    return list;
}();

HeroController* Hero() {
    GameObject* hero = Modules::mainCharacter.get();
    return hero ? hero->GetComponent<HeroController>() : nullptr;
}

/// A price of 2^n keys; past 2^30 the price is out of reach anyway.
int RevivePrice() {
    return Modules::timeSaveMe >= 30 ? (1 << 30) : (1 << std::max(Modules::timeSaveMe, 0));
}

/// Makes a results page the one page shown and starts its component on its "MainCamera" child.
void OpenPage(const Ref<GameObject>& container) {
    if (GameObject* page = container.get()) {
        page->SetActive(true);
        if (GameObject* main = Modules::containMainGame.get()) main->SetActive(false);
        if (engine::Transform* camera = page->transform().Find("MainCamera"))
            engine::SendMessage(camera->gameObject(), "CallStart");
        return;
    }
    // A page the scene lacks: the main page stays.
    engine::LogWarning("run flow: a results page is missing; the main page stays");
}

void SetTextA(engine::Transform* t, const std::string& value) {
    if (!t) return;
    if (auto* text = t->gameObject()->GetComponent<engine::ui::Text>()) SetLanguageText(text, value, true);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- revive

bool Modules::HandleReborn() {
    const int price = RevivePrice();
    if (totalKey < price) return false;
    totalKey -= price;
    SaveKey();
    RunStats& stats = RunStats::Get();
    ++stats.revives;
    stats.keysSpent += price;

    GameObject* character = mainCharacter.get();
    HeroController* hero = Hero();
    engine::SendMessage(character, "ResetItemUse");
    RebornGame();
    if (hero) hero->ReStart();

    if (GameObject* effect = Linked(parReborn)) {
        effect->SetActive(true);
        effect->SendMessage("Play");
    }
    PlayAudioClipFree(audioParReborn, false);

    // The obstacles and items around the character are cleared away, except gates and tunnel marks.
    if (character) {
        std::vector<engine::Collider*>& found = g_aroundReborn;
        engine::Physics::OverlapSphere(character->world(), character->transform().Position(),
                                       rangeReborn * speedGame, ~0u, found);
        for (engine::Collider* collider : found) {
            GameObject* object = collider->gameObject();
            if (auto* info = object->GetComponent<BarrierInformation>()) {
                if (GameObject* parent = info->parentBarrier.get(); parent && !info->neverDestroy) {
                    if (auto* barrier = parent->GetComponent<BarrierController>()) barrier->ResetBarrier();
                    parent->SetActive(false);
                }
            }
            if (auto* item = object->GetComponent<ItemInformation>()) {
                if (item->typeItem != TypeItems::nextGate && item->typeItem != TypeItems::startTunner &&
                    item->typeItem != TypeItems::endTunner) {
                    item->ResetItem();
                    object->SetActive(false);
                }
            }
        }
        found.clear();
    }

    engine::SendMessage(Linked(createEnemyLeft), "ReStart", false);
    if (hero) hero->statusHero = StatusHero::run;
    return true;
}

// ------------------------------------------------------------------------------------ first-time bonus

void Modules::ShowBonusFirst() {
    totalCoin += 5000;
    SaveCoin();
    bool owned = false;
    for (const std::string& code : listSkisUnlock) owned |= code == codeSkisReward;
    if (!owned) {
        listSkisUnlock.push_back(codeSkisReward);
        SaveListSkisUnlock();
    }
    bonusFirst = 1;
    SaveBonusWinFirst();
    if (GameObject* box = bonusFirstBox.get()) {
        box->SetActive(true);
        ui_access::SetTrigger(box, "TriOpen");
    } else {
        // Without its dialog the bonus is paid and the run ends at once.
        HandleGameOver();
    }
}

// ------------------------------------------------------------------------------------------ end of run

void Modules::HandleGameOver() {
    RunStats& stats = RunStats::Get();
    stats.NoteCrash();
    stats.EndRun(scorePlayer, coinPlayer);

    CheckShowAds();
    UpdateIndexRunTerrain();
    showScorePlay = true;
    totalCoin += coinPlayer;
    SaveCoin();
    if (scorePlayer > totalScore) {
        totalScore = scorePlayer;
        SaveScore();
        OpenPage(containHighScore);
        return;
    }
    if (totalMysteryBox <= 0) {
        OpenPage(containAchievement);
        return;
    }
    nextPageOpenBox = "ShowAchievement";
    OpenPage(containOpenBox);
}

void Modules::CheckShowAds() {
    if (runTimeShowInterstitial < timeShowInterstitial - 1) {
        ++runTimeShowInterstitial;
        return;
    }
    if (VideoAdsController* ads = VideoAdsController::Instance) {
        ads->ShowVideoAds();
        ++RunStats::Get().fullScreenAdverts;
    }
    runTimeShowInterstitial = 0;
}

// --------------------------------------------------------------------------------------------- banners

void Modules::ShowMessageWinLose(int typeMessage, const std::string& textTitle, int valueBonus) {
    GameObject* panel = panelTextEffectWinLose.get();
    if (!panel) return;
    panel->SetActive(true);
    engine::Transform* texts = panel->transform().GetChild(1);
    if (!texts) return;
    // Green for a win, red for a loss.
    static constexpr engine::ui::Color32 kWin{0, 255, 0, 255}, kLose{255, 0, 0, 255};
    if (engine::Transform* t = texts->GetChild(0))
        ui_access::SetBannerText(
            t->gameObject(),
            AllLanguages::Pick(typeMessage == 0 ? AllLanguages::playYouWin : AllLanguages::playYouLose,
                               indexLanguage),
            typeMessage == 0 ? &kWin : &kLose);
    const bool bonus = !textTitle.empty() && valueBonus > 0;
    for (int i : {1, 2})
        if (engine::Transform* t = texts->GetChild(i)) t->gameObject()->SetActive(bonus);
    if (bonus) {
        SetTextA(texts->GetChild(1), textTitle);
        std::string line = std::to_string(valueBonus);
        line.insert(line.begin(), '+');
        line += ' ';
        line += AllLanguages::Pick(AllLanguages::playCoins, indexLanguage);
        SetTextA(texts->GetChild(2), line);
        totalCoin += valueBonus;
        SaveCoin();
    }
    ui_access::PlayState(panel, "TextEffectWinLoseRun");
}

void Modules::BonusMissionsChallenge(int indexBonus, const std::string& title, int valueBonus,
                                     engine::Vector3) {
    if (indexBonus < 0 || indexBonus > 4) {
        engine::LogWarning("mission reward of unknown kind ", indexBonus, " ignored");
        return;
    }
    int amount = valueBonus;
    switch (indexBonus) {
        case 0:
            // At least 100, rounded to a multiple of 100 (halves to the even multiple).
            amount = std::max(amount, 100);
            amount = engine::Mathf::RoundToInt(static_cast<float>(amount) / 100.0f) * 100;
            totalCoin += amount;
            SaveCoin();
            break;
        case 1:
            totalKey += amount;
            SaveKey();
            break;
        case 2:
            totalSkis = std::min(totalSkis + amount, maxHoverboard);
            SaveSkis();
            break;
        case 3:
            totalHeadStart = std::min(totalHeadStart + amount, maxHeadstart);
            SaveHeadStart();
            break;
        case 4:
            totalScoreBooster = std::min(totalScoreBooster + amount, maxScorebooster);
            SaveScoreBooster();
            break;
    }
    if (indexBonus >= 3) engine::SendMessage(Linked(mainPage), "ReCreateButtonItemBuys");

    GameObject* panel = panelBonus.get();
    if (!panel) return;
    panel->SetActive(true);
    engine::Transform* body = panel->transform().GetChild(1);
    if (!body) return;
    if (engine::Transform* icon = body->GetChild(0);
        icon && static_cast<size_t>(indexBonus) < listIconBonus.size())
        ui_access::SetSprite(icon->gameObject(), listIconBonus[static_cast<size_t>(indexBonus)]);
    if (engine::Transform* text = body->GetChild(1)) {
        std::string shown = std::to_string(amount);
        shown.insert(shown.begin(), 'x');
        ui_access::SetText(text->gameObject(), shown);
    }
    if (engine::Transform* caption = body->GetChild(2)) {
        caption->gameObject()->SetActive(!title.empty());
        if (!title.empty()) SetTextA(caption, title);
    }
}
