#include "game/runner/hero_powerups.h"

#include <algorithm>
#include <string>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/camera_controller.h"
#include "game/runner/hero_controller.h"
#include "game/runner/panel_show_use_item.h"
#include "game/runner/run_stats.h"
#include "game/track/high_items_controller.h"
#include "game/track/item_information.h"
#include "game/track/move_to_magnet.h"
#include "platform/physics/physics.h"

using engine::GameObject;
using engine::Vector3;

namespace {

bool InPlay() {
    return Modules::statusGame == StatusGame::play;
}

/// The icon of a timer bar: 0 hoverboard, 1 sneakers, 2 magnet, 3 jetpack, 4 multiplier, 5 hoverbike.
std::string Icon(int index) {
    const auto& icons = Modules::listIconItem;
    return index >= 0 && static_cast<size_t>(index) < icons.size() ? icons[static_cast<size_t>(index)]
                                                                   : std::string();
}

// Fetched anew for each effect and null when the pool or its component is missing, so callers test
// the result and go on without the effect.
HighItemsController* Effects() {
    GameObject* pool = Modules::poolOthers.get();
    return pool ? pool->GetComponent<HighItemsController>() : nullptr;
}

void ShowXPointText() {
    ui_access::SetText(Modules::textXPointPlay.get(),
                       std::string("x").append(std::to_string(Modules::xPointPlayer)));
}

}  // namespace

namespace {
// Kinds outside 0 to 19 are dropped, which keeps the index within the slots used for the run's
// counts.
void CountTaken(TypeItems kind) {
    const int k = static_cast<int>(kind);
    if (k >= 0 && k < 20) ++RunStats::Get().itemsTaken[static_cast<size_t>(k)];
}
}  // namespace

// -------------------------------------------------------------------------------------------- helpers

HeroController* HeroPowerUps::Hero() const {
    return gameObject()->GetComponent<HeroController>();
}

// The name given here is the key by which `Detach` finds the model again, so the two calls must
// use the same string.
GameObject* HeroPowerUps::Attach(GameObject* itemTemplate, const std::string& name) {
    return Modules::SetModelUseItem(gameObject(), codeBody, itemTemplate, name, true);
}

void HeroPowerUps::Detach(const std::string& name) {
    // A worn model may be found more than once after a restart of its power-up; every copy goes.
    for (int i = 0; i < 4; ++i) {
        GameObject* found = Modules::FindChildByName(gameObject(), name);
        if (!found) break;
        // The name is cleared before the model is handed over, so the next search cannot match the
        // same object again. With two copies worn, the first two rounds take them off and the
        // third finds nothing and stops.
        found->name.clear();
        Modules::KeepModelUseItem(found);
    }
}

// Used when a flight begins. `useSkis` is left alone, so the hoverboard still counts as in use
// during the flight, and `skisHide` remembers the hidden model. When no board is found, an earlier
// `skisHide` is kept.
void HeroPowerUps::HideSkis() {
    HeroController* hero = Hero();
    if (!hero) return;
    if (GameObject* board = Modules::HideModelUseItem(gameObject(), "Skis")) hero->skisHide = board;
}

GameObject* HeroPowerUps::Chaser() const {
    return Linked(Modules::createEnemyLeft, this);
}

GameObject* HeroPowerUps::Camera() const {
    HeroController* hero = Hero();
    return hero ? hero->cameraFollow.get() : nullptr;
}

// ----------------------------------------------------------------------------------------- the touch

