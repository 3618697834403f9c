#include "game/core/modules.h"
#include "game/core/scene_links.h"

#include <algorithm>
#include <cmath>

#include "game/core/audio_source_holder.h"
#include "game/core/save_load_data.h"
#include "game/core/ui_access.h"
#include "game/core/worn_copies.h"
#include "game/localization/all_languages.h"
#include "platform/anim/anim.h"
#include "platform/device/device.h"
#include "platform/log/log.h"
#include "platform/storage/storage.h"
#include "platform/ui/ui.h"

using engine::Vector2;
using engine::Vector3;

const int Modules::maxLevelItem = 10;
const float Modules::timeAddPerLevel = 3;
const int Modules::maxHoverboard = 9999;
const int Modules::maxHeadstart = 10;
const int Modules::maxScorebooster = 7;
const Vector2 Modules::timeUseSkis{10, 12};
const Vector2 Modules::timeUsePower{5, 10};
const Vector2 Modules::timeUseMagnet{5, 10};
const Vector2 Modules::timeUseRocket{5, 10};
const Vector2 Modules::timeUseXPoint{5, 10};
const Vector2 Modules::timeUseCable{5, 10};
const float Modules::maxSpeedGame = 1.5f;
const float Modules::moreSpeedAni = 0;
const float Modules::maxSpeedAni = 1.75f;
const float Modules::speedSlowCollider = 0;
const float Modules::speedAddUseRocket = 2;
const int Modules::timeFarEnemy = 5;
const float Modules::rangeReborn = 100;
const float Modules::rangeRunObj = 100;
const float Modules::rangeShowCoin = 50;
const float Modules::rangeTakeOff = 30;
const float Modules::rangeHireBack = 10;
const float Modules::timeShowChest = 1.5f;
const Vector2 Modules::KTCScenes{480, 800};
const int Modules::coinBonusInvite = 300;
const engine::Color Modules::colorListLine{0.92156863f, 0.92156863f, 0.92156863f, 1};
const float Modules::requestTime = 0.1f;
const float Modules::maxTime = 10;
const Vector2 Modules::numberSkisBonus{1, 3};
const Vector2 Modules::numberKeyBonus{1, 2};
const std::string Modules::codeSkisReward = "002";
const std::string Modules::codeHeroReward = "002";
// Together these give the rising coin sound: 0.75, 0.79, 0.83, 0.87, 0.91 and then 0.95, which
// takes five steps from the lowest pitch to the highest.
const float Modules::maxPitchCoin = 0.95f;
const float Modules::minPitchCoin = 0.75f;
const float Modules::numChangePith = 0.04f;

namespace {
// Declared ahead because the reset below needs it, while the list it clears is defined further
// down.
void ForgetWornCopies();
}  // namespace

void Modules::ResetToInitialValues() {
    ForgetWornCopies();
    run = {};
    flow = {};
    progression = {};
    missions = {};
    settings = {};
    trackResume = {};
    social = {};
    online = {};
    race = {};
    resources = {};
    links = {};
    SaveLoadData::khoaBiMat = SaveLoadData::settings.placeholderKey;
}

namespace {
// Game time in seconds, or 0 when no world is current.
double Now() {
    engine::World* w = engine::World::Current();
    return w ? w->time().time : 0.0;
}

// Lets callers switch optional parts of the scene without checking each link themselves.
void SetActiveIf(const Ref<GameObject>& link, bool active) {
    if (GameObject* o = link.get()) o->SetActive(active);
}

}  // namespace

void Modules::SetServerBase(const std::string& base) {
    online.SetBase(base);
}

// ------------------------------------------------------------------------------------------- run resets

void Modules::ResetGame() {
    // A fresh run. The next rival's score, the bonus-road exit flag and the time of the last coin sound
    // carry over from the run before.
    RunState next;
    next.totalScoreNow = totalScoreNow;
    next.runAffterDownBonus = runAffterDownBonus;
    next.oldTimePlayCoin = oldTimePlayCoin;
    run = next;

    // The missions and the challenge of the run.
    engine::SendMessage(listResources.get(), "ResetMissions");
    engine::SendMessage(listResources.get(), "ResetChallenge");

    SetActiveIf(panelCrackGlass, false);

    // Rivals of the coming run.
    engine::SendMessage(listResources.get(), "CallStart");

    // The tutorial overlay too: a run left in the tutorial does not leave its prompt on the menu.
    for (auto* link : {&panelHighScoreNow, &panelViewEnemy, &panelBonus, &panelBGEffectBonus,
                       &panelTextEffectBonus, &panelTextEffectWinLose, &parentResultOnline, &panelGameGuide})
        SetActiveIf(*link, false);

    if (gameGuide == "YES") {
        stepGuide = 0;
        if (GameObject* guide = panelGameGuide.get()) {
            for (engine::Transform* child : guide->transform().Children())
                child->gameObject()->SetActive(true);
            if (engine::Transform* t = guide->transform().Find("TextGuide"))
                ui_access::SetText(t->gameObject(), "Swipe left");
            if (engine::Transform* t = guide->transform().Find("ArrowGuide"))
                t->SetLocalEulerAngles({0, 0, 0});
            if (engine::Transform* t = guide->transform().Find("IconItemBuy"))
                ui_access::SetImageEnabled(t->gameObject(), false);
        }
    }

    for (GameObject* container : {containButtonBuy.get(), containMesItems.get()}) {
        if (!container) continue;
        for (engine::Transform* child : container->transform().Children())
            container->world().Destroy(child->gameObject());
    }

    ui_access::SetText(textXPointPlay.get(), std::string("x").append(std::to_string(xPointPlayer)));

    engine::SendMessage(poolOthers.get(), "ResetAllItems");
}

void Modules::RebornGame() {
    statusGame = StatusGame::play;
    speedAddMoreUse = 1;
    run.powerUps = {};
    distanceEnemy = 2;
    timeSaveMe += 1;
    SetActiveIf(panelCrackGlass, false);
    runGameOverEffect = false;
    getPointFirst = false;
}

// ------------------------------------------------------------------------------------------- helpers

Vector2 Modules::GetTimeItemUse(TypeItems codeItem) {
    Vector2 base = timeUseSkis;
    int level = levelUpgradeSkis;
    switch (codeItem) {
        case TypeItems::sneaker:
            base = timeUsePower, level = levelUpgradePower;
            break;
        case TypeItems::magnet:
            base = timeUseMagnet, level = levelUpgradeMagnet;
            break;
        case TypeItems::jetpack:
            base = timeUseRocket, level = levelUpgradeRocket;
            break;
        case TypeItems::xpoint:
            base = timeUseXPoint, level = levelUpgradeXPoint;
            break;
        case TypeItems::hoverbike:
            base = timeUseCable, level = levelUpgradeCable;
            break;
        default:
            break;
    }
    float add = timeAddPerLevel * static_cast<float>(level);
    return {base.x + add, base.y + add};
}

// Turns seconds into a number of physics steps, rounded up so that the time is not cut short. With
// a step of 0.02 s, 0.05 s is 2.5 steps and becomes 3.
int Modules::SecondsToTimePerFrame(float seconds) {
    engine::World* w = engine::World::Current();
    float step = w ? w->time().fixedDeltaTime : 0.02f;
    // Guards the division below against a zero or negative step.
    if (step <= 0) step = 0.02f;
    // A small tolerance keeps whole multiples of the step (1 s / 0.02 s = 50) from gaining a step through
    // float rounding.
    return static_cast<int>(std::ceil(seconds / step - 1e-4f));
}

int Modules::IntParseFast(const std::string& value) {
    // Wraps on overflow like the 32-bit arithmetic it stands for (unsigned, so it is defined).
    uint32_t v = 0;
    // Reads digit by digit: "125" gives 1, then 12, then 125. An empty text gives 0. The
    // characters are not checked, so callers must pass plain digits without sign or spaces.
    for (char c : value) v = v * 10u + static_cast<uint32_t>(c - '0');
    return static_cast<int>(v);
}