void HeroPowerUps::OnTriggerEnter(engine::Collider& other) {
    if (!InPlay()) return;
    GameObject* object = other.gameObject();
    ItemInformation* item = object ? object->GetComponent<ItemInformation>() : nullptr;
    if (!item) return;
    HeroController* hero = Hero();
    const TypeItems kind = item->typeItem;
    const Vector3 at = object->transform().Position();
    switch (kind) {
        case TypeItems::trampoline:
        case TypeItems::roadBonus:
            // The character is put where the item stands; the pickup plays and the item is reset, but it
            // stays.
            transform().SetPosition(at);
            if (HighItemsController* effects = Effects()) effects->PlayEffectEatItems(at);
            item->ResetItem();
            RunFunctionItem(kind, at.x, false);
            return;
        case TypeItems::balloon: {
            transform().SetPosition(at);
            if (GameObject* old = myHotAirBalloon.get()) world().Destroy(old);
            GameObject* copy = world().Instantiate(object, at, object->transform().Rotation());
            copy->transform().SetParent(&transform(), true);
            if (auto* c = copy->GetComponent<engine::Collider>()) c->SetEnabled(false);
            if (auto* info = copy->GetComponent<ItemInformation>()) info->SetEnabled(false);
            copy->SetActive(true);
            myHotAirBalloon = copy;
            item->ResetItem();
            object->SetActive(false);
            RunFunctionItem(kind, at.x, false);
            return;
        }
        case TypeItems::nextGate:
            if (GameObject* follow = item->pointFllow.get()) {
                object->transform().SetParent(nullptr, true);
                if (hero) hero->itemCamera = object;
                if (auto* cam = Camera() ? Camera()->GetComponent<CameraController>() : nullptr) {
                    cam->SetObjectFollow(follow);
                    cam->SetTimeFollow(0.5f);
                }
                if (hero) hero->Invoke("SetBackObjectFollow", 2);
            }
            CountTaken(kind);
            return;
        case TypeItems::startTunner:
            Modules::SetAllowHoverbike(false);
            return;
        case TypeItems::endTunner:
            Modules::SetAllowHoverbike(true);
            return;
        case TypeItems::coin:
            TouchCoin(*object);
            return;
        case TypeItems::challenge:
            valueChallenge = item->valueText;
            indexChallenge = item->indexText;
            break;
        default:
            break;
    }
    if (HighItemsController* effects = Effects()) effects->PlayEffectEatItems(at);
    item->ResetItem();
    object->SetActive(false);
    RunFunctionItem(kind, at.x, false);
}

void HeroPowerUps::TouchCoin(GameObject& coin) {
    // A coin already flying to a magnet counts on its arrival, not here.
    if (MoveToMagnet::IsPulled(&coin)) return;
    engine::Transform* first = coin.transform().GetChild(0);
    // A coin whose first child is switched off is passed over: no effect, no count, and the coin
    // itself is left as it is.
    if (first && !first->gameObject()->activeSelf()) return;
    if (HighItemsController* effects = Effects()) effects->PlayEffectEatCoins(coin.transform().Position());
    if (auto* item = coin.GetComponent<ItemInformation>()) item->ResetItem();
    coin.SetActive(false);
    RunFunctionItem(TypeItems::coin, coin.transform().Position().x, false);
}

// ---------------------------------------------------------------------------------------------- items

void HeroPowerUps::UseItemBuy(int codeItem) {
    // Codes from 0 to `endTunner` are accepted and others ignored, so the cast below yields a kind
    // within that range. The character's own x stands in for an item's place, which makes a bought
    // flight follow the lane it is already in.
    if (codeItem < 0 || codeItem > static_cast<int>(TypeItems::endTunner)) return;
    RunFunctionItem(static_cast<TypeItems>(codeItem), transform().Position().x, true);
}