// Searches depth first and returns the first match. A child is compared before its own children,
// and these before its next sibling. The object itself is not compared, and a null object gives
// null, so results can be passed on without a check.
GameObject* Modules::FindChildByName(GameObject* obj, const std::string& name) {
    if (!obj) return nullptr;
    for (engine::Transform* child : obj->transform().Children()) {
        if (child->gameObject()->name == name) return child->gameObject();
        if (child->ChildCount() > 0)
            if (GameObject* found = FindChildByName(child->gameObject(), name)) return found;
    }
    return nullptr;
}

void Modules::SetLayer(GameObject* parent, const std::string& layerName, bool includeChildren) {
    if (!parent) return;
    int layer = parent->world().LayerFromName(layerName);
    if (layer < 0) return;
    parent->SetLayer(layer);
    if (!includeChildren) return;
    for (engine::Transform* child : parent->transform().Children())
        SetLayer(child->gameObject(), layerName, true);
}

namespace {

// Worn models taken off wait switched off, outside the character, for the next use of their template. Till
// the end of the frame they were taken off in they stay as a destroyed copy would (in place, switched on);
// then they are switched off, moved out, and every Ref to them reads as null, as for a destroyed copy.
struct WornCopy {
    // A record passes through three states: worn (both flags false), leaving from the take-off to
    // the end of that frame, and kept until TakeKeptModel hands it out again. The template link
    // tells which model the copy can stand in for.
    Ref<GameObject> tpl;
    Ref<GameObject> copy;
    bool leaving = false;  // taken off this frame
    bool kept = false;     // switched off, waiting
};
// Holds the copies made by SetModelUseItem and PrepareKeptModel. A model missing from this list is
// destroyed when taken off, not kept.
std::vector<WornCopy> g_wornCopies;

// Finishes the take-off at the end of the frame. KeepModelUseItem just marks a copy, so code that
// still looks at the model in the same frame finds it in place.
class WornModelKeeper final : public engine::WorldSystem {
public:
    // Where the destroy queue would have taken the copy.
    void EndFrame(engine::World& world) override {
        for (WornCopy& w : g_wornCopies) {
            GameObject* o = w.copy.get();
            // Skips copies that are still worn or already waiting, dead ones, and those of another
            // world, which are left to that world's own end of frame.
            if (!w.leaving || !o || &o->world() != &world) continue;
            w.leaving = false;
            // Switched off before it leaves the character, so it is not seen for a moment at the
            // root of the scene.
            o->SetActive(false);
            o->transform().SetParent(nullptr, false);
            // Refs to it read as null from now on; when ours is the only one, nobody could tell (and a new
            // life block is not needed).
            if (o->life().use_count() > 2) o->DropReferences();
            // Dropping the references clears the link in this record as well, so it is set again
            // from the plain pointer. Without this the copy would be lost to the list.
            w.copy = o;
            w.kept = true;
        }
    }
};
WornModelKeeper g_wornModelKeeper;

void ForgetWornCopies() {
    g_wornCopies.clear();
}

}  // namespace

namespace worn_copies {

GameObject* TakeKept(const GameObject* tpl) {
    std::erase_if(g_wornCopies, [](const WornCopy& w) { return !w.copy || !w.tpl; });
    for (WornCopy& w : g_wornCopies)
        if (w.kept && w.tpl.get() == tpl && &w.copy->world() == &tpl->world()) {
            w.kept = false;
            return w.copy.get();
        }
    return nullptr;
}

void Add(GameObject* tpl, GameObject* copy) {
    g_wornCopies.push_back({tpl, copy});
}

// The placement record of a worn model template for a character body; null when none.
const SetupItemBody* Placement(const GameObject* itemAdd, const std::string& codeBody) {
    // Steps through the template's records until one names this body. Null also covers a template
    // without an ItemAddHero component.
    const ItemAddHero* add = itemAdd ? itemAdd->GetComponent<ItemAddHero>() : nullptr;
    if (!add) return nullptr;
    for (const SetupItemBody& r : add->setupItem)
        if (r.codeBody == codeBody) return &r;
    return nullptr;
}

void PrepareKept(GameObject* tpl, GameObject* hero, const std::string& codeBody) {
    if (!tpl) return;
    std::erase_if(g_wornCopies, [](const WornCopy& w) { return !w.copy || !w.tpl; });
    GameObject* copy = nullptr;
    for (const WornCopy& w : g_wornCopies)
        if (w.kept && w.tpl.get() == tpl && &w.copy->world() == &tpl->world()) copy = w.copy.get();
    if (!copy) {
        copy = tpl->world().Instantiate(tpl);
        copy->SetActive(false);
        g_wornCopies.push_back({tpl, copy, false, true});
    }
    const SetupItemBody* record = hero ? Placement(tpl, codeBody) : nullptr;
    GameObject* bone = record ? Modules::FindChildByName(hero, record->nameBoneAdd) : nullptr;
    if (!bone) return;
    // Put on and taken off again at once, switched off and with its local placement as it was.
    copy->transform().SetParent(&bone->transform(), false);
    copy->transform().SetParent(nullptr, false);
}

}  // namespace worn_copies