void HeroPowerUps::RunFunctionItem(TypeItems codeItem, float pointXItems, bool useBuy) {
    HeroController* hero = Hero();
    CountTaken(codeItem);
    switch (codeItem) {
        case TypeItems::coin:
            Modules::coinPlayer += 1;
            ui_access::SetText(Modules::textCoinPlay.get(), std::to_string(Modules::coinPlayer));
            break;
        case TypeItems::key:
            Modules::totalKey += 1;
            Modules::SaveKey();
            break;
        case TypeItems::sneaker:
            if (!Modules::usePower) {
                Attach(Modules::itemShoeLeft.get(), "ShoeLeft");
                Attach(Modules::itemShoeRight.get(), "ShoeRight");
            }
            Modules::usePower = true;
            Modules::SetPanelShowItem(TypeItems::sneaker, Icon(1));
            break;
        case TypeItems::magnet:
            if (!Modules::useMagnet) Attach(Modules::itemMagnet.get(), "Magnet");
            Modules::useMagnet = true;
            Modules::SetPanelShowItem(TypeItems::magnet, Icon(2));
            MagnetRunSet(true);
            break;
        case TypeItems::jetpack:
            if (!hero) break;
            if (!Modules::useRocket) Attach(Modules::itemRocket.get(), "Rocket");
            hero->SetLaneFollowItem(pointXItems);
            Modules::distanceEnemy = 2;
            // The jetpack ends the hoverbike and the trampoline.
            RemoveProgress(TypeItems::hoverbike);
            HideSkis();
            if (Modules::useCable) {
                Modules::useCable = false;
                Detach("Cable");
            }
            Modules::useJumper = false;
            Modules::useRocket = true;
            Modules::SetPanelShowItem(TypeItems::jetpack, Icon(3));
            CreateEffectItemFly(1);
            hero->typeAniRun = Modules::useMagnet ? TypeAniRun::runRocketMagnet : TypeAniRun::runRocket;
            hero->PlayRunClip();
            hero->JumpHero();
            break;
        case TypeItems::trampoline:
            if (!hero) break;
            hero->SetLaneFollowItem(pointXItems);
            Modules::distanceEnemy = 2;
            RemoveProgress(TypeItems::jetpack);
            RemoveProgress(TypeItems::hoverbike);
            HideSkis();
            if (Modules::useCable) RemoveCableItem(false);
            if (Modules::useRocket) RemoveRocketItem(false);
            Modules::useJumper = true;
            CreateEffectItemFly(0.75f);
            hero->typeAniRun = TypeAniRun::runJumper;
            hero->PlayRunClipOnce();
            hero->ResetDown(false, false);
            hero->JumpHero();
            break;
        case TypeItems::xpoint:
            if (!Modules::useXPoint) {
                Modules::numberXpoint = Modules::xPointPlayer;
                Modules::xPointPlayer += Modules::numberXpoint;
                Modules::ShowPanelEffectAddPoint(Modules::numberXpoint, Vector3{},
                                                 Modules::textXPointPlay.get(), 0.3f);
                Invoke("UpdateXPoint", 0.3f);
            }
            Modules::useXPoint = true;
            Modules::SetPanelShowItem(TypeItems::xpoint, Icon(4));
            break;
        case TypeItems::hoverboard:
            Modules::totalSkis = std::min(Modules::totalSkis + 1, Modules::maxHoverboard);
            Modules::SaveSkis();
            break;
        case TypeItems::scoreBooster:
            if (useBuy) {
                Modules::xPointPlayer += 1;
                Modules::ShowPanelEffectAddPoint(1, Vector3{}, Modules::textXPointPlay.get(), 0.3f);
                Invoke("UpdateXPoint", 0.3f);
            } else {
                Modules::totalScoreBooster =
                    std::min(Modules::totalScoreBooster + 1, Modules::maxScorebooster);
                Modules::SaveScoreBooster();
            }
            break;
        case TypeItems::headStart:
            Modules::totalHeadStart = std::min(Modules::totalHeadStart + 1, Modules::maxHeadstart);
            Modules::SaveHeadStart();
            break;
        case TypeItems::mysteryBox:
            Modules::totalMysteryBox += 1;
            break;
        case TypeItems::hoverbike:
            if (!hero) break;
            if (!Modules::useCable) Attach(Modules::itemCable.get(), "Cable");
            hero->SetLaneFollowItem(pointXItems);
            Modules::distanceEnemy = 2;
            RemoveProgress(TypeItems::jetpack);
            HideSkis();
            if (Modules::useRocket) {
                Modules::useRocket = false;
                Detach("Rocket");
            }
            Modules::useJumper = false;
            Modules::useCable = true;
            Modules::SetPanelShowItem(TypeItems::hoverbike, Icon(5));
            CreateEffectItemFly(1);
            hero->typeAniRun = Modules::useMagnet ? TypeAniRun::runCableMagnet : TypeAniRun::runCable;
            hero->PlayRunClip();
            hero->JumpHero();
            break;
        case TypeItems::roadBonus:
            RoadBonus(pointXItems);
            break;
        case TypeItems::balloon:
            Balloon(pointXItems);
            break;
        case TypeItems::boxBonus:
            if (Modules::useBonus) BoxBonus();
            break;
        case TypeItems::missions:
            MissionItem();
            break;
        case TypeItems::challenge:
            ChallengeLetter();
            break;
        default:
            break;
    }
}

void HeroPowerUps::MissionItem() {
    Modules::runItemMissions += 1;
    if (Modules::runItemMissions == Modules::totalItemMissions) {
        Modules::newMissions = false;
        Modules::dataMissionsOld = Modules::dataMissionsUse;
        Modules::SaveDataMissionsOld();
        Modules::dataMissionsUse = "";
        Modules::SaveDataMissions();
        if (GameObject* p = Modules::panelMissions.get()) p->SetActive(false);
        // The reward's kind and amount are the mission's own (kept with the mission list).
        engine::SendMessage(Linked(Modules::listResources, this), "BonusMissionsDone");
    } else if (!Modules::dataMissionsUse.empty()) {
        engine::SendMessage(Linked(Modules::listResources, this), "UpdateValueMissions");
        if (GameObject* p = Modules::panelMissions.get()) p->SetActive(true);
    }
}

void HeroPowerUps::ChallengeLetter() {
    auto& collected = Modules::listTextColect;
    // Letters count only in their order in the word.
    if (indexChallenge != static_cast<int>(collected.size())) return;
    collected.push_back(valueChallenge);
    if (collected.size() >= Modules::listTextRequire.size()) {
        Modules::newChallenge = false;
        Modules::dataChallengeOld = Modules::dataChallengeUse;
        Modules::SaveDataChallengeOld();
        Modules::dataChallengeUse = "";
        Modules::SaveDataChallenge();
        if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(false);
        engine::SendMessage(Linked(Modules::listResources, this), "BonusChallengeDone");
    } else if (!Modules::dataChallengeUse.empty()) {
        engine::SendMessage(Linked(Modules::listResources, this), "UpdateValueChallenge");
        if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(true);
        Invoke("AudoHideChallenge", 2);
    }
}

// ----------------------------------------------------------------------------------------- hoverboard

void HeroPowerUps::UseSkis() {
    HeroController* hero = Hero();
    if (!hero || !InPlay() || Modules::useBonus) return;
    if (Modules::useSkis || Modules::useRocket || Modules::useJumper || Modules::useCable) return;
    if (Modules::totalSkis <= 0) return;
    if (Modules::gameGuide == "YES") {
        if (Modules::stepGuide == 4) {
            Modules::stepGuide = 5;
            GameObject* guide = Modules::panelGameGuide.get();
            engine::Transform* text = guide ? guide->transform().Find("TextGuide") : nullptr;
            if (Modules::totalHeadStart <= 0) {
                if (text)
                    ui_access::SetText(text->gameObject(), AllLanguages::Pick(AllLanguages::playBeginMove,
                                                                              Modules::indexLanguage));
                Modules::gameGuide = "NO";
                Modules::SaveGameGuide();
                Invoke("RemoveGuide", 1);
            } else {
                Modules::SetAllowHoverbike(true);
                if (text)
                    ui_access::SetText(text->gameObject(), AllLanguages::Pick(AllLanguages::playUseHoverbike,
                                                                              Modules::indexLanguage));
                if (engine::Transform* icon = guide->transform().Find("IconItemBuy"))
                    ui_access::SetImageEnabled(icon->gameObject(), true);
            }
        }
        if (Modules::stepGuide != 5) return;
    }
    Modules::PlayAudioClipFree(Modules::audioUpSkis, false);
    Modules::SetPanelShowItem(TypeItems::hoverboard, Icon(0));
    Modules::useSkis = true;
    Modules::totalSkis -= 1;
    Modules::SaveSkis();
    CountTaken(TypeItems::hoverboard);
    hero->skisNow = Attach(hero->mySkis.get(), "Skis");
    const bool magnet = hero->typeAniRun == TypeAniRun::runMagnet;
    if (hero->typeAniRun == TypeAniRun::runNormal || magnet)
        hero->typeAniRun = magnet ? TypeAniRun::runSkisMagnet : TypeAniRun::runSkis;
    if (hero->aniCallSkis.empty()) {
        hero->RemoveSpeedSlow();
        hero->PlayRunClipOnce();
    } else {
        hero->PlayAniCallSkis();
    }
    hero->ResetDown(false, false);
}

void HeroPowerUps::RemoveGuide() {
    if (GameObject* guide = Modules::panelGameGuide.get()) guide->SetActive(false);
    engine::SendMessage(Linked(Modules::mainPage, this), "ShowMissionsChallenge");
}

// -------------------------------------------------------------------------------------------- endings

void HeroPowerUps::RemoveProgress(TypeItems codeItem) {
    GameObject* container = Modules::containMesItems.get();
    if (!container) return;
    for (engine::Transform* child : container->transform().Children())
        if (auto* bar = PanelShowUseItem::On(child->gameObject()))
            if (bar->codeItemNow == codeItem) bar->RemovePanel(true);
}

// Swaps the run set for its partner with or without the magnet: switching on turns `runSkis` into
// `runSkisMagnet`, switching off turns it back. Sets without a pair, such as `runJumper`, stay as
// they are and their clip plays on.
void HeroPowerUps::MagnetRunSet(bool on) {
    HeroController* hero = Hero();
    if (!hero) return;
    using T = TypeAniRun;
    const std::pair<T, T> pairs[] = {{T::runNormal, T::runMagnet},
                                     {T::runSkis, T::runSkisMagnet},
                                     {T::runRocket, T::runRocketMagnet},
                                     {T::runCable, T::runCableMagnet}};
    for (const auto& [off, with] : pairs) {
        if (hero->typeAniRun == (on ? off : with)) {
            hero->typeAniRun = on ? with : off;
            hero->PlayRunClip();
            break;
        }
    }
    hero->ResetDown(false, false);
}