void Modules::KeepModelUseItem(GameObject* copy) {
    // Accepts a copy that is worn or already leaving and marks it. Since the flag is simply set
    // again, asking twice in one frame does no harm.
    if (!copy) return;
    for (WornCopy& w : g_wornCopies)
        if (w.copy.get() == copy && !w.kept) {
            w.leaving = true;
            // The copy's own world must run the keeper, because its EndFrame acts on copies of the
            // world it is called with.
            copy->world().AddSystem(&g_wornModelKeeper);
            return;
        }
    copy->world().Destroy(copy);  // not one of ours
}

void Modules::RemoveModelUseItem(GameObject* tran, const std::string& nameItem) {
    // Takes off the first model with this name; when there is none, nothing happens.
    if (GameObject* found = FindChildByName(tran, nameItem)) KeepModelUseItem(found);
}

GameObject* Modules::HideModelUseItem(GameObject* tran, const std::string& nameItem) {
    // Unlike RemoveModelUseItem, this leaves the model on its bone, still counted as worn. The
    // returned pointer lets the caller switch it on again; it is null when no such model is found.
    GameObject* found = FindChildByName(tran, nameItem);
    if (found) found->SetActive(false);
    return found;
}

void Modules::SetAllowHoverbike(bool valueSet) {
    if (valueSet == allowUseHoverbike) return;
    allowUseHoverbike = valueSet;
    GameObject* container = containButtonBuy.get();
    if (!container) return;
    // The in-run buy buttons (a component of the main page's folder) show the head-start button's lock.
    for (engine::Transform* child : container->transform().Children())
        engine::SendMessage(child->gameObject(), "ShowLock", !allowUseHoverbike);
}

void Modules::ShowPanelEffectAddPoint(int pointAdd, Vector3 location, GameObject* parent, float timeDestroy) {
    GameObject* tpl = Linked(panelEffectAddPoint);
    if (!tpl) return;
    engine::World& world = tpl->world();
    GameObject* copy = world.Instantiate(tpl, location, engine::Quaternion::Identity());
    if (parent) copy->transform().SetParent(&parent->transform(), false);
    if (engine::Transform* t = copy->transform().Find("TextXPoint"))
        ui_access::SetText(t->gameObject(), std::string("+").append(std::to_string(pointAdd)));
    world.Destroy(copy, timeDestroy);
}

void Modules::ShowMessageBonusRoad(int typeMessage) {
    // Only the bonus-road start (type 2) has a banner.
    if (typeMessage != 2) return;
    GameObject* panel = panelTextEffectBonus.get();
    if (!panel) return;
    panel->SetActive(true);
    static constexpr engine::ui::Color32 kOrange{255, 150, 0, 255};
    if (engine::Transform* texts = panel->transform().GetChild(1)) {
        if (engine::Transform* t = texts->GetChild(0))
            ui_access::SetBannerText(t->gameObject(),
                                     AllLanguages::Pick(AllLanguages::playBonus, indexLanguage), &kOrange);
        if (engine::Transform* t = texts->GetChild(1))
            ui_access::SetBannerText(t->gameObject(),
                                     AllLanguages::Pick(AllLanguages::playRoad, indexLanguage), &kOrange);
    }
    ui_access::PlayState(panel, "TextEffectBonusRoadRun");
}

// ------------------------------------------------------------------------------------------- sounds