void HeroPowerUps::RemoveSkisItem(bool setAni) {
    Modules::useSkis = false;
    Detach("Skis");
    HeroController* hero = Hero();
    if (!hero) return;
    hero->skisNow = nullptr;
    hero->skisHide = nullptr;
    if (!setAni) return;
    if (hero->typeAniRun == TypeAniRun::runSkisMagnet || hero->typeAniRun == TypeAniRun::runSkis) {
        hero->typeAniRun =
            hero->typeAniRun == TypeAniRun::runSkisMagnet ? TypeAniRun::runMagnet : TypeAniRun::runNormal;
        hero->PlayRunClip();
    }
    hero->ResetDown(false, false);
}

void HeroPowerUps::RemovePowerItem() {
    Modules::usePower = false;
    Detach("ShoeLeft");
    Detach("ShoeRight");
}

void HeroPowerUps::RemoveMagnetItem(bool setAni) {
    Modules::useMagnet = false;
    Detach("Magnet");
    if (setAni) MagnetRunSet(false);
}

// The trampoline attaches no model, so unlike the jetpack and the hoverbike there is nothing to
// detach.
void HeroPowerUps::RemoveJumperItem(bool setAni) {
    Modules::useJumper = false;
    if (setAni)
        if (HeroController* hero = Hero()) hero->PlayAniEndFlight();
    RemoveEffectItemFly();
}

void HeroPowerUps::RemoveRocketItem(bool setAni) {
    Modules::useRocket = false;
    Detach("Rocket");
    if (setAni)
        if (HeroController* hero = Hero()) hero->PlayAniEndFlight();
    RemoveEffectItemFly();
}

void HeroPowerUps::RemoveCableItem(bool setAni) {
    Modules::useCable = false;
    Detach("Cable");
    if (setAni)
        if (HeroController* hero = Hero()) hero->PlayAniEndFlight();
    RemoveEffectItemFly();
}

void HeroPowerUps::RemoveXPointItem() {
    // The flag guards the subtraction, so ending the multiplier a second time takes no points
    // away.
    if (Modules::useXPoint) {
        Modules::xPointPlayer -= Modules::numberXpoint;
        ShowXPointText();
    }
    Modules::useXPoint = false;
}

void HeroPowerUps::ResetItemUse() {
    for (const char* name : {"Skis", "ShoeLeft", "ShoeRight", "Magnet", "Rocket", "Parasol", "Cable"})
        Detach(name);
    if (HeroController* hero = Hero()) {
        hero->skisNow = nullptr;
        hero->skisHide = nullptr;
    }
    if (Modules::useXPoint) {
        Modules::xPointPlayer -= Modules::numberXpoint;
        ShowXPointText();
    }
    RemoveEffectItemFly();
}

// ------------------------------------------------------------------------------------------ flight effect

void HeroPowerUps::CreateEffectItemFly(float speedMore) {
    Modules::speedAddMoreUse = Modules::speedAddUseRocket * speedMore;
    engine::SendMessage(Linked(Modules::parSpeedFly, this), "Play");
    HeroController* hero = Hero();
    if (GameObject* c = hero ? hero->myCollider.get() : nullptr) {
        Vector3 s = c->transform().LocalScale();
        s.x = hero->originScaleX * 2;
        c->transform().SetLocalScale(s);
    }
}

void HeroPowerUps::RemoveEffectItemFly() {
    Modules::speedAddMoreUse = 1;
    engine::SendMessage(Linked(Modules::parSpeedFly, this), "Stop");
    HeroController* hero = Hero();
    if (GameObject* c = hero ? hero->myCollider.get() : nullptr) {
        Vector3 s = c->transform().LocalScale();
        s.x = hero->originScaleX;
        c->transform().SetLocalScale(s);
    }
}

// ------------------------------------------------------------------------------------------------ HUD

void HeroPowerUps::UpdateXPoint() {
    ShowXPointText();
}

void HeroPowerUps::AudoHideChallenge() {
    if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(false);
}

// ------------------------------------------------------------------------------------------- per step

void HeroPowerUps::FixedUpdate() {
    // The spare board on the back shows while no board is under the feet and boards are in stock.
    GameObject* spare = meshShowSkis.get();
    if (!spare) return;
    GameObject* bone = boneControllSkis.get();
    // Whether a board is ridden is read from the children of the bone, not from `useSkis`. Without
    // a bone the stock alone decides.
    bool boardOn = bone && bone->transform().ChildCount() > 0;
    bool show = !boardOn && Modules::totalSkis > 0;
    // This runs every physics step, so the switch is made only when the state really changes.
    if (spare->activeSelf() != show) spare->SetActive(show);
}