void Modules::PlayAudioClipFree(engine::AudioClipId clip, bool typeCoin) {
    if (!clip || volumeAction <= 0 || !audio || !audioSource) return;
    float now = static_cast<float>(Now());
    // Times are floats of the game clock: a tolerance keeps sounds exactly 0.1 s apart from being cut by
    // rounding.
    constexpr float kTolerance = 1e-4f;
    if (typeCoin) {
        if (now - oldTimePlayCoin < 0.1f - kTolerance) return;
        if (oldTime != 0 && now - oldTime < 0.5f - kTolerance)
            pitchCoin = std::min(pitchCoin + numChangePith, maxPitchCoin);
        else
            pitchCoin = minPitchCoin;
        oldTime = now;
    }
    engine::AudioSourceId source = audioSource->FirstFree();
    if (!source) return;
    audio->SetClip(source, clip);
    if (typeCoin) {
        audio->SetPitch(source, pitchCoin);
        oldTimePlayCoin = now;
    } else {
        audio->SetPitch(source, 1);
    }
    audio->Play(source);
}

void Modules::PlayAudioClipLoop(engine::AudioClipId clip, GameObject* tran) {
    // Plays a looping sound on a source that belongs to the given object. The holder is added on
    // first use and its source reused afterwards, so a second call for the same object replaces
    // the clip and does not play two at once.
    if (!tran || !audio) return;
    AudioSourceHolder* holder = tran->GetComponent<AudioSourceHolder>();
    if (!holder) holder = tran->AddComponent<AudioSourceHolder>();
    if (!holder->source) holder->source = audio->CreateSource();
    if (!holder->source) return;
    audio->SetClip(holder->source, clip);
    // The setting is used directly as the volume: at 0 the loop runs silently, at 1 at full
    // volume.
    audio->SetVolume(holder->source, static_cast<float>(volumeBackground));
    audio->SetLoop(holder->source, true);
    audio->Play(holder->source);
}

void AudioSourceHolder::OnDestroy() {
    // The holder owns its source, so the source ends with the object. If the audio system is no
    // longer linked, there is nothing left to ask and the id is just cleared.
    if (source && Modules::audio) Modules::audio->DestroySource(source);
    source = {};
}

// ------------------------------------------------------------------------------------------- time stamps

namespace {
// Without a device this returns LocalDateTime's default values.
LocalDateTime DeviceNow() {
    LocalDateTime t;
    if (Modules::device) {
        engine::DateTime d = Modules::device->Now();
        t = {d.year, d.month, d.day, d.hour, d.minute, d.second};
    }
    return t;
}
}  // namespace

LocalDateTime Modules::LoadOldDateTime(const std::string& firstSave) {
    LocalDateTime now = DeviceNow();
    engine::KeyValueStore* store = SaveLoadData::store;
    // Without a store the current time is returned, so callers see no time as having passed.
    if (!store) return now;
    // Each part falls back to the current time when its key is missing, so a stamp that was never
    // saved also reads as now. The key endings must match those of SaveNewDateTime.
    return {store->GetInt(firstSave + "Year", now.year),     store->GetInt(firstSave + "Month", now.month),
            store->GetInt(firstSave + "Day", now.day),       store->GetInt(firstSave + "Hour", now.hour),
            store->GetInt(firstSave + "Minute", now.minute), store->GetInt(firstSave + "Second", now.second)};
}

// Writes the local time as six numbers under keys built from the prefix: "GetSkis" gives
// GetSkisYear, GetSkisMonth and so on. Each prefix is therefore a separate stamp, and saving again
// replaces the old one.
void Modules::SaveNewDateTime(const std::string& firstSave) {
    engine::KeyValueStore* store = SaveLoadData::store;
    if (!store) return;
    // Read once, so that the six parts belong to the same moment.
    LocalDateTime now = DeviceNow();
    store->SetInt(firstSave + "Year", now.year);
    store->SetInt(firstSave + "Month", now.month);
    store->SetInt(firstSave + "Day", now.day);
    store->SetInt(firstSave + "Hour", now.hour);
    store->SetInt(firstSave + "Minute", now.minute);
    store->SetInt(firstSave + "Second", now.second);
    // Written out at once, so that the stamp does not depend on a later save.
    store->Flush();
}
